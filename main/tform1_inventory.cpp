#include "tform1.h"

#include "conversion.h"
#include "filedialog.h"
#include "inventorypanel.h"
#include "mapview.h"
#include "paths.h"
#include "textfile.h"
#include "ui_tform1.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>

namespace {

// Magenta keeps clear of the map's blues, greens and whites, and of the black
// and inverted colours of the zone's rectangle.

// Why a file given to open is left out before degrib sees it; nothing for a
// file that is there. Whether it holds GRIB is degrib's to tell.
std::optional<std::string> whyNotOpened(const std::string &file)
{
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(zef::toPath(file), ec);
    if (std::filesystem::is_directory(status))
        return "it is a folder";
    if (!std::filesystem::exists(status))
        return "there is no such file";
    return std::nullopt;
}

} // namespace

// StepA shows what the chosen file holds; its warnings follow the zone as the
// map (or typing) changes the four edits.
void TForm1::setUpInventory()
{
    inventoryPanel = std::make_unique<InventoryPanel>(
        ui->GroupBox6, [this](const std::optional<zef::GribArea> &area) { outlineFileArea(area); });
    for (QLineEdit *edit : {ui->North, ui->West, ui->East, ui->South})
        connect(edit, &QLineEdit::textChanged, this, [this] { inventoryPanel->setZone(drawnZone()); });
    connect(ui->FillTimesBox, &QCheckBox::toggled, this, [this] { inventoryPanel->setFillTimes(fillTimes()); });

    AddDialog.setObjectName(QStringLiteral("AddDialog"));
    AddDialog.setWindowTitle(QStringLiteral("Add GRIB files"));
    AddDialog.setFileMode(QFileDialog::ExistingFiles);
    AddDialog.setAcceptMode(QFileDialog::AcceptOpen);
    AddDialog.setNameFilters(gribFileFilters());
    bindClick(ui->AddGribFiles, &TForm1::AddGribFilesClick);
    bindClick(ui->RemoveGribFiles, &TForm1::RemoveGribFilesClick);
    connect(ui->GribFiles, &QListWidget::itemSelectionChanged, this, [this] {
        ui->RemoveGribFiles->setEnabled(!ui->GribFiles->selectedItems().isEmpty());
    });
}

void TForm1::openGribFiles(const std::vector<std::string> &files)
{
    std::vector<std::string> opened;
    std::vector<std::pair<std::string, std::string>> leftOut;
    for (const std::string &file : files) {
        if (std::find(opened.begin(), opened.end(), file) != opened.end())
            continue;
        if (const std::optional<std::string> why = whyNotOpened(file))
            leftOut.emplace_back(file, *why);
        else
            opened.push_back(file);
    }
    inventoryPanel->setFilesLeftOut(std::move(leftOut));
    if (opened.empty())
        return;
    FILENAME = opened.front();
    addedFiles.assign(opened.begin() + 1, opened.end());
    showFileChosen();
    showGribFiles();
    inventoryPanel->startLeavingOut(gribFiles(), [this](const std::vector<std::string> &kept) {
        FILENAME = kept.front();
        addedFiles.assign(kept.begin() + 1, kept.end());
        showGribFiles();
    });
}

std::vector<std::string> TForm1::gribFiles() const
{
    std::vector<std::string> files{FILENAME};
    files.insert(files.end(), addedFiles.begin(), addedFiles.end());
    return files;
}

// More files for the chosen one; a file already in the list is not taken twice.
void TForm1::AddGribFilesClick()
{
    if (FILENAME.empty())
        return;
    AddDialog.setDirectory(QFileInfo(QString::fromStdString(FILENAME)).absolutePath());
    if (runFileDialog(AddDialog) != QDialog::Accepted)
        return;
    const std::vector<std::string> had = gribFiles();
    bool added = false;
    for (const QString &file : AddDialog.selectedFiles()) {
        const std::string path = QDir::toNativeSeparators(file).toStdString();
        if (std::find(had.begin(), had.end(), path) == had.end()
            && std::find(addedFiles.begin(), addedFiles.end(), path) == addedFiles.end()) {
            addedFiles.push_back(path);
            added = true;
        }
    }
    if (added)
        gribFilesChanged();
}

