// The inventory lines: written and read back, and the lines that are refused.

#include "gribinventory.h"
#include "samplefield.h"
#include "testutil.h"

#include <QTest>

Q_DECLARE_METATYPE(zef::InventoryField)

namespace {

zef::InventoryField windU()
{
    zef::InventoryField f = testutil::sampleAreaField("UGRD", "202612290300");
    f.msg = 1;
    f.centre = "kwbc";
    f.process = 96;
    return f;
}

const char *windULine = "msg=1 file=1 edition=2 element=UGRD level=heightAboveGround:10 ref=202612290000 "
                        "valid=202612290300 grid=regular_ll ni=91 nj=46 north=70 south=25 west=-60 "
                        "east=30 di=1 dj=1 packing=grid_simple centre=kwbc process=96 droppedfor=-";

const zef::InventoryFile firstFile{1, "none", "/gribs/first.grb2"};
const std::string header = std::string(zef::inventoryHeader) + "\n" + zef::inventoryFileLine(firstFile) + "\n";

} // namespace

class TestGribInventory : public QObject {
    Q_OBJECT

private slots:
    void lines_data();
    void lines();
    void wholeInventory();
    void edgeLines();
    void refused_data();
    void refused();
};

void TestGribInventory::lines_data()
{
    QTest::addColumn<zef::InventoryField>("field");
    QTest::addColumn<QString>("line");
    QTest::newRow("the 10 m wind") << windU() << windULine;

    zef::InventoryField projected = windU();
    projected.msg = 12;
    projected.element = "prmsl";
    projected.level = "meanSea:0";
    projected.grid = "lambert";
    projected.north = projected.south = projected.west = projected.east = projected.di = projected.dj = {};
    QTest::newRow("a projected grid has no edges")
        << projected
        << "msg=12 file=1 edition=2 element=prmsl level=meanSea:0 ref=202612290000 valid=202612290300 grid=lambert "
           "ni=91 nj=46 north=- south=- west=- east=- di=- dj=- packing=grid_simple centre=kwbc process=96 "
           "droppedfor=-";

    zef::InventoryField fine = windU();
    fine.ni.reset();
    fine.north = 89.784877;
    fine.west = 170.125;
    fine.east = -170.5;
    fine.di = 0.25;
    fine.dj = 0.1;
    fine.centre = "ecmf";
    fine.process.reset();
    QTest::newRow("decimals, the date line, no ni, no process")
        << fine
        << "msg=1 file=1 edition=2 element=UGRD level=heightAboveGround:10 ref=202612290000 valid=202612290300 "
           "grid=regular_ll ni=- nj=46 north=89.784877 south=25 west=170.125 east=-170.5 di=0.25 dj=0.1 "
           "packing=grid_simple centre=ecmf process=- droppedfor=-";

    zef::InventoryField dropped = windU();
    dropped.droppedFor = zef::FieldId{2, 17};
    QTest::newRow("dropped for file 2's field 17")
        << dropped << QString(windULine).replace("droppedfor=-", "droppedfor=2:17");
}

// Written as the line, and the line read back gives the same field.
void TestGribInventory::lines()
{
    QFETCH(zef::InventoryField, field);
    QFETCH(QString, line);
    QCOMPARE(QString::fromStdString(zef::inventoryLine(field)), line);
    const std::string text = std::string(zef::inventoryHeader) + "\r\n" + zef::inventoryFileLine(firstFile) + "\r\n"
                             + zef::inventoryFileLine({2, "xz", "/b.xz"}) + "\r\n" + line.toStdString() + "\r\n";
    QCOMPARE(zef::parseInventory(text), (zef::Inventory{{firstFile, {2, "xz", "/b.xz"}}, {field}}));
}

void TestGribInventory::wholeInventory()
{
    zef::InventoryField v = windU();
    v.msg = 2;
    v.element = "VGRD";
    v.file = 2;
    const zef::InventoryFile second{2, "bzip2", "C:\\My Gribs\\second half =2.grb2.bz2"};
    const std::string text = header + zef::inventoryFileLine(second) + "\n" + zef::inventoryLine(windU()) + "\n"
                             + zef::inventoryLine(v);
    QCOMPARE(zef::parseInventory(text), (zef::Inventory{{firstFile, second}, {windU(), v}}));
    QCOMPARE(zef::parseInventory("# degrib inventory 2\n"), zef::Inventory{});

    // Names that would break the line are mended by the writer; a path keeps
    // its blanks and loses only line ends.
    zef::InventoryField odd = windU();
    odd.element = "a b=c";
    odd.packing = "";
    odd.centre = "";
    const zef::Inventory back = zef::parseInventory(std::string(zef::inventoryHeader) + "\n"
                                                    + zef::inventoryFileLine({1, "gzip", "/a b\nc"}) + "\n"
                                                    + zef::inventoryLine(odd));
    QCOMPARE(back.files.at(0).path, std::string("/a b?c"));
    QCOMPARE(back.fields.at(0).element, std::string("a_b_c"));
    QCOMPARE(back.fields.at(0).packing, std::string("-"));
    QCOMPARE(back.fields.at(0).centre, std::string("-"));
    QCOMPARE(zef::degreesText(-0.0000001), std::string("0"));
}

