// The inventory lines: written and read back, and the lines that are refused.

#include "gribinventory.h"
#include "testutil.h"

#include <QTest>

Q_DECLARE_METATYPE(zef::InventoryField)

namespace {

zef::InventoryField windU()
{
    zef::InventoryField f = testutil::sampleAreaField("UGRD", "202612290300");
    f.msg = 1;
    return f;
}

const char *windULine = "msg=1 edition=2 element=UGRD level=heightAboveGround:10 ref=202612290000 "
                        "valid=202612290300 grid=regular_ll ni=91 nj=46 north=70 south=25 west=-60 "
                        "east=30 di=1 dj=1 packing=grid_simple";

} // namespace

class TestGribInventory : public QObject {
    Q_OBJECT

private slots:
    void lines_data();
    void lines();
    void wholeInventory();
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
        << "msg=12 edition=2 element=prmsl level=meanSea:0 ref=202612290000 valid=202612290300 grid=lambert "
           "ni=91 nj=46 north=- south=- west=- east=- di=- dj=- packing=grid_simple";

    zef::InventoryField fine = windU();
    fine.ni.reset();
    fine.north = 89.784877;
    fine.west = 170.125;
    fine.east = -170.5;
    fine.di = 0.25;
    fine.dj = 0.1;
    QTest::newRow("decimals, the date line, no ni")
        << fine
        << "msg=1 edition=2 element=UGRD level=heightAboveGround:10 ref=202612290000 valid=202612290300 "
           "grid=regular_ll ni=- nj=46 north=89.784877 south=25 west=170.125 east=-170.5 di=0.25 dj=0.1 "
           "packing=grid_simple";
}

// Written as the line, and the line read back gives the same field.
void TestGribInventory::lines()
{
    QFETCH(zef::InventoryField, field);
    QFETCH(QString, line);
    QCOMPARE(QString::fromStdString(zef::inventoryLine(field)), line);
    const std::string text = std::string(zef::inventoryHeader) + "\r\n" + line.toStdString() + "\r\n";
    QCOMPARE(zef::parseInventory(text), std::vector<zef::InventoryField>{field});
}

void TestGribInventory::wholeInventory()
{
    zef::InventoryField v = windU();
    v.msg = 2;
    v.element = "VGRD";
    const std::string text = "# degrib inventory 1\n" + zef::inventoryLine(windU()) + "\n" + zef::inventoryLine(v);
    QCOMPARE(zef::parseInventory(text), (std::vector<zef::InventoryField>{windU(), v}));
    QCOMPARE(zef::parseInventory("# degrib inventory 1\n"), std::vector<zef::InventoryField>{});

    // Names that would break the line are mended by the writer.
    zef::InventoryField odd = windU();
    odd.element = "a b=c";
    odd.packing = "";
    const std::vector<zef::InventoryField> back =
        zef::parseInventory("# degrib inventory 1\n" + zef::inventoryLine(odd));
    QCOMPARE(back.at(0).element, std::string("a_b_c"));
    QCOMPARE(back.at(0).packing, std::string("-"));
    QCOMPARE(zef::degreesText(-0.0000001), std::string("0"));
}

void TestGribInventory::refused_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    const QString line = windULine;
    QTest::newRow("empty") << "" << "GRIB inventory line 1: the inventory is empty";
    QTest::newRow("another header") << "# degrib inventory 2\n" + line
                                    << "GRIB inventory line 1: expected \"# degrib inventory 1\"";
    QTest::newRow("a key missing") << "# degrib inventory 1\n" + QString(line).replace("edition=2 ", "")
                                   << "GRIB inventory line 2: expected edition=... in place of \"element=UGRD\"";
    QTest::newRow("a value more") << "# degrib inventory 1\n" + line + " extra=1"
                                  << "GRIB inventory line 2: more than 16 values";
    QTest::newRow("a short time") << "# degrib inventory 1\n" + QString(line).replace("valid=202612290300", "valid=2026122903")
                                  << "GRIB inventory line 2: valid is not a time YYYYMMDDHHMM: \"2026122903\"";
    QTest::newRow("not a number") << "# degrib inventory 1\n" + QString(line).replace("north=70", "north=70N")
                                  << "GRIB inventory line 2: north is not a number: \"70N\"";
    QTest::newRow("an empty value") << "# degrib inventory 1\n" + QString(line).replace("di=1", "di=")
                                    << "GRIB inventory line 2: di is not a number: \"\"";
    QTest::newRow("a blank line") << "# degrib inventory 1\n" + line + "\n\n"
                                  << "GRIB inventory line 3: expected msg=... in place of \"\"";
}

void TestGribInventory::refused()
{
    QFETCH(QString, text);
    QFETCH(QString, message);
    QCOMPARE(testutil::errorOf([&] { zef::parseInventory(text.toStdString()); }), message);
}

QTEST_APPLESS_MAIN(TestGribInventory)
#include "test_gribinventory.moc"
