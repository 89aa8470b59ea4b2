#include "outputs.h"
#include "probetablereader.h"
#include "testutil.h"
#include "wind.h"

#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <memory>

namespace fs = std::filesystem;
Q_DECLARE_METATYPE(zef::FillTimes)
using testutil::crlf;
using testutil::slurp;
using testutil::spit;

namespace {

const QString header = "element;unit;refTime;validTime;";

// A table of one row per entry: "U 200811090900" is a UGRD row of that valid
// time, "V ..." a VGRD row, any other word an element of its own, and an
// empty entry an empty line. A row holds "1.00" for each point, or the values
// given after its time.
std::string windTable(const QString &labels, const QStringList &rows)
{
    const int points = int(labels.count(';')) + 1;
    QString text = header + labels + "\n";
    for (const QString &row : rows) {
        if (!row.isEmpty()) {
            const QStringList parts = row.split(' ');
            const QString element = parts[0] == "U" ? "UGRD" : parts[0] == "V" ? "VGRD" : parts[0];
            const QString values = parts.size() > 2 ? parts[2] : QStringList(points, "1.00").join(';');
            text += element + ";[m/s];200811090000;" + parts[1] + ";" + values;
        }
        text += "\n";
    }
    return text.toStdString();
}

// The whole of a day, every three hours, as U and V rows.
QStringList day(const QString &date, const QStringList &hours)
{
    QStringList rows;
    for (const QString &hour : hours)
        rows << "U " + date + hour + "00" << "V " + date + hour + "00";
    return rows;
}

} // namespace

class TestProbeTable : public QObject {
    Q_OBJECT
private slots:
    void init();
    void example2x2();
    void shortLabelsAndSinglePoint_data();
    void shortLabelsAndSinglePoint();
    void keptSlots_data();
    void keptSlots();
    void slotNearestToNow_data();
    void slotNearestToNow();
    void extentOfHeader_data();
    void extentOfHeader();
    void labelsOfHeader_data();
    void labelsOfHeader();
    void valuesOfRowPair_data();
    void valuesOfRowPair();
    void errorsNameTheTable_data();
    void errorsNameTheTable();
    void firstFaultyLineWins_data();
    void firstFaultyLineWins();
    void threadsGiveTheSameResult();
    void resultFilesWhileReading();
    void missingTable();
    void checkSpeedText_data();
    void checkSpeedText();
    void checkSpeedTextMatchesExactDigits();
    void readOnlyCheckFile();

private:
    zef::WindGrid read(const std::string &table, unsigned threads = 0, zef::FillTimes fill = zef::FillTimes::Off);

    std::unique_ptr<QTemporaryDir> tmp;
    std::string S;
    fs::path temp;
    std::int32_t LATLON = 0;
    int labelsRead = 0;
};

void TestProbeTable::init()
{
    tmp = std::make_unique<QTemporaryDir>();
    QVERIFY(tmp->isValid());
    S = tmp->path().toStdString();
    temp = fs::path(S) / "temp";
    fs::create_directory(temp);
    LATLON = 7;
    labelsRead = 0;
}

zef::WindGrid TestProbeTable::read(const std::string &table, unsigned threads, zef::FillTimes fill)
{
    spit(temp / "test.prb", table);
    return zef::readProbeTable(S, LATLON, fill, [this] { ++labelsRead; }, threads);
}

