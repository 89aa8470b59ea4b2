// The built degrib program, run as Convert runs it, on GRIB files written by
// the tests with known values.

#include "definitions.h"
#include "faultyfixtures.h"
#include "gribfixture.h"
#include "gribinput.h"
#include "gribinventory.h"
#include "inventoryreport.h"
#include "pointlist.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <functional>
#include <utility>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#endif

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DEGRIB_TEST_SANITIZED
#endif
#endif
#ifdef __SANITIZE_ADDRESS__
#define DEGRIB_TEST_SANITIZED
#endif

using gribfixture::Field;
using gribfixture::LatLonArea;

Q_DECLARE_METATYPE(LatLonArea)

namespace {

// A value that tells where it was taken: latitude + longitude / 1000, with
// the longitude in -180..180 whichever way the grid counts it.
double positionValue(double lat, double lon)
{
    lon = std::fmod(lon + 180.0, 360.0);
    if (lon < 0)
        lon += 360;
    return lat + (lon - 180.0) / 1000.0;
}

Field constantField(gribfixture::Keys parameter, double value, long stepHours,
                    std::string sample = "regular_ll_sfc_grib2")
{
    Field field;
    field.sample = std::move(sample);
    field.area = LatLonArea{3, 3, 47, -3, 45, -1};
    field.parameter = std::move(parameter);
    field.stepHours = stepHours;
    field.value = [value](double, double) { return value; };
    return field;
}

// Where the first section `number` of the GRIB2 message at the start of
// `bytes` begins.
qsizetype grib2Section(const QByteArray &bytes, int number)
{
    return qsizetype(gribfixture::sectionStart(std::string_view(bytes.data(), std::size_t(bytes.size())), number));
}

// U, V and U again, on the small grid of constantField.
std::vector<Field> threeWinds()
{
    return {constantField(gribfixture::windU10(), 1.5, 0), constantField(gribfixture::windV10(), -2.5, 0),
            constantField(gribfixture::windU10(), 3.5, 3)};
}

struct Outcome {
    int exitCode = -1;
    QString errors;
};

// One working folder with a temp folder in it, as Convert finds it. A
// fixture that cannot be set up ends the test program with the reason: a
// QVERIFY in here would only leave the helper, and the test would run on.
class Workspace {
public:
    Workspace()
    {
        if (!dir.isValid() || !QDir(dir.path()).mkdir("temp"))
            qFatal("No temp folder could be made in %s", qPrintable(dir.path()));
    }

    // With the platform's separators, as Convert names its files.
    QString path(const QString &name) const { return QDir::toNativeSeparators(dir.path() + "/" + name); }

    void write(const QString &name, const QByteArray &bytes) const
    {
        QFile file(path(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush())
            qFatal("%s could not be written", qPrintable(file.fileName()));
    }

    QByteArray read(const QString &name) const
    {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    }

    void writeGrib(const QString &name, const std::vector<Field> &fields) const
    {
        gribfixture::writeFile(path(name).toStdString(), fields);
    }

    // The points, one "label,lat,lon" line each.
    void writePoints(const QStringList &lines) const
    {
        write("temp/pntfile.txt", (lines.join("\r\n") + "\r\n").toUtf8());
    }

    // Killed after `seconds`, a generous bound: a run that hangs fails.
    // `inChild` runs in the child before degrib starts.
    Outcome run(const QStringList &arguments, int seconds = 60, const std::function<void()> &inChild = {}) const
    {
        QProcess process;
        process.setWorkingDirectory(dir.path());
#ifdef Q_OS_UNIX
        if (inChild)
            process.setChildProcessModifier(inChild);
#else
        Q_UNUSED(inChild);
#endif
        process.start(DEGRIB_PATH, arguments);
        process.waitForFinished(seconds * 1000);
        QString errors = QString::fromUtf8(process.readAllStandardError());
#ifdef _WIN32
        // A text stream: its lines end with CR LF there.
        errors.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
#endif
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, errors};
    }

    // degrib as Convert calls it.
    Outcome probe(const QString &grib, const QStringList &more = {}) const
    {
        return probeFiles({grib}, more);
    }
    Outcome probeFiles(const QStringList &gribs, const QStringList &more = {}) const
    {
        QStringList arguments;
        for (const QString &grib : gribs)
            arguments << path(grib);
        return run(arguments
                   + QStringList{"-P", "-pntFile", path("temp/pntfile.txt"), "-Separator", ";", "-Decimal", "3",
                                 "-out", path("temp/test.txt")}
                   + more);
    }

    // The table of the fields written one message each, at two points.
    QByteArray plainTable(const std::vector<Field> &fields) const
    {
        writeGrib("plain.grb2", fields);
        writePoints({"46/-2,46,-2", "46/-1,46,-1"});
        Outcome outcome = probe("plain.grb2");
        return outcome.exitCode == 0 ? read("temp/test.prb") : outcome.errors.toUtf8();
    }

    // The values of every data row, without element, unit and times.
    QStringList valueRows() const
    {
        QStringList rows = QString::fromUtf8(read("temp/test.prb")).split("\r\n");
        QStringList values;
        for (qsizetype k = 1; k < rows.size(); ++k)
            if (!rows[k].isEmpty())
                values << rows[k].section(';', 4);
        return values;
    }

    QTemporaryDir dir;
};

} // namespace

class TestDegribRun : public QObject {
    Q_OBJECT
private slots:
    void tableBytes_data();
    void tableBytes();
    void gridLayouts_data();
    void gridLayouts();
    void outsideAndMissing_data();
    void outsideAndMissing();
    void grib1Winds_data();
    void grib1Winds();
    void gaussianGridTakesTheNearestPoint();
    void windsAlongTheGridsAxes_data();
    void windsAlongTheGridsAxes();
    void zoneAgainstTheGridsEdge_data();
    void zoneAgainstTheGridsEdge();
    void offTheEdgeOfARegionalGrid();
    void otherGridsSameOnEveryThreadCount();
    void failures_data();
    void failures();
    void faultyFilesRefused_data();
    void faultyFilesRefused();
    void onlyRegularFiles_data();
    void onlyRegularFiles();
    void memoryRunsOutOnTwoThreads();
    void threadsGiveTheSameTable();
    void firstErrorInFileOrder();
    void severalFieldsInOneMessage();
    void severalFilesAsOne_data();
    void severalFilesAsOne();
    void compressedFiles_data();
    void compressedFiles();
    void paddingAndBulletinsBetweenMessages();
    void bitmapShorterThanItsGrid();
    void compiledInDefinitionsOnly_data();
    void compiledInDefinitionsOnly();
};

// U and V rows in file order; pressure, temperature and wind at other levels
// skipped; the exact bytes of header and rows.
void TestDegribRun::tableBytes_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("table");
    QTest::newRow("as Convert asks") << QStringList{"-Separator", ";", "-Decimal", "2"}
                                     << QByteArray("element;unit;refTime;validTime;46/-2;46/-1\r\n"
                                                   "UGRD;[m/s];202612290000;202612290000;1.25;1.25\r\n"
                                                   "VGRD;[m/s];202612290000;202612290000;-0.50;-0.50\r\n"
                                                   "UGRD;[m/s];202612290000;202612290900;3.25;3.25\r\n"
                                                   "VGRD;[m/s];202612290000;202612290900;-4.75;-4.75\r\n");
    QTest::newRow("defaults") << QStringList{}
                              << QByteArray("element, unit, refTime, validTime, 46/-2, 46/-1\r\n"
                                            "UGRD, [m/s], 202612290000, 202612290000, 1.250, 1.250\r\n"
                                            "VGRD, [m/s], 202612290000, 202612290000, -0.500, -0.500\r\n"
                                            "UGRD, [m/s], 202612290000, 202612290900, 3.250, 3.250\r\n"
                                            "VGRD, [m/s], 202612290000, 202612290900, -4.750, -4.750\r\n");
    QTest::newRow("no decimals") << QStringList{"-Decimal", "0", "-Separator", "|"}
                                 << QByteArray("element|unit|refTime|validTime|46/-2|46/-1\r\n"
                                               "UGRD|[m/s]|202612290000|202612290000|1|1\r\n"
                                               "VGRD|[m/s]|202612290000|202612290000|-0|-0\r\n"
                                               "UGRD|[m/s]|202612290000|202612290900|3|3\r\n"
                                               "VGRD|[m/s]|202612290000|202612290900|-5|-5\r\n");
}

