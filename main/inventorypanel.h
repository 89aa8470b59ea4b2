#pragma once

// The StepA panel: what the chosen GRIB file holds, read by `degrib -I` in a
// process of its own (a damaged file can crash or hang nothing but that
// process), and the warnings for the file and the zone, among them a zone
// on the map that is not the one OK prepared. The window never
// waits for it: a timer looks at the process until it ends or runs out of
// time.

#include "inventoryreport.h"

#include <QColor>
#include <QElapsedTimer>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QGroupBox;
class QLabel;
class QListWidget;
class QTemporaryDir;
namespace zef {
class ChildProcess;
struct ProcessResult;
}

class InventoryPanel {
public:
    // How long degrib may take before the panel gives up on the file.
    static constexpr std::chrono::milliseconds timeLimit{30'000};

    // Fills the labels of `StepA`; `areaChanged` gets the file's area when
    // its inventory is known, and nothing when there is no area to show.
    InventoryPanel(QGroupBox *StepA, std::function<void(const std::optional<zef::GribArea> &)> areaChanged);
    ~InventoryPanel();
    InventoryPanel(const InventoryPanel &) = delete;
    InventoryPanel &operator=(const InventoryPanel &) = delete;

    // Starts reading the inventory of the files (FILENAME first), ending a
    // run still going for earlier ones. The panel says at once that it is
    // reading.
    void start(const std::vector<std::string> &files);
    // The same for the files the program was started with, but a file of
    // several that degrib cannot read is left out and named among the
    // warnings, and the others are read again; `kept` gets the files that
    // stay each time one goes.
    void startLeavingOut(const std::vector<std::string> &files,
                         std::function<void(const std::vector<std::string> &)> kept);
    // The zone drawn on the map (nothing before one is drawn), for the warnings.
    void setZone(const std::optional<zef::Zone> &zone);
    // The zone of the point list the last OK wrote, which Convert converts.
    void setPreparedZone(const zef::Zone &zone);
    // The files given to open that were left out, and why ("no such file"),
    // shown first among the warnings until the next Choose.
    void setFilesLeftOut(std::vector<std::pair<std::string, std::string>> files);
    // Whether Convert will fill 09:00 and 21:00, for the slot line and the warnings.
    void setFillTimes(zef::FillTimes fill);
    // The summary of the files once their inventory has been read.
    const zef::InventorySummary *summaryOf(const std::vector<std::string> &files) const;
    bool reading() const { return child_ != nullptr; }
    void setTimeLimit(std::chrono::milliseconds limit) { limit_ = limit; }
    // The clock the run's age is told against (minutes since 1970 UTC); the
    // computer's unless a test sets one.
    void setClock(std::function<std::int64_t()> clock) { now_ = std::move(clock); }

private:
    void read(const std::vector<std::string> &files);
    void leaveOut(const std::string &path, const std::string &why);
    void look();
    void finished(const zef::ProcessResult &result);
    void failed(const QString &why, const QString &concerning = {});
    void showReport();
    zef::ReportContext context() const;
    void showWarnings();
    void clearLines();
    QString fileName() const;
    // Where degrib writes the inventory, in the run's temporary folder.
    std::string listPath() const;

    QLabel *file_;
    QLabel *run_;
    QLabel *area_;
    QLabel *slots_;
    QLabel *requirements_[3];
    QLabel *warnings_;
    QListWidget *fileList_; // the files of several, in StepA
    QColor textColour_;
    std::function<void(const std::optional<zef::GribArea> &)> areaChanged_;

    std::chrono::milliseconds limit_ = timeLimit;
    QTimer timer_;
    QElapsedTimer clock_;
    std::unique_ptr<QTemporaryDir> folder_;
    std::unique_ptr<zef::ChildProcess> child_;
    std::vector<std::string> gribFiles_; // the files being read, or read last
    std::optional<zef::InventorySummary> summary_;
    std::optional<zef::Zone> zone_;
    std::optional<zef::Zone> preparedZone_;
    std::vector<std::pair<std::string, std::string>> filesLeftOut_; // path, why
    std::function<void(const std::vector<std::string> &)> keptFiles_; // while files are left out
    zef::FillTimes fill_ = zef::FillTimes::Off;
    std::function<std::int64_t()> now_;
};
