#include "downloaddialog.h"

#include "errorbox.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace zef::download;

namespace {

QString degrees(int value, char positive, char negative)
{
    return QString::number(std::abs(value)) + QStringLiteral("°") + QLatin1Char(value < 0 ? negative : positive);
}
QString latitude(int value) { return degrees(value, 'N', 'S'); }
QString longitude(int value) { return degrees(value, 'E', 'W'); }

QString sizeText(qint64 bytes) { return QLocale::c().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat); }

QString slotsText(Source source)
{
    const int plain = slotsFilled(source, Steps::Slots);
    const int filled = slotsFilled(source, Steps::EveryThreeHours);
    return plain == filled ? QStringLiteral("%1 slots").arg(plain)
                           : QStringLiteral("%1 slots, %2 with every 3 hours").arg(plain).arg(filled);
}

} // namespace

DownloadDialog::DownloadDialog(const zef::Zone &box, const std::string &S, const QUrl &base, Clock clock,
                               QWidget *parent)
    : QDialog(parent), box_(box), S_(S), base_(base), clock_(std::move(clock)),
      gfs_(new QRadioButton(this)), ecmwf_(new QRadioButton(this)),
      everyThreeHours_(new QCheckBox(QStringLiteral("every 3 hours, for filling and the wind view"), this)),
      run_(new QLabel(this)), estimate_(new QLabel(this)), attribution_(new QLabel(this)),
      progress_(new QProgressBar(this)), status_(new QLabel(this)),
      start_(new QPushButton(QStringLiteral("Download"), this)), cancel_(new QPushButton(QStringLiteral("Cancel"), this))
{
    setObjectName(QStringLiteral("DownloadDialog"));
    setWindowTitle(QStringLiteral("Download a forecast"));
    gfs_->setObjectName(QStringLiteral("SourceGfs"));
    ecmwf_->setObjectName(QStringLiteral("SourceEcmwf"));
    everyThreeHours_->setObjectName(QStringLiteral("EveryThreeHours"));
    run_->setObjectName(QStringLiteral("Run"));
    estimate_->setObjectName(QStringLiteral("Estimate"));
    attribution_->setObjectName(QStringLiteral("Attribution"));
    progress_->setObjectName(QStringLiteral("Progress"));
    status_->setObjectName(QStringLiteral("Status"));
    start_->setObjectName(QStringLiteral("StartDownload"));
    cancel_->setObjectName(QStringLiteral("CancelDownload"));

    gfs_->setText(sourceTitle(Source::Gfs) + QStringLiteral(" (") + slotsText(Source::Gfs) + u')');
    ecmwf_->setText(sourceTitle(Source::Ecmwf) + QStringLiteral(" (") + slotsText(Source::Ecmwf) + u')');
    gfs_->setChecked(true);
    auto *sources = new QVBoxLayout;
    sources->addWidget(gfs_);
    sources->addWidget(ecmwf_);

    auto *area = new QLabel(QStringLiteral("%1 to %2, %3 to %4 (the download box of Step 2)")
                                .arg(latitude(box.north), latitude(box.south), longitude(box.west),
                                     longitude(box.east)),
                            this);
    area->setObjectName(QStringLiteral("Area"));

    attribution_->setWordWrap(true);
    attribution_->setOpenExternalLinks(true);
    attribution_->setTextFormat(Qt::RichText);
    status_->setWordWrap(true);
    // Room for a message of three lines from the start, so that one coming
    // in does not squeeze the lines above it.
    status_->setMinimumHeight(3 * status_->fontMetrics().lineSpacing());
    attribution_->setMinimumHeight(3 * attribution_->fontMetrics().lineSpacing());
    progress_->setFormat(QString());
    progress_->setValue(0);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Source:"), sources);
    form->addRow(QStringLiteral("Area:"), area);
    form->addRow(QStringLiteral("Run:"), run_);
    form->addRow(QStringLiteral("Steps:"), everyThreeHours_);
    form->addRow(QStringLiteral("Download:"), estimate_);

    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(start_, QDialogButtonBox::AcceptRole);
    buttons->addButton(cancel_, QDialogButtonBox::RejectRole);
    start_->setDefault(true);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(attribution_);
    layout->addWidget(progress_);
    layout->addWidget(status_);
    layout->addWidget(buttons);
    // The dialog grows with its texts instead of squeezing them.
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    setMinimumWidth(520);

    connect(gfs_, &QRadioButton::toggled, this, &DownloadDialog::orderChanged);
    connect(everyThreeHours_, &QCheckBox::toggled, this, &DownloadDialog::orderChanged);
    connect(start_, &QPushButton::clicked, this, &DownloadDialog::startDownload);
    connect(cancel_, &QPushButton::clicked, this, &DownloadDialog::reject);
    orderChanged();
}

