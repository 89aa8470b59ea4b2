#pragma once

// The two forecast servers and what is asked of them: which runs to try,
// which forecast steps a run gives for the wind slots, the URLs of a step,
// and the name of the file a download writes. Pure functions of the time
// and the zone, so that a fixed clock gives fixed URLs.

#include "zone.h"

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zef::download {

enum class Source { Gfs, Ecmwf };

// Steps: the ones whose valid time is 09:00 or 21:00 UTC (one per wind
// slot), or every 3 hours up to the last slot, for filling and the wind view.
enum class Steps { Slots, EveryThreeHours };

// The clock run-finding reads (UTC); the computer's unless a test fixes it.
using Clock = std::function<QDateTime()>;
Clock systemClock();

struct ForecastRun {
    Source source = Source::Gfs;
    QDateTime cycle; // UTC, on the hour

    friend bool operator==(const ForecastRun &, const ForecastRun &) = default;
};

// The server a source is fetched from unless a base address replaces it.
QUrl defaultBase(Source source);
// The host named in messages: the base address's.
QString serverName(Source source, const QUrl &base);
// "GFS" or "ECMWF".
QString sourceName(Source source);
// What the dialog lists: "NOAA GFS 0.25°", "ECMWF IFS 0.25° (open data)".
QString sourceTitle(Source source);

// The runs to try, newest first: GFS the newest of 00, 06, 12 and 18 UTC at
// least 4 hours old and the cycles 6 hours apart before it; ECMWF the
// newest 00 or 12 UTC run and the one 12 hours before; both back at most
// 24 hours from the first.
std::vector<QDateTime> candidateRuns(Source source, const QDateTime &now);

// The forecast steps (hours after the run) to fetch, ascending: the first
// 15 valid times of 09:00 or 21:00 UTC that the source has as steps, or
// every step it has, 3 hours apart at least, up to the first that reaches
// the 15th slot time.
std::vector<int> forecastSteps(Source source, const QDateTime &cycle, Steps steps);

// How many of the 15 wind slots the steps fill: the slot times that are
// steps, and with filling also those with steps at most 12 hours apart on
// either side.
int slotsFilled(Source source, Steps steps);

// The URL of one step: the GFS grib filter's answer for the box, or the
// ECMWF file with all the step's fields (its index is the same + ".index").
QUrl gfsStepUrl(const QUrl &base, const QDateTime &cycle, int step, const Zone &box);
QUrl ecmwfStepUrl(const QUrl &base, const QDateTime &cycle, int step);
QUrl ecmwfIndexUrl(const QUrl &base, const QDateTime &cycle, int step);

// The address given with --source-url: http or https, a host, no query.
// Throws zef::UsageError.
QUrl parseSourceUrl(const std::string &text);

// "gfs-20261230-06z.grb2".
QString downloadFileName(const ForecastRun &run);
// "GFS run of Wed 30 Dec 2026 06:00 UTC".
QString runCaption(const ForecastRun &run);

// The estimate the dialog shows before a download: the requests it takes
// (ECMWF: the index and at most two ranges a step) and the bytes, from the
// size of the source's 10 m wind messages.
struct DownloadEstimate {
    int requests = 0;
    std::int64_t bytes = 0;
};
DownloadEstimate estimateDownload(Source source, Steps steps, const Zone &box);

} // namespace zef::download
