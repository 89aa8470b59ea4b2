#include "wind.h"

#include <QTest>

#include <bit>

class TestWind : public QObject {
    Q_OBJECT
private slots:
    void speed_data();
    void speed();
    void direction_data();
    void direction();
    void roundingAndWrap_data();
    void roundingAndWrap();
};

void TestWind::speed_data()
{
    QTest::addColumn<float>("U");
    QTest::addColumn<float>("V");
    QTest::addColumn<float>("knots");
    // The float nearest to |(U, V)| × 3.6 ÷ 1.852.
    QTest::newRow("3/-4: 5 m/s, 9.7192224622") << 3.0f << -4.0f << 9.71922207f;
    QTest::newRow("1 m/s, 1.9438444924") << 0.0f << -1.0f << 1.94384444f;
    QTest::newRow("-1 m/s eastward") << -1.0f << 0.0f << 1.94384444f;
    QTest::newRow("calm") << 0.0f << 0.0f << 0.0f;
    QTest::newRow("calm, signed zeros") << -0.0f << -0.0f << 0.0f;
    // Within 1e-13 of a half step between two floats: these take the long
    // double steps (80-bit with GCC on Linux and with MinGW on Windows).
    QTest::newRow("half a float step away, down") << -49.83f << 36.31f << 119.849403f;
    QTest::newRow("half a float step away, up") << -48.05f << 45.85f << 129.101501f;
}

void TestWind::speed()
{
    QFETCH(float, U);
    QFETCH(float, V);
    QFETCH(float, knots);
    // Bit for bit: QCOMPARE on floats would forgive the last bits.
    QCOMPARE(std::bit_cast<quint32>(zef::windSpeedKnots(U, V)), std::bit_cast<quint32>(knots));
}

void TestWind::direction_data()
{
    QTest::addColumn<float>("U");
    QTest::addColumn<float>("V");
    QTest::addColumn<int>("direction");
    QTest::newRow("3/-4") << 3.0f << -4.0f << 323;
    QTest::newRow("calm") << 0.0f << 0.0f << 180;
    QTest::newRow("calm, V -0") << 0.0f << -0.0f << 0;
    QTest::newRow("calm, both -0") << -0.0f << -0.0f << 0;
    QTest::newRow("blowing south: from north") << 0.0f << -5.0f << 0;
    QTest::newRow("blowing west: from east") << -5.0f << 0.0f << 90;
    QTest::newRow("blowing east: from west") << 5.0f << 0.0f << 270;
    // An exact half degree cannot come out of atan2 for float components;
    // these come within 2e-9 degrees of one from either side.
    QTest::newRow("359.5 - 1.3e-9") << 0.235625431f << -27.0f << 359;
    QTest::newRow("359.5 + 1.6e-9") << 0.0959955454f << -11.0f << 0;
    QTest::newRow("358.5 - 1.4e-9") << 1.335482f << -51.0f << 358;
    QTest::newRow("358.5 + 0.9e-9") << 0.759391725f << -29.0f << 359;
}

void TestWind::direction()
{
    QFETCH(float, U);
    QFETCH(float, V);
    QFETCH(int, direction);
    QCOMPARE(zef::windDirection(U, V), direction);
}

void TestWind::roundingAndWrap_data()
{
    QTest::addColumn<double>("degrees");
    QTest::addColumn<int>("direction");
    QTest::newRow("359.5 rounds to 360, wrapped to 0") << 359.5 << 0;
    QTest::newRow("358.5 rounds to even 358") << 358.5 << 358;
    QTest::newRow("359.49 stays 359") << 359.49 << 359;
    QTest::newRow("360 wrapped") << 360.0 << 0;
    QTest::newRow("-0.5 rounds to 0") << -0.5 << 0;
    QTest::newRow("-1 brought up") << -1.0 << 359;
}

void TestWind::roundingAndWrap()
{
    QFETCH(double, degrees);
    QFETCH(int, direction);
    QCOMPARE(zef::wrapDirection(degrees), direction);
}

QTEST_APPLESS_MAIN(TestWind)
#include "test_wind.moc"