void TestProbeTable::example2x2()
{
    const zef::WindGrid grid = read(slurp(ZEF_TEST_DATA "/example2x2.prb"));

    QCOMPARE(slurp(temp / "Wind_XMLtest.txt"),
             crlf({"22", "46/-2", "45/-1", "46", "-2", "45", "-1", "lat_B45", "lon_B-2", "lat_H46",
                   "lon_H-1"}));
    QCOMPARE(LATLON, 46);
    QCOMPARE(labelsRead, 1);
    QCOMPARE(grid.VLAT_B, 45);
    QCOMPARE(grid.VLAT_H, 46);
    QCOMPARE(grid.VLON_B, -2);
    QCOMPARE(grid.VLON_H, -1);
    QCOMPARE(grid.INIDATE, 2);
    QCOMPARE(grid.DATE_REF[0], std::string("200811090900"));
    QCOMPARE(grid.DATE_REF[1], std::string("200811092100"));
    QCOMPARE(grid.DATE_REF[2], std::string());
    QCOMPARE(grid.RUN_REF[1], std::string("200811090000"));
    QCOMPARE(grid.RUN_REF[2], std::string());

    // Labels in header order land in [0][1], [0][0], [1][1], [1][0]; slot 0
    // gives each a wind of its own direction.
    QCOMPARE(grid.direction(0, 0, 1), 0);
    QCOMPARE(grid.direction(0, 0, 0), 90);
    QCOMPARE(grid.direction(0, 1, 1), 180);
    QCOMPARE(grid.direction(0, 1, 0), 270);
    QCOMPARE(grid.knots(0, 1, 0), 1.94384444f);
    QCOMPARE(grid.direction(1, 1, 0), 323);
    QCOMPARE(grid.knots(1, 0, 1), 9.71922207f);
    QCOMPARE(grid.direction(2, 0, 0), 0); // unfilled slot
    QCOMPARE(grid.knots(2, 0, 0), 0.0f);

    const std::string slot0 = " 1.943844438E+00\r\n";
    const std::string slot1 = " 9.719222069E+00\r\n323\r\n";
    QCOMPARE(slurp(temp / "Wind_XMLvalue.txt"),
             crlf({"46 / -2", "46 / -1", "45 / -2", "45 / -1"}) + slot0 + "0\r\n" + slot0 + "90\r\n" + slot0
                 + "180\r\n" + slot0 + "270\r\n" + slot1 + slot1 + slot1 + slot1);
}

void TestProbeTable::shortLabelsAndSinglePoint_data()
{
    QTest::addColumn<QString>("labels");
    QTest::addColumn<QString>("extentLines");
    QTest::addColumn<QString>("labelLines");
    QTest::newRow("5/5;5/6") << "5/5;5/6" << "22|5/5|5/6|5|5|5|6|lat_B5|lon_B5|lat_H5|lon_H6"
                             << "5 / 5|5 / 6";
    QTest::newRow("43/-2;43/-1") << "43/-2;43/-1"
                                 << "22|43/-2|43/-1|43|-2|43|-1|lat_B43|lon_B-2|lat_H43|lon_H-1"
                                 << "43 / -2|43 / -1";
    QTest::newRow("single point") << "45/-5" << "22|45/-5|45/-5|45|-5|45|-5|lat_B45|lon_B-5|lat_H45|lon_H-5"
                                  << "45 / -5";
}

void TestProbeTable::shortLabelsAndSinglePoint()
{
    QFETCH(QString, labels);
    QFETCH(QString, extentLines);
    QFETCH(QString, labelLines);
    const int points = int(labels.count(';')) + 1;
    // The k-th point gets U = -(k + 1), V = 0: a wind from the east of k + 1 m/s.
    QStringList values;
    for (int k = 0; k < points; ++k)
        values << QString::number(-(k + 1)) + ".00";
    const std::string table = windTable(labels, {"U 200811090900 " + values.join(';'),
                                                 "V 200811090900 " + QStringList(points, "0.00").join(';')});
    const zef::WindGrid grid = read(table);

    auto lines = [](const QString &joined) { return (joined.split('|').join("\r\n") + "\r\n").toStdString(); };
    QCOMPARE(slurp(temp / "Wind_XMLtest.txt"), lines(extentLines));
    QCOMPARE(LATLON, 7); // no bounds exchanged
    QCOMPARE(grid.INIDATE, 1);
    QCOMPARE(grid.nLat() * grid.nLon(), std::size_t(points));
    const std::string valueFile = slurp(temp / "Wind_XMLvalue.txt");
    QCOMPARE(valueFile.substr(0, lines(labelLines).size()), lines(labelLines));
    // The first label lies at the western edge, the last at the eastern one (a = 0).
    QCOMPARE(grid.knots(0, 0, grid.nLon() - 1), zef::windSpeedKnots(-1, 0));
    QCOMPARE(grid.knots(0, 0, 0), zef::windSpeedKnots(-float(points), 0));
    QCOMPARE(grid.direction(0, 0, 0), 90);
}

