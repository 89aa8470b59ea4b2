// zeferon-convert as scripts run it, on every platform: help, version and
// every usage error with status 2; a conversion through the stand-in decoder
// in a folder whose name is not ASCII, and the decoder's failure with status 1.
// The program runs from a folder of its own with the stand-in beside it as
// degrib, which the program looks for there first.

#include "convertrun.h"
#include "localserver.h"
#include "paths.h"
#include "testutil.h"

#include <QDir>
#include <QImage>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <memory>

namespace fs = std::filesystem;
using testutil::shown;
using testutil::slurp;

class TestConvertProgram : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void helpAndVersion();
    void usageErrors_data();
    void usageErrors();
    void conversionWithStandInDecoder();
    void emailRequest();
    void downloadThenConvert();
    void downloadFailure();
    void interruptedDownload();
    void decoderFailure();
    void refusedBeforeAnythingIsWritten_data();
    void refusedBeforeAnythingIsWritten();
    void decoderOverTimeLimit();
    void inventoryOverTimeLimit();
    void interruptions_data();
    void interruptions();
    void killedProgramTakesTheDecoderWithIt();
    void interruptedInventory();

private:
    Run convert(const QStringList &arguments, const fs::path &folder) const
    {
        return convertProgram(arguments, folder, program);
    }
    // The program run while this process's event loop keeps serving.
    Run convertServed(const QStringList &arguments, const fs::path &folder) const
    {
        QProcess process;
        QSignalSpy ended(&process, &QProcess::finished);
        startConvertProgram(process, arguments, folder, program);
        if (!ended.wait(120000))
            return {};
        return finishedRun(process);
    }

    QTemporaryDir programs;
    QString program;
    std::unique_ptr<QTemporaryDir> tmp;
    fs::path root;
};

void TestConvertProgram::initTestCase()
{
    QVERIFY(programs.isValid());
    const fs::path bin = zef::toPath(programs.path().toStdString());
    const fs::path copy = bin / ("zeferon-convert" + testutil::programExtension);
    fs::copy_file(ZEFERON_CONVERT, copy);
    fs::copy_file(FAKE_DEGRIB, bin / ("degrib" + testutil::programExtension));
    fs::permissions(bin / ("degrib" + testutil::programExtension), fs::perms::owner_all);
    program = shown(copy);
}

void TestConvertProgram::init()
{
    tmp = std::make_unique<QTemporaryDir>();
    QVERIFY(tmp->isValid());
    root = zef::toPath(tmp->path().toStdString());
    qputenv("FAKE_DEGRIB_RECORD", shown(root / "arguments.txt").toLocal8Bit());
}

void TestConvertProgram::cleanup()
{
    for (const char *name : {"FAKE_DEGRIB_RECORD", "FAKE_DEGRIB_TABLE", "FAKE_DEGRIB_STDERR", "FAKE_DEGRIB_STATUS",
                             "FAKE_DEGRIB_INVENTORY"})
        qunsetenv(name);
    tmp.reset();
}

void TestConvertProgram::helpAndVersion()
{
    for (const char *help : {"--help", "-h"}) {
        const Run run = convert({"--zone", "1,2", help}, root);
        QCOMPARE(run.status, 0);
        QVERIFY(run.out.startsWith(QStringLiteral("Usage: zeferon-convert --zone NORTH,WEST,SOUTH,EAST [--folder S] "
                                                  "[--fill-times] [--png FILE [--slot N] [--size WxH]] [--time-limit SECONDS] "
                                                  "{GRIBFILE... | --download gfs|ecmwf [--source-url URL]}\n"
                                                  "  or:  zeferon-convert --zone NORTH,WEST,SOUTH,EAST --request\n")));
        QVERIFY(run.out.contains(QStringLiteral("Exit status: 0 done, 1 failed")));
        QCOMPARE(run.err, QString());
    }
    const Run version = convert({"--version"}, root);
    QCOMPARE(version.status, 0);
    QCOMPARE(version.out, QStringLiteral("zeferon-convert " ZEFERON_VERSION "\n"));
    QCOMPARE(testutil::entriesIn(root), std::size_t(0));
}

