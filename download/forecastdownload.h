#pragma once

// A forecast for the download box, fetched step after step from GFS's grib
// filter or ECMWF's open data and written as one GRIB file in step order,
// S/temp/<source>-<yyyymmdd>-<hh>z.grb2. The file appears only when every
// step is in and checked: a failure or Cancel leaves no partial file, and a
// file of that name from before stays as it was.

#include "forecastsource.h"
#include "gribanswer.h"
#include "httpfetcher.h"
#include "textfile.h"
#include "zone.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zef::download {

struct DownloadOrder {
    Source source = Source::Gfs;
    Steps steps = Steps::Slots;
    Zone box;      // the download box: the zone widened by one degree
    std::string S; // the working folder; the file goes to its temp folder
    QUrl base;     // replaces the source's server when not empty
    // The most all the answers together may bring.
    std::int64_t downloadCap = std::int64_t{1} << 30;
};

class ForecastDownload : public QObject {
    Q_OBJECT

public:
    explicit ForecastDownload(DownloadOrder order, Clock clock = systemClock(), NetworkRules rules = {},
                              QObject *parent = nullptr);
    ~ForecastDownload() override;

    // Looks for the newest run that has the last step needed (runFound), or
    // fails. Requests go one after the other, never in parallel: the
    // servers limit how often one address may ask.
    void findRun();
    // Finds the run unless found already, then fetches every step and
    // writes the file (finished), or fails.
    void start();
    // Ends what runs: no file is written, and cancelled follows.
    void cancel();

    const DownloadOrder &order() const { return order_; }
    const std::optional<ForecastRun> &run() const { return run_; }
    int stepCount() const { return static_cast<int>(steps_.size()); }
    // Where the file goes once the run is known.
    QString targetPath() const;

signals:
    void runFound(const zef::download::ForecastRun &run);
    // Steps written of all, and the bytes received so far.
    void progress(int stepsDone, int stepsTotal, qint64 bytes);
    void finished(const QString &path);
    // A message naming the server and what to do; the path when a file is
    // concerned.
    void failed(const QString &message, const QString &path);
    void cancelled();

private:
    void probeNext();
    void probeAnswered(const HttpAnswer &answer);
    void found(const ForecastRun &run);
    void fetchSteps();
    void nextStep();
    void gfsStepAnswered(const HttpAnswer &answer);
    void ecmwfIndexAnswered(const HttpAnswer &answer);
    void fetchWind(std::vector<IndexEntry> wind);
    void nextRange();
    void rangeAnswered(const HttpAnswer &answer);
    void write(const QByteArray &bytes);
    void stepDone();
    void requestFailed(const HttpFailure &failure);
    // The answer to a request for data that is not data: a 4xx, a page.
    QString unusable(const HttpAnswer &answer, const QString &what) const;
    void get(const QUrl &url, std::optional<ByteRange> range, void (ForecastDownload::*answered)(const HttpAnswer &));
    void fail(const QString &message, const QString &path = {});
    QString server() const;

    DownloadOrder order_;
    Clock clock_;
    HttpFetcher fetcher_;
    bool fetchAfterFinding_ = false;
    bool ended_ = false;

    std::vector<QDateTime> candidates_;
    std::size_t tried_ = 0;
    QString lastMiss_; // why the newest run tried so far was not taken
    std::optional<ForecastRun> run_;
    std::vector<int> steps_;
    // What finding the run brought of its last step: GFS's data, ECMWF's
    // wind messages in the index.
    QByteArray lastGfsStep_;
    std::vector<IndexEntry> lastEcmwfWind_;

    std::unique_ptr<FileWriter> writer_;
    std::size_t stepAt_ = 0;
    // The ranges of the step under way: each a run of adjacent messages.
    std::vector<std::vector<IndexEntry>> ranges_;
    std::int64_t bytesDone_ = 0;
    QString stopReason_; // set when this download ends a request itself
};

// The whole download in an event loop of its own, for a program without a
// window (a QCoreApplication must exist): the file's path, or nullopt once
// `keepGoing` (asked every tenth of a second) says to stop. A failure
// throws zef::Error with the message and the path it concerns.
std::optional<std::string> downloadForecast(const DownloadOrder &order, const std::function<bool()> &keepGoing,
                                            Clock clock = systemClock(), NetworkRules rules = {});

} // namespace zef::download
