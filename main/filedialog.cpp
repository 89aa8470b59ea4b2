#include "filedialog.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QFileDialog>

int runFileDialog(QFileDialog &dialog)
{
    const int result = dialog.exec();
    for (QCompleter *completer : dialog.findChildren<QCompleter *>())
        if (QAbstractItemView *names = completer->popup(); names && names->isVisible())
            names->hide();
    return result;
}