void TestDegribRun::tableBytes()
{
    QFETCH(QStringList, options);
    QFETCH(QByteArray, table);
    Workspace work;
    work.writeGrib("f.grb2", {constantField(gribfixture::windU10(), 1.25, 0),
                              constantField(gribfixture::meanSeaLevelPressure(), 101325, 0),
                              constantField(gribfixture::grib2(0, 0, 0, 103, 2), 280, 0),
                              constantField(gribfixture::grib2(0, 2, 2, 103, 100), 7, 0),
                              constantField(gribfixture::grib2(0, 2, 2, 100, 85000), 9, 0),
                              // A height of 10 without its scale factor is no height.
                              constantField({{"discipline", 0}, {"parameterCategory", 2}, {"parameterNumber", 2},
                                             {"typeOfFirstFixedSurface", 103},
                                             {"scaleFactorOfFirstFixedSurface", CODES_MISSING_LONG},
                                             {"scaledValueOfFirstFixedSurface", 10}},
                                            5, 0),
                              constantField(gribfixture::windV10(), -0.5, 0),
                              constantField(gribfixture::windU10(), 3.25, 9),
                              constantField(gribfixture::windV10(), -4.75, 9),
                              constantField(gribfixture::meanSeaLevelPressure(), 101000, 9)});
    // LF line ends, a comment and an empty line are fine too.
    work.write("temp/pntfile.txt", "# zone\n46/-2,46,-2\n\n46/-1,46,-1\n");
    Outcome outcome = work.run(QStringList{work.path("f.grb2"), "-P", "-pntFile",
                                           work.path("temp/pntfile.txt"), "-out",
                                           work.path("temp/test.txt")}
                               + options);
    QCOMPARE(outcome.errors, QString());
    QCOMPARE(outcome.exitCode, 0);
    QCOMPARE(work.read("temp/test.prb"), table);
    QCOMPARE(QFile::exists(work.path("temp/test.txt")), false);
}

// Scan directions, both longitude conventions, the date line; nearest and
// bilinear. Grid: 10 degrees, global.
void TestDegribRun::gridLayouts_data()
{
    QTest::addColumn<QString>("sample");
    QTest::addColumn<LatLonArea>("area");
    QTest::addColumn<QString>("nearest");
    // points: 46/-2  -44/175  0/180  0/-180  45/10  -90/359.6  45/5  45/355  45/-175
    // All but 46/-2, 0/180 and -90/359.6 lie half way between rows or
    // columns, and take the first of the grid points in the layout's order.
    QTest::newRow("0..350, north to south")
        << "regular_ll_sfc_grib2" << LatLonArea{36, 19, 90, 0, -90, 350, false, false, false}
        << "50.000;-39.830;-0.180;-0.180;50.010;-90.000;50.000;50.000;49.820";
    QTest::newRow("-180..170, south to north")
        << "regular_ll_sfc_grib2" << LatLonArea{36, 19, -90, -180, 90, 170, false, true, false}
        << "50.000;-40.180;-0.180;-0.180;40.010;-90.000;40.000;39.990;39.820";
    QTest::newRow("westward, north to south")
        << "regular_ll_sfc_grib2" << LatLonArea{36, 19, 90, 350, -90, 0, true, false, false}
        << "50.000;-40.180;-0.180;-0.180;50.010;-90.000;50.010;49.990;49.830";
    QTest::newRow("columns consecutive")
        << "regular_ll_sfc_grib2" << LatLonArea{36, 19, -90, 0, 90, 350, false, true, true}
        << "50.000;-39.830;-0.180;-0.180;40.010;-90.000;40.000;40.000;39.820";
    // Column 36 is column 0 again, and column 0 comes first.
    QTest::newRow("0..360, first column repeated")
        << "regular_ll_sfc_grib2" << LatLonArea{37, 19, 90, 0, -90, 360, false, false, false}
        << "50.000;-39.830;-0.180;-0.180;50.010;-90.000;50.000;50.000;49.820";
    QTest::newRow("GRIB1, -180..170")
        << "regular_ll_sfc_grib1" << LatLonArea{36, 19, 90, -180, -90, 170, false, false, false}
        << "50.000;-40.180;-0.180;-0.180;50.010;-90.000;50.000;49.990;49.820";
}

void TestDegribRun::gridLayouts()
{
    QFETCH(QString, sample);
    QFETCH(LatLonArea, area);
    QFETCH(QString, nearest);
    // Every layout holds the same values at the same places, so all
    // interpolate alike.
    const QString bilinear = "45.998;-44.005;-0.180;-0.180;45.010;-90.000;45.005;44.995;44.825";
    Workspace work;
    Field u;
    u.sample = sample.toStdString();
    u.area = area;
    u.parameter = sample.endsWith("grib1") ? gribfixture::grib1(98, 128, 165, 1, 0)
                                           : gribfixture::windU10();
    u.value = positionValue;
    work.writeGrib("f.grb", {u});
    work.writePoints({"a,46,-2", "b,-44,175", "c,0,180", "d,0,-180", "e,45,10", "f,-90,359.6",
                      "g,45,5", "h,45,355", "i,45,-175"});

    QCOMPARE(work.probe("f.grb").exitCode, 0);
    QCOMPARE(work.valueRows(), QStringList{nearest});
    QCOMPARE(work.probe("f.grb", {"-Interp", "bilinear"}).exitCode, 0);
    QCOMPARE(work.valueRows(), QStringList{bilinear});
}

// A regional grid across Greenwich, 340..20 E and 30..50 N, with the value at
// 40 N 0 E missing.
void TestDegribRun::outsideAndMissing_data()
{
    QTest::addColumn<QString>("interpolation");
    QTest::addColumn<QString>("values");
    // points:  30/-20   50/340   40/20   40/20.5  40/-20.5  50.5/0  40/1  45/15  40/6
    QTest::newRow("nearest") << "1"
                             << "29.980;49.980;40.020;9999.000;9999.000;9999.000;9999.000;"
                                "50.010;40.010";
    QTest::newRow("bilinear") << "2"
                              << "29.980;49.980;40.020;9999.000;9999.000;9999.000;9999.000;"
                                 "45.015;9999.000";
}

void TestDegribRun::outsideAndMissing()
{
    QFETCH(QString, interpolation);
    QFETCH(QString, values);
    Workspace work;
    Field u;
    u.area = LatLonArea{5, 3, 50, 340, 30, 20, false, false, false};
    u.parameter = gribfixture::windU10();
    u.value = [](double lat, double lon) {
        return lat == 40 && std::fmod(lon, 360) == 0 ? NAN : positionValue(lat, lon);
    };
    work.writeGrib("f.grb2", {u});
    work.writePoints({"a,30,-20", "b,50,340", "c,40,20", "d,40,20.5", "e,40,-20.5", "f,50.5,0",
                      "g,40,1", "h,45,15", "i,40,6"});
    QCOMPARE(work.probe("f.grb2", {"-Interp", interpolation}).exitCode, 0);
    QCOMPARE(work.valueRows(), QStringList{values});
}

void TestDegribRun::grib1Winds_data()
{
    QTest::addColumn<std::vector<Field>>("fields");
    const char *sample = "regular_ll_sfc_grib1";
    QTest::newRow("NCEP 33/34 at 10 m")
        << std::vector<Field>{constantField(gribfixture::grib1(7, 2, 33, 105, 10), 2.5, 0, sample),
                              constantField(gribfixture::grib1(7, 2, 11, 105, 2), 280, 0, sample),
                              constantField(gribfixture::grib1(7, 2, 33, 100, 850), 9, 0, sample),
                              constantField(gribfixture::grib1(7, 2, 33, 1, 0), 8, 0, sample),
                              // Parameter numbers of no international table version.
                              constantField(gribfixture::grib1(7, 0, 34, 105, 10), 7, 0, sample),
                              constantField(gribfixture::grib1(7, 4, 33, 105, 10), 6, 0, sample),
                              constantField(gribfixture::grib1(7, 2, 34, 105, 10), -1.5, 0, sample)};
    QTest::newRow("ECMWF 165/166")
        << std::vector<Field>{constantField(gribfixture::grib1(98, 128, 165, 1, 0), 2.5, 0, sample),
                              constantField(gribfixture::grib1(98, 128, 151, 1, 0), 101325, 0, sample),
                              constantField(gribfixture::grib1(98, 128, 131, 100, 850), 9, 0, sample),
                              constantField(gribfixture::grib1(98, 128, 166, 1, 0), -1.5, 0, sample)};
}

