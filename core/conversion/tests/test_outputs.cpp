#include "outputs.h"
#include "paths.h"
#include "testutil.h"

#include <QTemporaryDir>
#include <QTest>

#include <charconv>
#include <clocale>
#include <filesystem>
#include <locale>
#include <memory>

namespace fs = std::filesystem;
using testutil::crlf;
using testutil::slurp;
using testutil::spit;

namespace {

// A grid of one point with the given slot 0.
zef::WindGrid onePoint(std::int32_t latitude, std::int32_t longitude, float knots, std::int32_t direction)
{
    zef::WindGrid grid(latitude, latitude, longitude, longitude);
    grid.knots(0, 0, 0) = knots;
    grid.direction(0, 0, 0) = direction;
    grid.INIDATE = 1;
    grid.DATE_REF[0] = "200811090900";
    return grid;
}

// Decimal comma and grouping, as a German desktop has them.
struct CommaNumbers : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

const std::string xmlHead = "<?xml version=\"1.0\" ?>";
const std::string rootStart = "<WINDFORECAST LATRES=\"1\" LONRES=\"1\" TIMERES=\"12\" "
                              "FORECASTS=\"0,12,24,36,48,60,72,84,96,108,120,132,144,156,168\" TIMESTAMP=\"";

} // namespace

class TestOutputs : public QObject {
    Q_OBJECT
private slots:
    void init();
    void speedText_data();
    void speedText();
    void speedTextIgnoresTheLocale();
    void speedTextOfEveryMultiple();
    void baseName_data();
    void baseName();
    void writtenLine_data();
    void writtenLine();
    void navBlock_data();
    void navBlock();
    void navOrderAndSlotZeroOnly();
    void xmlExample();
    void xmlFifteenSlots();
    void xmlTimestamp_data();
    void xmlTimestamp();
    void emptySlots();
    void resultFilesReplacedAtomically_data();
    void resultFilesReplacedAtomically();
    void resultPairBothOldAfterDiskFullInTheXml();

private:
    std::unique_ptr<QTemporaryDir> tmp;
    fs::path dir;
};

void TestOutputs::init()
{
    tmp = std::make_unique<QTemporaryDir>();
    QVERIFY(tmp->isValid());
    dir = fs::path(tmp->path().toStdString());
}

void TestOutputs::speedText_data()
{
    QTest::addColumn<float>("knots");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0.0f << "0.0";
    QTest::newRow("10") << 10.0f << "10.3";
    QTest::newRow("12.3456") << 12.3456f << "12.4";
    QTest::newRow("15") << 15.0f << "15.1";
    QTest::newRow("20") << 20.0f << "20.0";
    QTest::newRow("100") << 100.0f << "99.9";
    QTest::newRow("123.45") << 123.45f << "123.7";
    QTest::newRow("1234.5, no grouping") << 1234.5f << "1234.4";
    // 6.75 m knots is an exact half of 0.54 for odd m: the even multiple wins,
    // where dividing by the binary 0.54 lands on either side.
    QTest::newRow("6.75: 12.5 halves, to 12") << 6.75f << "6.5";
    QTest::newRow("128.25: 237.5 halves, to 238") << 128.25f << "128.5";
    QTest::newRow("209.25: 387.5 halves, to 388") << 209.25f << "209.5";
    QTest::newRow("-128.25: -237.5 halves, to -238") << -128.25f << "-128.5";
}

void TestOutputs::speedText()
{
    QFETCH(float, knots);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(zef::speedText(knots)), text);
}

void TestOutputs::speedTextIgnoresTheLocale()
{
    const std::locale before = std::locale::global(std::locale(std::locale::classic(), new CommaNumbers));
    // A real comma locale for the C functions too, where the machine has one.
    const bool german = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    const std::string texts = zef::speedText(12.3456f) + " " + zef::speedText(1234.5f);
    std::setlocale(LC_ALL, "C");
    std::locale::global(before);
    QCOMPARE(texts, std::string("12.4 1234.4"));
    if (!german)
        qInfo("no de_DE.UTF-8 locale here: only the C++ global locale was changed");
}