void TestConvertProgram::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    const QString grib = QStringLiteral("forecast.grb2");
    const QString zone = QStringLiteral("--zone=50,-20,40,-5");
    const QString fourDegrees = QStringLiteral("--zone wants four whole degrees NORTH,WEST,SOUTH,EAST, not \"%1\"");
    QTest::newRow("nothing") << QStringList{} << "--zone is missing";
    QTest::newRow("no zone") << QStringList{grib} << "--zone is missing";
    QTest::newRow("no GRIB file") << QStringList{zone} << "the GRIB file is missing";
    QTest::newRow("three corners") << QStringList{"--zone", "50,-20,40", grib} << fourDegrees.arg("50,-20,40");
    QTest::newRow("five corners") << QStringList{"--zone", "50,-20,40,-5,1", grib} << fourDegrees.arg("50,-20,40,-5,1");
    QTest::newRow("half a degree") << QStringList{"--zone", "50.5,-20,40,-5", grib} << fourDegrees.arg("50.5,-20,40,-5");
    QTest::newRow("empty corner") << QStringList{"--zone", "50,,40,-5", grib} << fourDegrees.arg("50,,40,-5");
    QTest::newRow("north beyond the pole") << QStringList{"--zone", "91,-20,40,-5", grib} << "--zone: latitudes go from -90 to 90";
    QTest::newRow("south beyond the pole") << QStringList{"--zone", "50,-20,-91,-5", grib} << "--zone: latitudes go from -90 to 90";
    QTest::newRow("west beyond 180") << QStringList{"--zone", "50,-181,40,-5", grib} << "--zone: longitudes go from -180 to 180";
    QTest::newRow("east beyond 180") << QStringList{"--zone", "50,-20,40,181", grib} << "--zone: longitudes go from -180 to 180";
    QTest::newRow("north below south") << QStringList{"--zone", "40,-20,50,-5", grib} << "--zone: north is below south";
    QTest::newRow("west east of east") << QStringList{"--zone", "50,-5,40,-20", grib}
                                       << "--zone: west is east of east (a zone cannot cross the antimeridian)";
    QTest::newRow("unknown option") << QStringList{zone, "--fast", grib} << "unknown option --fast";
    QTest::newRow("zone twice") << QStringList{zone, zone, grib} << "--zone is given twice";
    QTest::newRow("value missing at the end") << QStringList{grib, "--zone"} << "--zone wants a value";
    QTest::newRow("slot without png") << QStringList{zone, "--slot", "1", grib} << "--slot goes with --png";
    QTest::newRow("size without png") << QStringList{zone, "--size", "800x600", grib} << "--size goes with --png";
    QTest::newRow("slot 15") << QStringList{zone, "--png", "w.png", "--slot", "15", grib}
                             << "--slot wants a forecast slot from 0 to 14, not \"15\"";
    QTest::newRow("slot not a number") << QStringList{zone, "--png", "w.png", "--slot", "one", grib}
                                       << "--slot wants a forecast slot from 0 to 14, not \"one\"";
    QTest::newRow("size too small") << QStringList{zone, "--png", "w.png", "--size", "300x200", grib}
                                    << "--size wants WIDTHxHEIGHT in pixels, from 400x300 to 8000x8000, not \"300x200\"";
    QTest::newRow("size without x") << QStringList{zone, "--png", "w.png", "--size", "1200", grib}
                                    << "--size wants WIDTHxHEIGHT in pixels, from 400x300 to 8000x8000, not \"1200\"";
    QTest::newRow("fill-times with a value") << QStringList{zone, "--fill-times=yes", grib}
                                             << "--fill-times takes no value";
    QTest::newRow("fill-times twice") << QStringList{zone, "--fill-times", grib, "--fill-times"}
                                      << "--fill-times is given twice";
    QTest::newRow("empty folder") << QStringList{zone, "--folder=", grib} << "--folder wants a folder";
    const QString seconds = QStringLiteral("--time-limit wants a whole number of seconds from 1 up, not \"%1\"");
    QTest::newRow("download from nowhere") << QStringList{zone, "--download", "noaa"}
                                           << "--download wants gfs or ecmwf, not \"noaa\"";
    QTest::newRow("download and a GRIB file") << QStringList{zone, "--download", "gfs", grib}
                                              << "--download takes the place of the GRIB files: give one or the other";
    QTest::newRow("source url alone") << QStringList{zone, "--source-url", "https://mirror.example", grib}
                                      << "--source-url goes with --download";
    QTest::newRow("source url not http")
        << QStringList{zone, "--download=ecmwf", "--source-url", "ftp://mirror.example"}
        << "--source-url wants an http or https address such as https://mirror.example, not \"ftp://mirror.example\"";
    QTest::newRow("source url with a query")
        << QStringList{zone, "--download=gfs", "--source-url", "https://mirror.example/?x=1"}
        << "--source-url wants an http or https address such as https://mirror.example, not \"https://mirror.example/?x=1\"";
    QTest::newRow("request and a GRIB file") << QStringList{zone, "--request", grib}
                                             << "--request takes only --zone (and --folder)";
    QTest::newRow("request with a value") << QStringList{zone, "--request=gfs"} << "--request takes no value";
    QTest::newRow("no time limit") << QStringList{zone, "--time-limit", "0", grib} << seconds.arg("0");
    QTest::newRow("time limit in fractions") << QStringList{zone, "--time-limit=1.5", grib} << seconds.arg("1.5");
    QTest::newRow("time limit not a number") << QStringList{zone, "--time-limit", "1m", grib} << seconds.arg("1m");
}

