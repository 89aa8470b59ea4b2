#include "forecastdownload.h"

#include "error.h"
#include "paths.h"

#include <QEventLoop>
#include <QTimer>

namespace zef::download {

namespace {

std::string_view view(const QByteArray &bytes)
{
    return std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

bool isGrib(const QByteArray &bytes) { return bytes.startsWith("GRIB"); }

// "bytes 100-199/5000" as the offset and length it covers.
std::optional<ByteRange> contentRange(const QByteArray &header)
{
    const QList<QByteArray> parts = header.trimmed().split(' ');
    if (parts.size() != 2 || parts[0] != "bytes")
        return std::nullopt;
    const QByteArray span = parts[1].left(parts[1].indexOf('/'));
    const qsizetype dash = span.indexOf('-');
    bool firstOk = false, lastOk = false;
    const qint64 first = span.left(dash).toLongLong(&firstOk);
    const qint64 last = span.mid(dash + 1).toLongLong(&lastOk);
    if (dash < 0 || !firstOk || !lastOk || last < first)
        return std::nullopt;
    return ByteRange{first, last - first + 1};
}

} // namespace

ForecastDownload::ForecastDownload(DownloadOrder order, Clock clock, NetworkRules rules, QObject *parent)
    : QObject(parent), order_(std::move(order)), clock_(std::move(clock)), fetcher_(rules, this)
{
    connect(&fetcher_, &HttpFetcher::receiving, this, [this](qint64 bytes) {
        if (bytesDone_ + bytes > order_.downloadCap) {
            stopReason_ = QStringLiteral("The download from %1 grew past its limit of %2 bytes and was stopped")
                              .arg(server())
                              .arg(order_.downloadCap);
            fetcher_.cancel();
            return;
        }
        if (writer_) // finding the run is not part of the progress
            emit progress(static_cast<int>(stepAt_), stepCount(), bytesDone_ + bytes);
    });
}

ForecastDownload::~ForecastDownload() = default;

QString ForecastDownload::server() const { return serverName(order_.source, order_.base); }

QString ForecastDownload::targetPath() const
{
    if (!run_)
        return {};
    return QString::fromStdString(under(order_.S, {"temp", downloadFileName(*run_).toStdString()}));
}

void ForecastDownload::findRun()
{
    if (run_) {
        emit runFound(*run_);
        return;
    }
    if (fetcher_.busy())
        return;
    ended_ = false;
    candidates_ = candidateRuns(order_.source, clock_());
    tried_ = 0;
    lastMiss_.clear();
    probeNext();
}

void ForecastDownload::start()
{
    fetchAfterFinding_ = true;
    if (run_)
        fetchSteps();
    else
        findRun();
}

void ForecastDownload::cancel()
{
    if (ended_)
        return;
    if (fetcher_.busy()) {
        fetcher_.cancel(); // its failure ends the download
        return;
    }
    ended_ = true;
    writer_.reset();
    emit cancelled();
}

void ForecastDownload::get(const QUrl &url, std::optional<ByteRange> range,
                           void (ForecastDownload::*answered)(const HttpAnswer &))
{
    fetcher_.get(
        url, range, [this, answered](const HttpAnswer &answer) { (this->*answered)(answer); },
        [this](const HttpFailure &failure) { requestFailed(failure); });
}

void ForecastDownload::requestFailed(const HttpFailure &failure)
{
    if (!stopReason_.isEmpty())
        return fail(stopReason_);
    if (failure.kind == HttpFailure::Kind::Cancelled) {
        ended_ = true;
        writer_.reset();
        emit cancelled();
        return;
    }
    fail(failure.message);
}

void ForecastDownload::fail(const QString &message, const QString &path)
{
    ended_ = true;
    writer_.reset(); // drops the unfinished file
    emit failed(message, path);
}

QString ForecastDownload::unusable(const HttpAnswer &answer, const QString &what) const
{
    if (answer.status == 403 || answer.status == 429)
        return QStringLiteral("%1 refused the request (HTTP %2): it has been asked too often. Try again later")
            .arg(server())
            .arg(answer.status);
    if (answer.status / 100 != 2)
        return QStringLiteral("%1 answered HTTP %2 for %3. Try again later, or choose the other source")
            .arg(server())
            .arg(answer.status)
            .arg(what);
    const std::string line = firstTextLine(view(answer.body));
    return QStringLiteral("%1 sent a page in place of %2: \"%3\". Try again later")
        .arg(server(), what, QString::fromStdString(line));
}

void ForecastDownload::probeNext()
{
    if (tried_ == candidates_.size()) {
        const ForecastRun newest{order_.source, candidates_.front()};
        return fail(QStringLiteral("%1 has no %2 run of the last 24 hours with all the steps needed: the newest, the %3, "
                                   "is %4. Try again later")
                        .arg(server(), sourceName(order_.source), runCaption(newest), lastMiss_));
    }
    const QDateTime cycle = candidates_[tried_];
    steps_ = forecastSteps(order_.source, cycle, order_.steps);
    const int last = steps_.back();
    get(order_.source == Source::Gfs ? gfsStepUrl(order_.base, cycle, last, order_.box)
                                     : ecmwfIndexUrl(order_.base, cycle, last),
        std::nullopt, &ForecastDownload::probeAnswered);
}

void ForecastDownload::probeAnswered(const HttpAnswer &answer)
{
    const ForecastRun run{order_.source, candidates_[tried_]};
    const bool page = answer.status / 100 == 2 && !isGrib(answer.body)
                   && (order_.source == Source::Gfs || answer.body.trimmed().startsWith('<'));
    if (answer.status == 404 || page) {
        // Only the newest run's reason is told: the others are older still.
        if (tried_ == 0)
            lastMiss_ = answer.status == 404
                          ? QStringLiteral("not there yet (HTTP 404)")
                          : QStringLiteral("not there yet (the server's page says \"%1\")")
                                .arg(QString::fromStdString(firstTextLine(view(answer.body))));
        ++tried_;
        return probeNext();
    }
    if (answer.status / 100 != 2)
        return fail(unusable(answer, QStringLiteral("the %1").arg(runCaption(run))));
    const int last = steps_.back();
    if (order_.source == Source::Gfs) {
        const GribMessages messages = wholeGribMessages(view(answer.body));
        if (!messages.problem.empty())
            return fail(QStringLiteral("%1 sent step %2 of the %3, which is not whole GRIB: it %4. Try again")
                            .arg(server())
                            .arg(last)
                            .arg(runCaption(run), QString::fromStdString(messages.problem)));
        lastGfsStep_ = answer.body;
    } else {
        try {
            lastEcmwfWind_ = windMessages(readIndex(view(answer.body)), last);
        } catch (const Error &error) {
            return fail(QStringLiteral("%1 sent an index for the %2 that cannot be used: %3. Try again later")
                            .arg(server(), runCaption(run), QString::fromStdString(error.what())));
        }
    }
    found(run);
}

void ForecastDownload::found(const ForecastRun &run)
{
    run_ = run;
    emit runFound(run);
    if (fetchAfterFinding_)
        fetchSteps();
}

void ForecastDownload::fetchSteps()
{
    ended_ = false;
    stepAt_ = 0;
    bytesDone_ = 0;
    stopReason_.clear();
    try {
        writer_ = std::make_unique<FileWriter>(toPath(targetPath().toStdString()), FileWriter::Mode::Atomic);
    } catch (const Error &error) {
        return fail(QString::fromStdString(error.what()), QString::fromStdString(error.path()));
    }
    emit progress(0, stepCount(), 0);
    nextStep();
}

void ForecastDownload::nextStep()
{
    if (stepAt_ == steps_.size()) {
        try {
            writer_->commit();
        } catch (const Error &error) {
            return fail(QString::fromStdString(error.what()), QString::fromStdString(error.path()));
        }
        writer_.reset();
        ended_ = true;
        emit finished(targetPath());
        return;
    }
    const int step = steps_[stepAt_];
    const bool last = stepAt_ + 1 == steps_.size();
    if (order_.source == Source::Gfs) {
        if (last)
            return gfsStepAnswered(HttpAnswer{200, lastGfsStep_, {}});
        return get(gfsStepUrl(order_.base, run_->cycle, step, order_.box), std::nullopt,
                   &ForecastDownload::gfsStepAnswered);
    }
    if (last)
        return fetchWind(lastEcmwfWind_);
    get(ecmwfIndexUrl(order_.base, run_->cycle, step), std::nullopt, &ForecastDownload::ecmwfIndexAnswered);
}

void ForecastDownload::gfsStepAnswered(const HttpAnswer &answer)
{
    const QString what = QStringLiteral("step %1 of the %2").arg(steps_[stepAt_]).arg(runCaption(*run_));
    if (answer.status / 100 != 2 || !isGrib(answer.body))
        return fail(unusable(answer, what));
    const GribMessages messages = wholeGribMessages(view(answer.body));
    if (!messages.problem.empty())
        return fail(QStringLiteral("%1 sent %2, which is not whole GRIB: it %3. Try again")
                        .arg(server(), what, QString::fromStdString(messages.problem)));
    bytesDone_ += answer.body.size();
    write(answer.body);
    stepDone();
}

void ForecastDownload::ecmwfIndexAnswered(const HttpAnswer &answer)
{
    const int step = steps_[stepAt_];
    const QString what = QStringLiteral("the index of step %1 of the %2").arg(step).arg(runCaption(*run_));
    if (answer.status / 100 != 2 || answer.body.trimmed().startsWith('<'))
        return fail(unusable(answer, what));
    bytesDone_ += answer.body.size();
    try {
        fetchWind(windMessages(readIndex(view(answer.body)), step));
    } catch (const Error &error) {
        fail(QStringLiteral("%1 sent %2, which cannot be used: %3. Try again later")
                 .arg(server(), what, QString::fromStdString(error.what())));
    }
}

void ForecastDownload::fetchWind(std::vector<IndexEntry> wind)
{
    // Messages that follow each other in the file come in one Range.
    ranges_.clear();
    for (IndexEntry &entry : wind) {
        if (!ranges_.empty() && ranges_.back().back().offset + ranges_.back().back().length == entry.offset)
            ranges_.back().push_back(std::move(entry));
        else
            ranges_.push_back({std::move(entry)});
    }
    std::reverse(ranges_.begin(), ranges_.end()); // taken from the back, in file order
    nextRange();
}

void ForecastDownload::nextRange()
{
    if (ranges_.empty())
        return stepDone();
    const std::vector<IndexEntry> &messages = ranges_.back();
    const std::int64_t offset = messages.front().offset;
    const std::int64_t end = messages.back().offset + messages.back().length;
    get(ecmwfStepUrl(order_.base, run_->cycle, steps_[stepAt_]), ByteRange{offset, end - offset},
        &ForecastDownload::rangeAnswered);
}

void ForecastDownload::rangeAnswered(const HttpAnswer &answer)
{
    const std::vector<IndexEntry> messages = ranges_.back();
    ranges_.pop_back();
    const std::int64_t offset = messages.front().offset;
    const std::int64_t length = messages.back().offset + messages.back().length - offset;
    const QString what = QStringLiteral("bytes %1 to %2 of step %3 of the %4")
                             .arg(offset)
                             .arg(offset + length - 1)
                             .arg(steps_[stepAt_])
                             .arg(runCaption(*run_));
    if (answer.status == 200)
        return fail(QStringLiteral("%1 sent a whole file where %2 were asked: it does not answer Range requests. "
                                   "Choose a server that does")
                        .arg(server(), what));
    if (answer.status != 206)
        return fail(unusable(answer, what));
    const std::optional<ByteRange> got = contentRange(answer.contentRange);
    if (!got || got->offset != offset || got->length != length || answer.body.size() != length)
        return fail(QStringLiteral("%1 sent other bytes than %2 (Content-Range \"%3\", %4 bytes). Try again")
                        .arg(server(), what, QString::fromLatin1(answer.contentRange))
                        .arg(answer.body.size()));
    // Each message of the range, by the index's lengths, is one whole message.
    for (const IndexEntry &message : messages) {
        const QByteArray bytes = answer.body.mid(message.offset - offset, message.length);
        const GribMessages whole = wholeGribMessages(view(bytes));
        if (!whole.problem.empty() || whole.count != 1)
            return fail(QStringLiteral("%1 sent %2, where the index puts the %3 message, and they are not one whole "
                                       "GRIB message: %4. Try again later")
                            .arg(server(), what, QString::fromStdString(message.param),
                                 whole.problem.empty() ? QStringLiteral("the range holds %1").arg(whole.count)
                                                       : QStringLiteral("the range ")
                                                             + QString::fromStdString(whole.problem)));
    }
    bytesDone_ += answer.body.size();
    write(answer.body);
    if (!ended_)
        nextRange();
}

void ForecastDownload::write(const QByteArray &bytes)
{
    try {
        writer_->write(view(bytes));
    } catch (const Error &error) {
        fail(QString::fromStdString(error.what()), QString::fromStdString(error.path()));
    }
}

void ForecastDownload::stepDone()
{
    if (ended_)
        return;
    ++stepAt_;
    emit progress(static_cast<int>(stepAt_), stepCount(), bytesDone_);
    nextStep();
}

std::optional<std::string> downloadForecast(const DownloadOrder &order, const std::function<bool()> &keepGoing,
                                            Clock clock, NetworkRules rules)
{
    ForecastDownload download(order, std::move(clock), rules);
    QEventLoop loop;
    std::optional<std::string> path;
    std::optional<Error> error;
    QObject::connect(&download, &ForecastDownload::finished, &loop, [&](const QString &written) {
        path = written.toStdString();
        loop.quit();
    });
    QObject::connect(&download, &ForecastDownload::failed, &loop, [&](const QString &message, const QString &file) {
        error = Error(message.toStdString(), file.toStdString());
        loop.quit();
    });
    QObject::connect(&download, &ForecastDownload::cancelled, &loop, &QEventLoop::quit);
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &download, [&] {
        if (!keepGoing())
            download.cancel();
    });
    watch.start(100);
    download.start();
    loop.exec();
    if (error)
        throw *error;
    return path;
}

} // namespace zef::download