// The slot rule as the reader applies it. A filled slot's time is marked
// with "*"; without filling the slots end at the first slot time missing.
void TestProbeTable::keptSlots_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<zef::FillTimes>("fill");
    QTest::addColumn<QStringList>("DATE_REF");
    using enum zef::FillTimes;
    const QStringList all = {"00", "03", "06", "09", "12", "15", "18", "21"};
    const QStringList sixHourly = {"00", "06", "12", "18"};
    for (zef::FillTimes fill : {Off, On}) {
        const char *mode = fill == On ? ", filling" : "";
        QTest::addRow("hours 09 and 21 kept, others skipped%s", mode)
            << day("20081109", all) << fill << QStringList{"200811090900", "200811092100"};
        QTest::addRow("odd final row whose U is skipped%s", mode)
            << day("20081109", {"09"}) + QStringList{"U 200811091200"} << fill << QStringList{"200811090900"};
        QTest::addRow("other elements and empty lines passed over%s", mode)
            << QStringList{"PRMSL 200811090000", "U 200811090900", "TMP 200811090900", "V 200811090900", "",
                           "U 200811092100", "", "V 200811092100", "PRMSL 200811092100", ""}
            << fill << QStringList{"200811090900", "200811092100"};
        QTest::addRow("a time had twice passed over%s", mode)
            << day("20081109", {"09", "09", "21"}) << fill << QStringList{"200811090900", "200811092100"};
        // Hour 09, but not 09:00: the real 21:00 and 09:00 are the slots.
        QTest::addRow("09:30 takes no slot%s", mode)
            << QStringList{"U 200811090930", "V 200811090930"} + day("20081109", {"21"}) + day("20081110", {"09"})
            << fill << QStringList{"200811092100", "200811100900"};
    }
    QTest::newRow("21:00 filled from 09:30 and 21:30")
        << QStringList{"U 200811090930", "V 200811090930", "U 200811092130", "V 200811092130"} << On
        << QStringList{"200811092100*"};
    QTest::newRow("no kept pair") << day("20081109", {"00", "12"}) << Off << QStringList{};
    QTest::newRow("a gap ends the slots")
        << day("20081109", {"09", "21"}) + day("20081110", {"09", "12"}) + day("20081111", {"09"}) << Off
        << QStringList{"200811090900", "200811092100", "200811100900"};
    QTest::newRow("a gap filled from 12:00 and 00:00")
        << day("20081109", {"09", "21"}) + day("20081110", {"09", "12"}) + day("20081111", {"00", "09"}) << On
        << QStringList{"200811090900", "200811092100", "200811100900", "200811102100*", "200811110900"};
    QTest::newRow("a gap too wide to fill")
        << day("20081109", {"09", "21"}) + day("20081110", {"09", "12"}) + day("20081111", {"09"}) << On
        << QStringList{"200811090900", "200811092100", "200811100900"};
    QTest::newRow("6-hourly from 00 UTC, filled")
        << day("20081109", sixHourly) + day("20081110", {"00"}) << On << QStringList{"200811090900*", "200811092100*"};
    QTest::newRow("a 06 UTC run, 6-hourly, filled from its first two times")
        << day("20081109", {"06", "12", "18"}) + day("20081110", {"00", "06"}) << On
        << QStringList{"200811090900*", "200811092100*"};
    QTest::newRow("12-hourly at 03 and 15, filled")
        << day("20081109", {"03", "15"}) + day("20081110", {"03", "15"}) << On
        << QStringList{"200811090900*", "200811092100*", "200811100900*"};
    QTest::newRow("12-hourly at 00 and 12, filled")
        << day("20081109", {"00", "12"}) + day("20081110", {"00"}) << On
        << QStringList{"200811090900*", "200811092100*"};
    QTest::newRow("24-hourly, nothing filled") << day("20081109", {"00"}) + day("20081110", {"00"}) << On
                                               << QStringList{};
    QStringList sixteen;
    QStringList fifteen;
    for (int dayOfMonth = 1; dayOfMonth <= 8; ++dayOfMonth) {
        const QString date = QString("200811%1").arg(dayOfMonth, 2, 10, QChar('0'));
        sixteen += day(date, {"09", "21"});
        fifteen << date + "0900" << date + "2100";
    }
    fifteen.removeLast();
    QTest::newRow("kept pairs beyond the fifteenth ignored") << sixteen << Off << fifteen;
}

void TestProbeTable::keptSlots()
{
    QFETCH(QStringList, rows);
    QFETCH(zef::FillTimes, fill);
    QFETCH(QStringList, DATE_REF);
    const zef::WindGrid grid = read(windTable("45/-5", rows), 0, fill);
    QStringList kept;
    for (int d = 0; d < grid.INIDATE; ++d)
        kept << QString::fromStdString(grid.DATE_REF[std::size_t(d)]) + (grid.interpolated[std::size_t(d)] ? "*" : "");
    QCOMPARE(kept, DATE_REF);
    for (int d = grid.INIDATE; d < zef::WindGrid::slotCount; ++d)
        QCOMPARE(grid.DATE_REF[std::size_t(d)], std::string());
    // After the label line, a speed and a direction line per kept pair (U = V = 1 m/s).
    std::string expected = "45 / -5\r\n";
    for (qsizetype d = 0; d < DATE_REF.size(); ++d)
        expected += " 2.749011278E+00\r\n225\r\n";
    QCOMPARE(slurp(temp / "Wind_XMLvalue.txt"), expected);
}