void TestConvertProgram::usageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    const Run run = convert(arguments, root);
    QCOMPARE(run.err, usageError(message));
    QCOMPARE(run.status, 2);
    QCOMPARE(run.out, QString());
    QCOMPARE(testutil::entriesIn(root), std::size_t(0)); // nothing written, not even temp/
}

// The stand-in leaves the 2x2 table of 46..45 N, 2..1 W; the working folder
// (the current one, its temp/ made by the program) and the GRIB file have
// names beyond ASCII, which must reach the decoder and come back whole.
// The picture is drawn offscreen, which the Windows build carries linked in.
// The stand-in refuses the inventory that names the model for the picture's
// title: the picture is drawn all the same, and standard error says why.
void TestConvertProgram::conversionWithStandInDecoder()
{
    qputenv("FAKE_DEGRIB_TABLE", ZEF_CORE_TEST_DATA "/example2x2.prb");
    const fs::path work = root / zef::toPath("work f\u00f6lder \u00e9t\u00e9");
    fs::create_directories(work);
    const fs::path grib = work / zef::toPath("my forecast \u00e5.grb");
    testutil::spit(grib, "GRIB");

    // Blanks after the commas, as a zone is often typed, are no part of it.
    const Run run =
        convert({"--zone", "46, -2, 45 ,-1", shown(grib), "--png", "wind.png", "--size", "400x300"}, work);
    QCOMPARE(run.err, QStringLiteral("zeferon-convert: the picture's title names no model, as the inventory of the"
                                     " GRIB files failed: The decoder failed with exit status 1: degrib: Not a GRIB"
                                     " file: %1\n")
                          .arg(shown(grib)));
    QCOMPARE(run.status, 0);
    QCOMPARE(slurp(root / "arguments.txt.inventory"),
             testutil::shown(grib).toStdString() + "\n-I\n-out\n" + shown(work / "temp" / "inventory.txt").toStdString()
                 + '\n');
    const fs::path nav = work / "temp" / "200811090900_46N2W45N1W.nav";
    const fs::path xml = work / "temp" / "200811090900_46N2W45N1W.XML";
    QCOMPARE(run.out, shown(nav) + '\n' + shown(xml) + '\n' + QStringLiteral("wind.png\n"));
    QCOMPARE(slurp(root / "arguments.txt.grib"), std::string("GRIB"));
    QCOMPARE(slurp(work / "temp" / "pntfile.txt"),
             testutil::crlf({"46/-2,46,-2", "46/-1,46,-1", "45/-2,45,-2", "45/-1,45,-1"}));
    QVERIFY(slurp(nav).starts_with("O;Track;T46/-1\r\n"));
    QVERIFY(slurp(xml).find("<GRID TM=\"12\" >\r\n<P LAT=\"46\" LON=\"-1\" TWS=\"9.7\" TWD=\"323\" />")
            != std::string::npos);
    QCOMPARE(QImage(shown(work / "wind.png")).size(), QSize(400, 300));
}

