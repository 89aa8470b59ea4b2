#include "inventorypanel.h"

#include "error.h"
#include "gribinventory.h"
#include "inventoryrun.h"
#include "paths.h"
#include "platform/process.h"
#include "qtext.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QTemporaryDir>

#include <filesystem>

namespace {

// Met, not met, and a remark that is no failure; warnings are in the colour
// of not met.
const QColor metColour{0, 128, 0};
const QColor notMetColour{255, 0, 0};
const QColor noteColour{0, 0, 255};

constexpr int lookEveryMs = 50;

void setTextColour(QLabel *label, const QColor &colour)
{
    QPalette own = label->palette();
    own.setColor(QPalette::WindowText, colour);
    label->setPalette(own);
}

QLabel *line(QGroupBox *StepA, const char *name)
{
    auto *label = StepA->findChild<QLabel *>(QString::fromLatin1(name));
    Q_ASSERT(label);
    return label;
}

// degrib's last error line without its name and the file's path, and the
// file it concerns (its name, and its path as given), when it names one.
struct DecoderReason {
    QString text;
    QString file;
    std::string path;
};

DecoderReason decoderReason(const std::string &stderrTail, const std::vector<std::string> &files)
{
    const zef::DecoderComplaint complaint = zef::decoderComplaint(stderrTail, files);
    QString reason = qt(complaint.text).trimmed().section(QLatin1Char('\n'), -1);
    if (reason.startsWith(QStringLiteral("degrib: ")))
        reason.remove(0, 8);
    return {reason, complaint.path.empty() ? QString() : QFileInfo(qt(complaint.path)).fileName(), complaint.path};
}

} // namespace

InventoryPanel::InventoryPanel(QGroupBox *StepA,
                               std::function<void(const std::optional<zef::GribArea> &)> areaChanged)
    : file_(line(StepA, "InventoryFile")), run_(line(StepA, "InventoryRun")), area_(line(StepA, "InventoryArea")),
      slots_(line(StepA, "InventorySlots")),
      requirements_{line(StepA, "Requirement1"), line(StepA, "Requirement2"), line(StepA, "Requirement3")},
      warnings_(line(StepA, "InventoryWarnings")),
      fileList_(StepA->findChild<QListWidget *>(QStringLiteral("GribFiles"))), areaChanged_(std::move(areaChanged))
{
    textColour_ = file_->palette().color(QPalette::WindowText);
    setTextColour(warnings_, notMetColour);
    timer_.setInterval(lookEveryMs);
    // The timer is the context: it goes with the panel the lambda captures.
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { look(); });
}

InventoryPanel::~InventoryPanel() = default;

QString InventoryPanel::fileName() const
{
    if (gribFiles_.size() == 1)
        return QFileInfo(qt(gribFiles_.front())).fileName();
    return QStringLiteral("%1 files").arg(gribFiles_.size());
}

std::string InventoryPanel::listPath() const
{
    return QDir::toNativeSeparators(QDir(folder_->path()).filePath(QStringLiteral("inventory.txt"))).toStdString();
}

void InventoryPanel::start(const std::vector<std::string> &files)
{
    keptFiles_ = nullptr;
    read(files);
}

void InventoryPanel::startLeavingOut(const std::vector<std::string> &files,
                                     std::function<void(const std::vector<std::string> &)> kept)
{
    read(files);
    keptFiles_ = std::move(kept);
}

void InventoryPanel::read(const std::vector<std::string> &files)
{
    timer_.stop();
    child_.reset(); // ends a run for an earlier file
    summary_.reset();
    gribFiles_ = files;
    areaChanged_(std::nullopt);
    clearLines();
    setTextColour(file_, textColour_);
    file_->setText(fileName() + QStringLiteral(": reading what it holds..."));
    QStringList paths;
    for (const std::string &file : files)
        paths << QDir::toNativeSeparators(qt(file));
    file_->setToolTip(paths.join(QLatin1Char('\n')));

    folder_ = std::make_unique<QTemporaryDir>();
    try {
        if (!folder_->isValid())
            throw zef::Error("no temporary folder for its inventory");
        child_ = std::make_unique<zef::ChildProcess>(zef::inventoryArguments(files, listPath()));
    } catch (const zef::Error &e) {
        failed(qt(e.what()));
        return;
    }
    clock_.start();
    timer_.start();
}

void InventoryPanel::look()
{
    if (!child_)
        return;
    std::optional<zef::ProcessResult> result;
    try {
        result = child_->poll();
    } catch (const std::exception &e) {
        timer_.stop();
        child_.reset();
        failed(qt(e.what()));
        return;
    }
    if (result) {
        timer_.stop();
        child_.reset();
        finished(*result);
    } else if (clock_.elapsed() >= limit_.count()) {
        timer_.stop();
        child_.reset(); // ends it, and whatever it started
        failed(QStringLiteral("degrib gave no answer within %1 s").arg(double(limit_.count()) / 1000));
    }
}

