#include "emailrequestdialog.h"

#include "emailrequest.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

EmailRequestDialog::EmailRequestDialog(const zef::Zone &box, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("EmailRequestDialog"));
    setWindowTitle(QStringLiteral("Request by e-mail"));
    const QString request = QString::fromStdString(zef::download::saildocsRequest(box));
    const QString address = QString::fromLatin1(zef::download::saildocsAddress);

    auto *intro = new QLabel(QStringLiteral("Send this line as the body of an e-mail to %1. The GFS wind of the "
                                            "download box comes back as a GRIB file attached to the answer: save it "
                                            "and choose it with Choose in Step 3.")
                                 .arg(address),
                             this);
    intro->setWordWrap(true);
    auto *line = new QLineEdit(request, this);
    line->setObjectName(QStringLiteral("Request"));
    line->setReadOnly(true);
    line->setMinimumWidth(line->fontMetrics().horizontalAdvance(request) + 24);

    auto *copy = new QPushButton(QStringLiteral("Copy"), this);
    copy->setObjectName(QStringLiteral("CopyRequest"));
    auto *mail = new QPushButton(QStringLiteral("Open in mail program"), this);
    mail->setObjectName(QStringLiteral("OpenMail"));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->addButton(copy, QDialogButtonBox::ActionRole);
    buttons->addButton(mail, QDialogButtonBox::ActionRole);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addWidget(line);
    layout->addWidget(buttons);

    connect(copy, &QPushButton::clicked, this, [request] { QGuiApplication::clipboard()->setText(request); });
    connect(mail, &QPushButton::clicked, this,
            [box] { QDesktopServices::openUrl(zef::download::saildocsMailLink(box)); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}