// The slot the wind window opens at: the one nearest the clock while the
// run is current, slot 0 before and after it.
void TestProbeTable::slotNearestToNow_data()
{
    QTest::addColumn<QString>("now"); // YYYYMMDDHHMM
    QTest::addColumn<int>("slot");
    QTest::newRow("more than 12 h before slot 0") << "202612281859" << 0;
    QTest::newRow("12 h before slot 0") << "202612282100" << 0;
    QTest::newRow("at slot 0") << "202612290900" << 0;
    QTest::newRow("nearer slot 1") << "202612291501" << 1;
    QTest::newRow("as near slot 1 as slot 2: the earlier") << "202612300300" << 1;
    QTest::newRow("nearer slot 2") << "202612301100" << 2;
    QTest::newRow("12 h after the last slot") << "202612310900" << 3;
    QTest::newRow("more than 12 h after the last slot") << "202612310901" << 0;
}

void TestProbeTable::slotNearestToNow()
{
    QFETCH(QString, now);
    QFETCH(int, slot);
    zef::WindGrid grid;
    grid.DATE_REF = {"202612290900", "202612292100", "202612300900", "202612302100"};
    grid.INIDATE = 4;
    QCOMPARE(grid.slotNearest(zef::validTimeMinutes(now.toStdString())), slot);
}

// The pure parts: each case gives the text to cut and the values it yields,
// or the message of the error it raises.

void TestProbeTable::extentOfHeader_data()
{
    QTest::addColumn<QString>("labels");
    QTest::addColumn<QString>("result"); // VLAT_B VLAT_H VLON_B VLON_H LATLON, or the error
    const QString beyond = "Line 1 of the probe table: the area of the first and last labels ";
    const QString world = " reaches beyond latitude -90 to 90 and longitude -180 to 180";
    QTest::newRow("north-west to south-east") << "46/-2;46/-1;45/-2;45/-1" << "45 46 -2 -1 46";
    QTest::newRow("the whole world") << "90/-180;-90/180" << "-90 90 -180 180 90";
    QTest::newRow("empty header") << "" << "\"\" is an invalid integer";
    QTest::newRow("bad first label") << "46/x;46/-1" << "\"x\" is an invalid integer";
    QTest::newRow("bad last label") << "46/-2;46" << "\"\" is an invalid integer";
    QTest::newRow("a grid of 4.3 GB") << "3000/-3000;-3000/3000" << beyond + "(3000/-3000 to -3000/3000)" + world;
    QTest::newRow("north of the pole") << "91/0;90/0" << beyond + "(91/0 to 90/0)" + world;
    QTest::newRow("past the date line") << "0/-181;0/0" << beyond + "(0/-181 to 0/0)" + world;
    QTest::newRow("the largest integers")
        << "2147483647/-2147483648;-2147483648/2147483647"
        << beyond + "(2147483647/-2147483648 to -2147483648/2147483647)" + world;
}

void TestProbeTable::extentOfHeader()
{
    QFETCH(QString, labels);
    QFETCH(QString, result);
    const std::string header = labels.isEmpty() ? std::string() : (::header + labels).toStdString();
    std::int32_t scratch = 7;
    QString actual = testutil::errorOf([&] {
        const zef::GridBounds bounds = zef::gridBounds(zef::headerCorners(header), scratch);
        throw zef::Error(QString("%1 %2 %3 %4 %5")
                             .arg(bounds.VLAT_B)
                             .arg(bounds.VLAT_H)
                             .arg(bounds.VLON_B)
                             .arg(bounds.VLON_H)
                             .arg(scratch)
                             .toStdString());
    });
    QCOMPARE(actual, result);
}

