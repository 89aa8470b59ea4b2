#include "errorbox.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>

namespace zef {

void showErrorBox(QWidget *owner, const std::string &message, const std::string &path)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Zeferon"), QString::fromStdString(message),
                    QMessageBox::Ok | QMessageBox::Abort, owner);
    box.setObjectName(QStringLiteral("errorBox"));
    box.setTextFormat(Qt::PlainText);
    if (!path.empty())
        box.setInformativeText(QDir::toNativeSeparators(QString::fromStdString(path)));
    box.setDefaultButton(QMessageBox::Ok);
    if (box.exec() == QMessageBox::Abort)
        QApplication::quit();
}

} // namespace zef
