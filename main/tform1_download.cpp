#include "tform1.h"

#include "downloaddialog.h"
#include "emailrequestdialog.h"
#include "pointlist.h"
#include "ui_tform1.h"

#include <QPushButton>
#include <QTimeZone>

// The two buttons sit in Step 2 between its caption and the download box;
// both wait for OK, which fixes the box and the working folder.
void TForm1::setUpDownload()
{
    Download = new QPushButton(QStringLiteral("Download..."), ui->GroupBox2);
    Download->setObjectName(QStringLiteral("Download"));
    Download->setToolTip(QStringLiteral("Download the newest forecast for the download box from NOAA GFS or ECMWF "
                                        "open data; it becomes the GRIB file to convert"));
    RequestByEmail = new QPushButton(QStringLiteral("Request by e-mail..."), ui->GroupBox2);
    RequestByEmail->setObjectName(QStringLiteral("RequestByEmail"));
    RequestByEmail->setToolTip(QStringLiteral("The e-mail that asks Saildocs for the forecast of the download box, "
                                              "for a link by satellite or radio"));
    const int top = ui->Step2->geometry().bottom() + 3;
    const int height = 22;
    const int right = ui->GroupBox2->width() - 4;
    const int mailWidth = std::min(RequestByEmail->sizeHint().width(), 110);
    RequestByEmail->setGeometry(right - mailWidth, top, mailWidth, height);
    Download->setGeometry(4, top, right - mailWidth - 4 - 4, height);
    for (QPushButton *button : {Download, RequestByEmail})
        button->setEnabled(false);
    // Tab reaches them first in Step 2, just before the box: after the
    // control that tab reaches before North1.
    QWidget *before = ui->North1->previousInFocusChain();
    while (before != this && !(before->focusPolicy() & Qt::TabFocus))
        before = before->previousInFocusChain();
    setTabOrder(before, Download);
    setTabOrder(Download, RequestByEmail);
    bindClick(Download, &TForm1::DownloadClick);
    bindClick(RequestByEmail, &TForm1::RequestByEmailClick);
}

void TForm1::setDownloadSource(const QUrl &base) { downloadBase = base; }


// The file written becomes FILENAME as after Choose: StepA shows it and
// Convert is due.
void TForm1::DownloadClick()
{
    if (!preparedZone)
        return;
    // The run is found by the window's clock, which tests may fix.
    zef::download::Clock now = zef::download::systemClock();
    if (clock)
        now = [this] { return QDateTime::fromSecsSinceEpoch(clock() * 60, QTimeZone::utc()); };
    DownloadDialog dialog(zef::downloadBox(*preparedZone), S, downloadBase, now, this);
    if (dialog.exec() != QDialog::Accepted || dialog.downloaded().isEmpty())
        return;
    FILENAME = dialog.downloaded().toStdString();
    addedFiles.clear();
    setStepColour(ui->Step2, clBlue);
    setStepColour(ui->Step3, clBlue);
    setStepColour(ui->Step4, clOlive);
    gribFilesChanged();
}

void TForm1::RequestByEmailClick()
{
    if (!preparedZone)
        return;
    EmailRequestDialog dialog(zef::downloadBox(*preparedZone), this);
    dialog.exec();
}