void TestDegribRun::grib1Winds()
{
    QFETCH(std::vector<Field>, fields);
    Workspace work;
    work.writeGrib("f.grb", fields);
    work.writePoints({"46/-2,46,-2"});
    QCOMPARE(work.probe("f.grb").exitCode, 0);
    QCOMPARE(work.read("temp/test.prb"),
             QByteArray("element;unit;refTime;validTime;46/-2\r\n"
                        "UGRD;[m/s];202612290000;202612290000;2.500\r\n"
                        "VGRD;[m/s];202612290000;202612290000;-1.500\r\n"));
}

// A Gaussian grid takes the nearest grid point, for bilinear too.
void TestDegribRun::gaussianGridTakesTheNearestPoint()
{
    Workspace work;
    Field u;
    u.sample = "regular_gg_sfc_grib2";
    u.parameter = gribfixture::windU10();
    u.value = positionValue;
    work.writeGrib("f.grb2", {u});
    work.writePoints({"a,45,10", "b,-30,-100"});
    QCOMPARE(work.probe("f.grb2").exitCode, 0);
    QStringList nearest = work.valueRows();
    QCOMPARE(nearest.size(), 1);
    QStringList values = nearest[0].split(';');
    QCOMPARE(values.size(), 2);
    // N32: 2.8125 degrees between neighbours, so the nearest point lies
    // within half of that in latitude and longitude.
    const double halfStep = 2.8125 / 2;
    QVERIFY(std::fabs(values[0].toDouble() - positionValue(45, 10)) <= halfStep + 0.002);
    QVERIFY(std::fabs(values[1].toDouble() - positionValue(-30, -100)) <= halfStep + 0.002);
    QCOMPARE(work.probe("f.grb2", {"-Interp"}).exitCode, 0);
    QCOMPARE(work.valueRows(), nearest);
}

namespace {

constexpr double pi = 3.14159265358979323846;


QString pointLine(const QString &label, std::pair<double, double> at)
{
    return label + "," + QString::number(at.first, 'f', 7) + "," + QString::number(at.second, 'f', 7);
}

Field gridWind(gribfixture::Keys parameter, gribfixture::GridKeys grid, long stepHours,
               std::function<double(std::size_t)> valueAt, std::string sample = "regular_ll_sfc_grib2")
{
    Field field;
    field.sample = std::move(sample);
    field.grid = std::move(grid);
    field.parameter = std::move(parameter);
    field.stepHours = stepHours;
    field.valueAt = std::move(valueAt);
    return field;
}

} // namespace

Q_DECLARE_METATYPE(gribfixture::GridKeys)

void TestDegribRun::zoneAgainstTheGridsEdge_data()
{
    QTest::addColumn<gribfixture::GridKeys>("grid");
    QTest::addColumn<int>("north");
    QTest::addColumn<int>("south");
    QTest::addColumn<int>("west");
    QTest::addColumn<int>("east");
    QTest::addColumn<QString>("warning"); // its start
    // NCEP's 40 km grid of North America, 61.28N to 12.19N.
    const gribfixture::GridKeys ncep = gribfixture::lambertGrid(185, 129, 12.19, -133.459, -95, 25, 25, 40.635);
    // Inside the grid's box, partly off its curved east edge.
    QTest::newRow("Lambert, partly off") << ncep << 60 << 55 << -60 << -50 << "22 of 66 points lie off the grid and will read 9999";
    // NCEP's 80 km grid: a place counts by its nearest edge point alone,
    // not by the line between two of them, which lies nearer.
    QTest::newRow("Lambert 80 km, partly off")
        << gribfixture::lambertGrid(93, 65, 12.19, -133.459, -95, 25, 25, 81.2705, true) << 60 << 55 << -60 << -50
        << "18 of 66 points lie off the grid and will read 9999";
    QTest::newRow("Lambert, inside") << ncep << 50 << 40 << -110 << -90 << "";
    QTest::newRow("Lambert, in the box but off the grid")
        << ncep << 61 << 60 << -52 << -51 << "the zone lies outside the file: none of its 4 points";
    // Round the North Pole and across the date line.
    const gribfixture::GridKeys polar = gribfixture::polarStereographicGrid(375, 375, 55, -135, -90, 20, false);
    QTest::newRow("polar, to the date line") << polar << 70 << 60 << 170 << 180 << "55 of 121 points";
    QTest::newRow("polar, partly off") << polar << 70 << 50 << -20 << 10 << "";
}

// What StepA says before Convert about a zone on a projected grid is what
// the probe then does: the points the report counts off the grid's edge are
// the points the table holds as 9999.
void TestDegribRun::zoneAgainstTheGridsEdge()
{
    QFETCH(gribfixture::GridKeys, grid);
    QFETCH(int, north);
    QFETCH(int, south);
    QFETCH(int, west);
    QFETCH(int, east);
    QFETCH(QString, warning);
    Workspace work;
    const auto one = [](std::size_t) { return 1.0; };
    work.writeGrib("f.grb2", {gridWind(gribfixture::windU10(), grid, 0, one), gridWind(gribfixture::windV10(), grid, 0, one)});
    const QString inventoryPath = work.path("temp/inventory.txt");
    QCOMPARE(work.run({work.path("f.grb2"), "-I", "-out", inventoryPath}).exitCode, 0);
    const zef::InventorySummary summary = zef::summariseInventory(zef::readInventoryFile(inventoryPath.toStdString()));
    QVERIFY(summary.area && !summary.area->edge.empty());
    const zef::Zone zone{north, south, west, east};
    const std::size_t off = zef::pointsOffGrid(*summary.area, zone);

    zef::writePointList(QDir::toNativeSeparators(work.path("")).chopped(1).toStdString(), zone);
    const Outcome outcome = work.probe("f.grb2");
    QCOMPARE(outcome.errors, QString());
    const QStringList u = QString::fromUtf8(work.read("temp/test.prb")).split("\r\n").value(1).section(';', 4).split(';');
    QCOMPARE(u.size(), qsizetype((north - south + 1) * (zone.east - zone.west + 1)));
    QCOMPARE(off, std::size_t(std::count_if(u.begin(), u.end(), [](const QString &value) { return value.toDouble() == 9999; })));

    QString said;
    for (const std::string &line : zef::inventoryWarnings(summary, zone))
        if (line.find("points") != std::string::npos)
            said = QString::fromStdString(line);
    QCOMPARE(said.left(warning.size()), warning);
    if (warning.isEmpty())
        QCOMPARE(said, QString());
}

void TestDegribRun::windsAlongTheGridsAxes_data()
{
    QTest::addColumn<QString>("sample");
    QTest::addColumn<gribfixture::GridKeys>("grid");
    QTest::addColumn<int>("ni");
    // NCEP's 40 km Lambert grid of North America, tangent at 25 N, LoV 95 W.
    QTest::newRow("Lambert 93 x 65, 40 km, as NCEP's")
        << "regular_ll_sfc_grib2" << gribfixture::lambertGrid(93, 65, 12.19, -133.459, -95, 25, 25, 40.635, true)
        << 93;
    QTest::newRow("polar stereographic north, 20 km")
        << "regular_ll_sfc_grib2" << gribfixture::polarStereographicGrid(60, 50, 55, -60, -30, 20, false, true)
        << 60;
    QTest::newRow("rotated lat/lon 0.1 degrees")
        << "rotated_ll_sfc_grib2" << gribfixture::rotatedGrid(80, 60, -3, -4, 0.1, -35, 15, true) << 80;
}

