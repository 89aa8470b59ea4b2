#include "tform1.h"

#include "error.h"
#include "filedialog.h"
#include "paths.h"
#include "platform/process.h"
#include "pointlist.h"
#include "inventorypanel.h"
#include "ugribsettings.h"
#include "workfiles.h"
#include "ui_tform1.h"

#include <QDir>

#include <filesystem>

// OK: the working folder, the Ugrib step, the download box and the point list.
void TForm1::OKClick()
{
    S = zef::currentFolder();
    const zef::Zone zone{LATN, LATS, LONGW, LONGE};
    if (ui->Checkbox3->isChecked()) {
        zef::runUgribStep(
            S, zone, [this] { return askUgribFolder(); },
            [this](const std::string &text) { ShowMessage(text); },
            [this](const std::filesystem::path &program) {
                zef::launchDetached(program, reinterpret_cast<void *>(winId()));
            });
    }

    try {
        zef::writePointList(S, zone, [this, &zone] {
            ui->Label12->setText(QStringLiteral("Writing the \"list of points\" file"));
            const zef::Zone box = zef::downloadBox(zone);
            ui->North1->setText(QString::number(box.north));
            ui->South1->setText(QString::number(box.south));
            ui->West1->setText(QString::number(box.west));
            ui->East1->setText(QString::number(box.east));
        });
    } catch (const zef::Error &error) {
        // A start from a terminal in a folder of its own has no temp folder.
        if (const auto missing = zef::workfile::missingTempFolder(S))
            throw zef::Error(std::string(error.what()) + "\n" + *missing + " and press OK again.", error.path());
        throw;
    }
    inventoryPanel->setPreparedZone(zone);
    preparedZone = zone;
    Download->setEnabled(true);
    RequestByEmail->setEnabled(true);

    setStepColour(ui->Step1, clBlue);
    setStepColour(ui->Step2, clOlive);
    setStepColour(ui->Step3, clOlive);
}

std::string TForm1::askUgribFolder()
{
    if (runFileDialog(SelectDirectoryDialog1) == QDialog::Accepted && !SelectDirectoryDialog1.selectedFiles().isEmpty())
        ugribFolderChosen = QDir::toNativeSeparators(SelectDirectoryDialog1.selectedFiles().constFirst()).toStdString();
    return ugribFolderChosen;
}
