// zeferon-convert as scripts run it: help, version and every usage error
// with status 2; the sample forecast converted without a display, its files
// byte for byte those of the window's OK and Convert, and its picture; every
// failure with status 1 and the error box's message and path.

#include "gribfixture.h"
#include "testutil.h"
#include "tform1.h"
#include "windowdriver.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <memory>

namespace fs = std::filesystem;
using testutil::slurp;

namespace {

struct Run {
    int status = -1;
    QString out;
    QString err;
};

// Runs zeferon-convert in `folder`, without a display.
Run convertProgram(const QStringList &arguments, const fs::path &folder)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(QString::fromStdString(folder.string()));
    process.start(QStringLiteral(ZEFERON_CONVERT), arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), QString::fromLocal8Bit(process.readAllStandardOutput()),
            QString::fromLocal8Bit(process.readAllStandardError())};
}

QString usageError(const QString &message)
{
    return QStringLiteral("zeferon-convert: %1\nTry 'zeferon-convert --help'.\n").arg(message);
}

// The forecast times 00, 09 and 21 of 29 Dec 2026 over 40..50 N, 20..0 W:
// two slots.
void writeTwoSlotGrib(const fs::path &path)
{
    gribfixture::LatLonArea area{.ni = 21, .nj = 11, .lat1 = 50, .lon1 = -20, .lat2 = 40, .lon2 = 0};
    std::vector<gribfixture::Field> fields;
    for (long step : {0L, 9L, 21L}) {
        fields.push_back({.area = area, .parameter = gribfixture::windU10(), .extra = {}, .stepHours = step,
                          .value = [](double, double) { return 4.0; }});
        fields.push_back({.area = area, .parameter = gribfixture::windV10(), .extra = {}, .stepHours = step,
                          .value = [](double, double) { return -3.0; }});
    }
    gribfixture::writeFile(path.string(), fields);
}

} // namespace

class TestConvert : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void helpAndVersion();
    void usageErrors_data();
    void usageErrors();
    void sampleWithPictureWithoutDisplay();
    void sameFilesAsTheWindow();
    void failuresAsTheErrorBoxShowsThem_data();
    void failuresAsTheErrorBoxShowsThem();
    void unfilledSlotAndUnwritablePicture();

private:
    // OK and Convert in the window, in `folder`; the error box's text and
    // path, or empty ones when none came up.
    ErrorBoxSeen windowRoad(const fs::path &folder, zef::Zone zone, const QString &grib);

    std::unique_ptr<QTemporaryDir> tmp;
    fs::path root;
    QString originalFolder;
    QByteArray originalPath;
};

void TestConvert::init()
{
    tmp = std::make_unique<QTemporaryDir>();
    root = fs::path(tmp->path().toStdString());
    originalFolder = QDir::currentPath();
    originalPath = qgetenv("PATH");
}

void TestConvert::cleanup()
{
    QDir::setCurrent(originalFolder);
    qputenv("PATH", originalPath);
    tmp.reset();
}

void TestConvert::helpAndVersion()
{
    for (const char *help : {"--help", "-h"}) {
        const Run run = convertProgram({"--zone", "1,2", help}, root);
        QCOMPARE(run.status, 0);
        QVERIFY(run.out.startsWith(QStringLiteral("Usage: zeferon-convert --zone NORTH,WEST,SOUTH,EAST [--folder S]\n")));
        QVERIFY(run.out.contains(QStringLiteral("Exit status: 0 done, 1 failed")));
        QCOMPARE(run.err, QString());
    }
    const Run version = convertProgram({"--version"}, root);
    QCOMPARE(version.status, 0);
    QCOMPARE(version.out, QStringLiteral("zeferon-convert " ZEFERON_VERSION "\n"));
    QCOMPARE(testutil::entriesIn(root), std::size_t(0));
}

void TestConvert::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    const QString grib = QStringLiteral("forecast.grb2");
    const QString zone = QStringLiteral("--zone=50,-20,40,-5");
    const QString fourDegrees = QStringLiteral("--zone wants four whole degrees NORTH,WEST,SOUTH,EAST, not \"%1\"");
    QTest::newRow("nothing") << QStringList{} << "--zone is missing";
    QTest::newRow("no zone") << QStringList{grib} << "--zone is missing";
    QTest::newRow("no GRIB file") << QStringList{zone} << "the GRIB file is missing";
    QTest::newRow("two GRIB files") << QStringList{zone, grib, grib} << "one GRIB file only, not 2";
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
    QTest::newRow("size too small") << QStringList{zone, "--png", "w.png", "--size", "100x100", grib}
                                    << "--size wants WIDTHxHEIGHT in pixels, from 240x180 to 8000x8000, not \"100x100\"";
    QTest::newRow("size without x") << QStringList{zone, "--png", "w.png", "--size", "1200", grib}
                                    << "--size wants WIDTHxHEIGHT in pixels, from 240x180 to 8000x8000, not \"1200\"";
    QTest::newRow("empty folder") << QStringList{zone, "--folder=", grib} << "--folder wants a folder";
}

void TestConvert::usageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    const Run run = convertProgram(arguments, root);
    QCOMPARE(run.err, usageError(message));
    QCOMPARE(run.status, 2);
    QCOMPARE(run.out, QString());
    QCOMPARE(testutil::entriesIn(root), std::size_t(0)); // nothing written, not even temp/
}