DownloadDialog::~DownloadDialog() = default;

Source DownloadDialog::source() const { return gfs_->isChecked() ? Source::Gfs : Source::Ecmwf; }

Steps DownloadDialog::steps() const { return everyThreeHours_->isChecked() ? Steps::EveryThreeHours : Steps::Slots; }

void DownloadDialog::orderChanged()
{
    if (running_)
        return;
    DownloadOrder order;
    order.source = source();
    order.steps = steps();
    order.box = box_;
    order.S = S_;
    order.base = base_;
    download_ = std::make_unique<ForecastDownload>(order, clock_);
    const DownloadEstimate estimate = estimateDownload(order.source, order.steps, box_);
    estimate_->setText(QStringLiteral("%1 %2 requests, about %3")
                           .arg(order.source == Source::Ecmwf ? QStringLiteral("up to") : QString())
                           .arg(estimate.requests)
                           .arg(sizeText(estimate.bytes))
                           .trimmed());
    attribution_->setText(
        order.source == Source::Ecmwf
            ? QStringLiteral("ECMWF open data © European Centre for Medium-Range Weather Forecasts (ECMWF), "
                             "<a href=\"https://www.ecmwf.int\">www.ecmwf.int</a>, under the licence "
                             "<a href=\"https://creativecommons.org/licenses/by/4.0/\">CC BY 4.0</a>. Only the 10 m "
                             "wind is taken from it. ECMWF accepts no liability for errors or omissions in the data.")
            : QStringLiteral("NOAA GFS from NCEP's NOMADS server, in the public domain; the server cuts it to the "
                             "download box."));
    run_->setText(QStringLiteral("looking for the newest run on %1...").arg(serverName(order.source, base_)));
    status_->clear();
    cancel_->setText(QStringLiteral("Cancel"));
    start_->setEnabled(false);
    connect(download_.get(), &ForecastDownload::runFound, this, [this](const ForecastRun &run) {
        run_->setText(runCaption(run));
        start_->setEnabled(true);
    });
    connect(download_.get(), &ForecastDownload::progress, this, &DownloadDialog::showProgress);
    connect(download_.get(), &ForecastDownload::failed, this, &DownloadDialog::showFailure);
    connect(download_.get(), &ForecastDownload::cancelled, this, [this] {
        running_ = false;
        status_->setText(QStringLiteral("Cancelled: no file was written."));
        progress_->setValue(0);
        progress_->setFormat(QString());
        cancel_->setText(QStringLiteral("Close"));
        start_->setEnabled(true);
        gfs_->setEnabled(true);
        ecmwf_->setEnabled(true);
        everyThreeHours_->setEnabled(true);
    });
    connect(download_.get(), &ForecastDownload::finished, this, [this](const QString &path) {
        running_ = false;
        downloaded_ = QDir::toNativeSeparators(path);
        accept();
    });
    download_->findRun();
}

void DownloadDialog::startDownload()
{
    running_ = true;
    start_->setEnabled(false);
    gfs_->setEnabled(false);
    ecmwf_->setEnabled(false);
    everyThreeHours_->setEnabled(false);
    cancel_->setText(QStringLiteral("Cancel"));
    status_->setText(QStringLiteral("Downloading from %1...").arg(serverName(source(), base_)));
    download_->start();
}

void DownloadDialog::showProgress(int stepsDone, int stepsTotal, qint64 bytes)
{
    progress_->setRange(0, stepsTotal);
    progress_->setValue(stepsDone);
    progress_->setFormat(QStringLiteral("%1 of %2 files, %3").arg(stepsDone).arg(stepsTotal).arg(sizeText(bytes)));
}

void DownloadDialog::showFailure(const QString &message, const QString &path)
{
    const bool wasRunning = running_;
    running_ = false;
    progress_->setValue(0);
    progress_->setFormat(QString());
    gfs_->setEnabled(true);
    ecmwf_->setEnabled(true);
    everyThreeHours_->setEnabled(true);
    cancel_->setText(QStringLiteral("Close"));
    if (!wasRunning && !download_->run()) {
        // Finding the run failed: said in the dialog, where the other
        // source is one click away.
        run_->setText(QStringLiteral("none found"));
        status_->setText(message);
        return;
    }
    status_->setText(QStringLiteral("The download failed: no file was written."));
    start_->setEnabled(true);
    zef::showErrorBox(this, message.toStdString(), QDir::toNativeSeparators(path).toStdString());
}

void DownloadDialog::reject()
{
    if (running_) {
        download_->cancel();
        return;
    }
    QDialog::reject();
}