void TestConvertProgram::emailRequest()
{
    // The zone widened by one degree, as the window's Step 2 shows it.
    const Run run = convert({"--zone", "49,-19,41,-6", "--request"}, root);
    QCOMPARE(run.err, QString());
    QCOMPARE(run.status, 0);
    QCOMPARE(run.out, QStringLiteral("send gfs:50N,40N,20W,5W|0.25,0.25|0,3..192|WIND\n"
                                     "Send it as the body of an e-mail to query@saildocs.com; the GRIB file that comes "
                                     "back is converted like any other.\n"));
    QCOMPARE(testutil::entriesIn(root), std::size_t(0));
}

namespace {

// The grib filter's answer for a step, whichever run is asked.
ServedReply gfsAnswer(const ServedRequest &request)
{
    static const QRegularExpression step(QStringLiteral("\\.f(\\d{3})&"));
    const QRegularExpressionMatch match = step.match(QString::fromLatin1(request.target));
    if (!match.hasMatch())
        return pageReply(404, "Not Found");
    return ServedReply(200, gfsStepAnswer(match.captured(1).toInt()));
}

} // namespace

// The newest GFS run of the real clock, from a local server in its place:
// the file in temp/ named after the run the program asked for, its steps in
// order, is what the decoder gets.
void TestConvertProgram::downloadThenConvert()
{
    qputenv("FAKE_DEGRIB_TABLE", ZEF_CORE_TEST_DATA "/example2x2.prb");
    LocalServer server(gfsAnswer);
    const Run run = convertServed({"--zone", "46,-2,45,-1", "--download", "gfs", "--source-url",
                                   server.base().toString()},
                                  root);
    QCOMPARE(run.err, QString());
    QCOMPARE(run.status, 0);

    const QList<QByteArray> asked = server.targets();
    QCOMPARE(asked.size(), 15);
    static const QRegularExpression runOf(QStringLiteral("dir=%2Fgfs\\.(\\d{8})%2F(\\d\\d)%2Fatmos&.*\\.f(\\d{3})&"
                                                         ".*&toplat=47&leftlon=-3&rightlon=0&bottomlat=44$"));
    const QRegularExpressionMatch first = runOf.match(QString::fromLatin1(asked.first()));
    QVERIFY2(first.hasMatch(), asked.first().constData());
    QByteArray expected;
    for (qsizetype k = 1; k <= asked.size(); ++k) {
        // The last step was asked first, to find the run.
        const ServedRequest request{asked[k % asked.size()], {}};
        const QRegularExpressionMatch match = runOf.match(QString::fromLatin1(request.target));
        QVERIFY2(match.hasMatch() && match.captured(1) == first.captured(1) && match.captured(2) == first.captured(2),
                 request.target.constData());
        expected += gfsAnswer(request).body;
    }
    const fs::path grib = root / "temp" / ("gfs-" + first.captured(1).toStdString() + "-" +
                                           first.captured(2).toStdString() + "z.grb2");
    const fs::path nav = root / "temp" / "200811090900_46N2W45N1W.nav";
    const fs::path xml = root / "temp" / "200811090900_46N2W45N1W.XML";
    QCOMPARE(run.out, shown(grib) + '\n' + shown(nav) + '\n' + shown(xml) + '\n');
    QCOMPARE(QByteArray::fromStdString(slurp(grib)), expected);
    QVERIFY(slurp(root / "arguments.txt").starts_with(shown(grib).toStdString() + "\n-P\n"));
}