// The texts of the multiples that the writers keep ready, and the first ones
// past them, against the standard library's own fixed form.
void TestOutputs::speedTextOfEveryMultiple()
{
    int mismatches = 0;
    for (int n = 0; n < 5000; ++n) {
        const double snapped = n * 0.54;
        char expected[32];
        char *end = std::to_chars(expected, expected + sizeof expected, snapped + 0.0,
                                        std::chars_format::fixed, 1).ptr;
        for (const float knots : {float(snapped), float(snapped + 0.2), float(snapped - 0.2)}) {
            if (zef::speedText(knots) != std::string(expected, end) && ++mismatches < 5)
                qWarning("%d x 0.54 (%.4f knots): %s", n, double(knots), zef::speedText(knots).c_str());
        }
    }
    QCOMPARE(mismatches, 0);
}

void TestOutputs::baseName_data()
{
    QTest::addColumn<int>("latB");
    QTest::addColumn<int>("latH");
    QTest::addColumn<int>("lonB");
    QTest::addColumn<int>("lonH");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("name");
    QTest::newRow("north-west to north-east") << 40 << 50 << -10 << 5 << "200811090900"
                                              << "200811090900_50N10W40N5E";
    QTest::newRow("south and west") << -20 << -10 << -40 << -30 << "200811092100" << "200811092100_10S40W20S30W";
    QTest::newRow("zero counts as north and east") << 0 << 0 << 0 << 0 << "200811090900" << "200811090900_0N0E0N0E";
    QTest::newRow("no slot filled") << 40 << 50 << -10 << 5 << "" << "_50N10W40N5E";
}

// The line after Convert: both files, their folder, the slots written.
void TestOutputs::writtenLine_data()
{
    QTest::addColumn<int>("filled");
    QTest::addColumn<QString>("said");
    QTest::newRow("fifteen") << 15 << "15 slots, Tue 29 Dec 09:00 to Tue 5 Jan 09:00 UTC";
    QTest::newRow("two") << 2 << "2 slots, Tue 29 Dec 09:00 to Tue 29 Dec 21:00 UTC";
    QTest::newRow("one") << 1 << "1 slot, Tue 29 Dec 09:00 UTC";
}

void TestOutputs::writtenLine()
{
    QFETCH(int, filled);
    QFETCH(QString, said);
    zef::WindGrid grid(45, 46, -9, -7);
    for (int d = 0; d < filled; ++d)
        grid.DATE_REF[std::size_t(d)] = zef::validTimeText(zef::validTimeMinutes("202612290900") + d * 12 * 60);
    grid.INIDATE = filled;
    const std::string S = zef::under("/home/sailor", {"work"});
    // The folder as the system writes paths: \home\sailor\work\temp on Windows.
    const std::string folder = zef::displayPath(zef::toPath(zef::under(S, {"temp"})));
    QCOMPARE(QString::fromStdString(zef::writtenLine(zef::resultFiles(S, grid), grid)),
             QString::fromStdString("Wrote 202612290900_46N9W45N7W.nav and 202612290900_46N9W45N7W.XML in " + folder
                                    + ": ") + said);
}

void TestOutputs::baseName()
{
    QFETCH(int, latB);
    QFETCH(int, latH);
    QFETCH(int, lonB);
    QFETCH(int, lonH);
    QFETCH(QString, date);
    QFETCH(QString, name);
    zef::WindGrid grid(latB, latH, lonB, lonH);
    grid.DATE_REF[0] = date.toStdString();
    QCOMPARE(zef::outputBaseName(grid), zef::under("", {"temp", name.toStdString()}));
}

void TestOutputs::navBlock_data()
{
    QTest::addColumn<int>("latitude");
    QTest::addColumn<int>("longitude");
    QTest::addColumn<float>("knots");
    QTest::addColumn<int>("direction");
    QTest::addColumn<QByteArray>("bytes");
    const auto block = [](const std::string &first, const std::string &p) {
        return QByteArray::fromStdString(
            crlf({first, "A;Color=$0099CCFF", "A;ShowText=FALSE", "A;Visible=TRUE", p, ""}));
    };
    QTest::newRow("example, 5 W written 5 in the P line")
        << 45 << -5 << 12.3456f << 270 << block("O;Track;T45/-5", "P; 45; 5;S=12.4 Knots A=270\xC2\xB0;30/12/1899");
    QTest::newRow("10 E written -10 in the P line")
        << 41 << 10 << 100.0f << 5 << block("O;Track;T41/10", "P; 41; -10;S=99.9 Knots A=5\xC2\xB0;30/12/1899");
    QTest::newRow("prime meridian, south")
        << -3 << 0 << 0.0f << 0 << block("O;Track;T-3/0", "P; -3; 0;S=0.0 Knots A=0\xC2\xB0;30/12/1899");
}