void TestProbeTable::labelsOfHeader_data()
{
    QTest::addColumn<QString>("labels");
    QTest::addColumn<QString>("result"); // the labels read, or the error
    const QString line1 = "Line 1 of the probe table: ";
    QTest::newRow("in header order") << "46/-2;46/-1;45/-2;45/-1" << "46/-2 46/-1 45/-2 45/-1";
    QTest::newRow("any order that names every cell") << "46/-2;45/-1;46/-1;45/-2" << "46/-2 45/-1 46/-1 45/-2";
    QTest::newRow("bad middle label") << "46/-2;46-1;46/0;45/-1" << "\"46-1;46\" is an invalid integer";
    QTest::newRow("label outside the extent")
        << "46/-2;47/-2;45/-1"
        << line1 + "the point label 47/-2 lies outside the area of the first and last labels (46/-2 to 45/-1)";
    QTest::newRow("duplicate label") << "46/-2;46/-1;46/-1;45/-2;45/-1"
                                     << line1 + "the point label 46/-1 appears twice";
    QTest::newRow("a cell without a point")
        << "46/-2;46/-1;45/-1" << line1 + "the point 45/-2 of the area (46/-2 to 45/-1) has no point label";
    QTest::newRow("corners only") << "46/-2;45/-1"
                                  << line1 + "the point 46/-1 of the area (46/-2 to 45/-1) has no point label";
}

void TestProbeTable::labelsOfHeader()
{
    QFETCH(QString, labels);
    QFETCH(QString, result);
    const std::string header = (::header + labels).toStdString();
    QString actual = testutil::errorOf([&] {
        QStringList read;
        for (const zef::PointLabel &label : zef::pointLabels(header, {45, 46, -2, -1}))
            read << QString("%1/%2").arg(label.latitude).arg(label.longitude);
        throw zef::Error(read.join(' ').toStdString());
    });
    QCOMPARE(actual, result);
}

void TestProbeTable::valuesOfRowPair_data()
{
    QTest::addColumn<QString>("U"); // the values of the U row, line 2
    QTest::addColumn<QString>("V"); // the V row, line 3: its values, or a whole row after "|"
    QTest::addColumn<QString>("result"); // U,V per point, or the error
    const QString fewer2 = "Line 2 of the probe table has fewer values than the header has point labels (2)";
    const QString fewer3 = "Line 3 of the probe table has fewer values than the header has point labels (2)";
    const QString more2 = "Line 2 of the probe table has more values than the header has point labels (2)";
    const QString more3 = "Line 3 of the probe table has more values than the header has point labels (2)";
    const QString pairing = "a UGRD row must be followed by the VGRD row of the same time";
    QTest::newRow("two decimals") << "1.00;3.00" << "-4.00;0.25" << "1,-4 3,0.25";
    QTest::newRow("blanks, sign and exponent") << " 1.5 ;+2e1" << "-0.00; 1E-2" << "1.5,-0 20,0.01";
    QTest::newRow("the strongest wind kept") << "200;-200" << "0;200.00" << "200,0 -200,200";
    QTest::newRow("missing V row") << "1.00;2.00" << "|" << "\"\" is an invalid float";
    QTest::newRow("bad value") << "1.00;abc" << "1.00;2.00" << "\"abc\" is an invalid float";
    QTest::newRow("empty value") << "1.00;" << "1.00;2.00" << "\"\" is an invalid float";
    QTest::newRow("inf") << "inf;1.00" << "1.00;2.00" << "\"inf\" is an invalid float";
    QTest::newRow("nan") << "1.00;2.00" << "nan;1.00" << "\"nan\" is an invalid float";
    QTest::newRow("past any float") << "1e39;2.00" << "1.00;2.00" << "\"1e39\" is an invalid float";
    QTest::newRow("U of 10^30")
        << "1.00;1e30" << "1.00;2.00"
        << "Line 2 of the probe table: the value 1e30 at 46/-1 is beyond any wind (more than 200 m/s)";
    QTest::newRow("V beyond any wind")
        << "1.00;2.00" << "-200.01;2.00"
        << "Line 3 of the probe table: the value -200.01 at 46/-2 is beyond any wind (more than 200 m/s)";
    QTest::newRow("U of 9999") << "1.00;9999.00" << "1.00;2.00" << "LAT/LON 46/-1 is outside the GRIB file's area";
    QTest::newRow("V of 9999") << "1.00;2.00" << "9999;2.00" << "LAT/LON 46/-2 is outside the GRIB file's area";
    QTest::newRow("U row with fewer values") << "1.00" << "1.00;2.00" << fewer2;
    QTest::newRow("U row without values") << "" << "1.00;2.00" << fewer2;
    QTest::newRow("V row with fewer values") << "1.00;2.00" << "1.00" << fewer3;
    QTest::newRow("V row without values") << "1.00;2.00" << "|VGRD;[m/s];200811090000;200811090900" << fewer3;
    QTest::newRow("U row with more values") << "1.00;2.00;3.00" << "1.00;2.00;3.00" << more2;
    QTest::newRow("V row with more values") << "1.00;2.00" << "1.00;2.00;3.00" << more3;
    QTest::newRow("V row of another time")
        << "1.00;2.00" << "|VGRD;[m/s];200811090000;200811091200;1.00;2.00" << "Line 3 of the probe table: " + pairing;
    QTest::newRow("U row in place of the V row")
        << "1.00;2.00" << "|UGRD;[m/s];200811090000;200811090900;1.00;2.00" << "Line 3 of the probe table: " + pairing;
}