// Takes the selected files out; the first that stays becomes FILENAME. The
// last file cannot be taken out: a new Choose replaces it.
void TForm1::RemoveGribFilesClick()
{
    std::vector<std::string> files = gribFiles();
    std::vector<bool> taken(files.size(), false);
    for (const QListWidgetItem *item : ui->GribFiles->selectedItems())
        taken[std::size_t(ui->GribFiles->row(item))] = true;
    std::vector<std::string> kept;
    for (std::size_t k = 0; k < files.size(); ++k)
        if (!taken[k])
            kept.push_back(files[k]);
    if (kept.empty() || kept.size() == files.size())
        return;
    FILENAME = kept.front();
    addedFiles.assign(kept.begin() + 1, kept.end());
    gribFilesChanged();
}

void TForm1::gribFilesChanged()
{
    showGribFiles();
    inventoryPanel->start(gribFiles());
}

void TForm1::showGribFiles()
{
    const std::vector<std::string> files = gribFiles();
    ui->GribFiles->clear();
    for (const std::string &file : files) {
        const QString path = QString::fromStdString(file);
        auto *item = new QListWidgetItem(QFileInfo(path).fileName(), ui->GribFiles);
        item->setToolTip(QDir::toNativeSeparators(path));
    }
    // One file needs no list: the panel's first line names it.
    const bool several = files.size() > 1;
    ui->GribFiles->setVisible(several);
    ui->RemoveGribFiles->setVisible(several);
    ui->RemoveGribFiles->setEnabled(false);
    ui->AddGribFiles->setEnabled(true);
}

zef::FillTimes TForm1::fillTimes() const
{
    return ui->FillTimesBox->isChecked() ? zef::FillTimes::On : zef::FillTimes::Off;
}

void TForm1::setInventoryTimeLimit(std::chrono::milliseconds limit)
{
    inventoryPanel->setTimeLimit(limit);
}

void TForm1::setClock(std::function<std::int64_t()> now)
{
    clock = now;
    inventoryPanel->setClock(std::move(now));
}

// The zone once one has been drawn: until then the four edits are empty.
std::optional<zef::Zone> TForm1::drawnZone() const
{
    for (const QLineEdit *edit : {ui->North, ui->West, ui->East, ui->South})
        if (edit->text().isEmpty())
            return std::nullopt;
    return zef::Zone{LATN, LATS, LONGW, LONGE};
}

// The file's area joins the clean picture that a press puts back.
void TForm1::outlineFileArea(const std::optional<zef::GribArea> &area)
{
    ui->Image1->outlineArea(area);
}

// Convert takes the zone from the point list of the last OK. When the zone
// on the map has changed since, the files are right for their names but not
// for what the user sees.
void TForm1::warnIfZoneNotConverted(const zef::Conversion &done)
{
    const std::optional<zef::Zone> drawn = drawnZone();
    const zef::Zone converted{done.grid.VLAT_H, done.grid.VLAT_B, done.grid.VLON_B, done.grid.VLON_H};
    if (!drawn || *drawn == converted)
        return;
    showWarningBox(QStringLiteral("zoneNotConvertedBox"),
                   QStringLiteral("Convert converted the zone %1, which the last OK prepared, not the zone on the "
                                  "map, %2.\nPress OK to convert the zone on the map.")
                       .arg(QString::fromStdString(zef::zoneText(converted)),
                            QString::fromStdString(zef::zoneText(*drawn))));
}

void TForm1::showWarningBox(const QString &name, const QString &text)
{
    QMessageBox box(QMessageBox::Warning, windowTitle(), text, QMessageBox::Ok, this);
    box.setObjectName(name);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}
