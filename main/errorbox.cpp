#include "errorbox.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace zef {

void showErrorBox(QWidget *owner, const std::string &message, const std::string &path)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Zeferon"), QString::fromStdString(message),
                    QMessageBox::Ok | QMessageBox::Abort, owner);
    box.setObjectName(QStringLiteral("errorBox"));
    box.setTextFormat(Qt::PlainText);
    if (!path.empty()) {
        box.setInformativeText(QDir::toNativeSeparators(QString::fromStdString(path)));
        // A path is read and copied whole: the box grows to hold it on one
        // line rather than break it after a separator.
        for (QLabel *label : box.findChildren<QLabel *>())
            if (label->text() == box.informativeText())
                label->setWordWrap(false);
    }
    // The framework's two choices, named so that nobody ends the program by
    // clicking "Abort".
    box.button(QMessageBox::Ok)->setText(QStringLiteral("Continue"));
    box.button(QMessageBox::Abort)->setText(QStringLiteral("Quit Zeferon"));
    box.setDefaultButton(QMessageBox::Ok);
    if (box.exec() == QMessageBox::Abort)
        QApplication::quit();
}

} // namespace zef