// U and V given along the grid's x and y axes come out towards east and
// north: at each point's grid point the y axis runs towards the next point
// up the column, so a wind of 3 along x and 4 along y is turned by the
// bearing of that column. The file gives all its U before its V: each waits
// for its V, and the rows come in valid-time order all the same.
void TestDegribRun::windsAlongTheGridsAxes()
{
    QFETCH(QString, sample);
    QFETCH(gribfixture::GridKeys, grid);
    QFETCH(int, ni);
    Workspace work;
    const auto along = [](double value) { return [value](std::size_t) { return value; }; };
    std::vector<Field> fields{gridWind(gribfixture::windU10(), grid, 0, along(3), sample.toStdString()),
                              gridWind(gribfixture::windU10(), grid, 3, along(-3), sample.toStdString()),
                              constantField(gribfixture::meanSeaLevelPressure(), 101325, 0),
                              gridWind(gribfixture::windV10(), grid, 0, along(4), sample.toStdString()),
                              gridWind(gribfixture::windV10(), grid, 3, along(-4), sample.toStdString())};
    const std::vector<std::pair<double, double>> points = gribfixture::gridPoints(gribfixture::encode(fields[0]));
    const std::size_t columns = std::size_t(ni), rows = points.size() / columns;
    QStringList lines;
    std::vector<double> u0, v0, u3, v3;
    for (std::size_t j : {std::size_t(1), rows / 2, rows - 2})
        for (std::size_t i : {std::size_t(1), columns / 3, columns - 2}) {
            const auto at = [&](std::size_t c, std::size_t r) { return points[r * columns + c]; };
            lines << pointLine("p" + QString::number(lines.size()), at(i, j));
            // Up the column and, turned round, down it: both from the point.
            const double up = gribfixture::bearing(at(i, j), at(i, j + 1));
            const double down = std::remainder(gribfixture::bearing(at(i, j), at(i, j - 1)) + 180 - up, 360.0);
            const double theta = (up + down / 2) * pi / 180;
            u0.push_back(3 * std::cos(theta) + 4 * std::sin(theta));
            v0.push_back(4 * std::cos(theta) - 3 * std::sin(theta));
            u3.push_back(-3 * std::cos(theta) - 4 * std::sin(theta));
            v3.push_back(-4 * std::cos(theta) + 3 * std::sin(theta));
        }
    work.writeGrib("f.grb2", fields);
    work.writePoints(lines);
    Outcome outcome = work.probe("f.grb2");
    QCOMPARE(outcome.errors, QString());
    QCOMPARE(outcome.exitCode, 0);
    const QStringList table = QString::fromUtf8(work.read("temp/test.prb")).split("\r\n");
    QCOMPARE(table.size(), 6);
    QCOMPARE(table[1].section(';', 0, 3), QString("UGRD;[m/s];202612290000;202612290000"));
    QCOMPARE(table[2].section(';', 0, 3), QString("VGRD;[m/s];202612290000;202612290000"));
    QCOMPARE(table[3].section(';', 0, 3), QString("UGRD;[m/s];202612290000;202612290300"));
    QCOMPARE(table[4].section(';', 0, 3), QString("VGRD;[m/s];202612290000;202612290300"));
    // The axes measured between grid points are good to a few hundredths
    // of a degree: the values agree to less than one in the last decimal.
    const auto offBy = [](const QString &row, const std::vector<double> &expected) {
        const QStringList values = row.section(';', 4).split(';');
        double worst = values.size() == qsizetype(expected.size()) ? 0 : 1e9;
        for (qsizetype k = 0; k < values.size() && k < qsizetype(expected.size()); ++k)
            worst = std::max(worst, std::fabs(values[k].toDouble() - expected[std::size_t(k)]));
        return worst;
    };
    QVERIFY2(offBy(table[1], u0) < 0.003, qPrintable(QString::number(offBy(table[1], u0))));
    QVERIFY2(offBy(table[2], v0) < 0.003, qPrintable(QString::number(offBy(table[2], v0))));
    QVERIFY2(offBy(table[3], u3) < 0.003, qPrintable(QString::number(offBy(table[3], u3))));
    QVERIFY2(offBy(table[4], v3) < 0.003, qPrintable(QString::number(offBy(table[4], v3))));

    // A newer run's U alone is no pair for the older run's V: the older
    // run's pair is turned as before, where it once had no V to turn with.
    Field newer = gridWind(gribfixture::windU10(), grid, 2, along(9), sample.toStdString());
    newer.time = 100;
    work.writeGrib("newer.grb2", {newer});
    const QByteArray alone = work.read("temp/test.prb");
    outcome = work.probeFiles({"newer.grb2", "f.grb2"});
    QCOMPARE(outcome.errors, QString());
    QCOMPARE(outcome.exitCode, 0);
    QCOMPARE(work.read("temp/test.prb"), alone);
}

// On a regional grid a point farther from the nearest grid point than the
// grid's spacing is off the grid (9999), as beyond a lat/lon grid's edge; a
// point just outside the edge still takes the edge's value.
void TestDegribRun::offTheEdgeOfARegionalGrid()
{
    Workspace work;
    const gribfixture::GridKeys grid = gribfixture::polarStereographicGrid(60, 50, 55, -60, -30, 20, false);
    const auto index = [](std::size_t k) { return double(k) / 1000; };
    std::vector<Field> fields{gridWind(gribfixture::windU10(), grid, 0, index),
                              gridWind(gribfixture::windV10(), grid, 0, index)};
    const std::vector<std::pair<double, double>> points = gribfixture::gridPoints(gribfixture::encode(fields[0]));
    const std::size_t columns = 60, rows = 50;
    // Beyond a grid point of the edge, `steps` grid spacings outward.
    const auto beyond = [&](std::size_t edge, std::size_t inner, double steps) {
        const auto [lat0, lon0] = points[edge];
        const auto [lat1, lon1] = points[inner];
        return std::pair{lat0 + steps * (lat0 - lat1), lon0 + steps * (lon0 - lon1)};
    };
    const std::size_t west = rows / 2 * columns, north = (rows - 1) * columns + columns / 2;
    const std::size_t corner = columns - 1;
    work.writePoints({pointLine("w", beyond(west, west + 1, 0.4)), pointLine("ww", beyond(west, west + 1, 2.2)),
                      pointLine("n", beyond(north, north - columns, 0.4)),
                      pointLine("nn", beyond(north, north - columns, 2.2)),
                      pointLine("c", beyond(corner, corner + columns - 1, 0.3)),
                      pointLine("cc", beyond(corner, corner + columns - 1, 1.6))});
    work.writeGrib("f.grb2", fields);
    QCOMPARE(work.probe("f.grb2").exitCode, 0);
    const auto text = [](std::size_t k) { return QString::number(double(k) / 1000, 'f', 3); };
    const QString row = QStringList{text(west), "9999.000", text(north), "9999.000", text(corner), "9999.000"}.join(';');
    QCOMPARE(work.valueRows(), (QStringList{row, row}));
}

// Grids located by a k-d tree and by rows, winds turned and not, many
// messages: the same table on every number of threads.
void TestDegribRun::otherGridsSameOnEveryThreadCount()
{
    Workspace work;
    const gribfixture::GridKeys lambert = gribfixture::lambertGrid(93, 65, 12.19, -133.459, -95, 25, 25, 40.635, true);
    std::vector<Field> fields;
    for (long step = 0; step < 6; ++step) {
        const auto value = [step](std::size_t k) { return double(k % 997) / 100 + double(step); };
        fields.push_back(gridWind(gribfixture::windU10(), lambert, step, value));
        fields.push_back(gridWind(gribfixture::windV10(), lambert, step, value));
        for (auto parameter : {gribfixture::windU10(), gribfixture::windV10()}) {
            Field gaussian = gridWind(parameter, {}, 6 + step, value, "reduced_gg_pl_48_grib2");
            gaussian.bitsPerValue.reset();
            gaussian.repackAs = "grid_ccsds";
            fields.push_back(gaussian);
        }
    }
    work.writeGrib("f.grb2", fields);
    QStringList lines;
    for (int lat = 10; lat <= 60; lat += 5)
        for (int lon = -140; lon <= -50; lon += 5)
            lines << QString("%1/%2,%1,%2").arg(lat).arg(lon);
    work.writePoints(lines);
    QCOMPARE(work.probe("f.grb2", {"-Threads", "1"}).exitCode, 0);
    const QByteArray single = work.read("temp/test.prb");
    QCOMPARE(single.count("\r\n"), 25);
    QVERIFY(single.contains("9999"));
    for (const QString threads : {"2", "8"}) {
        QCOMPARE(work.probe("f.grb2", {"-Threads", threads}).exitCode, 0);
        QCOMPARE(work.read("temp/test.prb"), single);
    }
}

