#include "tform1.h"

#include "conversion.h"
#include "error.h"
#include "outputs.h"
#include "paths.h"
#include "textfile.h"
#include "ui_tform1.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

// The captions of the steps that write the result files.
void TForm1::showOutputStep(zef::ConversionStep step)
{
    if (step == zef::ConversionStep::WritingNav)
        ui->writenav->setText(QStringLiteral("- Create .nav file"));
    else if (step == zef::ConversionStep::WritingXml)
        ui->writexml->setText(QStringLiteral("- Create .xml file"));
}

// The step colours that end a conversion, and its wind for the wind window.
void TForm1::resultsWritten(const zef::Conversion &done)
{
    setStepColour(ui->Step4, clBlue);
    setStepColour(ui->Step5, clOlive);
    keepWind(done.grid);
    showWritten(done);
    warnIfZoneNotConverted(done);
}

// StepA's line of what the last Convert wrote, above the row of actions,
// with "Open folder" beside it once there is a folder to open.
void TForm1::setUpResultLine()
{
    auto *row = new QHBoxLayout;
    row->setObjectName(QStringLiteral("StepAWritten"));
    row->setSpacing(8);
    ResultFiles = new QLabel(ui->GroupBox6);
    ResultFiles->setObjectName(QStringLiteral("ResultFiles"));
    ResultFiles->setTextFormat(Qt::PlainText);
    ResultFiles->setWordWrap(true);
    OpenFolder = new QPushButton(QStringLiteral("Open folder"), ui->GroupBox6);
    OpenFolder->setObjectName(QStringLiteral("OpenFolder"));
    OpenFolder->setToolTip(QStringLiteral("Show the folder of the result files"));
    OpenFolder->setVisible(false);
    row->addWidget(ResultFiles, 1);
    row->addWidget(OpenFolder, 0, Qt::AlignTop);
    if (auto *column = qobject_cast<QVBoxLayout *>(ui->GroupBox6->layout())) {
        const int actions = column->indexOf(ui->GroupBox6->findChild<QHBoxLayout *>(QStringLiteral("StepAActions")));
        column->insertLayout(actions < 0 ? column->count() : actions, row);
    }
    bindClick(OpenFolder, &TForm1::OpenFolderClick);
}

void TForm1::showWritten(const zef::Conversion &done)
{
    writtenFolder = done.files.nav.parent_path();
    ResultFiles->setText(QString::fromStdString(zef::writtenLine(done.files, done.grid)));
    ResultFiles->setToolTip(QString::fromStdString(zef::displayPath(done.files.nav) + "\n"
                                                   + zef::displayPath(done.files.xml)));
    OpenFolder->setVisible(true);
}

void TForm1::OpenFolderClick()
{
    const QString folder = QString::fromStdString(zef::fromPath(writtenFolder));
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        throw zef::Error("The folder could not be opened", zef::fromPath(writtenFolder));
}
