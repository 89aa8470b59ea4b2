#pragma once

#include "zone.h"

#include <QColor>
#include <QFileDialog>
#include <QImage>
#include <QMargins>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class InventoryPanel;
class QLabel;
class QMoveEvent;
class QScrollArea;
class QPushButton;
class WindWindow;
struct ConvertedWind;
namespace Ui {
class TForm1;
}
namespace zef {
struct Conversion;
struct GribArea;
struct WindGrid;
struct Zone;
enum class ConversionStep;
enum class FillTimes;
}

// The window's fixed colours (step labels and captions); its system colours
// come from the platform's palette in TForm1::applySystemColours.
inline const QColor clOlive{128, 128, 0};
inline const QColor clBlue{0, 0, 255};
inline const QColor clRed{255, 0, 0};
inline const QColor clWhite{255, 255, 255};

// The one window of the program. The controls live in the private form `ui`
// under their names in tform1.ui (tests find them by those names); the handlers are split by subsystem: workflow
// (tform1.cpp), map (tform1_map.cpp), zone preparation (tform1_zoneprep.cpp),
// conversion (tform1_conversion.cpp), output writers (tform1_output.cpp),
// the wind window (tform1_wind.cpp, windwindow.h) and the StepA panel of the
// chosen file's inventory (tform1_inventory.cpp, inventorypanel.h).
// Every handler runs through zef::guarded, so an error ends the handler and
// shows the error box.
class TForm1 : public QWidget {
    Q_OBJECT

public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    // The screen surface of the map: the picture with whatever the rubber
    // band has drawn over it since the last press.
    const QImage &mapSurface() const;

    // Sets a step label's background; its text colour stays as it is.
    static void setStepColour(QLabel *label, const QColor &colour);
    // A modal information box with an OK button, shown until dismissed.
    void ShowMessage(const QString &text);
    void ShowMessage(const std::string &text) { ShowMessage(QString::fromStdString(text)); }
    // How long the inventory of a chosen file may take (30 s unless a test
    // says otherwise).
    void setInventoryTimeLimit(std::chrono::milliseconds limit);
    // The clock StepA tells the run's age against and the wind window opens
    // at, in minutes since 1970 UTC (the computer's unless a test says
    // otherwise).
    void setClock(std::function<std::int64_t()> now);
    // Where Step 2's Download asks for the forecast instead of the real
    // servers (the start option --source-url).
    void setDownloadSource(const QUrl &base);

    // The files the program was started with: those that are there become
    // FILENAME and the files added to it, as after Choose and "Add GRIB
    // files..."; StepA names the others in its warnings.
    void openGribFiles(const std::vector<std::string> &files);

    // Handlers, bound in the constructor.
    void OKClick();
    void ChooseClick();
    void ConvertClick();
    void ExitClick();
    void Label2Click();
    void ShowWindClick();
    void OpenFolderClick();
    void AddGribFilesClick();
    void RemoveGribFilesClick();
    void DownloadClick();
    void RequestByEmailClick();
    void Image1MouseDown(Qt::MouseButton Button, Qt::MouseButtons Shift, std::int32_t X, std::int32_t Y);
    void Image1MouseMove(Qt::MouseButtons Shift, std::int32_t X, std::int32_t Y);
    void Image1MouseUp(Qt::MouseButton Button, Qt::MouseButtons Shift, std::int32_t X, std::int32_t Y);

    QFileDialog OpenDialog1;
    // Asks for the GRIB files that "Add GRIB files..." adds to the chosen one.
    QFileDialog AddDialog;
    QFileDialog SelectDirectoryDialog1;

    // Zone state (set by the map only), the working folder and the GRIB file.
    std::int32_t X0 = 0;
    std::int32_t Y0 = 0;
    std::int32_t XD = 0;
    std::int32_t YD = 0;
    std::int32_t LONGE = 0;
    std::int32_t LONGW = 0;
    std::int32_t LATN = 0;
    std::int32_t LATS = 0;
    std::int32_t LATLON = 0;
    std::string FILENAME;
    // The GRIB files added to FILENAME, in the order given; Choose empties it.
    std::vector<std::string> addedFiles;
    // FILENAME and the files added to it, as Convert and the inventory take them.
    std::vector<std::string> gribFiles() const;
    std::string S;

    // The stored form's size: the window's client where the screen has room.
    static constexpr QSize formSize{999, 800};

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    void applySystemColours();
    void showFileChosen();
    // The window's size and place on its screen, its frame at `wanted` as
    // far as the screen allows (placement.h).
    void fitToScreen(QPoint wanted);
    QMargins frameMargins() const;
    static void fitToText(QWidget *control);
    // What Choose and "Add GRIB files..." offer: GRIB files, plain or
    // compressed, first; every file second.
    static QStringList gribFileFilters();
    void bindClick(QPushButton *button, void (TForm1::*handler)());
    bool mapEvent(QEvent *event);
    // The folder dialog's answer: the folder chosen now, or after a cancel
    // the one chosen earlier in the program's life ("" if none ever was).
    std::string askUgribFolder();
    void showOutputStep(zef::ConversionStep step);
    void resultsWritten(const zef::Conversion &done);
    // StepA's line of the files the last Convert wrote (tform1_output.cpp).
    void setUpResultLine();
    void showWritten(const zef::Conversion &done);
    // The wind window of the last conversion (tform1_wind.cpp).
    void setUpWindView();
    void keepWind(const zef::WindGrid &grid);
    // Where the wind window first opens: beside the window, clear of the steps.
    void placeWindWindow();
    // The StepA panel, the file's area on the map, the boxes after a
    // conversion without wind or of another zone than the map's
    // (tform1_inventory.cpp).
    void setUpInventory();
    // The list of files in StepA after Choose, an addition or a removal; a
    // new inventory of them all.
    void gribFilesChanged();
    // The list of several files in StepA.
    void showGribFiles();
    std::optional<zef::Zone> drawnZone() const;
    // Step 2's Download and Request by e-mail (tform1_download.cpp).
    void setUpDownload();
    // Whether Convert fills 09:00 and 21:00 from the forecasts either side.
    zef::FillTimes fillTimes() const;
    void outlineFileArea(const std::optional<zef::GribArea> &area);
    void warnIfZoneNotConverted(const zef::Conversion &done);
    void showWarningBox(const QString &name, const QString &text);

    // The generated form stays out of this header, so that users of the
    // window need neither ui_tform1.h nor its build folder.
    std::unique_ptr<Ui::TForm1> ui;
    std::string ugribFolderChosen;
    QPushButton *ShowWind = nullptr;
    QLabel *ResultFiles = nullptr;
    QPushButton *OpenFolder = nullptr;
    std::filesystem::path writtenFolder;
    std::shared_ptr<const ConvertedWind> lastWind;
    WindWindow *windWindow = nullptr;
    std::unique_ptr<InventoryPanel> inventoryPanel;
    std::function<std::int64_t()> clock;
    QPushButton *Download = nullptr;
    QPushButton *RequestByEmail = nullptr;
    // The zone of the last OK, whose download box Step 2 shows.
    std::optional<zef::Zone> preparedZone;
    QUrl downloadBase;
    QWidget *formArea = nullptr; // the stored form, named TForm1 as it is stored
    QScrollArea *scroller = nullptr;
    QMargins fittedFrame; // the frame's margins fitToScreen last took
};
