// What is asked of the servers, worked out from a fixed clock and a zone:
// the runs tried, the steps, the URLs, the file name; the answers' checks;
// the e-mail request.

#include "emailrequest.h"
#include "error.h"
#include "forecastsource.h"
#include "gribanswer.h"
#include "localserver.h"

#include <QTest>
#include <QUrlQuery>
#include <QTimeZone>

using namespace zef::download;

Q_DECLARE_METATYPE(zef::download::Source)
Q_DECLARE_METATYPE(zef::download::Steps)

namespace {

QDateTime utc(int year, int month, int day, int hour, int minute = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute), QTimeZone::utc());
}

QStringList texts(const std::vector<QDateTime> &times)
{
    QStringList all;
    for (const QDateTime &time : times)
        all.append(time.toString(QStringLiteral("yyyy-MM-dd HH")));
    return all;
}

QList<int> list(const std::vector<int> &steps) { return QList<int>(steps.begin(), steps.end()); }

QList<int> every(int from, int to, int by)
{
    QList<int> steps;
    for (int step = from; step <= to; step += by)
        steps.append(step);
    return steps;
}

std::string message(qint64 size) { return gribMessage(size).toStdString(); }

} // namespace

class TestForecastSource : public QObject {
    Q_OBJECT

private slots:
    void candidateRunsFromTheClock_data();
    void candidateRunsFromTheClock();
    void stepsOfARun_data();
    void stepsOfARun();
    void slotsEachSourceFills();
    void urlsAskedForOneZone();
    void fileNameAndCaption();
    void wholeGrib_data();
    void wholeGrib();
    void firstLineOfAPage();
    void indexGivesTheWindMessages();
    void badIndexes_data();
    void badIndexes();
    void emailRequest_data();
    void emailRequest();
    void mailLink();
};

void TestForecastSource::candidateRunsFromTheClock_data()
{
    QTest::addColumn<Source>("source");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QStringList>("runs");
    // GFS: the newest cycle at least 4 hours old, then 6 hours apart, back 24 hours.
    QTest::newRow("gfs 11:20") << Source::Gfs << utc(2026, 12, 30, 11, 20)
                               << QStringList{"2026-12-30 06", "2026-12-30 00", "2026-12-29 18", "2026-12-29 12",
                                              "2026-12-29 06"};
    QTest::newRow("gfs 09:59, 06z not 4 h old") << Source::Gfs << utc(2026, 12, 30, 9, 59)
                                                << QStringList{"2026-12-30 00", "2026-12-29 18", "2026-12-29 12",
                                                               "2026-12-29 06", "2026-12-29 00"};
    QTest::newRow("gfs 10:00 exactly") << Source::Gfs << utc(2026, 12, 30, 10, 0)
                                       << QStringList{"2026-12-30 06", "2026-12-30 00", "2026-12-29 18",
                                                      "2026-12-29 12", "2026-12-29 06"};
    QTest::newRow("gfs 02:00 new year") << Source::Gfs << utc(2027, 1, 1, 2, 0)
                                        << QStringList{"2026-12-31 18", "2026-12-31 12", "2026-12-31 06",
                                                       "2026-12-31 00", "2026-12-30 18"};
    // ECMWF: the newest 00 or 12 UTC run, then 12 hours apart, back 24 hours.
    QTest::newRow("ecmwf 11:20") << Source::Ecmwf << utc(2026, 12, 30, 11, 20)
                                 << QStringList{"2026-12-30 00", "2026-12-29 12", "2026-12-29 00"};
    QTest::newRow("ecmwf 23:59") << Source::Ecmwf << utc(2026, 12, 30, 23, 59)
                                 << QStringList{"2026-12-30 12", "2026-12-30 00", "2026-12-29 12"};
    // A clock in another time zone is the same instant.
    QTest::newRow("ecmwf, clock at UTC+2") << Source::Ecmwf
                                           << QDateTime(QDate(2026, 12, 31), QTime(1, 0), QTimeZone(2 * 3600))
                                           << QStringList{"2026-12-30 12", "2026-12-30 00", "2026-12-29 12"};
}

void TestForecastSource::candidateRunsFromTheClock()
{
    QFETCH(Source, source);
    QFETCH(QDateTime, now);
    QFETCH(QStringList, runs);
    QCOMPARE(texts(candidateRuns(source, now)), runs);
}