void TestProbeTable::valuesOfRowPair()
{
    QFETCH(QString, U);
    QFETCH(QString, V);
    QFETCH(QString, result);
    const std::string rowU = ("UGRD;[m/s];200811090000;200811090900" + (U.isEmpty() ? "" : ";" + U)).toStdString();
    const std::string rowV =
        (V.startsWith('|') ? V.mid(1) : "VGRD;[m/s];200811090000;200811090900;" + V).toStdString();
    const std::vector<zef::PointLabel> labels = {{46, -2}, {46, -1}};
    QString actual = testutil::errorOf([&] {
        QStringList read;
        std::vector<zef::WindComponents> values(5); // what it held before goes
        zef::rowPairValues({rowU, rowV, 2, 3}, labels, values);
        for (const zef::WindComponents &wind : values)
            read << QString("%1,%2").arg(std::signbit(wind.U) && wind.U == 0 ? "-0" : QString::number(wind.U))
                        .arg(std::signbit(wind.V) && wind.V == 0 ? "-0" : QString::number(wind.V));
        throw zef::Error(read.join(' ').toStdString());
    });
    QCOMPARE(actual, result);
}

// Through the files: every error of the reader names the table.
void TestProbeTable::errorsNameTheTable_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("labelsDone");
    const QString h = header + "46/-2;46/-1\n";
    const QString u = "UGRD;[m/s];200811090000;200811090900;";
    const QString v = "VGRD;[m/s];200811090000;200811090900;";
    const QString u21 = "UGRD;[m/s];200811090000;200811092100;";
    const QString v21 = "VGRD;[m/s];200811090000;200811092100;";
    QTest::newRow("empty table") << "" << "\"\" is an invalid integer" << false;
    QTest::newRow("150 bytes asking for 4.5 GB")
        << header + "3000/-3000;-3000/3000\n" + u + "1.00;2.00\n" + v + "1.00;2.00\n"
        << "Line 1 of the probe table: the area of the first and last labels (3000/-3000 to -3000/3000) "
           "reaches beyond latitude -90 to 90 and longitude -180 to 180"
        << false;
    QTest::newRow("duplicate label") << header + "46/-2;46/-2;46/-1\n"
                                     << "Line 1 of the probe table: the point label 46/-2 appears twice" << false;
    QTest::newRow("short U row") << h + "UGRD;[m/s];200811090000;20081109\n" << "\"\" is an invalid integer"
                                 << true;
    QTest::newRow("bad hour") << h + "UGRD;[m/s];200811090000;20081109x900;1.00;2.00\n"
                              << "\"x9\" is an invalid integer" << true;
    QTest::newRow("bad hour after a kept pair")
        << h + u + "1.00;2.00\n" + v + "1.00;2.00\nUGRD;[m/s];200811090000;20081109\n"
        << "\"\" is an invalid integer" << true;
    QTest::newRow("missing V row") << h + u + "1.00;2.00\n" << "\"\" is an invalid float" << true;
    QTest::newRow("fewer values in the second pair")
        << h + u + "1.00;2.00\n" + v + "1.00;2.00\n" + u21 + "1.00\n" + v21 + "1.00;2.00\n"
        << "Line 4 of the probe table has fewer values than the header has point labels (2)" << true;
}

void TestProbeTable::errorsNameTheTable()
{
    QFETCH(QString, table);
    QFETCH(QString, message);
    QFETCH(bool, labelsDone);
    const testutil::Raised raised = testutil::raisedBy([&] { read(table.toStdString()); });
    QCOMPARE(raised.message, message);
    QCOMPARE(raised.path, zef::displayPath(temp / "test.prb"));
    QCOMPARE(labelsRead, labelsDone ? 1 : 0);
    QVERIFY(fs::exists(temp / "Wind_XMLtest.txt"));
}

