#include "mapzone.h"

#include <QTest>

#include <cstdint>

class TestMapZone : public QObject {
    Q_OBJECT
private slots:
    void singlePositions_data();
    void singlePositions();
    void halvesGoToEven_data();
    void halvesGoToEven();
    void ordering_data();
    void ordering();
};

void TestMapZone::singlePositions_data()
{
    // pointer, degrees before clamping, bounds after clamping
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("lon");
    QTest::addColumn<int>("lat");
    QTest::addColumn<int>("clampedLon");
    QTest::addColumn<int>("clampedLat");
    QTest::newRow("top left") << 0 << 0 << -180 << 90 << -180 << 70;
    QTest::newRow("top right") << 799 << 0 << 180 << 90 << 180 << 70;
    QTest::newRow("bottom left") << 0 << 599 << -180 << -90 << -180 << -70;
    QTest::newRow("bottom right") << 799 << 599 << 180 << -90 << 180 << -70;
    QTest::newRow("centre") << 400 << 300 << 0 << 0 << 0 << 0;
    QTest::newRow("30,75") << 30 << 75 << -166 << 68 << -166 << 68;
    QTest::newRow("50,85") << 50 << 85 << -158 << 64 << -158 << 64;
    QTest::newRow("left of the map") << -30 << 300 << -194 << 0 << -180 << 0;
    QTest::newRow("above the map") << 400 << -40 << 0 << 102 << 0 << 70;
    QTest::newRow("beyond bottom right") << 900 << 650 << 225 << -105 << 180 << -70;
    QTest::newRow("row of latitude 70") << 400 << 60 << 0 << 72 << 0 << 70;
}

void TestMapZone::singlePositions()
{
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(int, lon);
    QFETCH(int, lat);
    QFETCH(int, clampedLon);
    QFETCH(int, clampedLat);
    QCOMPARE(zef::lonOfX(x), lon);
    QCOMPARE(zef::latOfY(y), lat);
    QCOMPARE(zef::clampLon(zef::lonOfX(x)), clampedLon);
    QCOMPARE(zef::clampLat(zef::latOfY(y)), clampedLat);
}

void TestMapZone::halvesGoToEven_data()
{
    // The quotients x*180/400 and -y*90/300 that fall on a half.
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("lon");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("lat");
    QTest::newRow("13.5 gives 14, -22.5 gives -22") << 30 << 14 - 180 << 75 << -22 + 90;
    QTest::newRow("22.5 gives 22, -25.5 gives -26") << 50 << 22 - 180 << 85 << -26 + 90;
    QTest::newRow("4.5 gives 4, -1.5 gives -2") << 10 << 4 - 180 << 5 << -2 + 90;
}

void TestMapZone::halvesGoToEven()
{
    QFETCH(int, x);
    QFETCH(int, lon);
    QFETCH(int, y);
    QFETCH(int, lat);
    QCOMPARE(zef::lonOfX(x), lon);
    QCOMPARE(zef::latOfY(y), lat);
}

void TestMapZone::ordering_data()
{
    QTest::addColumn<int>("low");
    QTest::addColumn<int>("high");
    QTest::addColumn<int>("orderedLow");
    QTest::addColumn<int>("orderedHigh");
    QTest::addColumn<int>("scratch");
    // A scratch of 99 means it was not touched.
    QTest::newRow("exchanged") << 46 << 45 << 45 << 46 << 46;
    QTest::newRow("negative exchanged") << -45 << -135 << -135 << -45 << -45;
    QTest::newRow("already in order") << -9 << 9 << -9 << 9 << 99;
    QTest::newRow("equal, not exchanged") << 15 << 15 << 15 << 15 << 99;
}

void TestMapZone::ordering()
{
    QFETCH(int, low);
    QFETCH(int, high);
    QFETCH(int, orderedLow);
    QFETCH(int, orderedHigh);
    QFETCH(int, scratch);
    std::int32_t a = low;
    std::int32_t b = high;
    std::int32_t s = 99;
    zef::orderBounds(a, b, s);
    QCOMPARE(a, orderedLow);
    QCOMPARE(b, orderedHigh);
    QCOMPARE(s, scratch);
}

QTEST_APPLESS_MAIN(TestMapZone)
#include "test_mapzone.moc"