void TestForecastSource::stepsOfARun_data()
{
    QTest::addColumn<Source>("source");
    QTest::addColumn<int>("hour");
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<QList<int>>("expected");
    // The slots: valid at 09:00 or 21:00, 15 of them, 12 hours apart.
    QTest::newRow("gfs 06z slots") << Source::Gfs << 6 << Steps::Slots << every(3, 171, 12);
    QTest::newRow("gfs 00z slots") << Source::Gfs << 0 << Steps::Slots << every(9, 177, 12);
    QTest::newRow("gfs 18z slots") << Source::Gfs << 18 << Steps::Slots << every(3, 171, 12);
    // ECMWF has no 09:00 or 21:00 beyond 144 h, where its steps are 6 hours apart.
    QTest::newRow("ecmwf 00z slots") << Source::Ecmwf << 0 << Steps::Slots << every(9, 141, 12);
    QTest::newRow("ecmwf 12z slots") << Source::Ecmwf << 12 << Steps::Slots << every(9, 141, 12);
    QTest::newRow("gfs 06z every 3 h") << Source::Gfs << 6 << Steps::EveryThreeHours << every(0, 171, 3);
    QTest::newRow("ecmwf 00z every 3 h") << Source::Ecmwf << 0 << Steps::EveryThreeHours
                                         << every(0, 144, 3) + every(150, 180, 6);
}

void TestForecastSource::stepsOfARun()
{
    QFETCH(Source, source);
    QFETCH(int, hour);
    QFETCH(Steps, steps);
    QFETCH(QList<int>, expected);
    QCOMPARE(list(forecastSteps(source, utc(2026, 12, 30, hour), steps)), expected);
}

void TestForecastSource::slotsEachSourceFills()
{
    QCOMPARE(slotsFilled(Source::Gfs, Steps::Slots), 15);
    QCOMPARE(slotsFilled(Source::Gfs, Steps::EveryThreeHours), 15);
    QCOMPARE(slotsFilled(Source::Ecmwf, Steps::Slots), 12);
    QCOMPARE(slotsFilled(Source::Ecmwf, Steps::EveryThreeHours), 15);
}

void TestForecastSource::urlsAskedForOneZone()
{
    // The zone 50..40 N, 20..5 W: its download box 51..39 N, 21..4 W.
    const zef::Zone box{.north = 51, .south = 39, .west = -21, .east = -4};
    const QDateTime run = utc(2026, 12, 30, 6);
    QCOMPARE(gfsStepUrl({}, run, 3, box).toString(QUrl::FullyEncoded),
             QStringLiteral("https://nomads.ncep.noaa.gov/cgi-bin/filter_gfs_0p25.pl?dir=%2Fgfs.20261230%2F06%2Fatmos"
                            "&file=gfs.t06z.pgrb2.0p25.f003&var_UGRD=on&var_VGRD=on&lev_10_m_above_ground=on"
                            "&subregion=&toplat=51&leftlon=-21&rightlon=-4&bottomlat=39"));
    QCOMPARE(ecmwfStepUrl({}, utc(2026, 12, 30, 12), 141).toString(QUrl::FullyEncoded),
             QStringLiteral("https://data.ecmwf.int/forecasts/20261230/12z/ifs/0p25/oper/"
                            "20261230120000-141h-oper-fc.grib2"));
    QCOMPARE(ecmwfIndexUrl({}, utc(2026, 12, 30, 0), 9).toString(QUrl::FullyEncoded),
             QStringLiteral("https://data.ecmwf.int/forecasts/20261230/00z/ifs/0p25/oper/"
                            "20261230000000-9h-oper-fc.grib2.index"));
    // A mirror's base address, with a folder and a trailing slash, takes the
    // server's place; a box past the pole asks for the pole.
    const QUrl mirror(QStringLiteral("http://127.0.0.1:8080/mirror/"));
    QCOMPARE(gfsStepUrl(mirror, run, 120, {.north = 91, .south = 60, .west = -3, .east = 12}).toString(QUrl::FullyEncoded),
             QStringLiteral("http://127.0.0.1:8080/mirror/cgi-bin/filter_gfs_0p25.pl?dir=%2Fgfs.20261230%2F06%2Fatmos"
                            "&file=gfs.t06z.pgrb2.0p25.f120&var_UGRD=on&var_VGRD=on&lev_10_m_above_ground=on"
                            "&subregion=&toplat=90&leftlon=-3&rightlon=12&bottomlat=60"));
    QCOMPARE(serverName(Source::Gfs, {}), QStringLiteral("nomads.ncep.noaa.gov"));
    QCOMPARE(serverName(Source::Ecmwf, mirror), QStringLiteral("127.0.0.1:8080"));
}