// Every failure: its message names the file, its exit status, and the table
// of an earlier run stays as it was, with no temporary beside it.
void TestDegribRun::failures_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    QTest::newRow("usage: unknown option") << "unknown option" << 2 << "degrib: unknown option -x\n";
    QTest::newRow("usage: missing value") << "missing value" << 2 << "degrib: -out needs a value\n";
    QTest::newRow("usage: bad decimal")
        << "bad decimal" << 2 << "degrib: -Decimal needs a whole number from 0 to 15, not \"2.5\"\n";
    QTest::newRow("missing GRIB file") << "missing file" << 1 << "degrib: File not found: %1\n";
    QTest::newRow("not GRIB") << "not grib" << 1 << "degrib: Not a GRIB file: %1\n";
    QTest::newRow("truncated")
        << "truncated" << 1
        << "degrib: GRIB message 2 at offset 179: its length runs past the end of the file"
           " (truncated or damaged): %1\n";
    QTest::newRow("damaged section length")
        << "damaged section" << 1
        << "degrib: GRIB message 1 at offset 0: its sections do not add up to its length (damaged): %1\n";
    QTest::newRow("damaged GRIB1 section length")
        << "damaged grib1 section" << 1
        << "degrib: GRIB message 1 at offset 0: its sections do not add up to its length (damaged): %1\n";
    QTest::newRow("GRIB2 sections out of order: section 6 numbered 7")
        << "sections out of order" << 1
        << "degrib: GRIB message 1 at offset 0: its sections are out of order (damaged): %1\n";
    QTest::newRow("a message in the middle lost its marker")
        << "lost marker" << 1 << "degrib: damaged data at offset 179, after GRIB message 1: %1\n";
    QTest::newRow("junk between messages")
        << "junk" << 1 << "degrib: damaged data at offset 179, after GRIB message 1: %1\n";
    QTest::newRow("damaged message length")
        << "damaged length" << 1
        << "degrib: GRIB message 1 at offset 0: its length runs past the end of the file"
           " (truncated or damaged): %1\n";
    QTest::newRow("unknown packing: ecCodes' own log in the one line")
        << "unknown packing" << 1
        << "degrib: GRIB message 1 at offset 0: values: Key/value not found (grib_handle_new_from_message: No final 7777 in "
           "message!): %1\n";
    QTest::newRow("no 10 m wind")
        << "no wind" << 1 << "degrib: No 10 m wind (U and V at 10 m above ground) in the file: %1\n";
    QTest::newRow("winds along projected axes without their other component")
        << "grid winds" << 1
        << "degrib: GRIB message 1 at offset 0: UGRD along the grid's axes has no VGRD of the same time on the same"
           " grid to turn it to east and north: %1\n";
    QTest::newRow("winds along the axes of a Lambert azimuthal grid")
        << "azimuthal winds" << 1
        << "degrib: GRIB message 1 at offset 0: winds relative to the axes of a lambert_azimuthal_equal_area grid"
           " are not supported (east/north components needed): %1\n";
    QTest::newRow("first and last latitude equal")
        << "equal latitudes" << 1
        << "degrib: GRIB message 1 at offset 0: grid does not add up: 3 rows from latitude 46 to 46 in steps"
           " of 1: %1\n";
    QTest::newRow("reduced Gaussian rows that do not hold the values")
        << "reduced rows" << 1
        << "degrib: GRIB message 1 at offset 0: grid does not add up: its 64 rows hold 6113 points, the field"
           " 6114 values: %1\n";
    QTest::newRow("regular Gaussian columns that do not hold the values")
        << "gaussian columns" << 1
        << "degrib: GRIB message 1 at offset 0: grid of 129 x 64 points holds 8192 values: %1\n";
    QTest::newRow("hour 254: no twelve digits")
        << "hour 254" << 1
        << "degrib: GRIB message 1 at offset 0: reference time is no date and time: dataDate 20261229,"
           " dataTime 25400: %1\n";
    QTest::newRow("value of 31 digits")
        << "huge value" << 1
        << "degrib: GRIB message 2 at offset 179: value 1e+30 at point 46/-1 is no 10 m wind (more than"
           " 200 m/s): %1\n";
    QTest::newRow("inf in the field")
        << "inf" << 1 << "degrib: GRIB message 1 at offset 0: the field holds inf at grid point 4: %1\n";
    QTest::newRow("nan in the field, not a missing point")
        << "nan" << 1 << "degrib: GRIB message 1 at offset 0: the field holds nan at grid point 4: %1\n";
    QTest::newRow("label holds the separator")
        << "label separator" << 1
        << "degrib: point label \"46;-1\" holds the separator \";\": %2\n";
    QTest::newRow("malformed point line")
        << "bad point" << 1
        << "degrib: Malformed point on line 3, expected \"label,lat,lon\", not \"45/-2,45\": %2\n";
    QTest::newRow("missing point file") << "no points" << 1 << "degrib: File not found: %2\n";
    QTest::newRow("missing output folder")
        << "no folder" << 1 << "degrib: Invalid filename: %3\n";
}

void TestDegribRun::failures()
{
    QFETCH(QString, kind);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    Workspace work;
    std::vector<Field> winds{constantField(gribfixture::windU10(), 1, 0),
                             constantField(gribfixture::windV10(), 2, 0),
                             constantField(gribfixture::windU10(), 3, 3)};
    work.writeGrib("f.grb2", winds);
    work.writePoints({"46/-2,46,-2", "46/-1,46,-1"});
    work.write("temp/test.prb", "earlier table\r\n");
    QString grib = work.path("f.grb2");
    QString points = work.path("temp/pntfile.txt");
    QString out = work.path("temp/test.txt");

    if (kind == "missing file") {
        grib = work.path("none.grb2");
    } else if (kind == "not grib") {
        work.write("f.grb2", "element;unit\r\nnot a forecast\r\n");
    } else if (kind == "truncated") {
        QByteArray whole = work.read("f.grb2");
        work.write("f.grb2", whole.left(whole.size() * 2 / 3 - 10));
    } else if (kind == "damaged section") {
        QByteArray bytes = work.read("f.grb2");
        bytes[grib2Section(bytes, 3)] = char(0xff);
        work.write("f.grb2", bytes);
    } else if (kind == "damaged grib1 section") {
        work.writeGrib("f.grb2", {constantField(gribfixture::grib1(98, 128, 165, 1, 0), 1, 0,
                                                "regular_ll_sfc_grib1")});
        QByteArray bytes = work.read("f.grb2");
        bytes[9] = char(0xff); // section 1's length
        work.write("f.grb2", bytes);
    } else if (kind == "sections out of order") {
        // Two data sections then: ecCodes reads a field of the first, empty one.
        QByteArray bytes = work.read("f.grb2");
        bytes[grib2Section(bytes, 6) + 4] = 7;
        work.write("f.grb2", bytes);
    } else if (kind == "lost marker" || kind == "junk") {
        QByteArray bytes = work.read("f.grb2");
        const qsizetype second = bytes.indexOf("GRIB", 1);
        if (kind == "lost marker")
            bytes[second + 2] = 'X';
        else
            bytes.insert(second, "junk");
        work.write("f.grb2", bytes);
    } else if (kind == "damaged length") {
        QByteArray bytes = work.read("f.grb2");
        bytes[8] = char(0x7f); // the message's length, far beyond the file
        work.write("f.grb2", bytes);
    } else if (kind == "unknown packing") {
        QByteArray bytes = work.read("f.grb2");
        const qsizetype template5 = grib2Section(bytes, 5) + 9;
        bytes[template5] = bytes[template5 + 1] = char(0xff);
        work.write("f.grb2", bytes);
    } else if (kind == "no wind") {
        work.writeGrib("f.grb2", {constantField(gribfixture::meanSeaLevelPressure(), 101325, 0),
                                  constantField(gribfixture::grib2(0, 2, 2, 103, 100), 7, 0)});
    } else if (kind == "grid winds") {
        Field u = constantField(gribfixture::windU10(), 1, 0, "polar_stereographic_sfc_grib2");
        u.area.reset();
        // The sample's points are 0 m apart; its rows run south, so its
        // values go by index.
        u.extra = {{"resolutionAndComponentFlags", 8}, {"DxInMetres", 60000}, {"DyInMetres", 60000}};
        u.valueAt = [](std::size_t) { return 1.0; };
        work.writeGrib("f.grb2", {u});
    } else if (kind == "azimuthal winds") {
        Field u = constantField(gribfixture::windU10(), 1, 0);
        u.area.reset();
        u.grid = {{"gridDefinitionTemplateNumber", 140L}, {"Nx", 16L}, {"Ny", 31L}, {"numberOfDataPoints", 496L},
                  {"latitudeOfFirstGridPointInDegrees", 40.0}, {"longitudeOfFirstGridPointInDegrees", 350.0},
                  {"standardParallelInDegrees", 52.0}, {"centralLongitudeInDegrees", 10.0},
                  {"DxInMetres", 5000.0}, {"DyInMetres", 5000.0}, {"resolutionAndComponentFlags", 56L}};
        u.valueAt = [](std::size_t) { return 1.0; }; // rows south from the sample
        work.writeGrib("f.grb2", {u, constantField(gribfixture::windV10(), 1, 0)});
    } else if (kind == "equal latitudes") {
        Field u = constantField(gribfixture::windU10(), 1, 0);
        u.area = LatLonArea{.ni = 3, .nj = 3, .lat1 = 46, .lon1 = -3, .lat2 = 46, .lon2 = -1,
                            .latStep = 1};
        work.writeGrib("f.grb2", {u});
    } else if (kind == "reduced rows") {
        Field u;
        u.sample = "reduced_gg_pl_32_grib2";
        u.parameter = gribfixture::windU10();
        u.value = positionValue;
        work.writeGrib("f.grb2", {u});
        // One point fewer in the last row, two bytes at the end of section 3.
        QByteArray bytes = work.read("f.grb2");
        const qsizetype section4 = grib2Section(bytes, 4);
        bytes[section4 - 1] = char(bytes[section4 - 1] - 1);
        work.write("f.grb2", bytes);
    } else if (kind == "gaussian columns") {
        Field u;
        u.sample = "regular_gg_sfc_grib2";
        u.parameter = gribfixture::windU10();
        u.value = positionValue;
        work.writeGrib("f.grb2", {u});
        // Ni 128 made 129: its last byte, 34th of section 3.
        QByteArray bytes = work.read("f.grb2");
        const qsizetype ni = grib2Section(bytes, 3) + 30;
        QCOMPARE(bytes.mid(ni, 4), QByteArray("\0\0\0\x80", 4));
        bytes[ni + 3] = char(0x81);
        work.write("f.grb2", bytes);
    } else if (kind == "hour 254") {
        Field u = constantField(gribfixture::windU10(), 1, 0);
        u.time = 25400;
        work.writeGrib("f.grb2", {u});
    } else if (kind == "huge value") {
        Field u = constantField(gribfixture::windU10(), 1, 0);
        u.value = [](double, double lon) { return lon == -1 ? 1e30 : 1.0; };
        work.writeGrib("f.grb2", {constantField(gribfixture::windV10(), 2, 0), u});
    } else if (kind == "inf" || kind == "nan") {
        // IEEE packing: the value at 46 N 2 W, the fifth, becomes infinite or NaN.
        Field u = constantField(gribfixture::windU10(), 1, 0);
        u.packingType = "grid_ieee";
        u.bitsPerValue.reset();
        work.writeGrib("f.grb2", {u});
        QByteArray bytes = work.read("f.grb2");
        bytes.replace(grib2Section(bytes, 7) + 5 + 4 * 4, 4,
                      kind == "inf" ? QByteArray("\x7f\x80\0\0", 4) : QByteArray("\x7f\xc0\0\0", 4));
        work.write("f.grb2", bytes);
    } else if (kind == "label separator") {
        work.writePoints({"46/-2,46,-2", "46;-1,46,-1"});
    } else if (kind == "bad point") {
        work.writePoints({"46/-2,46,-2", "46/-1,46,-1", "45/-2,45"});
    } else if (kind == "no points") {
        points = work.path("temp/none.txt");
    } else if (kind == "no folder") {
        out = work.path("gone/test.txt");
    }
    QStringList arguments{grib, "-P", "-pntFile", points, "-Separator", ";", "-Decimal", "2",
                          "-out", out};
    if (kind == "unknown option")
        arguments << "-x";
    if (kind == "missing value")
        arguments = QStringList{grib, "-P", "-pntFile", points, "-out"};
    if (kind == "bad decimal")
        arguments[7] = "2.5";

    Outcome outcome = work.run(arguments);
    QCOMPARE(outcome.exitCode, exitCode);
    QString expected = QString(message)
                           .replace("%1", QDir::toNativeSeparators(grib))
                           .replace("%2", QDir::toNativeSeparators(points))
                           .replace("%3", QDir::toNativeSeparators(work.path("gone/test.prb")));
    if (exitCode == 2)
        QCOMPARE(outcome.errors.section('\n', 0, 0) + "\n", expected);
    else
        QCOMPARE(outcome.errors, expected);
    QCOMPARE(work.read("temp/test.prb"), QByteArray("earlier table\r\n"));
    QCOMPARE(QDir(work.path("temp")).entryList(QDir::Files),
             (QStringList{"pntfile.txt", "test.prb"}));
}