// A server with no run: the message names it, and nothing is converted.
void TestConvertProgram::downloadFailure()
{
    LocalServer server([](const ServedRequest &) { return pageReply(404, "Not Found"); });
    const Run run = convertServed({"--zone", "46,-2,45,-1", "--download=ecmwf", "--source-url",
                                   server.base().toString() + "/mirror"},
                                  root);
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.startsWith(QStringLiteral("zeferon-convert: %1 has no ECMWF run of the last 24 hours with all the "
                                               "steps needed: the newest, the ECMWF run of ")
                                    .arg(server.base().authority())),
             qPrintable(run.err));
    QVERIFY2(run.err.endsWith(QStringLiteral(" UTC, is not there yet (HTTP 404). Try again later\n")), qPrintable(run.err));
    QCOMPARE(server.requests().size(), 3);
    QVERIFY(server.targets().first().startsWith("/mirror/forecasts/"));
    QCOMPARE(run.out, QString());
    QCOMPARE(testutil::entriesIn(root / "temp"), std::size_t(0));
}

void TestConvertProgram::decoderFailure()
{
    qputenv("FAKE_DEGRIB_STATUS", "3");
    qputenv("FAKE_DEGRIB_STDERR", "degrib: no 10 m wind in the file: /x.grb");
    testutil::spit(root / "forecast.grb2", "GRIB");
    const Run run = convert({"--zone", "46,-2,45,-1", "forecast.grb2"}, root);
    QCOMPARE(run.status, 1);
    QCOMPARE(run.err, QStringLiteral("zeferon-convert: The decoder failed with exit status 3:\n"
                                     "degrib: no 10 m wind in the file: /x.grb\n"));
    QCOMPARE(run.out, QString());
    QCOMPARE(testutil::entriesIn(root / "temp"), std::size_t(1)); // the point list, no table, no result
}

// What the run needs from outside is checked before anything is written:
// the working folder, the GRIB files, the picture's folder, and temp/,
// whose failure names the folder. `%1` stands for the test's folder.
void TestConvertProgram::refusedBeforeAnythingIsWritten_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    const QString grib = "forecast.grb2";
    QTest::newRow("working folder not there") << QStringList{"--folder", "no such folder", grib}
                                              << "The working folder does not exist: %1/no such folder";
    QTest::newRow("working folder a file") << QStringList{"--folder", grib, grib}
                                           << "The working folder is not a folder: %1/forecast.grb2";
    QTest::newRow("GRIB file not there") << QStringList{"missing.grb2"} << "File not found: missing.grb2";
    QTest::newRow("picture's folder not there") << QStringList{"--png", "no folder/w.png", grib}
                                                << "Invalid filename: no folder/w.png";
    QTest::newRow("a file where temp/ goes")
        << QStringList{"--folder", "blocked", grib}
        << "The folder for the work files cannot be made (a file of that name is in the way): %1/blocked/temp";
}

void TestConvertProgram::refusedBeforeAnythingIsWritten()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    qputenv("FAKE_DEGRIB_TABLE", ZEF_CORE_TEST_DATA "/example2x2.prb");
    testutil::spit(root / "forecast.grb2", "GRIB");
    fs::create_directory(root / "blocked");
    testutil::spit(root / "blocked" / "temp", "");
    const Run run = convert(QStringList{"--zone", "46,-2,45,-1"} + arguments, root);
    if (message.contains("%1"))
        message = message.arg(QDir::fromNativeSeparators(shown(root)));
    QCOMPARE(run.err, QStringLiteral("zeferon-convert: %1\n").arg(QDir::toNativeSeparators(message)));
    QCOMPARE(run.status, 1);
    QCOMPARE(run.out, QString());
    // The GRIB file and the blocked folder alone: no temp/, the decoder never ran.
    QCOMPARE(testutil::entriesIn(root), std::size_t(2));
    QCOMPARE(testutil::entriesIn(root / "blocked"), std::size_t(1));
    QVERIFY(!fs::exists(root / "arguments.txt"));
}