void TestForecastSource::fileNameAndCaption()
{
    const ForecastRun gfs{Source::Gfs, utc(2026, 12, 30, 6)};
    QCOMPARE(downloadFileName(gfs), QStringLiteral("gfs-20261230-06z.grb2"));
    QCOMPARE(runCaption(gfs), QStringLiteral("GFS run of Wed 30 Dec 2026 06:00 UTC"));
    const ForecastRun ecmwf{Source::Ecmwf, utc(2027, 1, 5, 0)};
    QCOMPARE(downloadFileName(ecmwf), QStringLiteral("ecmwf-20270105-00z.grb2"));
    QCOMPARE(runCaption(ecmwf), QStringLiteral("ECMWF run of Tue 5 Jan 2027 00:00 UTC"));
}

void TestForecastSource::wholeGrib_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("problem");
    const std::string one = message(40);
    const auto bytes = [](const std::string &text) { return QByteArray::fromStdString(text); };
    QTest::newRow("one message") << bytes(one) << 1 << "";
    QTest::newRow("two messages") << bytes(one + message(64)) << 2 << "";
    QTest::newRow("grib1") << bytes(std::string("GRIB\0\0\x0c\1", 8) + "7777") << 1 << "";
    QTest::newRow("empty") << QByteArray() << 0 << "no data";
    QTest::newRow("html") << QByteArray("<html>no such file</html>") << 0 << "does not begin with \"GRIB\"";
    QTest::newRow("cut short") << bytes(one.substr(0, 30)) << 0 << "ends early: a message of 40 bytes has only 30";
    QTest::newRow("cut in its head") << bytes(one.substr(0, 10)) << 0 << "ends inside a message's first section";
    QTest::newRow("no end marker") << bytes(one.substr(0, 36) + "7778") << 0
                                   << "has a message that does not end with \"7777\"";
    QTest::newRow("stray bytes after") << bytes(one + "junk") << 1 << "does not begin with \"GRIB\" after message 1";
    QTest::newRow("edition 3") << bytes(std::string("GRIB\0\0\0\3", 8) + one.substr(8)) << 0 << "has a message of unknown GRIB edition 3";
    QTest::newRow("length below its sections") << bytes(std::string("GRIB\0\0\x04\1", 8)) << 0
                                               << "has a message too short to be one (4 bytes)";
    // A length that would run past any buffer is only a length.
    std::string huge = one;
    huge[8] = '\x7f';
    QTest::newRow("a length near 2^63") << bytes(huge) << 0 << "ends early: a message of 9151314442816847912 bytes has only 40";
}

void TestForecastSource::wholeGrib()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, count);
    QFETCH(QString, problem);
    const GribMessages found = wholeGribMessages(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    QCOMPARE(QString::fromStdString(found.problem), problem);
    QCOMPARE(found.count, count);
}

void TestForecastSource::firstLineOfAPage()
{
    QCOMPARE(firstTextLine("<html><body>\n  <b>data file is not present:</b> /gfs.20261230/06\n<p>more</p>"),
             std::string("data file is not present: /gfs.20261230/06"));
    QCOMPARE(firstTextLine(std::string(500, 'a')), std::string(160, 'a') + "...");
}

void TestForecastSource::indexGivesTheWindMessages()
{
    const std::string index =
        R"({"domain": "g", "date": "20261230", "time": "0000", "type": "fc", "step": "9", "levtype": "sfc", "param": "2t", "_offset": 0, "_length": 600})" "\n"
        R"({"domain": "g", "step": "9", "levtype": "pl", "levelist": "1000", "param": "u", "_offset": 600, "_length": 500})" "\n"
        "\n"
        R"({"domain": "g", "step": "9", "levtype": "sfc", "param": "10v", "_offset": 1800, "_length": 700})" "\n"
        R"({"domain": "g", "step": "9", "levtype": "sfc", "param": "10u", "_offset": 1100, "_length": 700})" "\n";
    const std::vector<IndexEntry> entries = readIndex(index);
    QCOMPARE(entries.size(), std::size_t(4));
    QCOMPARE(entries[1], (IndexEntry{"u", "pl", "9", 600, 500}));
    // In file order, 10u first here because it comes first in the file.
    QCOMPARE(windMessages(entries, 9),
             (std::vector<IndexEntry>{{"10u", "sfc", "9", 1100, 700}, {"10v", "sfc", "9", 1800, 700}}));
}