// Each damaged file of the registry, once a crash, a hang on several threads,
// an endless loop or minutes of work inside ecCodes, or values from the
// wrong places: refused at once with the same message in both modes and on
// any number of threads, the earlier table left as it was.
void TestDegribRun::faultyFilesRefused_data()
{
    QTest::addColumn<int>("fixture");
    QTest::addColumn<QStringList>("mode");
    const std::vector<gribfixture::FaultyFixture> &fixtures = gribfixture::faultyFixtures();
    for (std::size_t k = 0; k < fixtures.size(); ++k) {
        const char *name = fixtures[k].name.c_str();
        QTest::addRow("%s, -P", name) << int(k) << QStringList{"-P"};
        QTest::addRow("%s, -P on one thread", name) << int(k) << QStringList{"-P", "-Threads", "1"};
        QTest::addRow("%s, -I", name) << int(k) << QStringList{"-I"};
    }
}

void TestDegribRun::faultyFilesRefused()
{
    QFETCH(int, fixture);
    QFETCH(QStringList, mode);
    const gribfixture::FaultyFixture &faulty = gribfixture::faultyFixtures()[std::size_t(fixture)];
    Workspace work;
    const gribfixture::FixtureFile file = faulty.file();
    const QString name = QString::fromStdString(file.name);
    work.write(name, QByteArray::fromStdString(file.bytes));
    work.writePoints({"46/-2,46,-2", "46/-1,46,-1", "0/0,0,0"});
    work.write("temp/test.prb", "earlier table\r\n");
    const QStringList arguments =
        mode.front() == "-I"
            ? QStringList{work.path(name), "-I", "-out", work.path("temp/inventory.txt")}
            : QStringList{work.path(name), "-pntFile", work.path("temp/pntfile.txt"), "-out", work.path("temp/test.txt")}
                  + mode;
    const Outcome outcome = work.run(arguments, faulty.seconds);
    QCOMPARE(outcome.errors, QString("degrib: %1: %2\n")
                                 .arg(QString::fromStdString(faulty.message), QDir::toNativeSeparators(work.path(name))));
    QCOMPARE(outcome.exitCode, 1);
    QCOMPARE(work.read("temp/test.prb"), QByteArray("earlier table\r\n"));
    QCOMPARE(QDir(work.path("temp")).entryList(QDir::Files), (QStringList{"pntfile.txt", "test.prb"}));
}

// Only a regular file is read: a FIFO without a writer once blocked for
// ever in open(), a folder read as "Access denied".
void TestDegribRun::onlyRegularFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("mode");
    QTest::addColumn<QString>("message");
    for (const auto &[label, mode] : {std::pair{"-P", QStringList{"-P"}}, std::pair{"-I", QStringList{"-I"}}}) {
        QTest::addRow("folder, %s", label) << "folder" << mode << "is a folder";
#ifndef _WIN32
        QTest::addRow("FIFO, %s", label) << "fifo" << mode << "not a regular file";
#endif
    }
}

void TestDegribRun::onlyRegularFiles()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, mode);
    QFETCH(QString, message);
    Workspace work;
    const QString grib = work.path("forecast.grb2");
    if (kind == "folder")
        QVERIFY(QDir(work.dir.path()).mkdir("forecast.grb2"));
#ifndef _WIN32
    else
        QCOMPARE(mkfifo(QFile::encodeName(grib).constData(), 0600), 0);
#endif
    work.writePoints({"46/-2,46,-2"});
    const QStringList arguments =
        mode.front() == "-I"
            ? QStringList{grib, "-I"}
            : QStringList{grib, "-P", "-pntFile", work.path("temp/pntfile.txt"), "-out", work.path("temp/test.txt")};
    const Outcome outcome = work.run(arguments, 10);
    QCOMPARE(outcome.errors, QString("degrib: %1: %2\n").arg(message, grib));
    QCOMPARE(outcome.exitCode, 1);
}

