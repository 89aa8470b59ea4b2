#include "forecastsource.h"

#include "error.h"

#include <QLocale>
#include <QTimeZone>

#include <algorithm>

namespace zef::download {

namespace {

constexpr int slotCount = 15;
constexpr int slotSpacingHours = 12;
// A slot between two steps at most this far apart can be filled from them.
constexpr int fillSpanHours = 12;

// GFS 0.25°: every hour to 120 h, then every 3 hours to 384 h. ECMWF open
// data: every 3 hours to 144 h, then every 6 hours to 240 h.
bool hasStep(Source source, int step)
{
    if (step < 0)
        return false;
    if (source == Source::Gfs)
        return step <= 120 || (step <= 384 && step % 3 == 0);
    return (step <= 144 && step % 3 == 0) || (step <= 240 && step % 6 == 0);
}

int lastStep(Source source) { return source == Source::Gfs ? 384 : 240; }

// Hours from the run to each of the 15 slot times: the first 09:00 or
// 21:00 UTC at or after the run, then every 12 hours.
std::vector<int> slotSteps(const QDateTime &cycle)
{
    const int hour = cycle.toUTC().time().hour();
    int first = 0;
    while ((hour + first) % 24 != 9 && (hour + first) % 24 != 21)
        ++first;
    std::vector<int> steps;
    for (int k = 0; k < slotCount; ++k)
        steps.push_back(first + k * slotSpacingHours);
    return steps;
}

// A run of the source at midnight, for the figures that do not depend on
// the day: every run of a source gives the same slots.
QDateTime referenceCycle() { return QDateTime(QDate(2026, 1, 1), QTime(0, 0), QTimeZone::utc()); }

int pointsAlong(int from, int to) { return 4 * std::max(0, to - from) + 1; }

int clampedLatitude(int latitude) { return std::clamp(latitude, -90, 90); }

// The base address without a trailing slash, followed by the path and query
// as the server documents them, taken as they are written.
QUrl withPath(const QUrl &base, const QString &pathAndQuery)
{
    QString text = base.toString(QUrl::FullyEncoded);
    while (text.endsWith(u'/'))
        text.chop(1);
    return QUrl::fromEncoded((text + pathAndQuery).toLatin1(), QUrl::StrictMode);
}

} // namespace

Clock systemClock()
{
    return [] { return QDateTime::currentDateTimeUtc(); };
}

QUrl defaultBase(Source source)
{
    return QUrl(source == Source::Gfs ? QStringLiteral("https://nomads.ncep.noaa.gov")
                                      : QStringLiteral("https://data.ecmwf.int"));
}

QString serverName(Source source, const QUrl &base)
{
    const QUrl used = base.isEmpty() ? defaultBase(source) : base;
    return used.port() > 0 ? used.host() + u':' + QString::number(used.port()) : used.host();
}

QString sourceName(Source source)
{
    return source == Source::Gfs ? QStringLiteral("GFS") : QStringLiteral("ECMWF");
}

QString sourceTitle(Source source)
{
    return source == Source::Gfs ? QStringLiteral("NOAA GFS 0.25°") : QStringLiteral("ECMWF IFS 0.25° (open data)");
}

std::vector<QDateTime> candidateRuns(Source source, const QDateTime &now)
{
    const int spacing = source == Source::Gfs ? 6 : 12;
    // GFS's grib filter has a cycle's files only some hours after it.
    const QDateTime latest = now.toUTC().addSecs(source == Source::Gfs ? -4 * 3600 : 0);
    const QDateTime newest(latest.date(), QTime(latest.time().hour() / spacing * spacing, 0), QTimeZone::utc());
    std::vector<QDateTime> runs;
    for (int back = 0; back <= 24; back += spacing)
        runs.push_back(newest.addSecs(-back * 3600));
    return runs;
}

std::vector<int> forecastSteps(Source source, const QDateTime &cycle, Steps steps)
{
    const std::vector<int> slotTimes = slotSteps(cycle);
    std::vector<int> wanted;
    if (steps == Steps::Slots) {
        std::copy_if(slotTimes.begin(), slotTimes.end(), std::back_inserter(wanted),
                     [source](int step) { return hasStep(source, step); });
        return wanted;
    }
    for (int step = 0; step <= lastStep(source); step += 3) {
        if (!hasStep(source, step))
            continue;
        wanted.push_back(step);
        if (step >= slotTimes.back())
            break;
    }
    return wanted;
}

int slotsFilled(Source source, Steps steps)
{
    const QDateTime cycle = referenceCycle();
    const std::vector<int> have = forecastSteps(source, cycle, steps);
    int filled = 0;
    for (int slot : slotSteps(cycle)) {
        const auto after = std::lower_bound(have.begin(), have.end(), slot);
        if (after != have.end() && *after == slot)
            ++filled;
        else if (steps == Steps::EveryThreeHours && after != have.begin() && after != have.end()
                 && *after - *(after - 1) <= fillSpanHours)
            ++filled;
        else
            break; // the slots stop at the first one that stays empty
    }
    return filled;
}

QUrl gfsStepUrl(const QUrl &base, const QDateTime &cycle, int step, const Zone &box)
{
    const QDateTime utc = cycle.toUTC();
    const QString hh = utc.toString(QStringLiteral("HH"));
    const QString file = QStringLiteral("gfs.t") + hh + QStringLiteral("z.pgrb2.0p25.f")
                       + QStringLiteral("%1").arg(step, 3, 10, QLatin1Char('0'));
    // Built by concatenation: the query's "%2F" must not meet QString::arg.
    return withPath(base.isEmpty() ? defaultBase(Source::Gfs) : base,
                    QStringLiteral("/cgi-bin/filter_gfs_0p25.pl?dir=%2Fgfs.") + utc.toString(QStringLiteral("yyyyMMdd"))
                        + QStringLiteral("%2F") + hh + QStringLiteral("%2Fatmos&file=") + file
                        + QStringLiteral("&var_UGRD=on&var_VGRD=on&lev_10_m_above_ground=on&subregion=&toplat=")
                        + QString::number(clampedLatitude(box.north)) + QStringLiteral("&leftlon=")
                        + QString::number(box.west) + QStringLiteral("&rightlon=") + QString::number(box.east)
                        + QStringLiteral("&bottomlat=") + QString::number(clampedLatitude(box.south)));
}

QUrl ecmwfStepUrl(const QUrl &base, const QDateTime &cycle, int step)
{
    const QDateTime utc = cycle.toUTC();
    return withPath(base.isEmpty() ? defaultBase(Source::Ecmwf) : base,
                    QStringLiteral("/forecasts/%1/%2z/ifs/0p25/oper/%3-%4h-oper-fc.grib2")
                        .arg(utc.toString(QStringLiteral("yyyyMMdd")), utc.toString(QStringLiteral("HH")),
                             utc.toString(QStringLiteral("yyyyMMddHH")) + QStringLiteral("0000"))
                        .arg(step));
}

QUrl ecmwfIndexUrl(const QUrl &base, const QDateTime &cycle, int step)
{
    const QUrl file = ecmwfStepUrl(base, cycle, step);
    return QUrl::fromEncoded(file.toEncoded() + ".index", QUrl::StrictMode);
}

QUrl parseSourceUrl(const std::string &text)
{
    const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || (url.scheme() != u"https" && url.scheme() != u"http")
        || url.hasQuery() || url.hasFragment())
        throw UsageError("--source-url wants an http or https address such as https://mirror.example, not \"" + text
                         + "\"");
    return url;
}