// The stand-in hangs after it has begun the table: at the limit the program
// ends it (and its child), leaves no table behind and fails naming the file.
void TestConvertProgram::decoderOverTimeLimit()
{
    qputenv("FAKE_DEGRIB_STATUS", "hang");
    qputenv("FAKE_DEGRIB_TABLE", ZEF_CORE_TEST_DATA "/example2x2.prb");
    testutil::spit(root / "forecast.grb2", "GRIB");
    const Run run = convert({"--zone", "46,-2,45,-1", "--time-limit", "1", "forecast.grb2"}, root);
    QCOMPARE(run.err, QStringLiteral("zeferon-convert: The decoder ran longer than the time limit of 1 s and was"
                                     " ended: forecast.grb2\n"));
    QCOMPARE(run.status, 1);
    QCOMPARE(run.out, QString());
    QCOMPARE(testutil::entriesIn(root / "temp"), std::size_t(1)); // the point list alone
#ifdef __linux__
    for (const char *record : {"arguments.txt.pid", "arguments.txt.child"})
        QTRY_VERIFY_WITH_TIMEOUT(testutil::processGone(std::stoi(slurp(root / record))), 5000);
#endif
}

// The inventory for the picture's title hangs: at the limit it is ended, and
// the picture is drawn without the model; the list of an earlier run is gone.
void TestConvertProgram::inventoryOverTimeLimit()
{
    qputenv("FAKE_DEGRIB_INVENTORY", "hang");
    qputenv("FAKE_DEGRIB_TABLE", ZEF_CORE_TEST_DATA "/example2x2.prb");
    testutil::spit(root / "forecast.grb2", "GRIB");
    fs::create_directories(root / "temp");
    testutil::spit(root / "temp" / "inventory.txt", "# degrib inventory 2\n");
    const Run run = convert({"--zone", "46,-2,45,-1", "--time-limit", "1", "--png", "w.png", "forecast.grb2"}, root);
    QCOMPARE(run.err, QStringLiteral("zeferon-convert: the picture's title names no model, as the inventory of the"
                                     " GRIB files failed: it ran longer than the time limit of 1 s and was ended\n"));
    QCOMPARE(run.status, 0);
    QVERIFY(run.out.endsWith(QStringLiteral(".XML\nw.png\n")));
    QCOMPARE(QImage(shown(root / "w.png")).size(), QSize(1200, 800));
    QVERIFY(!fs::exists(root / "temp" / "inventory.txt"));
#ifdef __linux__
    QTRY_VERIFY_WITH_TIMEOUT(testutil::processGone(std::stoi(slurp(root / "arguments.txt.inventory.pid"))), 5000);
#endif
}

void TestConvertProgram::interruptions_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("status");
#ifdef __linux__
    QTest::newRow("Ctrl-C") << SIGINT << 130;
    QTest::newRow("SIGTERM, as from timeout") << SIGTERM << 143;
    QTest::newRow("the terminal closed") << SIGHUP << 129;
#endif
}

// A request to stop while the decoder hangs ends the decoder and its child,
// which run in a process group of their own that the signal does not reach;
// nothing is written, one line says so and the status tells the shell which
// signal came.
void TestConvertProgram::interruptions()
{
#ifndef __linux__
    QSKIP("signals of POSIX, sent to the program alone; the stand-in hangs with a child on Linux");
#else
    QFETCH(int, signal);
    QFETCH(int, status);
    qputenv("FAKE_DEGRIB_STATUS", "hang");
    qputenv("FAKE_DEGRIB_TABLE", ZEF_CORE_TEST_DATA "/example2x2.prb");
    testutil::spit(root / "forecast.grb2", "GRIB");
    QProcess process;
    startConvertProgram(process, {"--zone", "46,-2,45,-1", "forecast.grb2"}, root, program);
    const fs::path childFile = root / "arguments.txt.child";
    QTRY_VERIFY_WITH_TIMEOUT(!slurp(childFile).empty(), 20000);
    QCOMPARE(::kill(pid_t(process.processId()), signal), 0);
    const Run run = finishedRun(process);
    QCOMPARE(run.status, status);
    QCOMPARE(run.err, QStringLiteral("zeferon-convert: interrupted: the decoder was ended, no result written\n"));
    QCOMPARE(run.out, QString());
    for (const fs::path &record : {root / "arguments.txt.pid", childFile})
        QTRY_VERIFY_WITH_TIMEOUT(testutil::processGone(std::stoi(slurp(record))), 5000);
    QCOMPARE(testutil::entriesIn(root / "temp"), std::size_t(1)); // the point list alone
#endif
}