// Memory that runs out inside ecCodes on two threads: once a hang for ever
// (an exception through ecCodes left its lock held), now the error line.
void TestDegribRun::memoryRunsOutOnTwoThreads()
{
#if defined(_WIN32) || defined(DEGRIB_TEST_SANITIZED)
    QSKIP("needs a limit on the address space, which the sanitizers' shadow memory does not fit in");
#else
    Workspace work;
    work.writeGrib("f.grb2", threeWinds());
    work.writePoints({"46/-2,46,-2", "46/-1,46,-1"});
    work.write("temp/test.prb", "earlier table\r\n");
    const Outcome outcome = work.run({work.path("f.grb2"), "-P", "-pntFile", work.path("temp/pntfile.txt"), "-out",
                                      work.path("temp/test.txt"), "-Threads", "2"},
                                     20, [] {
                                         const rlimit limit{30'000'000, 30'000'000};
                                         setrlimit(RLIMIT_AS, &limit);
                                     });
    QCOMPARE(outcome.exitCode, 1);
    const QRegularExpression line("^degrib: (GRIB message \\d+ at offset \\d+: )?not enough memory [^\n]*: "
                                  + QRegularExpression::escape(work.path("f.grb2")) + "\n$");
    QVERIFY2(line.match(outcome.errors).hasMatch(), qPrintable(outcome.errors));
    QCOMPARE(work.read("temp/test.prb"), QByteArray("earlier table\r\n"));
    QCOMPARE(QDir(work.path("temp")).entryList(QDir::Files), (QStringList{"pntfile.txt", "test.prb"}));
#endif
}

// GRIB2 lets one message hold several fields on one grid: sections 4 to 7
// repeated. Each field is a row of its own, in order.
void TestDegribRun::severalFieldsInOneMessage()
{
    Workspace work;
    const std::vector<Field> fields = threeWinds();
    const QByteArray single = work.plainTable(fields);

    const QByteArray message = QByteArray::fromStdString(gribfixture::encodeInOneMessage(fields));
    work.write("multi.grb2", message + QByteArray::fromStdString(gribfixture::encode(fields[0])));
    Outcome outcome = work.probe("multi.grb2");
    QCOMPARE(outcome.errors, QString());
    QCOMPARE(outcome.exitCode, 0);
    // The single message after the multi-field one repeats its first field,
    // of the same run: the first one given stays, the repeat is dropped.
    QCOMPARE(work.read("temp/test.prb"), single);
}

// Several files read as one file of all their messages in valid-time order,
// U before V at each time. Of a valid time given twice, U and V stay as a
// pair from the newest run that gives both, or of the same run the file
// given first. "whole" is
// the reference: one file in order, made of the same messages.
void TestDegribRun::severalFilesAsOne_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("sameAs");
    QTest::newRow("halves in order") << QStringList{"first.grb2", "second.grb2"} << "whole.grb2";
    QTest::newRow("halves the other way") << QStringList{"second.grb2", "first.grb2"} << "whole.grb2";
    QTest::newRow("V before U, odd and even steps apart")
        << QStringList{"odd-v-first.grb2", "even.grb2"} << "whole.grb2";
    QTest::newRow("one file out of order") << QStringList{"shuffled.grb2"} << "whole.grb2";
    QTest::newRow("older run given first loses") << QStringList{"older.grb2", "whole.grb2"} << "whole.grb2";
    QTest::newRow("older run given last loses") << QStringList{"whole.grb2", "older.grb2"} << "whole.grb2";
    QTest::newRow("same run: the first file wins") << QStringList{"rerun.grb2", "whole.grb2"} << "rerun-whole.grb2";
    QTest::newRow("same run: the first file wins, other way")
        << QStringList{"whole.grb2", "rerun.grb2"} << "whole.grb2";
    // The files share the point locations of a grid, each grid its own.
    QTest::newRow("the second half on a finer grid")
        << QStringList{"first.grb2", "second-finer.grb2"} << "whole-finer.grb2";
    // U of a newer run is no pair with V of the older one.
    QTest::newRow("newer run with U alone loses") << QStringList{"newer-u.grb2", "whole.grb2"} << "whole.grb2";
    QTest::newRow("newer run with U alone loses, other way")
        << QStringList{"whole.grb2", "newer-u.grb2"} << "whole.grb2";
}

void TestDegribRun::severalFilesAsOne()
{
    QFETCH(QStringList, files);
    QFETCH(QString, sameAs);
    Workspace work;
    const auto wind = [](gribfixture::Keys parameter, long step, double value) {
        Field f = constantField(std::move(parameter), value, step);
        f.value = [step, value](double lat, double lon) { return positionValue(lat, lon) / 10 + double(step) + value; };
        return f;
    };
    std::vector<Field> whole, first, second, odd, even, shuffled;
    for (long step = 0; step < 24; step += 6) {
        const std::vector<Field> time = {wind(gribfixture::windU10(), step, 0), wind(gribfixture::windV10(), step, 0.5),
                                         constantField(gribfixture::meanSeaLevelPressure(), 101325, step)};
        whole.insert(whole.end(), time.begin(), time.end());
        (step < 12 ? first : second).insert((step < 12 ? first : second).end(), time.begin(), time.end());
        if (step % 12 == 6)
            odd.insert(odd.end(), {time[1], time[2], time[0]});
        else
            even.insert(even.end(), time.begin(), time.end());
        shuffled.insert(shuffled.begin(), {time[2], time[1], time[0]});
    }
    // The 12-hour winds again: from the run 12 hours before (step 24), and
    // from the same run with other values.
    std::vector<Field> older = {wind(gribfixture::windV10(), 24, 7), wind(gribfixture::windU10(), 24, 7)};
    for (Field &f : older) {
        f.date = 20261228;
        f.time = 1200;
    }
    const std::vector<Field> rerun = {wind(gribfixture::windU10(), 12, 9), wind(gribfixture::windV10(), 12, 9)};
    // The 12-hour U alone, from the run 6 hours later.
    std::vector<Field> newerU = {wind(gribfixture::windU10(), 6, 5)};
    newerU[0].time = 600;
    std::vector<Field> rerunWhole = whole;
    rerunWhole[6] = rerun[0];
    rerunWhole[7] = rerun[1];
    std::vector<Field> secondFiner = second;
    for (Field &f : secondFiner)
        f.area = LatLonArea{5, 5, 47, -3, 45, -1};
    std::vector<Field> wholeFiner = first;
    wholeFiner.insert(wholeFiner.end(), secondFiner.begin(), secondFiner.end());
    const std::pair<const char *, const std::vector<Field> *> written[] = {
        {"whole.grb2", &whole}, {"first.grb2", &first}, {"second.grb2", &second}, {"odd-v-first.grb2", &odd},
        {"even.grb2", &even}, {"shuffled.grb2", &shuffled}, {"older.grb2", &older}, {"rerun.grb2", &rerun},
        {"rerun-whole.grb2", &rerunWhole}, {"second-finer.grb2", &secondFiner}, {"whole-finer.grb2", &wholeFiner},
        {"newer-u.grb2", &newerU}};
    for (const auto &[name, fields] : written)
        work.writeGrib(name, *fields);
    work.writePoints({"46/-2,46,-2", "45/-1,45,-1"});

    QCOMPARE(work.probe(sameAs).exitCode, 0);
    const QByteArray expected = work.read("temp/test.prb");
    QCOMPARE(expected.count("\r\n"), 9);
    const Outcome outcome = work.probeFiles(files);
    QCOMPARE(outcome.errors, QString());
    QCOMPARE(outcome.exitCode, 0);
    QCOMPARE(work.read("temp/test.prb"), expected);

    // A file that is none names itself, whatever the others hold.
    work.write("notes.txt", "not a forecast\r\n");
    const Outcome refused = work.probeFiles(files + QStringList{"notes.txt"});
    QCOMPARE(refused.errors, "degrib: Not a GRIB file: " + QDir::toNativeSeparators(work.path("notes.txt")) + "\n");
    QCOMPARE(refused.exitCode, 1);
    QCOMPARE(work.read("temp/test.prb"), expected);
}

// A compressed file gives the table of the plain file, whatever its name;
// one cut short, one that would fill the memory and a ZIP archive are
// refused with the reason and the path, the earlier table left as it was.
void TestDegribRun::compressedFiles_data()
{
    using degrib::Compression;
    QTest::addColumn<int>("compression");
    QTest::addColumn<QString>("shape");
    QTest::addColumn<QString>("error"); // empty: the plain file's table
    QTest::newRow("gzip") << int(Compression::Gzip) << "whole" << "";
    QTest::newRow("bzip2") << int(Compression::Bzip2) << "whole" << "";
    QTest::newRow("xz") << int(Compression::Xz) << "whole" << "";
    QTest::newRow("bzip2, truncated")
        << int(Compression::Bzip2) << "truncated"
        << "degrib: the bzip2-compressed file ends early (truncated download?): %1\n";
    QTest::newRow("gzip bomb") << int(Compression::Gzip) << "bomb"
                               << "degrib: the gzip-compressed file grows beyond 256 MB when decompressed"
                                  " (a decompression bomb, or no forecast): %1\n";
    QTest::newRow("zip") << int(Compression::None) << "zip"
                         << "degrib: a ZIP archive, not a GRIB file: extract the GRIB file from it first: %1\n";
}