// A projected grid's edge follows its fields, and a second field on the
// same grid shares the first one's; the field lines stay as they were.
void TestGribInventory::edgeLines()
{
    zef::InventoryField u = windU();
    u.grid = "lambert";
    u.edge = {{-133.459, 12.19, 41.2}, {-49.385, 57.29, 40.9}, {180, -0.5, 0}};
    zef::InventoryField v = u;
    v.msg = 2;
    v.element = "VGRD";
    const std::string edgeLine = zef::inventoryEdgeLine({1, 1}, u.edge);
    QCOMPARE(edgeLine, std::string("edge=1:1 points=-133.459,12.19,41.2 -49.385,57.29,40.9 180,-0.5,0"));
    zef::InventoryField bare = u;
    bare.edge.clear();
    const std::string text = header + zef::inventoryLine(u) + "\n" + zef::inventoryLine(v) + "\n" + edgeLine + "\n"
                           + zef::inventoryEdgeLine({1, 2}, {1, 1}) + "\n";
    QCOMPARE(zef::inventoryLine(u), zef::inventoryLine(bare));
    QCOMPARE(zef::parseInventory(text), (zef::Inventory{{firstFile}, {u, v}}));
}

void TestGribInventory::refused_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    const QString file = QString::fromStdString(header);
    const QString line = windULine;
    QTest::newRow("empty") << "" << "GRIB inventory line 1: the inventory is empty";
    QTest::newRow("the format before several files") << "# degrib inventory 1\n" + line
                                                     << "GRIB inventory line 1: expected \"# degrib inventory 2\"";
    QTest::newRow("a key missing") << file + QString(line).replace("edition=2 ", "")
                                   << "GRIB inventory line 3: expected edition=... in place of \"element=UGRD\"";
    QTest::newRow("a value more") << file + line + " extra=1" << "GRIB inventory line 3: more than 20 values";
    QTest::newRow("a short time") << file + QString(line).replace("valid=202612290300", "valid=2026122903")
                                  << "GRIB inventory line 3: valid is not a time YYYYMMDDHHMM: \"2026122903\"";
    QTest::newRow("not a number") << file + QString(line).replace("north=70", "north=70N")
                                  << "GRIB inventory line 3: north is not a number: \"70N\"";
    QTest::newRow("an empty value") << file + QString(line).replace("di=1", "di=")
                                    << "GRIB inventory line 3: di is not a number: \"\"";
    QTest::newRow("a blank line") << file + line + "\n\n"
                                  << "GRIB inventory line 4: expected msg=... in place of \"\"";
    QTest::newRow("dropped for no field") << file + QString(line).replace("droppedfor=-", "droppedfor=2")
                                          << "GRIB inventory line 3: droppedfor is not FILE:MSG: \"2\"";
    QTest::newRow("a field of no file") << file + QString(line).replace("file=1", "file=2")
                                        << "GRIB inventory line 3: file 2 has no line of its own";
    QTest::newRow("no file lines") << "# degrib inventory 2\n" + line
                                   << "GRIB inventory line 2: file 1 has no line of its own";
    QTest::newRow("files out of turn") << "# degrib inventory 2\nfile=2 compression=none path=/a\n"
                                       << "GRIB inventory line 2: file 2 out of turn";
    QTest::newRow("a file after the fields") << file + line + "\nfile=2 compression=none path=/a"
                                             << "GRIB inventory line 4: a file after the fields";
    QTest::newRow("unknown compression") << "# degrib inventory 2\nfile=1 compression=zip path=/a.zip\n"
                                         << "GRIB inventory line 2: compression is none, gzip, bzip2 or xz, not \"zip\"";
    QTest::newRow("no path") << "# degrib inventory 2\nfile=1 compression=none\n"
                             << "GRIB inventory line 2: expected path=... in place of \"\"";
    QTest::newRow("an edge of no field") << file + line + "\nedge=1:2 points=1,2,3"
                                         << "GRIB inventory line 4: an edge for field 1:2, which is not listed";
    QTest::newRow("an edge point without its reach") << file + line + "\nedge=1:1 points=1,2,3 4,5"
                                                     << "GRIB inventory line 4: an edge point is not lon,lat,reach: \"4,5\"";
    QTest::newRow("an edge point off the globe") << file + line + "\nedge=1:1 points=1,91,3"
                                                 << "GRIB inventory line 4: an edge point lies off the globe: \"1,91,3\"";
    QTest::newRow("an edge given twice") << file + line + "\nedge=1:1 points=1,2,3\nedge=1:1 same=1:1"
                                         << "GRIB inventory line 5: a second edge for field 1:1";
    QTest::newRow("the same as no edge") << file + line + "\nedge=1:1 same=1:1"
                                         << "GRIB inventory line 4: same=1:1 names no field with an edge before it";
}

void TestGribInventory::refused()
{
    QFETCH(QString, text);
    QFETCH(QString, message);
    QCOMPARE(testutil::errorOf([&] { zef::parseInventory(text.toStdString()); }), message);
}

QTEST_APPLESS_MAIN(TestGribInventory)
#include "test_gribinventory.moc"
