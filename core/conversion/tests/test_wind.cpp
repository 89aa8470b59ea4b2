#include "numbers.h"
#include "wind.h"

#include <QTest>

#include <bit>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>

class TestWind : public QObject {
    Q_OBJECT
private slots:
    void speed_data();
    void speed();
    void direction_data();
    void direction();
    void roundingAndWrap_data();
    void roundingAndWrap();
    void fastStepsGiveTheExactResults_data();
    void fastStepsGiveTheExactResults();
};

namespace {

struct WindPair {
    float U, V;
};

using PairSource = std::function<WindPair(std::mt19937 &)>;

// Two decimals, as the decoder writes them, read back as the table reader
// reads them.
float twoDecimals(std::mt19937 &random, int hundredths)
{
    const int value = std::uniform_int_distribution<int>(-hundredths, hundredths)(random);
    char text[16];
    std::snprintf(text, sizeof text, "%.2f", value / 100.0);
    return zef::toFloat(text);
}

// Any finite float, every exponent alike.
float anyFinite(std::mt19937 &random)
{
    for (;;) {
        const float value = std::bit_cast<float>(std::uint32_t(random()));
        if (std::isfinite(value))
            return value;
    }
}

// A wind of up to 60 m/s from a whole or half degree, each component
// rounded to a float: the directions that lie closest to a rounding edge.
WindPair nearHalfDegree(std::mt19937 &random)
{
    constexpr long double pi = 3.141592653589793238462643383279502884L;
    const long double degrees = std::uniform_int_distribution<int>(0, 719)(random) * 0.5L;
    const long double speed = std::uniform_int_distribution<int>(1, 6000)(random) / 100.0L;
    const long double angle = (degrees - 180.0L) * pi / 180.0L;
    return {float(speed * std::sin(angle)), float(speed * std::cos(angle))};
}

QString pairText(WindPair pair)
{
    return QStringLiteral("U %1 V %2").arg(double(pair.U), 0, 'g', 9).arg(double(pair.V), 0, 'g', 9);
}

} // namespace

Q_DECLARE_METATYPE(PairSource)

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

void TestWind::fastStepsGiveTheExactResults_data()
{
    QTest::addColumn<PairSource>("source");
    QTest::addColumn<int>("pairs");
    QTest::newRow("two decimals up to 60 m/s") << PairSource([](std::mt19937 &r) {
        return WindPair{twoDecimals(r, 6000), twoDecimals(r, 6000)};
    }) << 40000;
    QTest::newRow("two decimals below 1 m/s") << PairSource([](std::mt19937 &r) {
        return WindPair{twoDecimals(r, 100), twoDecimals(r, 100)};
    }) << 10000;
    QTest::newRow("uniform up to 100 m/s") << PairSource([](std::mt19937 &r) {
        std::uniform_real_distribution<float> component(-100.0f, 100.0f);
        return WindPair{component(r), component(r)};
    }) << 40000;
    QTest::newRow("whole and half degrees") << PairSource(nearHalfDegree) << 20000;
    QTest::newRow("any finite floats") << PairSource([](std::mt19937 &r) {
        return WindPair{anyFinite(r), anyFinite(r)};
    }) << 10000;
}

// The fast steps stand on error bounds (1e-13 relative for the speed, 1e-3
// degrees for the direction): a bound tighter than the real error shows here
// as a speed one float off or a direction one degree off.
void TestWind::fastStepsGiveTheExactResults()
{
    QFETCH(PairSource, source);
    QFETCH(int, pairs);
    std::mt19937 random(20081109);
    int wrong = 0;
    QString firstWrong;
    for (int k = 0; k < pairs; ++k) {
        const WindPair pair = source(random);
        const float fastSpeed = zef::windSpeedKnots(pair.U, pair.V);
        const float exactSpeed = zef::windSpeedKnotsExact(pair.U, pair.V);
        const std::int32_t fastDirection = zef::windDirection(pair.U, pair.V);
        const std::int32_t exactDirection = zef::windDirectionExact(pair.U, pair.V);
        if (std::bit_cast<quint32>(fastSpeed) != std::bit_cast<quint32>(exactSpeed)
            || fastDirection != exactDirection) {
            if (wrong++ == 0)
                firstWrong = QStringLiteral("%1: speed %2 for %3, direction %4 for %5")
                                 .arg(pairText(pair))
                                 .arg(double(fastSpeed), 0, 'g', 9)
                                 .arg(double(exactSpeed), 0, 'g', 9)
                                 .arg(fastDirection)
                                 .arg(exactDirection);
        }
    }
    if (wrong > 1)
        firstWrong += QStringLiteral(", and %1 more").arg(wrong - 1);
    QCOMPARE(firstWrong, QString());
}

QTEST_APPLESS_MAIN(TestWind)
#include "test_wind.moc"
