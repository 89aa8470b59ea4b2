#include "numbers.h"
#include "testutil.h"

#include <QTest>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

class TestNumbers : public QObject {
    Q_OBJECT
private slots:
    void integers_data();
    void integers();
    void invalidIntegers_data();
    void invalidIntegers();
    void floats_data();
    void floats();
    void decoderFormMatchesFromChars();
    void invalidFloats_data();
    void invalidFloats();
    void halvesGoToEven_data();
    void halvesGoToEven();
    void plainDecimal();
    void realsWithPoint_data();
    void realsWithPoint();
    void fastForms_data();
    void fastForms();
    void fixedMatchesToCharsAroundHalves();
    void scientificMatchesToCharsAroundHalves();
    void fixedEachIsToCharsJoined();
};

void TestNumbers::integers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    QTest::newRow("plain") << "46" << 46;
    QTest::newRow("negative") << "-2" << -2;
    QTest::newRow("plus sign") << "+7" << 7;
    QTest::newRow("leading blanks") << "  09" << 9;
    QTest::newRow("int32 max") << "2147483647" << 2147483647;
    QTest::newRow("int32 min") << "-2147483648" << int(-2147483648LL);
}

void TestNumbers::integers()
{
    QFETCH(QString, text);
    QFETCH(int, value);
    QCOMPARE(zef::toInt32(text.toStdString()), value);
}

void TestNumbers::invalidIntegers_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("blank only") << " ";
    QTest::newRow("trailing blank") << "12 ";
    QTest::newRow("sign only") << "-";
    QTest::newRow("letter after digits") << "1a";
    QTest::newRow("decimal point") << "1.0";
    QTest::newRow("too large") << "2147483648";
    QTest::newRow("single digit and colon") << "0:";
}

void TestNumbers::invalidIntegers()
{
    QFETCH(QString, text);
    QCOMPARE(testutil::errorOf([&] { zef::toInt32(text.toStdString()); }), "\"" + text + "\" is an invalid integer");
}

void TestNumbers::floats_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<float>("value");
    QTest::newRow("two decimals") << "3.25" << 3.25f;
    QTest::newRow("negative") << "-4.00" << -4.0f;
    QTest::newRow("blanks around") << "  1.5  " << 1.5f;
    QTest::newRow("exponent") << "1.5E2" << 150.0f;
    QTest::newRow("plus sign") << "+2" << 2.0f;
    QTest::newRow("nearest float") << "0.1" << 0.1f;
    QTest::newRow("missing value marker") << "9999.00" << 9999.0f;
}

void TestNumbers::floats()
{
    QFETCH(QString, text);
    QFETCH(float, value);
    QCOMPARE(zef::toFloat(text.toStdString()), value);
}

// The quick path for the decoder's "-?d{1,5}.dd" against from_chars, on all
// twenty million texts of that form.
void TestNumbers::decoderFormMatchesFromChars()
{
    char text[16];
    for (long long hundredths = 0; hundredths <= 9999999; ++hundredths) {
        for (bool negative : {false, true}) {
            char *end = text;
            if (negative)
                *end++ = '-';
            end = std::to_chars(end, text + sizeof text, hundredths / 100).ptr;
            *end++ = '.';
            *end++ = static_cast<char>('0' + hundredths / 10 % 10);
            *end++ = static_cast<char>('0' + hundredths % 10);
            float exact = 0;
            std::from_chars(text, end, exact);
            const float quick = zef::toFloat(std::string_view(text, std::size_t(end - text)));
            if (std::bit_cast<std::uint32_t>(quick) != std::bit_cast<std::uint32_t>(exact))
                QCOMPARE(quick, exact);
        }
    }
}

void TestNumbers::invalidFloats_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("comma decimal") << "3,25";
    QTest::newRow("letters") << "abc";
    QTest::newRow("inf") << "inf";
    QTest::newRow("nan") << "nan";
    QTest::newRow("hex") << "0x1p3";
    QTest::newRow("dangling exponent") << "1e";
    QTest::newRow("decoder form, letter") << "12.3a";
    QTest::newRow("decoder form, inner sign") << "-1-.00";
}

void TestNumbers::invalidFloats()
{
    QFETCH(QString, text);
    QCOMPARE(testutil::errorOf([&] { zef::toFloat(text.toStdString()); }), "\"" + text + "\" is an invalid float");
}