void TestForecastSource::badIndexes_data()
{
    QTest::addColumn<QByteArray>("index");
    QTest::addColumn<QString>("error");
    const QByteArray u = R"({"step": "9", "levtype": "sfc", "param": "10u", "_offset": 0, "_length": 700})";
    const QByteArray v = R"({"step": "9", "levtype": "sfc", "param": "10v", "_offset": 700, "_length": 700})";
    QTest::newRow("a page") << QByteArray("<html>Not Found</html>") << "Line 1 of the index is not a JSON object";
    QTest::newRow("a JSON array") << QByteArray("[1, 2]") << "Line 1 of the index is not a JSON object";
    QTest::newRow("no length") << u + "\n" + R"({"step": "9", "levtype": "sfc", "param": "10v", "_offset": 700})"
                               << "Line 2 of the index has no valid _offset and _length";
    QTest::newRow("negative offset") << QByteArray(R"({"step": "9", "levtype": "sfc", "param": "10u", "_offset": -1, "_length": 7})")
                                     << "Line 1 of the index has no valid _offset and _length";
    QTest::newRow("fractional length") << QByteArray(R"({"step": "9", "levtype": "sfc", "param": "10u", "_offset": 0, "_length": 7.5})")
                                       << "Line 1 of the index has no valid _offset and _length";
    QTest::newRow("offset as text") << QByteArray(R"({"step": "9", "levtype": "sfc", "param": "10u", "_offset": "0", "_length": 7})")
                                    << "Line 1 of the index has no valid _offset and _length";
    QTest::newRow("no param") << QByteArray(R"({"step": "9", "levtype": "sfc", "_offset": 0, "_length": 7})")
                              << "Line 1 of the index lacks its param, levtype or step";
    QTest::newRow("no 10v") << u << "The index of step 9 has no 10v message";
    QTest::newRow("10u twice") << u + "\n" + u + "\n" + v << "The index of step 9 lists twice the 10u message";
    QTest::newRow("another step") << QByteArray(u).replace("\"9\"", "\"12\"") + "\n" + v
                                  << "The index of step 9 has no 10u message";
    QTest::newRow("overlapping") << u + "\n" + QByteArray(v).replace("700,", "600,")
                                 << "The index of step 9 gives overlapping 10u and 10v messages";
}

void TestForecastSource::badIndexes()
{
    QFETCH(QByteArray, index);
    QFETCH(QString, error);
    try {
        windMessages(readIndex(index.toStdString()), 9);
        QFAIL("the index was taken");
    } catch (const zef::Error &raised) {
        QCOMPARE(QString::fromStdString(raised.what()), error);
    }
}

void TestForecastSource::emailRequest_data()
{
    QTest::addColumn<int>("north");
    QTest::addColumn<int>("south");
    QTest::addColumn<int>("west");
    QTest::addColumn<int>("east");
    QTest::addColumn<QString>("request");
    QTest::newRow("north atlantic") << 50 << 40 << -20 << -5 << "send gfs:50N,40N,20W,5W|0.25,0.25|0,3..192|WIND";
    QTest::newRow("across Greenwich") << 52 << 48 << -6 << 3 << "send gfs:52N,48N,6W,3E|0.25,0.25|0,3..192|WIND";
    QTest::newRow("southern, across the equator")
        << 2 << -35 << 10 << 40 << "send gfs:2N,35S,10E,40E|0.25,0.25|0,3..192|WIND";
    QTest::newRow("tasman sea") << -30 << -45 << 150 << 175 << "send gfs:30S,45S,150E,175E|0.25,0.25|0,3..192|WIND";
    QTest::newRow("zero and the antimeridian") << 0 << -1 << -180 << 180
                                               << "send gfs:0N,1S,180W,180E|0.25,0.25|0,3..192|WIND";
}

void TestForecastSource::emailRequest()
{
    QFETCH(int, north);
    QFETCH(int, south);
    QFETCH(int, west);
    QFETCH(int, east);
    QFETCH(QString, request);
    QCOMPARE(QString::fromStdString(saildocsRequest({.north = north, .south = south, .west = west, .east = east})),
             request);
}

void TestForecastSource::mailLink()
{
    const QUrl link = saildocsMailLink({.north = 50, .south = 40, .west = -20, .east = -5});
    QCOMPARE(link.scheme(), QStringLiteral("mailto"));
    QCOMPARE(link.path(), QStringLiteral("query@saildocs.com"));
    QCOMPARE(QUrlQuery(link).queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded),
             QStringLiteral("send gfs:50N,40N,20W,5W|0.25,0.25|0,3..192|WIND"));
    QCOMPARE(QUrlQuery(link).queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
             QStringLiteral("GRIB request"));
}

QTEST_GUILESS_MAIN(TestForecastSource)
#include "test_forecastsource.moc"
