// degrib -I, the built program, on GRIB files written by the tests: the
// bytes of its lines, the grid's edges in both longitude conventions and
// across the date line, and its errors, which are those of the probe mode.

#include "gribfixture.h"
#include "gribinput.h"
#include "gribinventory.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using gribfixture::Field;
using gribfixture::LatLonArea;

Q_DECLARE_METATYPE(LatLonArea)

namespace {

struct Outcome {
    int exitCode = -1;
    QByteArray out;
    QString errors;
};

// Standard output and error are text streams: on Windows their lines end
// with CR LF, here turned into LF.
QByteArray lineFeeds(QByteArray text)
{
#ifdef _WIN32
    text.replace("\r\n", "\n");
#endif
    return text;
}

Outcome runDegrib(const QStringList &arguments)
{
    QProcess process;
    process.start(DEGRIB_PATH, arguments);
    process.waitForFinished(60000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            lineFeeds(process.readAllStandardOutput()),
            QString::fromUtf8(lineFeeds(process.readAllStandardError()))};
}

Field field(gribfixture::Keys parameter, long stepHours, std::string sample = "regular_ll_sfc_grib2")
{
    Field f;
    f.sample = std::move(sample);
    f.area = LatLonArea{91, 46, 70, -60, 25, 30, false, false, false};
    f.parameter = std::move(parameter);
    f.stepHours = stepHours;
    f.value = [](double lat, double) { return lat / 10; };
    return f;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

class TestDegribInventory : public QObject {
    Q_OBJECT

private slots:
    void lines();
    void gridEdges_data();
    void gridEdges();
    void projectedAndRotatedAreas_data();
    void projectedAndRotatedAreas();
    void southwardProjectedArea();
    void severalFiles();
    void severalFieldsInOneMessage();
    void otherFieldOnBrokenGrid();
    void intoFile();
    void errorsAsProbeMode_data();
    void errorsAsProbeMode();

private:
    QTemporaryDir dir;
};

// The whole output of a file with wind, pressure and a GRIB1 message.
void TestDegribInventory::lines()
{
    const QString grib = dir.filePath("mixed.grb");
    Field u = field(gribfixture::windU10(), 3);
    u.time = 1200;
    Field v = field(gribfixture::windV10(), 3);
    v.time = 1200;
    Field msl = field(gribfixture::meanSeaLevelPressure(), 3);
    Field ecmwfU = field(gribfixture::grib1(98, 128, 165, 1, 0), 6, "regular_ll_sfc_grib1");
    Field t850 = field(gribfixture::grib1(98, 128, 130, 100, 850), 6, "regular_ll_sfc_grib1");
    // A parameter and a level type that ecCodes has no name for.
    Field unnamed = field(gribfixture::grib2(0, 2, 250, 190, 10), 3);
    gribfixture::writeFile(grib.toStdString(), {u, v, msl, ecmwfU, t850, unnamed});

    const Outcome run = runDegrib({grib, "-I"});
    QCOMPARE(run.errors, QString());
    QCOMPARE(run.exitCode, 0);
    const QByteArray area = " grid=regular_ll ni=91 nj=46 north=70 south=25 west=-60 east=30 di=1 dj=1";
    const QByteArray tail = " packing=grid_simple centre=ecmf process=128 droppedfor=-\n";
    QCOMPARE(run.out,
             "# degrib inventory 2\n"
             "file=1 compression=none path=" + grib.toUtf8() + "\n"
             "msg=1 file=1 edition=2 element=UGRD level=heightAboveGround:10 ref=202612291200 valid=202612291500"
                 + area + tail +
             "msg=2 file=1 edition=2 element=VGRD level=heightAboveGround:10 ref=202612291200 valid=202612291500"
                 + area + tail +
             "msg=3 file=1 edition=2 element=prmsl level=meanSea:0 ref=202612290000 valid=202612290300"
                 + area + tail +
             "msg=4 file=1 edition=1 element=UGRD level=heightAboveGround:10 ref=202612290000 valid=202612290600"
                 + area + tail +
             "msg=5 file=1 edition=1 element=t level=isobaricInhPa:850 ref=202612290000 valid=202612290600"
                 + area + tail +
             "msg=6 file=1 edition=2 element=unknown level=unknown:10 ref=202612290000 valid=202612290300"
                 + area + tail);
}

// Several files, one compressed, from two centres: each file named with its
// compression, each field with its file, centre and process, and the winds
// that the probe drops for another file's named: the newer run wins, and
// of the same run the file given first.
void TestDegribInventory::severalFiles()
{
    Field ncepU = field(gribfixture::windU10(), 6);
    ncepU.extra = {{"centre", 7}, {"generatingProcessIdentifier", 96}};
    Field ncepV = field(gribfixture::windV10(), 6);
    ncepV.extra = ncepU.extra;
    Field missingProcess = field(gribfixture::meanSeaLevelPressure(), 6);
    missingProcess.extra = {{"centre", 7}, {"generatingProcessIdentifier", 255}};
    const QString first = dir.filePath("gfs.grb2");
    gribfixture::writeFile(first.toStdString(), {ncepU, ncepV, missingProcess});

    // ECMWF's run 6 hours later, valid at the same time: it replaces NCEP's U;
    // its repeated V is of the same run as the first V, which stays.
    Field laterU = field(gribfixture::windU10(), 0);
    laterU.time = 600;
    Field laterV = field(gribfixture::windV10(), 0);
    laterV.time = 600;
    Field repeatedV = laterV;
    const QString second = dir.filePath("ecmwf forecast.grb2.bz2");
    gribfixture::writeFile(dir.filePath("plain.grb2").toStdString(), {laterU, laterV, repeatedV});
    writeBytes(second, QByteArray::fromStdString(gribfixture::compressed(degrib::Compression::Bzip2,
                                                                          readFile(dir.filePath("plain.grb2")).toStdString())));

    const Outcome run = runDegrib({first, second, "-I"});
    QCOMPARE(run.errors, QString());
    QCOMPARE(run.exitCode, 0);
    QStringList lines = QString::fromUtf8(run.out).split('\n');
    QCOMPARE(lines.size(), 10);
    QCOMPARE(lines.mid(0, 3), (QStringList{"# degrib inventory 2", "file=1 compression=none path=" + first,
                                          "file=2 compression=bzip2 path=" + second}));
    QStringList keys;
    for (const QString &line : lines.mid(3, 6))
        keys << line.section(' ', 0, 3) + " " + line.section(' ', 5, 6) + " " + line.section(' ', -3);
    QCOMPARE(keys, (QStringList{
                       "msg=1 file=1 edition=2 element=UGRD ref=202612290000 valid=202612290600 centre=kwbc process=96 droppedfor=2:1",
                       "msg=2 file=1 edition=2 element=VGRD ref=202612290000 valid=202612290600 centre=kwbc process=96 droppedfor=2:2",
                       "msg=3 file=1 edition=2 element=prmsl ref=202612290000 valid=202612290600 centre=kwbc process=- droppedfor=-",
                       "msg=1 file=2 edition=2 element=UGRD ref=202612290600 valid=202612290600 centre=ecmf process=128 droppedfor=-",
                       "msg=2 file=2 edition=2 element=VGRD ref=202612290600 valid=202612290600 centre=ecmf process=128 droppedfor=-",
                       "msg=3 file=2 edition=2 element=VGRD ref=202612290600 valid=202612290600 centre=ecmf process=128 droppedfor=2:2",
                   }));
}

// The edges as the window reads them, longitudes in -180..180.
void TestDegribInventory::gridEdges_data()
{
    QTest::addColumn<QString>("sample");
    QTest::addColumn<LatLonArea>("area");
    QTest::addColumn<QString>("edges");
    // ni, nj, lat1, lon1, lat2, lon2, i westward, j northward, j consecutive
    QTest::newRow("0..360 across Greenwich")
        << "regular_ll_sfc_grib2" << LatLonArea{9, 5, 50, 340, 30, 20, false, false, false}
        << "ni=9 nj=5 north=50 south=30 west=-20 east=20 di=5 dj=5";
    QTest::newRow("-180..180 across Greenwich, south to north")
        << "regular_ll_sfc_grib2" << LatLonArea{9, 5, 30, -20, 50, 20, false, true, false}
        << "ni=9 nj=5 north=50 south=30 west=-20 east=20 di=5 dj=5";
    QTest::newRow("across the date line")
        << "regular_ll_sfc_grib2" << LatLonArea{21, 11, 10, 170, 0, 190, false, false, false}
        << "ni=21 nj=11 north=10 south=0 west=170 east=-170 di=1 dj=1";
    QTest::newRow("across the date line, westward")
        << "regular_ll_sfc_grib2" << LatLonArea{21, 11, 10, 190, 0, 170, true, false, false}
        << "ni=21 nj=11 north=10 south=0 west=170 east=-170 di=1 dj=1";
    QTest::newRow("east of the date line, 0..360")
        << "regular_ll_sfc_grib2" << LatLonArea{11, 3, 2, 200, 0, 250, false, false, false}
        << "ni=11 nj=3 north=2 south=0 west=-160 east=-110 di=5 dj=1";
    QTest::newRow("global 0..359.5")
        << "regular_ll_sfc_grib2" << LatLonArea{720, 3, 1, 0, 0, 359.5, false, false, false}
        << "ni=720 nj=3 north=1 south=0 west=-180 east=180 di=0.5 dj=0.5";
    QTest::newRow("GRIB1, global -180..170")
        << "regular_ll_sfc_grib1" << LatLonArea{36, 19, 90, -180, -90, 170, false, false, false}
        << "ni=36 nj=19 north=90 south=-90 west=-180 east=180 di=10 dj=10";
    QTest::newRow("GRIB1, 0.25 degrees")
        << "regular_ll_sfc_grib1" << LatLonArea{5, 5, 45.5, 359, 44.5, 0, false, false, false}
        << "ni=5 nj=5 north=45.5 south=44.5 west=-1 east=0 di=0.25 dj=0.25";
}

void TestDegribInventory::gridEdges()
{
    QFETCH(QString, sample);
    QFETCH(LatLonArea, area);
    QFETCH(QString, edges);
    const QString grib = dir.filePath("edges.grb");
    Field u = field(sample.endsWith("grib1") ? gribfixture::grib1(7, 2, 33, 105, 10) : gribfixture::windU10(), 0,
                    sample.toStdString());
    u.area = area;
    gribfixture::writeFile(grib.toStdString(), {u});

    const Outcome run = runDegrib({grib, "-I"});
    QCOMPARE(run.exitCode, 0);
    const QList<QByteArray> lines = run.out.split('\n');
    QCOMPARE(lines.size(), 4); // the header, the file, one field, the last line end
    const QByteArray line = lines[2];
    const qsizetype from = line.indexOf(" ni=") + 1;
    const qsizetype to = line.indexOf(" packing=");
    QCOMPARE(QString::fromLatin1(line.mid(from, to - from)), edges);
}

Q_DECLARE_METATYPE(gribfixture::GridKeys)

// Grids that lie on no rows of latitude and longitude have the outermost of
// their points as their area: the longitudes of a grid over the pole all
// the way round, those of one across the date line west > east. Their edge
// line walks ecCodes' own boundary points once round from the first point,
// every one of them on grids this small, and a second field on the same
// grid names the first's.
void TestDegribInventory::projectedAndRotatedAreas_data()
{
    QTest::addColumn<QString>("sample");
    QTest::addColumn<gribfixture::GridKeys>("grid");
    QTest::addColumn<QString>("longitudes"); // "span", "round" or "date line"
    QTest::addColumn<int>("ni");
    QTest::newRow("Lambert over Europe")
        << "regular_ll_sfc_grib2" << gribfixture::lambertGrid(40, 30, 40, -5, 10, 45, 45, 25) << "span" << 40;
    QTest::newRow("polar stereographic over the North Pole")
        << "regular_ll_sfc_grib2" << gribfixture::polarStereographicGrid(50, 50, 55, -135, -90, 150, false)
        << "round" << 50;
    QTest::newRow("rotated across the date line")
        << "rotated_ll_sfc_grib2" << gribfixture::rotatedGrid(40, 30, -8, -10, 0.5, -40, 180) << "date line" << 40;
}

void TestDegribInventory::projectedAndRotatedAreas()
{
    QFETCH(QString, sample);
    QFETCH(gribfixture::GridKeys, grid);
    QFETCH(QString, longitudes);
    QFETCH(int, ni);
    Field u = field(gribfixture::windU10(), 0, sample.toStdString());
    u.area.reset();
    u.grid = grid;
    const std::vector<std::pair<double, double>> points = gribfixture::gridPoints(gribfixture::encode(u));
    // The boundary points by their place in the walk round the grid.
    const std::size_t columns = std::size_t(ni), rows = points.size() / columns;
    std::vector<std::size_t> walk(2 * (columns - 1) + 2 * (rows - 1));
    for (std::size_t c = 0; c < columns; ++c) {
        walk[c] = c;
        walk[(columns - 1) + (rows - 1) + (columns - 1 - c)] = (rows - 1) * columns + c;
    }
    for (std::size_t r = 1; r + 1 < rows; ++r) {
        walk[(columns - 1) + r] = r * columns + columns - 1;
        walk[2 * (columns - 1) + (rows - 1) + (rows - 1 - r)] = r * columns;
    }
    double north = -90, south = 90, west = 180, east = -180, westOfDateLine = 180, eastOfDateLine = -180;
    for (auto [lat, lon] : points) {
        north = std::max(north, lat);
        south = std::min(south, lat);
        lon = std::remainder(lon, 360.0);
        west = std::min(west, lon);
        east = std::max(east, lon);
        if (lon >= 0)
            westOfDateLine = std::min(westOfDateLine, lon);
        else
            eastOfDateLine = std::max(eastOfDateLine, lon);
    }
    if (longitudes == "round") {
        west = -180;
        east = 180;
    } else if (longitudes == "date line") {
        QVERIFY(west < -170 && east > 170);
        west = westOfDateLine;
        east = eastOfDateLine;
    }
    const QString grib = dir.filePath("projected.grb2");
    Field v = u;
    v.parameter = gribfixture::windV10();
    gribfixture::writeFile(grib.toStdString(), {u, v});
    // From the headers and message by message (a second message on the
    // grid of the first, then a GRIB1 field after them).
    for (bool whole : {false, true}) {
        QByteArray bytes = readFile(grib);
        if (whole)
            bytes += QByteArray::fromStdString(gribfixture::encode(field(gribfixture::grib1(7, 2, 11, 105, 2), 0, "regular_ll_sfc_grib1")));
        const QString file = dir.filePath(whole ? "whole.grb" : "headers.grb2");
        writeBytes(file, bytes);
        const Outcome run = runDegrib({file, "-I"});
        QCOMPARE(run.errors, QString());
        const QList<QByteArray> lines = run.out.split('\n');
        QCOMPARE(lines.size(), whole ? 8 : 7); // the header and the file line first, the edges last
        QCOMPARE(QString::fromLatin1(lines[whole ? 6 : 5]), QString("edge=1:2 same=1:1"));
        const zef::Inventory inventory = zef::parseInventory(run.out.toStdString());
        const std::vector<zef::EdgePoint> &edge = inventory.fields[0].edge;
        QCOMPARE(inventory.fields[1].edge, edge);
        QCOMPARE(edge.size(), walk.size());
        // ecCodes rounds the points of a rotated grid to a millionth of a
        // degree in single precision, a metre off at longitudes past 128.
        const double tolerance = sample.startsWith("rotated") ? 1e-5 : 1e-6;
        for (std::size_t k = 0; k < edge.size(); ++k) {
            const std::pair<double, double> &point = points[walk[k]];
            QVERIFY2(std::fabs(edge[k].lat - point.first) < tolerance
                         && std::fabs(std::remainder(edge[k].lon - point.second, 360.0)) < tolerance,
                     qPrintable(QString("vertex %1 of %2").arg(k).arg(edge.size())));
        }
        for (int k : {2, 3}) {
            const QString line = QString::fromLatin1(lines[k]);
            const auto value = [&line](const QString &key) {
                return line.section(" " + key + "=", 1).section(' ', 0, 0).toDouble();
            };
            QVERIFY2(std::fabs(value("north") - north) < tolerance, qPrintable(line));
            QVERIFY2(std::fabs(value("south") - south) < tolerance, qPrintable(line));
            QVERIFY2(std::fabs(value("west") - west) < tolerance, qPrintable(line));
            QVERIFY2(std::fabs(value("east") - east) < tolerance, qPrintable(line));
        }
    }
}

// A projected grid scanned southward, from its north-west corner, covers
// what the same grid scanned northward from its south-west corner covers.
void TestDegribInventory::southwardProjectedArea()
{
    Field northward = field(gribfixture::windU10(), 0);
    northward.area.reset();
    northward.grid = gribfixture::lambertGrid(40, 30, 40, -5, 10, 45, 45, 25);
    const std::vector<std::pair<double, double>> points = gribfixture::gridPoints(gribfixture::encode(northward));
    double north = -90, south = 90, west = 180, east = -180;
    for (auto [lat, lon] : points) {
        north = std::max(north, lat);
        south = std::min(south, lat);
        west = std::min(west, std::remainder(lon, 360.0));
        east = std::max(east, std::remainder(lon, 360.0));
    }
    Field southward = northward;
    southward.valueAt = [](std::size_t index) { return double(index % 7); };
    const std::pair<double, double> northWest = points[29 * 40];
    for (auto &[key, value] : southward.grid) {
        const std::string_view name = key;
        if (name == "scanningMode")
            value = 0L;
        else if (name == "latitudeOfFirstGridPointInDegrees")
            value = northWest.first;
        else if (name == "longitudeOfFirstGridPointInDegrees")
            value = northWest.second;
    }
    const QString grib = dir.filePath("southward.grb2");
    gribfixture::writeFile(grib.toStdString(), {southward});
    const Outcome run = runDegrib({grib, "-I"});
    QCOMPARE(run.errors, QString());
    const QString line = QString::fromLatin1(run.out.split('\n')[2]);
    const auto value = [&line](const QString &key) {
        return line.section(" " + key + "=", 1).section(' ', 0, 0).toDouble();
    };
    // The corner is stated to a millionth of a degree.
    QVERIFY2(std::fabs(value("north") - north) < 1e-5, qPrintable(line));
    QVERIFY2(std::fabs(value("south") - south) < 1e-5, qPrintable(line));
    QVERIFY2(std::fabs(value("west") - west) < 1e-5, qPrintable(line));
    QVERIFY2(std::fabs(value("east") - east) < 1e-5, qPrintable(line));
}

// Each field of a GRIB2 message with several fields has a line and a number
// of its own; the message after them counts on, and repeats the first
// field, which the probe drops.
void TestDegribInventory::severalFieldsInOneMessage()
{
    const QString grib = dir.filePath("multi.grb2");
    const std::vector<Field> fields{field(gribfixture::windU10(), 0), field(gribfixture::windV10(), 0),
                                    field(gribfixture::meanSeaLevelPressure(), 3)};
    writeBytes(grib, QByteArray::fromStdString(gribfixture::encodeInOneMessage(fields) + gribfixture::encode(fields[0])));

    const Outcome run = runDegrib({grib, "-I"});
    QCOMPARE(run.errors, QString());
    QStringList heads;
    for (const QByteArray &line : run.out.split('\n').mid(2, 4))
        heads << QString::fromLatin1(line).section(' ', 0, 6) + " " + QString::fromLatin1(line).section(' ', -1);
    QCOMPARE(heads, (QStringList{
                        "msg=1 file=1 edition=2 element=UGRD level=heightAboveGround:10 ref=202612290000 valid=202612290000 droppedfor=-",
                        "msg=2 file=1 edition=2 element=VGRD level=heightAboveGround:10 ref=202612290000 valid=202612290000 droppedfor=-",
                        "msg=3 file=1 edition=2 element=prmsl level=meanSea:0 ref=202612290000 valid=202612290300 droppedfor=-",
                        "msg=4 file=1 edition=2 element=UGRD level=heightAboveGround:10 ref=202612290000 valid=202612290000 droppedfor=1:1",
                    }));
    QCOMPARE(run.out.count('\n'), 6);
}

// A field the probe passes over, here pressure on a grid that reaches 10^7
// degrees north, is listed without an area, and the file is read by both
// modes.
void TestDegribInventory::otherFieldOnBrokenGrid()
{
    const QString grib = dir.filePath("pressure.grb2");
    Field msl = field(gribfixture::meanSeaLevelPressure(), 0);
    msl.extra = {{"basicAngleOfTheInitialProductionDomain", 1},
                 {"subdivisionsOfBasicAngle", 1},
                 {"latitudeOfFirstGridPoint", 10'000'000}};
    gribfixture::writeFile(grib.toStdString(), {field(gribfixture::windU10(), 0), msl, field(gribfixture::windV10(), 0)});
    const QString points = dir.filePath("points.txt");
    writeBytes(points, "46/-2,46,-2\r\n");

    const Outcome inventory = runDegrib({grib, "-I"});
    QCOMPARE(inventory.errors, QString());
    QCOMPARE(inventory.out.split('\n').at(3),
             "msg=2 file=1 edition=2 element=prmsl level=meanSea:0 ref=202612290000 valid=202612290000"
             " grid=regular_ll ni=91 nj=46 north=- south=- west=- east=- di=- dj=- packing=grid_simple"
             " centre=ecmf process=128 droppedfor=-");
    const Outcome probe = runDegrib({grib, "-P", "-pntFile", points, "-out", dir.filePath("test.txt")});
    QCOMPARE(probe.errors, QString());
    QCOMPARE(probe.exitCode, 0);
}

// With -out the same lines go into the file, ended by CR LF; an earlier file
// stays as it was when the GRIB file cannot be read.
void TestDegribInventory::intoFile()
{
    const QString grib = dir.filePath("wind.grb2");
    gribfixture::writeFile(grib.toStdString(), {field(gribfixture::windU10(), 0), field(gribfixture::windV10(), 0)});
    const QString out = dir.filePath("inventory.txt");

    const Outcome printed = runDegrib({grib, "-I"});
    const Outcome written = runDegrib({grib, "-I", "-out", out});
    QCOMPARE(written.exitCode, 0);
    QCOMPARE(written.out, QByteArray());
    QByteArray expected = printed.out;
    expected.replace("\n", "\r\n");
    QCOMPARE(readFile(out), expected);

    writeBytes(grib, "not a forecast\r\n");
    QCOMPARE(runDegrib({grib, "-I", "-out", out}).exitCode, 1);
    QCOMPARE(readFile(out), expected);

    const Outcome usage = runDegrib({grib, "-I", "-pntFile", out});
    QCOMPARE(usage.exitCode, 2);
    QCOMPARE(usage.errors.section('\n', 0, 0), QStringLiteral("degrib: -I takes no -pntFile"));
}

void TestDegribInventory::errorsAsProbeMode_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing") << "missing" << "degrib: File not found: %1\n";
    QTest::newRow("empty") << "empty" << "degrib: Not a GRIB file: %1\n";
    QTest::newRow("not GRIB") << "text" << "degrib: Not a GRIB file: %1\n";
    QTest::newRow("truncated")
        << "truncated"
        << "degrib: GRIB message 2 at offset 12737: its length runs past the end of the file"
           " (truncated or damaged): %1\n";
    QTest::newRow("damaged message length")
        << "damaged length"
        << "degrib: GRIB message 1 at offset 0: its length runs past the end of the file"
           " (truncated or damaged): %1\n";
    // Read as they lie, the sections give a line without a grid.
    QTest::newRow("sections 3 and 4 swapped")
        << "sections swapped" << "degrib: GRIB message 2 at offset 12737: its sections are out of order (damaged): %1\n";
    QTest::newRow("latitude of 10^7 degrees")
        << "beyond the pole" << "degrib: GRIB message 2 at offset 12737: grid latitude 1e+07 lies beyond the pole: %1\n";
    QTest::newRow("rows whose ends and increment disagree")
        << "equal latitudes"
        << "degrib: GRIB message 2 at offset 12737: grid does not add up: 46 rows from latitude 70 to 70 in steps"
           " of 1: %1\n";
    QTest::newRow("regular Gaussian columns that do not hold the values")
        << "gaussian columns" << "degrib: GRIB message 1 at offset 0: grid of 129 x 64 points holds 8192 values: %1\n";
}

// The same one line on stderr and exit status 1 as the probe mode, and
// nothing on stdout.
void TestDegribInventory::errorsAsProbeMode()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    // Named as Convert names it, with the platform's separators.
    const QString grib = QDir::toNativeSeparators(dir.filePath("bad.grb2"));
    QFile::remove(grib);
    const Field u = field(gribfixture::windU10(), 0);
    Field v = field(gribfixture::windV10(), 0);
    if (kind == "beyond the pole") {
        // Coordinates in whole degrees, not millionths.
        v.extra = {{"basicAngleOfTheInitialProductionDomain", 1},
                   {"subdivisionsOfBasicAngle", 1},
                   {"latitudeOfFirstGridPoint", 10'000'000}};
    } else if (kind == "equal latitudes") {
        v.area->lat2 = v.area->lat1;
        v.area->latStep = 1;
    }
    gribfixture::writeFile(grib.toStdString(), {u, v});
    const QByteArray whole = readFile(grib);
    if (kind == "missing") {
        QFile::remove(grib);
    } else if (kind == "empty") {
        writeBytes(grib, {});
    } else if (kind == "text") {
        writeBytes(grib, "element;unit\r\nnot a forecast\r\n");
    } else if (kind == "truncated") {
        writeBytes(grib, whole.left(whole.size() * 3 / 4));
    } else if (kind == "damaged length") {
        QByteArray bytes = whole;
        bytes[8] = char(0x7f); // the message's length, far beyond the file
        writeBytes(grib, bytes);
    } else if (kind == "sections swapped") {
        const std::string first = gribfixture::encode(u);
        writeBytes(grib, QByteArray::fromStdString(first + gribfixture::withSectionsSwapped(gribfixture::encode(v), 3, 4)));
    } else if (kind == "gaussian columns") {
        Field gaussian;
        gaussian.sample = "regular_gg_sfc_grib2";
        gaussian.parameter = gribfixture::windU10();
        gaussian.value = [](double lat, double) { return lat / 10; };
        QByteArray bytes = QByteArray::fromStdString(gribfixture::encode(gaussian));
        // Ni 128 made 129: the last byte of its four, from byte 30 of section 3.
        const qsizetype ni = qsizetype(gribfixture::sectionStart(bytes.toStdString(), 3)) + 30;
        QCOMPARE(bytes.mid(ni, 4), QByteArray("\0\0\0\x80", 4));
        bytes[ni + 3] = char(0x81);
        writeBytes(grib, bytes);
    }
    const QString points = dir.filePath("points.txt");
    writeBytes(points, "46/-2,46,-2\r\n");

    const Outcome inventory = runDegrib({grib, "-I"});
    const Outcome probe = runDegrib({grib, "-P", "-pntFile", points, "-out", dir.filePath("test.txt")});
    QCOMPARE(inventory.errors, message.arg(grib));
    QCOMPARE(inventory.exitCode, 1);
    QCOMPARE(inventory.out, QByteArray());
    QCOMPARE(inventory.errors, probe.errors);
    QCOMPARE(inventory.exitCode, probe.exitCode);
}

QTEST_GUILESS_MAIN(TestDegribInventory)
#include "test_degrib_inventory.moc"