void TestOutputs::navBlock()
{
    QFETCH(int, latitude);
    QFETCH(int, longitude);
    QFETCH(float, knots);
    QFETCH(int, direction);
    QFETCH(QByteArray, bytes);
    zef::writeNavFile(dir / "x.nav", onePoint(latitude, longitude, knots, direction));
    QCOMPARE(QByteArray::fromStdString(slurp(dir / "x.nav")), bytes);
}

void TestOutputs::navOrderAndSlotZeroOnly()
{
    zef::WindGrid grid(40, 41, -6, -5);
    // Slot 0 direction tells the cell: 10 × b + a; slot 1 must not show.
    for (std::size_t b = 0; b < 2; ++b)
        for (std::size_t a = 0; a < 2; ++a) {
            grid.direction(0, b, a) = std::int32_t(10 * b + a);
            grid.direction(1, b, a) = 999;
        }
    grid.INIDATE = 2;
    zef::writeNavFile(dir / "x.nav", grid);
    // Each block as "track name, direction": first line and the P line's A= value.
    QStringList blocks;
    const QStringList lines = QString::fromStdString(slurp(dir / "x.nav")).split("\r\n");
    QCOMPARE(lines.size(), 4 * 6 + 1);
    for (qsizetype first = 0; first + 4 < lines.size(); first += 6)
        blocks << lines[first].mid(8) + " " + lines[first + 4].section("A=", 1).section(QChar(0xB0), 0, 0);
    QCOMPARE(blocks, (QStringList{"T41/-5 0", "T40/-5 10", "T41/-6 1", "T40/-6 11"}));
}

void TestOutputs::xmlExample()
{
    zef::WindGrid grid = onePoint(45, -5, 12.3456f, 270);
    grid.knots(1, 0, 0) = 15.0f;
    grid.direction(1, 0, 0) = 265;
    grid.DATE_REF[1] = "200811092100";
    grid.INIDATE = 2;
    zef::writeXmlFile(dir / "x.XML", grid);
    QCOMPARE(slurp(dir / "x.XML"),
             crlf({xmlHead, rootStart + "2008-11-09 09:00:00\">", "<GRID TM=\"0\" >",
                   "<P LAT=\"45\" LON=\"-5\" TWS=\"12.4\" TWD=\"270\" /> ", "</GRID>", "<GRID TM=\"12\" >",
                   "<P LAT=\"45\" LON=\"-5\" TWS=\"15.1\" TWD=\"265\" /> ", "</GRID>", " </WINDFORECAST>"}));
}

void TestOutputs::xmlFifteenSlots()
{
    zef::WindGrid grid = onePoint(0, 10, 1.0f, 1);
    grid.INIDATE = 15;
    zef::writeXmlFile(dir / "x.XML", grid);
    const QStringList lines = QString::fromStdString(slurp(dir / "x.XML")).split("\r\n");
    QCOMPARE(lines.size(), 3 + 15 * 3 + 1); // the final line end leaves an empty piece
    QStringList grids;
    for (const QString &line : lines)
        if (line.startsWith("<GRID"))
            grids << line;
    QStringList expected;
    for (int tm = 0; tm <= 168; tm += 12)
        expected << QString("<GRID TM=\"%1\" >").arg(tm);
    QCOMPARE(grids, expected);
    QCOMPARE(lines[3], QString("<P LAT=\"0\" LON=\"10\" TWS=\"1.1\" TWD=\"1\" /> "));
}

void TestOutputs::xmlTimestamp_data()
{
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("timestamp");
    QTest::newRow("hour 21") << "200811092100" << "2008-11-09 21:00:00";
    QTest::newRow("minutes never shown") << "200811090930" << "2008-11-09 09:00:00";
    QTest::newRow("short entry") << "2008110" << "2008-11-0 :00:00";
    QTest::newRow("empty entry") << "" << "-- :00:00";
}