void TestNumbers::halvesGoToEven_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("rounded");
    QTest::newRow("4.5") << 4.5 << 4;
    QTest::newRow("13.5") << 13.5 << 14;
    QTest::newRow("-1.5") << -1.5 << -2;
    QTest::newRow("-22.5") << -22.5 << -22;
    QTest::newRow("359.5") << 359.5 << 360;
    QTest::newRow("358.5") << 358.5 << 358;
    QTest::newRow("not a half") << 2.51 << 3;
}

void TestNumbers::halvesGoToEven()
{
    QFETCH(double, value);
    QFETCH(int, rounded);
    QCOMPARE(zef::roundHalfEven(value), rounded);
}

void TestNumbers::plainDecimal()
{
    QCOMPARE(zef::intText(0), std::string("0"));
    QCOMPARE(zef::intText(-180), std::string("-180"));
    QCOMPARE(zef::intText(45), std::string("45"));
}

// Also run in a comma locale, where printf would write "1,5".
void TestNumbers::realsWithPoint_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals"); // -1: generalText
    QTest::addColumn<QString>("text");
    QTest::newRow("one decimal") << 1.25 << 1 << "1.2";
    QTest::newRow("six decimals") << -0.25 << 6 << "-0.250000";
    QTest::newRow("no decimals") << 1234567.5 << 0 << "1234568";
    QTest::newRow("large, fixed") << 1e20 << 1 << "100000000000000000000.0";
    QTest::newRow("general, fraction") << 200.5 << -1 << "200.5";
    QTest::newRow("general, exponent") << -1e30 << -1 << "-1e+30";
    QTest::newRow("general, six digits") << 0.1234567 << -1 << "0.123457";
    QTest::newRow("general, infinite") << double(INFINITY) << -1 << "inf";
}

void TestNumbers::realsWithPoint()
{
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(decimals < 0 ? zef::generalText(value) : zef::fixedText(value, decimals)), text);
}

namespace {

std::string toCharsText(double value, int decimals, std::chars_format format)
{
    char text[400];
    std::string result(text, std::to_chars(text, text + sizeof text, value, format, decimals).ptr);
    if (const std::size_t e = result.find('e'); e != std::string::npos)
        result[e] = 'E';
    return result;
}

std::string fixed(double value, int decimals)
{
    char text[zef::maxFixedText];
    return std::string(text, zef::putFixed(text, value, decimals));
}

std::string scientific(double value, int decimals)
{
    char text[zef::maxScientificText];
    return std::string(text, zef::putScientific(text, value, decimals));
}

// Every value the digits are asked for is compared with to_chars, which
// counts how often they differ and shows the first few.
struct Mismatches {
    int count = 0;
    void check(double value, int decimals, std::chars_format format)
    {
        const bool isFixed = format == std::chars_format::fixed;
        const std::string ours = isFixed ? fixed(value, decimals) : scientific(value, decimals);
        const std::string expected = toCharsText(value, decimals, format);
        if (ours != expected && ++count <= 5)
            qWarning("%.17g with %d decimals: %s, not %s", value, decimals, ours.c_str(), expected.c_str());
    }
    // The value and its neighbours two steps either side, of both signs.
    void checkAround(double value, int decimals, std::chars_format format)
    {
        double below = value;
        double above = value;
        for (int step = 0; step < 2; ++step) {
            below = std::nextafter(below, 0.0);
            above = std::nextafter(above, INFINITY);
        }
        for (double v = below; v <= above; v = std::nextafter(v, INFINITY)) {
            check(v, decimals, format);
            check(-v, decimals, format);
        }
    }
};

} // namespace