QString downloadFileName(const ForecastRun &run)
{
    return QStringLiteral("%1-%2z.grb2")
        .arg(sourceName(run.source).toLower(), run.cycle.toUTC().toString(QStringLiteral("yyyyMMdd-HH")));
}

QString runCaption(const ForecastRun &run)
{
    return sourceName(run.source) + QStringLiteral(" run of ")
         + QLocale::c().toString(run.cycle.toUTC(), QStringLiteral("ddd d MMM yyyy HH:mm")) + QStringLiteral(" UTC");
}

DownloadEstimate estimateDownload(Source source, Steps steps, const Zone &box)
{
    const auto count = static_cast<int>(forecastSteps(source, referenceCycle(), steps).size());
    if (source == Source::Gfs) {
        // The filter keeps the grid's complex packing: a 0.25° file of some
        // 740 fields takes about 500 MB, 5 to 6 bits a value. U and V of the
        // box, each with some 180 bytes of sections.
        const std::int64_t points = std::int64_t{pointsAlong(clampedLatitude(box.south), clampedLatitude(box.north))}
                                  * pointsAlong(box.west, box.east);
        return {count, count * 2 * (180 + points * 6 / 8)};
    }
    // Global 10u and 10v messages of 1440 x 721 points, CCSDS-packed: their
    // lengths in ECMWF's indexes run about 740 kB (under 6 bits a value);
    // and a step's index, some 90 lines.
    constexpr std::int64_t windMessage = 740'000;
    constexpr std::int64_t index = 30'000;
    return {3 * count, count * (2 * windMessage + index)};
}

} // namespace zef::download