void TestDegribRun::compressedFiles()
{
    QFETCH(int, compression);
    QFETCH(QString, shape);
    QFETCH(QString, error);
    Workspace work;
    const QByteArray plain = work.plainTable(threeWinds());
    const std::string grib = work.read("plain.grb2").toStdString();
    std::string bytes = gribfixture::compressed(degrib::Compression(compression), grib);
    if (shape == "truncated")
        bytes.resize(bytes.size() - 20);
    if (shape == "bomb") {
        // Many gzip members of zeros: 300 MiB from under 300 KiB.
        const std::string member = gribfixture::compressed(degrib::Compression::Gzip, std::string(1 << 20, '\0'));
        bytes.clear();
        for (int k = 0; k < 300; ++k)
            bytes += member;
    }
    if (shape == "zip")
        bytes = "PK\x03\x04" + grib;
    work.write("forecast.grib", QByteArray::fromStdString(bytes));
    work.write("temp/test.prb", "earlier table\r\n");
    const Outcome outcome = work.probe("forecast.grib");
    if (error.isEmpty()) {
        QCOMPARE(outcome.errors, QString());
        QCOMPARE(outcome.exitCode, 0);
        QCOMPARE(work.read("temp/test.prb"), plain);
    } else {
        QCOMPARE(outcome.errors, error.arg(QDir::toNativeSeparators(work.path("forecast.grib"))));
        QCOMPARE(outcome.exitCode, 1);
        QCOMPARE(work.read("temp/test.prb"), QByteArray("earlier table\r\n"));
    }
}

// However many threads decode, the table holds the same bytes: fields on two
// grids taking turns, bilinear and nearest, rows in file order.
void TestDegribRun::threadsGiveTheSameTable()
{
    Workspace work;
    std::vector<Field> fields;
    for (long step = 0; step < 12; ++step) {
        for (auto parameter : {gribfixture::windU10(), gribfixture::windV10()}) {
            Field f;
            f.area = step % 2 ? LatLonArea{36, 19, 90, 0, -90, 350}
                              : LatLonArea{5, 3, 50, 340, 30, 20};
            f.parameter = parameter;
            f.stepHours = step;
            f.value = [step](double lat, double lon) { return positionValue(lat, lon) + double(step); };
            fields.push_back(f);
        }
        fields.push_back(constantField(gribfixture::meanSeaLevelPressure(), 101325, step));
    }
    work.writeGrib("f.grb2", fields);
    work.writePoints({"a,30,-20", "b,45,15", "c,40,5", "d,46,-2", "e,-44,175"});
    for (const QString interpolation : {"1", "2"}) {
        QCOMPARE(work.probe("f.grb2", {"-Interp", interpolation, "-Threads", "1"}).exitCode, 0);
        const QByteArray single = work.read("temp/test.prb");
        QCOMPARE(single.count("\r\n"), 25);
        for (const QString threads : {"2", "3", "8", "0"}) {
            QCOMPARE(work.probe("f.grb2", {"-Interp", interpolation, "-Threads", threads}).exitCode, 0);
            QCOMPARE(work.read("temp/test.prb"), single);
        }
    }
}

// The error reported is that of the first faulty message in file order, even
// when later messages decode first or the file is damaged further on.
void TestDegribRun::firstErrorInFileOrder()
{
    Workspace work;
    std::vector<Field> fields;
    for (long step = 0; step < 10; ++step)
        fields.push_back(constantField(gribfixture::windU10(), step == 3 || step == 6 ? 1e30 : 1, step));
    work.writeGrib("f.grb2", fields);
    QByteArray bytes = work.read("f.grb2");
    work.write("f.grb2", bytes.left(bytes.size() - 10));
    work.writePoints({"46/-2,46,-2"});
    for (const QString threads : {"1", "4"}) {
        Outcome outcome = work.probe("f.grb2", {"-Threads", threads});
        QCOMPARE(outcome.exitCode, 1);
        QCOMPARE(outcome.errors.section(':', 0, 1),
                 QString("degrib: GRIB message 4 at offset 537"));
    }
}

// What files from the GTS carry between messages changes nothing: zero
// padding and the envelope of each WMO bulletin.
void TestDegribRun::paddingAndBulletinsBetweenMessages()
{
    Workspace work;
    const std::vector<Field> fields = threeWinds();
    const QByteArray plain = work.plainTable(fields);

    QByteArray wrapped;
    int sequence = 100;
    for (const Field &field : fields) {
        wrapped += "00000123400\x01\r\r\n" + QByteArray::number(sequence++)
                   + "\r\r\nHTXA50 KWBC 291200\r\r\n";
        wrapped += QByteArray::fromStdString(gribfixture::encode(field));
        wrapped += "\r\r\n\x03" + QByteArray(8, '\0');
    }
    work.write("wrapped.grb2", wrapped);
    Outcome outcome = work.probe("wrapped.grb2");
    QCOMPARE(outcome.errors, QString());
    QCOMPARE(outcome.exitCode, 0);
    QCOMPARE(work.read("temp/test.prb"), plain);
}

// A bitmap section that says a bitmap follows and holds none: ecCodes 2.28
// reads the bits from beyond the message, which crashes on Linux and gives
// values of whatever lies there on Windows. It is refused before ecCodes
// reads it; the table of the earlier run stays, with nothing of this run
// beside it.
void TestDegribRun::bitmapShorterThanItsGrid()
{
    Workspace work;
    Field u;
    u.area = LatLonArea{91, 46, 70, -60, 25, 30, false, false, false};
    u.parameter = gribfixture::windU10();
    u.value = positionValue;
    work.writeGrib("f.grb2", {u});
    QByteArray bytes = work.read("f.grb2");
    const qsizetype section6 = grib2Section(bytes, 6);
    QCOMPARE(quint8(bytes[section6 + 5]), quint8(255)); // no bitmap
    bytes[section6 + 5] = 0;
    work.write("f.grb2", bytes);
    work.writePoints({"46/-2,46,-2"});
    work.write("temp/test.prb", "earlier table\r\n");

    const Outcome outcome = work.probe("f.grb2");
    QCOMPARE(outcome.errors, "degrib: GRIB message 1 at offset 0: its bitmap is shorter than its grid (damaged): "
                                 + work.path("f.grb2") + "\n");
    QCOMPARE(outcome.exitCode, 1);
    QCOMPARE(work.read("temp/test.prb"), QByteArray("earlier table\r\n"));
    QCOMPARE(QDir(work.path("temp")).entryList(QDir::Files),
             (QStringList{"pntfile.txt", "test.prb"}));
}

// A degrib whose ecCodes has its definitions compiled in reads those alone,
// whatever folders the variables of another ecCodes on the machine name.
void TestDegribRun::compiledInDefinitionsOnly_data()
{
    QTest::addColumn<QByteArray>("variable");
    QTest::newRow("ECCODES_DEFINITION_PATH") << QByteArray("ECCODES_DEFINITION_PATH");
    QTest::newRow("ECCODES_EXTRA_DEFINITION_PATH") << QByteArray("ECCODES_EXTRA_DEFINITION_PATH");
    QTest::newRow("GRIB_DEFINITION_PATH") << QByteArray("GRIB_DEFINITION_PATH");
}

void TestDegribRun::compiledInDefinitionsOnly()
{
    if (!degrib::definitionsCompiledIn())
        QSKIP("This degrib's ecCodes reads its definitions from files, as the variables say");
    QFETCH(QByteArray, variable);
    Workspace work;
    work.writeGrib("f.grb2", threeWinds());
    work.writePoints({"46/-2,46,-2"});
    QCOMPARE(work.probe("f.grb2").exitCode, 0);
    const QByteArray table = work.read("temp/test.prb");
    // Definitions that no ecCodes can read.
    QVERIFY(QDir(work.dir.path()).mkdir("definitions"));
    work.write("definitions/boot.def", "not a definition\n");

    qputenv(variable.constData(), QDir::toNativeSeparators(work.path("definitions")).toLocal8Bit());
    const Outcome outcome = work.probe("f.grb2");
    qunsetenv(variable.constData());
    QCOMPARE(outcome.errors, QString());
    QCOMPARE(outcome.exitCode, 0);
    QCOMPARE(work.read("temp/test.prb"), table);
}

QTEST_APPLESS_MAIN(TestDegribRun)
#include "test_degrib_run.moc"