void TestConvert::sampleWithPictureWithoutDisplay()
{
    const fs::path work = root / "work";
    fs::create_directories(work); // without temp/: the program makes it
    // Options in any order, the GRIB file among them, the folder relative.
    const Run run = convertProgram({"--png", "wind.png", "--folder", "work", SAMPLE_GRIB, "--zone", "50,-20,40,-5",
                                    "--size", "900x600", "--slot", "4"},
                                   root);
    QCOMPARE(run.err, QString());
    QCOMPARE(run.status, 0);
    const fs::path base = work / "temp" / "202612290900_50N20W40N5W";
    QCOMPARE(run.out, QString::fromStdString(base.string() + ".nav\n" + base.string() + ".XML\n")
                          + QStringLiteral("wind.png\n"));
    QVERIFY(fs::is_regular_file(work / "temp" / "pntfile.txt"));
    QVERIFY(slurp(base.string() + ".XML").find("<GRID TM=\"168\" >") != std::string::npos);
    const QImage picture(QString::fromStdString((root / "wind.png").string()));
    QCOMPARE(picture.size(), QSize(900, 600));
    QCOMPARE(testutil::entriesIn(root), std::size_t(2)); // work/ and wind.png, no temporary left
}

ErrorBoxSeen TestConvert::windowRoad(const fs::path &folder, zef::Zone zone, const QString &grib)
{
    qputenv("PATH", QByteArray(DEGRIB_FOLDER) + ':' + originalPath);
    QDir::setCurrent(QString::fromStdString(folder.string()));
    TForm1 form;
    form.show();
    const ErrorBoxSeen seen = okAndConvert(form, zone, grib.toStdString());
    QDir::setCurrent(originalFolder);
    return seen;
}

void TestConvert::sameFilesAsTheWindow()
{
    const fs::path byWindow = root / "window";
    const fs::path byProgram = root / "program";
    for (const fs::path &folder : {byWindow, byProgram})
        fs::create_directories(folder / "temp");
    QCOMPARE(windowRoad(byWindow, {.north = 50, .south = 40, .west = -20, .east = -5}, SAMPLE_GRIB).text,
             noErrorBox);
    const Run run = convertProgram({"--zone", "50,-20,40,-5", SAMPLE_GRIB}, byProgram);
    QCOMPARE(run.status, 0);
    for (const char *name : {"202612290900_50N20W40N5W.nav", "202612290900_50N20W40N5W.XML", "pntfile.txt",
                             "test.prb", "Wind_XMLtest.txt", "Wind_XMLvalue.txt"}) {
        const std::string made = slurp(byProgram / "temp" / name);
        QVERIFY2(!made.empty(), name);
        QVERIFY2(made == slurp(byWindow / "temp" / name), name);
    }
}

void TestConvert::failuresAsTheErrorBoxShowsThem_data()
{
    QTest::addColumn<QString>("zone");
    QTest::addColumn<QString>("grib");
    QTest::newRow("no such GRIB file") << "50,-20,40,-5" << "missing.grb2";
    QTest::newRow("not a GRIB file") << "50,-20,40,-5" << "pntfile-like.txt";
    QTest::newRow("zone beyond the forecast") << "80,-20,75,-5" << SAMPLE_GRIB;
}

// The program's message is the window's, for the same failure.
void TestConvert::failuresAsTheErrorBoxShowsThem()
{
    QFETCH(QString, zone);
    QFETCH(QString, grib);
    const fs::path byWindow = root / "window";
    const fs::path byProgram = root / "program";
    for (const fs::path &folder : {byWindow, byProgram}) {
        fs::create_directories(folder / "temp");
        testutil::spit(folder / "pntfile-like.txt", "46/-2,46,-2\r\n");
    }
    const QStringList corners = zone.split(',');
    const zef::Zone asZone{.north = corners[0].toInt(), .south = corners[2].toInt(), .west = corners[1].toInt(),
                           .east = corners[3].toInt()};
    const auto [message, path] = windowRoad(byWindow, asZone, grib);
    QVERIFY(message != noErrorBox);

    const Run run = convertProgram({"--zone", zone, grib}, byProgram);
    QCOMPARE(run.status, 1);
    QCOMPARE(run.out, QString());
    QString expected = QStringLiteral("zeferon-convert: ") + message;
    if (!path.isEmpty())
        expected += QStringLiteral(": ") + QString(path).replace(QString::fromStdString(byWindow.string()),
                                                                 QString::fromStdString(byProgram.string()));
    QCOMPARE(run.err, expected + '\n');
}

void TestConvert::unfilledSlotAndUnwritablePicture()
{
    const fs::path grib = root / "two slots.grb2";
    writeTwoSlotGrib(grib);
    const QString file = QString::fromStdString(grib.string());

    Run run = convertProgram({"--zone", "45,-10,44,-9", "--png", "w.png", "--slot", "2", file}, root);
    QCOMPARE(run.status, 1);
    QCOMPARE(run.err, QStringLiteral("zeferon-convert: Slot 2 is not filled: the slots are 0 to 1\n"));
    // The conversion itself was done.
    QCOMPARE(run.out.count('\n'), 2);
    QVERIFY(fs::exists(root / "temp" / "202612290900_45N10W44N9W.XML"));
    QVERIFY(!fs::exists(root / "w.png"));

    run = convertProgram({"--zone", "45,-10,44,-9", "--png", "no folder/w.png", "--slot", "1", file}, root);
    QCOMPARE(run.status, 1);
    QCOMPARE(run.err, QStringLiteral("zeferon-convert: Invalid filename: no folder/w.png\n"));

    run = convertProgram({"--zone", "45,-10,44,-9", "--folder", "no folder", file}, root);
    QCOMPARE(run.status, 1);
    QCOMPARE(run.err, QStringLiteral("zeferon-convert: Invalid filename: %1\n")
                          .arg(QString::fromStdString((root / "no folder" / "temp" / "pntfile.txt").string())));
}

QTEST_MAIN(TestConvert)
#include "test_convert.moc"
