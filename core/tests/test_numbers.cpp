#include "numbers.h"
#include "testutil.h"

#include <QTest>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>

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

QTEST_APPLESS_MAIN(TestNumbers)
#include "test_numbers.moc"