void TestOutputs::xmlTimestamp()
{
    QFETCH(QString, date);
    QFETCH(QString, timestamp);
    zef::WindGrid grid = onePoint(45, -5, 0.0f, 0);
    grid.DATE_REF[0] = date.toStdString();
    zef::writeXmlFile(dir / "x.XML", grid);
    const QStringList lines = QString::fromStdString(slurp(dir / "x.XML")).split("\r\n");
    QCOMPARE(lines[1], QString::fromStdString(rootStart) + timestamp + "\">");
}

void TestOutputs::emptySlots()
{
    const zef::WindGrid grid(40, 50, -10, 5);
    QCOMPARE(zef::outputBaseName(grid), zef::under("", {"temp", "_50N10W40N5E"}));
    zef::writeXmlFile(dir / "x.XML", grid);
    QCOMPARE(slurp(dir / "x.XML"), crlf({xmlHead, rootStart + "-- :00:00\">", " </WINDFORECAST>"}));
    zef::writeNavFile(dir / "x.nav", grid);
    const QStringList nav = QString::fromStdString(slurp(dir / "x.nav")).split("\r\n");
    QCOMPARE(nav.size(), 11 * 16 * 6 + 1);
    QCOMPARE(nav[4], QString("P; 50; -5;S=0.0 Knots A=0\xC2\xB0;30/12/1899"));
}

void TestOutputs::resultFilesReplacedAtomically_data()
{
    QTest::addColumn<bool>("xml");
    QTest::newRow(".nav") << false;
    QTest::newRow(".XML") << true;
}

void TestOutputs::resultFilesReplacedAtomically()
{
    QFETCH(bool, xml);
    const auto write = [xml](const fs::path &path) {
        const zef::WindGrid grid = onePoint(45, -5, 12.3456f, 270);
        xml ? zef::writeXmlFile(path, grid) : zef::writeNavFile(path, grid);
    };
    spit(dir / "out", std::string(100000, 'o'));
    write(dir / "out");
    QVERIFY(slurp(dir / "out").starts_with(xml ? "<?xml" : "O;Track;T45/-5\r\n"));

    fs::permissions(dir / "out", fs::perms::owner_read);
    QCOMPARE(testutil::errorOf([&] { write(dir / "out"); }), QString("Access denied"));
    QVERIFY(slurp(dir / "out").starts_with(xml ? "<?xml" : "O;Track;T45/-5\r\n"));
    QCOMPARE(testutil::errorOf([&] { write(dir / "missing" / "out"); }), QString("Invalid filename"));
    QCOMPARE(testutil::entriesIn(dir), std::size_t(1));
}

void TestOutputs::resultPairBothOldAfterDiskFullInTheXml()
{
#ifndef __linux__
    QSKIP("needs a file size limit to make the write fail");
#else
    // 15 slots of 100 points: the .nav (about 10 KB) fits under the limit,
    // the XML (about 70 KB) does not.
    zef::WindGrid grid(40, 49, -9, 0);
    grid.INIDATE = 15;
    const zef::ResultFiles files = zef::resultFiles(dir.string(), grid);
    fs::create_directories(dir / "temp");
    spit(files.nav, "old nav");
    spit(files.xml, "old xml");
    QStringList written;
    const QString error = testutil::errorWithFileSizeLimit(30000, [&] {
        zef::writeResultFiles(files, grid, [&] { written << "nav complete"; });
    });
    QCOMPARE(error, QString("Disk full"));
    QCOMPARE(written, QStringList{"nav complete"});
    QCOMPARE(slurp(files.nav), std::string("old nav"));
    QCOMPARE(slurp(files.xml), std::string("old xml"));
    QCOMPARE(testutil::entriesIn(dir / "temp"), std::size_t(2));

    zef::writeResultFiles(files, grid);
    QVERIFY(slurp(files.nav).starts_with("O;Track;T49/0\r\n"));
    QVERIFY(slurp(files.xml).starts_with("<?xml"));
    QCOMPARE(testutil::entriesIn(dir / "temp"), std::size_t(2));
#endif
}

QTEST_APPLESS_MAIN(TestOutputs)
#include "test_outputs.moc"