void TestNumbers::fastForms_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<bool>("isFixed");
    QTest::addColumn<QString>("text");
    QTest::newRow("wind") << -12.345678 << 2 << true << "-12.35";
    QTest::newRow("fraction only") << 0.05 << 2 << true << "0.05";
    QTest::newRow("exact half goes even") << 0.125 << 2 << true << "0.12";
    QTest::newRow("exact half goes even, up") << 0.375 << 2 << true << "0.38";
    QTest::newRow("binary just below a half") << 2.675 << 2 << true << "2.67";
    QTest::newRow("small negative keeps its sign") << -0.004 << 2 << true << "-0.00";
    QTest::newRow("negative zero") << -0.0 << 3 << true << "-0.000";
    QTest::newRow("carry into a new digit") << 99.996 << 2 << true << "100.00";
    QTest::newRow("no decimals") << 9999.0 << 0 << true << "9999";
    QTest::newRow("fifteen decimals") << 0.1 << 15 << true << "0.100000000000000";
    QTest::newRow("beyond the fast digits") << 1e20 << 1 << true << "100000000000000000000.0";
    QTest::newRow("infinite") << double(INFINITY) << 2 << true << "inf";
    QTest::newRow("speed") << 9.719222069 << 9 << false << "9.719222069E+00";
    QTest::newRow("calm") << 0.0 << 9 << false << "0.000000000E+00";
    QTest::newRow("carry into the exponent") << 9.9999999996 << 9 << false << "1.000000000E+01";
    QTest::newRow("below one") << double(0.001f) << 9 << false << "1.000000047E-03";
    QTest::newRow("three exponent digits") << 1.5e-120 << 3 << false << "1.500E-120";
    QTest::newRow("largest float") << double(3.4028235e38f) << 9 << false << "3.402823466E+38";
    QTest::newRow("not a number") << double(NAN) << 9 << false << "nan";
}

void TestNumbers::fastForms()
{
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(bool, isFixed);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(isFixed ? fixed(value, decimals) : scientific(value, decimals)), text);
}

// The rounding cases: the doubles nearest to every half way of the last
// decimal, and their neighbours, where the scaled product's own rounding
// could tip the digits; two decimals over every wind and far beyond it.
void TestNumbers::fixedMatchesToCharsAroundHalves()
{
    Mismatches mismatches;
    for (int decimals = 0; decimals <= 15; ++decimals) {
        const std::int64_t halves = decimals == 2 ? 1000000 : 20000;
        const double scale = std::pow(10.0, decimals);
        for (std::int64_t n = 0; n < halves; ++n)
            mismatches.checkAround((double(n) + 0.5) / scale, decimals, std::chars_format::fixed);
        // Near the largest values the fast digits take.
        for (std::int64_t n = 0; n < 2000; ++n)
            mismatches.checkAround((1e15 - double(n) * 1e11 - 0.5) / scale, decimals, std::chars_format::fixed);
    }
    QCOMPARE(mismatches.count, 0);
}

void TestNumbers::scientificMatchesToCharsAroundHalves()
{
    Mismatches mismatches;
    for (int decimals : {0, 3, 9, 14}) {
        const double first = std::pow(10.0, decimals);
        for (int exponent = -30; exponent <= 30; ++exponent) {
            const double unit = std::pow(10.0, exponent - decimals);
            // Halves after the smallest and the largest digits of the decade,
            // and a spread between them.
            for (std::int64_t n = 0; n < 300; ++n) {
                const double m = n < 100 ? first + double(n) : n < 200 ? first * 10 - double(n - 100) - 1
                                                                      : first * (1 + double(n - 200) / 11);
                mismatches.checkAround((std::floor(m) + 0.5) * unit, decimals, std::chars_format::scientific);
                mismatches.checkAround(std::floor(m) * unit, decimals, std::chars_format::scientific);
            }
        }
    }
    QCOMPARE(mismatches.count, 0);
}

// A row's values in one go, across the blocks it works in, the slow path's
// values (half ways, huge, not finite) among the fast ones.
void TestNumbers::fixedEachIsToCharsJoined()
{
    std::vector<double> values;
    for (int k = 0; k < 700; ++k)
        values.push_back(std::sin(k * 0.37) * 40 - (k % 5 == 0 ? 0.004 : 0));
    // Whole parts of one and two digits take a path of their own, up to the
    // values that round to 10 and to 100.
    for (double odd : {0.125, -0.375, 2.675, 1e20, -0.0, double(INFINITY), double(NAN), 999999.5, 9999.0, 9.96,
                       -9.995, 99.95, 99.995, 100.0})
        values.insert(values.begin() + 250, odd);
    for (int decimals : {0, 1, 2, 3, 7}) {
        std::string expected;
        for (double value : values)
            expected += ", " + toCharsText(value, decimals, std::chars_format::fixed);
        std::vector<char> text(values.size() * 40 + zef::maxFixedText);
        char *end = zef::putFixedEach(text.data(), values, decimals, ", ");
        QCOMPARE(std::string(text.data(), end), expected);
    }
}

QTEST_APPLESS_MAIN(TestNumbers)
#include "test_numbers.moc"