void InventoryPanel::finished(const zef::ProcessResult &result)
{
    if (!result.exitedNormally) {
        failed(QStringLiteral("degrib crashed on it"));
        return;
    }
    if (result.status != 0) {
        const DecoderReason reason = decoderReason(result.stderrTail, gribFiles_);
        if (keptFiles_ && gribFiles_.size() > 1 && !reason.path.empty() && !reason.text.isEmpty()) {
            leaveOut(reason.path, reason.text.toStdString());
            return;
        }
        failed(reason.text.isEmpty() ? QStringLiteral("degrib ended with status %1").arg(result.status) : reason.text,
               reason.file);
        return;
    }
    try {
        summary_ = zef::summariseInventory(zef::readInventoryFile(listPath()));
    } catch (const zef::Error &e) {
        failed(qt(e.what()));
        return;
    }
    folder_.reset();
    showReport();
    areaChanged_(summary_->area && !summary_->area->global() ? summary_->area : std::nullopt);
}

void InventoryPanel::failed(const QString &why, const QString &concerning)
{
    folder_.reset();
    clearLines();
    setTextColour(file_, notMetColour);
    // Of several files, the one at fault is named, not all of them.
    const QString which = gribFiles_.size() > 1 && !concerning.isEmpty()
                              ? QStringLiteral("%1, one of the %2 files,").arg(concerning).arg(gribFiles_.size())
                              : fileName();
    file_->setText(which + QStringLiteral(" could not be read: ") + why);
}

void InventoryPanel::showReport()
{
    std::vector<zef::GribFileOnDisk> files;
    for (const std::string &file : gribFiles_) {
        std::error_code ec;
        const std::uintmax_t size = std::filesystem::file_size(zef::toPath(file), ec);
        files.push_back({QFileInfo(qt(file)).fileName().toStdString(), ec ? 0 : size});
    }
    const zef::InventoryReport report = zef::reportInventory(*summary_, files, context());
    setTextColour(file_, textColour_);
    file_->setText(qt(report.file));
    run_->setText(qt(report.run));
    // The list of several files names each with what it holds.
    for (std::size_t k = 0; fileList_ && k < report.files.size() && int(k) < fileList_->count(); ++k)
        fileList_->item(int(k))->setText(qt(report.files[k]));
    area_->setText(qt(report.area));
    slots_->setText(qt(report.slotLine));
    for (std::size_t k = 0; k < std::size(requirements_); ++k) {
        QLabel *label = requirements_[k];
        if (k >= report.requirements.size()) {
            label->clear();
            continue;
        }
        const zef::Requirement &r = report.requirements[k];
        const bool met = r.verdict == zef::Verdict::Met;
        const bool note = r.verdict == zef::Verdict::Note;
        label->setText((met ? QStringLiteral("✓ ") : note ? QStringLiteral("• ") : QStringLiteral("✗ ")) + qt(r.text));
        setTextColour(label, met ? metColour : note ? noteColour : notMetColour);
    }
    showWarnings();
}

void InventoryPanel::setZone(const std::optional<zef::Zone> &drawn)
{
    zone_ = drawn;
    showWarnings();
}

zef::ReportContext InventoryPanel::context() const
{
    return {fill_, now_ ? now_() : QDateTime::currentSecsSinceEpoch() / 60};
}

void InventoryPanel::setFillTimes(zef::FillTimes fill)
{
    fill_ = fill;
    if (summary_)
        showReport();
}

void InventoryPanel::setPreparedZone(const zef::Zone &zone)
{
    preparedZone_ = zone;
    showWarnings();
}

// The file degrib could not read goes, named among the warnings, and the
// others are read again without it.
void InventoryPanel::leaveOut(const std::string &path, const std::string &why)
{
    filesLeftOut_.emplace_back(path, why);
    std::vector<std::string> kept;
    for (const std::string &file : gribFiles_)
        if (file != path)
            kept.push_back(file);
    keptFiles_(kept);
    read(kept);
}

void InventoryPanel::setFilesLeftOut(std::vector<std::pair<std::string, std::string>> files)
{
    filesLeftOut_ = std::move(files);
    showWarnings();
}

// The zone's warning holds before any file is chosen; the file's once its
// inventory is read.
void InventoryPanel::showWarnings()
{
    std::vector<std::string> warnings;
    for (const auto &[path, why] : filesLeftOut_)
        warnings.push_back(QFileInfo(qt(path)).fileName().toStdString() + " was not opened: " + why);
    if (const auto unprepared = zef::unpreparedZoneWarning(zone_, preparedZone_))
        warnings.push_back(*unprepared);
    if (summary_)
        for (const std::string &warning : zef::inventoryWarnings(*summary_, zone_, context()))
            warnings.push_back(warning);
    QStringList lines;
    for (const std::string &warning : warnings)
        lines << QStringLiteral("Warning: ") + qt(warning);
    warnings_->setText(lines.join(QLatin1Char('\n')));
}

void InventoryPanel::clearLines()
{
    for (QLabel *label : {run_, area_, slots_, requirements_[0], requirements_[1], requirements_[2]})
        label->clear();
    showWarnings();
}

const zef::InventorySummary *InventoryPanel::summaryOf(const std::vector<std::string> &files) const
{
    return summary_ && files == gribFiles_ ? &*summary_ : nullptr;
}