// Kept slots are cut on several threads; the error is still that of the
// first faulty line of the file, whichever slot ends first.
void TestProbeTable::firstFaultyLineWins_data()
{
    QTest::addColumn<unsigned>("threads");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("message");
    const QString bad = "1.00;abc;1.00;1.00";
    QStringList late = day("20081109", {"09", "21"}) + day("20081110", {"09", "21"});
    late[5] = "V 200811100900 " + bad; // line 7
    QStringList early = late;
    early[2] = "U 200811092100 1.00;1.00;1.00"; // line 4: a value short
    QStringList lastLine = day("20081109", {"09", "21"}) + day("20081110", {"09", "21"});
    lastLine << "U 2008111";
    for (unsigned threads : {1u, 2u, 8u}) {
        const QByteArray n = QByteArray::number(threads);
        QTest::newRow("a later slot fails, " + n + " threads") << threads << late << "\"abc\" is an invalid float";
        QTest::newRow("an earlier slot fails too, " + n + " threads")
            << threads << early << "Line 4 of the probe table has fewer values than the header has point labels (4)";
        QTest::newRow("a line after every slot, " + n + " threads")
            << threads << lastLine << "\"1.\" is an invalid integer";
        QTest::newRow("a slot before a bad line, " + n + " threads")
            << threads << late + QStringList{"U 2008111"} << "\"abc\" is an invalid float";
    }
}

void TestProbeTable::firstFaultyLineWins()
{
    QFETCH(unsigned, threads);
    QFETCH(QStringList, rows);
    QFETCH(QString, message);
    QCOMPARE(testutil::errorOf([&] { read(windTable("46/-2;46/-1;45/-2;45/-1", rows), threads); }), message);
}

namespace {

// Twenty kept times of 3 × 4 points with winds of every direction.
std::string twentyTimesTable()
{
    QStringList rows;
    for (int t = 0; t < 40; ++t) {
        QStringList u;
        QStringList v;
        for (int k = 0; k < 12; ++k) {
            u << QString::number((t * 7 + k * 13) % 41 - 20) + "." + QString::number(k % 10) + "5";
            v << QString::number((t * 11 + k * 5) % 37 - 18) + ".0" + QString::number(t % 10);
        }
        const QString time = QString("200811%1%2").arg(10 + t / 2).arg(t % 2 ? "2100" : "0900");
        rows << "U " + time + " " + u.join(';') << "V " + time + " " + v.join(';');
    }
    QStringList labels;
    for (int lat = 46; lat >= 44; --lat)
        for (int lon = -2; lon <= 1; ++lon)
            labels << QString("%1/%2").arg(lat).arg(lon);
    return windTable(labels.join(';'), rows);
}

} // namespace

void TestProbeTable::threadsGiveTheSameResult()
{
    const std::string table = twentyTimesTable();
    const zef::WindGrid one = read(table, 1);
    const std::string checksOne = slurp(temp / "Wind_XMLvalue.txt");
    for (unsigned threads : {2u, 4u, 8u}) {
        const zef::WindGrid many = read(table, threads);
        QCOMPARE(many.INIDATE, zef::WindGrid::slotCount);
        QCOMPARE(many.WIND_VAL_KNOTS, one.WIND_VAL_KNOTS);
        QCOMPARE(many.WIND_DIR_DEG, one.WIND_DIR_DEG);
        QCOMPARE(many.DATE_REF, one.DATE_REF);
        QCOMPARE(slurp(temp / "Wind_XMLvalue.txt"), checksOne);
    }
    // The labels, then a speed and a direction line per point of fifteen slots.
    QCOMPARE(std::count(checksOne.begin(), checksOne.end(), '\n'), 12 + 15 * 12 * 2);
}