// Ctrl-C while a step is coming ends the download: no forecast file, no
// conversion, the status of a stop by SIGINT.
void TestConvertProgram::interruptedDownload()
{
#ifndef __linux__
    QSKIP("signals of POSIX, sent to the program alone");
#else
    int asked = 0;
    LocalServer server([&asked](const ServedRequest &request) {
        const ServedReply reply = gfsAnswer(request);
        return ++asked == 3 ? reply.stalledAfter(10) : reply;
    });
    QProcess process;
    startConvertProgram(process, {"--zone", "46,-2,45,-1", "--download", "gfs", "--source-url", server.base().toString()},
                        root, program);
    QTRY_VERIFY_WITH_TIMEOUT(server.targets().size() == 3, 20000); // the last step, then the first two
    QCOMPARE(::kill(pid_t(process.processId()), SIGINT), 0);
    const Run run = finishedRun(process);
    QCOMPARE(run.status, 130);
    QCOMPARE(run.err, QStringLiteral("zeferon-convert: interrupted: the download was ended, no result written\n"));
    QCOMPARE(run.out, QString());
    QCOMPARE(testutil::entriesIn(root / "temp"), std::size_t(0));
#endif
}

// SIGKILL cannot be caught: the decoder, which would otherwise run on to its
// end, dies with the program (degrib, on that SIGTERM, removes its temporary).
void TestConvertProgram::killedProgramTakesTheDecoderWithIt()
{
#ifndef __linux__
    QSKIP("PR_SET_PDEATHSIG is Linux's; on Windows the decoder's job object ends it");
#else
    qputenv("FAKE_DEGRIB_STATUS", "hang");
    qputenv("FAKE_DEGRIB_TABLE", ZEF_CORE_TEST_DATA "/example2x2.prb");
    testutil::spit(root / "forecast.grb2", "GRIB");
    QProcess process;
    startConvertProgram(process, {"--zone", "46,-2,45,-1", "forecast.grb2"}, root, program);
    QTRY_VERIFY_WITH_TIMEOUT(!slurp(root / "arguments.txt.child").empty(), 20000);
    const pid_t decoder = std::stoi(slurp(root / "arguments.txt.pid"));
    QVERIFY(!testutil::processGone(decoder));
    QCOMPARE(::kill(pid_t(process.processId()), SIGKILL), 0);
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitStatus(), QProcess::CrashExit);
    QTRY_VERIFY_WITH_TIMEOUT(testutil::processGone(decoder), 5000);
#endif
}

// Ctrl-C while the inventory for the title runs ends it, and the picture
// is not drawn.
void TestConvertProgram::interruptedInventory()
{
#ifndef __linux__
    QSKIP("signals of POSIX, sent to the program alone");
#else
    qputenv("FAKE_DEGRIB_INVENTORY", "hang");
    qputenv("FAKE_DEGRIB_TABLE", ZEF_CORE_TEST_DATA "/example2x2.prb");
    testutil::spit(root / "forecast.grb2", "GRIB");
    QProcess process;
    startConvertProgram(process, {"--zone", "46,-2,45,-1", "--png", "w.png", "forecast.grb2"}, root, program);
    const fs::path pidFile = root / "arguments.txt.inventory.pid";
    QTRY_VERIFY_WITH_TIMEOUT(!slurp(pidFile).empty(), 20000);
    QCOMPARE(::kill(pid_t(process.processId()), SIGINT), 0);
    const Run run = finishedRun(process);
    QCOMPARE(run.status, 130);
    QCOMPARE(run.err,
             QStringLiteral("zeferon-convert: interrupted: the result files were written, the picture was not\n"));
    QVERIFY(!fs::exists(root / "w.png"));
    QTRY_VERIFY_WITH_TIMEOUT(testutil::processGone(std::stoi(slurp(pidFile))), 5000);
#endif
}

QTEST_GUILESS_MAIN(TestConvertProgram)
#include "test_convertprogram.moc"