// The result files written while the table is read are those that the
// writers make of the grid once it is read, on any number of threads. An
// error of theirs waits until the table is read whole; one of the table
// leaves the targets as they were and no temporary behind.
void TestProbeTable::resultFilesWhileReading()
{
    const std::string table = twentyTimesTable();
    const zef::WindGrid grid = read(table, 1);
    zef::writeNavFile(fs::path(S) / "alone.nav", grid);
    zef::writeXmlFile(fs::path(S) / "alone.XML", grid);
    const std::string checks = slurp(temp / "Wind_XMLvalue.txt");
    const zef::ResultFiles files = zef::resultFiles(S, grid);
    for (unsigned threads : {1u, 2u, 8u}) {
        zef::ResultWriter results(S);
        zef::readProbeTable(S, LATLON, zef::FillTimes::Off, {}, threads, &results);
        QCOMPARE(results.commit(), files);
        QCOMPARE(slurp(files.nav), slurp(fs::path(S) / "alone.nav"));
        QCOMPARE(slurp(files.xml), slurp(fs::path(S) / "alone.XML"));
    }
    const std::size_t entries = testutil::entriesIn(temp);

    fs::permissions(files.xml, fs::perms::owner_read);
    spit(temp / "Wind_XMLvalue.txt", "old\r\n");
    {
        zef::ResultWriter results(S);
        zef::readProbeTable(S, LATLON, zef::FillTimes::Off, {}, 4, &results);
        QCOMPARE(slurp(temp / "Wind_XMLvalue.txt"), checks);
        QCOMPARE(testutil::errorOf([&] { results.commit(); }), QString("Access denied"));
    }
    fs::permissions(files.xml, fs::perms::owner_read | fs::perms::owner_write);
    QCOMPARE(slurp(files.nav), slurp(fs::path(S) / "alone.nav"));

    spit(files.nav, "old nav");
    spit(files.xml, "old xml");
    // The U row of slot 2, line 6, with a value too many: its V row has too
    // few.
    std::string faulty = table;
    std::size_t lineEnd = 0;
    for (int line = 0; line < 6; ++line)
        lineEnd = faulty.find('\n', lineEnd) + 1;
    faulty.insert(lineEnd - 1, ";1.00");
    spit(temp / "test.prb", faulty);
    {
        zef::ResultWriter results(S);
        QCOMPARE(testutil::errorOf([&] { zef::readProbeTable(S, LATLON, zef::FillTimes::Off, {}, 4, &results); }),
                 QString("Line 7 of the probe table has fewer values than the header has point labels (12)"));
    }
    QCOMPARE(slurp(files.nav), std::string("old nav"));
    QCOMPARE(slurp(files.xml), std::string("old xml"));
    QCOMPARE(testutil::entriesIn(temp), entries);
}

void TestProbeTable::missingTable()
{
    QCOMPARE(testutil::errorOf([&] { zef::readProbeTable(S, LATLON); }), QString("File not found"));
    QVERIFY(!fs::exists(temp / "Wind_XMLtest.txt"));
    fs::remove(temp);
    QCOMPARE(testutil::errorOf([&] { zef::readProbeTable(S, LATLON); }), QString("Invalid filename"));
}

void TestProbeTable::readOnlyCheckFile()
{
    spit(temp / "Wind_XMLvalue.txt", "old\r\n");
    fs::permissions(temp / "Wind_XMLvalue.txt", fs::perms::owner_read);
    QCOMPARE(testutil::errorOf([&] { read(slurp(ZEF_TEST_DATA "/example2x2.prb")); }), QString("Access denied"));
    QCOMPARE(labelsRead, 0);
}

void TestProbeTable::checkSpeedText_data()
{
    QTest::addColumn<float>("knots");
    QTest::addColumn<QString>("text");
    QTest::newRow("5 m/s") << 9.71922207f << " 9.719222069E+00";
    QTest::newRow("calm") << 0.0f << " 0.000000000E+00";
    QTest::newRow("power of ten") << 10.0f << " 1.000000000E+01";
    QTest::newRow("below one") << 0.001f << " 1.000000047E-03";
    QTest::newRow("huge, exact path") << 1e20f << " 1.000000020E+20";
}

void TestProbeTable::checkSpeedText()
{
    QFETCH(float, knots);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(zef::checkSpeedText(knots)), text);
}

void TestProbeTable::checkSpeedTextMatchesExactDigits()
{
    // The quick path against the exact digits of to_chars, over floats spread
    // from 1e-6 to 1e6 knots.
    for (float knots = 1e-6f; knots < 1e6f; knots = std::nextafter(knots, 2e6f) * 1.00001f) {
        char exact[32];
        char *end = std::to_chars(exact, exact + sizeof exact, knots, std::chars_format::scientific, 9).ptr;
        std::string expected(1, ' ');
        expected.append(exact, end);
        expected[expected.find('e')] = 'E';
        const std::string text = zef::checkSpeedText(knots);
        if (text != expected)
            QCOMPARE(text, expected);
    }
}

QTEST_GUILESS_MAIN(TestProbeTable)
#include "test_probetablereader.moc"
