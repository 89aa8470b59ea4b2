// The probe program's pure pieces: the command line and the point lines.

#include "degriboptions.h"
#include "error.h"
#include "gribfixture.h"
#include "gribmessages.h"
#include "gridlocator.h"
#include "paths.h"
#include "pointfile.h"
#include "probetablewriter.h"
#include "simplepacking.h"
#include "straightreadings.h"
#include "testutil.h"

#include <QTemporaryDir>
#include <QTest>

#include <bit>
#include <charconv>
#include <chrono>
#include <cmath>
#include <random>
#include <sstream>
#include <thread>

using degrib::Arguments;
using degrib::Interpolation;

// Qt Test keeps the cells of a data table as QVariant, so a type used in addColumn and QFETCH has
// to be known to the meta-type system. The macro must stand at global scope, outside the namespace
// below.
Q_DECLARE_METATYPE(Arguments)
Q_DECLARE_METATYPE(degrib::ProbePoint)
Q_DECLARE_METATYPE(degrib::LatLonGrid)

namespace {

// Cuts a command line at blanks into the views parseArguments takes. The views point into storage,
// so the caller keeps it alive and unchanged while they are in use. Extraction from a stream
// cannot yield an empty word, so '' is written for an empty argument; an argument with a blank in
// it cannot be written at all, which is why the separator ", " is tested through the default
// alone.
std::vector<std::string_view> split(const std::string &line, std::vector<std::string> &storage)
{
    std::istringstream words(line);
    storage.clear();
    for (std::string word; words >> word;)
        storage.push_back(word == "''" ? std::string() : word);
    // The views are made after the last push_back: a growing vector moves its strings, and views
    // taken inside the loop could be left pointing at freed memory.
    return {storage.begin(), storage.end()};
}

// What the accepted command lines have in common; the parameters are what the rows vary. Other
// members keep their defaults, so a new option with a default needs no change here.
Arguments expected(std::string separator, int decimals, Interpolation interpolation)
{
    Arguments arguments;
    arguments.gribFiles = {"f.grb"};
    arguments.pointFile = "p.txt";
    arguments.out = "t/test.txt";
    arguments.separator = std::move(separator);
    arguments.decimals = decimals;
    arguments.interpolation = interpolation;
    return arguments;
}

} // namespace

// Qt Test runs each private slot as a test and takes a slot named with _data as the table of the
// slot it is named after: the table is filled first, then the test runs once per row and reads its
// cells with QFETCH. The tests share no members, so each can run alone. Most of them turn an
// outcome into a text or a value and compare that, with "no error" standing for success.
class TestDegribParts : public QObject {
    Q_OBJECT
private slots:
    void parsesArguments_data();
    void parsesArguments();
    void refusesArguments_data();
    void refusesArguments();
    void probeTableName();
    void pointLines_data();
    void pointLines();
    void malformedPointLines_data();
    void malformedPointLines();
    void valueText_data();
    void valueText();
    void valueTextMatchesToChars();
    void dateTimes_data();
    void dateTimes();
    void tableRefusesBrokenRows_data();
    void tableRefusesBrokenRows();
    void labelWithSeparatorRefused();
    void gridDescriptions_data();
    void gridDescriptions();
    void equallyNearOnLatLon_data();
    void equallyNearOnLatLon();
    void messagesInAFile_data();
    void messagesInAFile();
    void straightReadingMatchesUnpack_data();
    void straightReadingMatchesUnpack();
    void straightReadingsOnTrial();
    void assertionBecomesError();
};

void TestDegribParts::parsesArguments_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<Arguments>("parsed");
    const Interpolation near = Interpolation::Nearest;
    const Interpolation bilinear = Interpolation::Bilinear;
    QTest::newRow("as Convert calls it")
        << "f.grb -P -pntFile p.txt -Separator ; -Decimal 2 -out t/test.txt"
        << expected(";", 2, near);
    QTest::newRow("defaults") << "f.grb -P -pntFile p.txt -out t/test.txt" << expected(", ", 3, near);
    QTest::newRow("any order") << "-out t/test.txt -Decimal 0 -pntFile p.txt -P f.grb"
                               << expected(", ", 0, near);
    // GRIB files may stand before, between and after the options and are collected from left to
    // right: h.grb comes after -out and its value and is still the third file.
    Arguments severalFiles = expected(";", 2, near);
    severalFiles.gribFiles = {"f.grb", "g.grb.bz2", "h.grb"};
    QTest::newRow("several files, in the order given")
        << "f.grb g.grb.bz2 -P -pntFile p.txt -Separator ; -Decimal 2 -out t/test.txt h.grb" << severalFiles;
    // The value of -Interp is optional. Here the next word is another option, so the bare switch
    // means bilinear; in the next row the line simply ends after it.
    QTest::newRow("-Interp alone") << "f.grb -P -Interp -pntFile p.txt -out t/test.txt"
                                   << expected(", ", 3, bilinear);
    QTest::newRow("-Interp last") << "f.grb -P -pntFile p.txt -out t/test.txt -Interp"
                                  << expected(", ", 3, bilinear);
    // The 2 has to be consumed as the value of -Interp. Were it left over, it would count as a
    // second GRIB file and the comparison with {"f.grb"} would fail.
    QTest::newRow("-Interp 2") << "f.grb -P -Interp 2 -pntFile p.txt -out t/test.txt"
                               << expected(", ", 3, bilinear);
    QTest::newRow("-Interp bilinear") << "f.grb -Interp bilinear -P -pntFile p.txt -out t/test.txt"
                                      << expected(", ", 3, bilinear);
    QTest::newRow("-Interp 1") << "f.grb -P -Interp 1 -pntFile p.txt -out t/test.txt"
                               << expected(", ", 3, near);
    // The word after -Interp is its mode and the one after that a GRIB file again, so the option
    // takes one word at most.
    QTest::newRow("-Interp nearest") << "-Interp nearest f.grb -P -pntFile p.txt -out t/test.txt"
                                     << expected(", ", 3, near);
}

void TestDegribParts::parsesArguments()
{
    QFETCH(QString, line);
    QFETCH(Arguments, parsed);
    std::vector<std::string> storage;
    QCOMPARE(degrib::parseArguments(split(line.toStdString(), storage)), parsed);
}

void TestDegribParts::refusesArguments_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("reason");
    // This line lacks everything at once, so it also fixes which complaint comes first: the
    // missing GRIB file, ahead of -P, -pntFile and -out.
    QTest::newRow("nothing") << "" << "no GRIB file given";
    QTest::newRow("no -P") << "f.grb -pntFile p.txt -out t.txt" << "-P (probe) or -I (inventory) is required";
    QTest::newRow("no -pntFile") << "f.grb -P -out t.txt" << "-pntFile is required";
    QTest::newRow("no -out") << "f.grb -P -pntFile p.txt" << "-out is required";
    // -pntFile is the last word, so there is nothing to take as its value. The complaint differs
    // from the one for an option that is absent.
    QTest::newRow("missing value") << "f.grb -P -out t.txt -pntFile" << "-pntFile needs a value";
    QTest::newRow("unknown option") << "f.grb -P -pntFile p.txt -out t.txt -Q"
                                    << "unknown option -Q";
    QTest::newRow("decimal not a number")
        << "f.grb -P -pntFile p.txt -out t.txt -Decimal x"
        << "-Decimal needs a whole number from 0 to 15, not \"x\"";
    // The word after -Decimal is taken as its value even though it starts with a dash; otherwise
    // the complaint would be about an unknown option -1.
    QTest::newRow("decimal negative")
        << "f.grb -P -pntFile p.txt -out t.txt -Decimal -1"
        << "-Decimal needs a whole number from 0 to 15, not \"-1\"";
    QTest::newRow("decimal too many")
        << "f.grb -P -pntFile p.txt -out t.txt -Decimal 16"
        << "-Decimal needs a whole number from 0 to 15, not \"16\"";
    QTest::newRow("interp mode") << "f.grb -P -pntFile p.txt -out t.txt -Interp 3"
                                 << "-Interp takes 1, 2, nearest or bilinear, not \"3\"";
    // The characters refused are those that can occur in the table's own text, such as numbers,
    // dates and units like [m/s]. A separator made of them could not be told from the fields it
    // divides.
    const QString separatorRule = "-Separator may be neither empty nor hold letters, digits, line"
                                  " ends or any of . + - [ ] /, not ";
    QTest::newRow("separator empty") << "f.grb -P -pntFile p.txt -out t.txt -Separator ''"
                                     << separatorRule + "\"\"";
    QTest::newRow("separator a digit") << "f.grb -P -pntFile p.txt -out t.txt -Separator 0"
                                       << separatorRule + "\"0\"";
    QTest::newRow("separator a decimal point") << "f.grb -P -pntFile p.txt -out t.txt -Separator ."
                                               << separatorRule + "\".\"";
    QTest::newRow("separator in the unit") << "f.grb -P -pntFile p.txt -out t.txt -Separator /"
                                           << separatorRule + "\"/\"";
    // One forbidden character is enough: the semicolon alone is accepted, but the e beside it
    // spoils the whole separator.
    QTest::newRow("separator a letter") << "f.grb -P -pntFile p.txt -out t.txt -Separator ;e"
                                        << separatorRule + "\";e\"";
    QTest::newRow("threads not a number") << "f.grb -P -pntFile p.txt -out t.txt -Threads many"
                                          << "-Threads needs a whole number from 0 to 64, not \"many\"";
    QTest::newRow("threads too many") << "f.grb -P -pntFile p.txt -out t.txt -Threads 65"
                                      << "-Threads needs a whole number from 0 to 64, not \"65\"";
    // The probe table's name is made by replacing the last three characters of this one, so "ab"
    // is too short to make a name from.
    QTest::newRow("out too short") << "f.grb -P -pntFile p.txt -out ab"
                                   << "-out needs a name of at least three characters";
}

void TestDegribParts::refusesArguments()
{
    QFETCH(QString, line);
    QFETCH(QString, reason);
    std::vector<std::string> storage;
    // Starting from "no error" makes a line that is wrongly accepted fail with a readable
    // difference. An exception other than UsageError is not caught here, so it cannot pass for a
    // refusal.
    QString caught = "no error";
    try {
        degrib::parseArguments(split(line.toStdString(), storage));
    } catch (const zef::UsageError &e) {
        caught = e.what();
    }
    QCOMPARE(caught, reason);
}

void TestDegribParts::probeTableName()
{
    QCOMPARE(degrib::probeTablePath("temp/test.txt"), std::string("temp/test.prb"));
    // The last three characters are replaced whatever they are. Without an extension the "out"
    // itself goes, and the table is named "prb" in the same folder.
    QCOMPARE(degrib::probeTablePath("C:\\w\\temp\\out"), std::string("C:\\w\\temp\\prb"));
}

void TestDegribParts::pointLines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<degrib::ProbePoint>("point");
    QTest::newRow("as OK writes it") << "45/-10,45,-10" << degrib::ProbePoint{"45/-10", 45, -10};
    // Blanks and tabs are trimmed from the label as well as from the numbers, so the label is
    // "46/-2" with no space at either end.
    QTest::newRow("blanks around fields")
        << " 46/-2 ,\t46 , -2.5 " << degrib::ProbePoint{"46/-2", 46, -2.5};
    // The longitude is kept as written: 359.75 is not turned into -0.25.
    QTest::newRow("east of 180") << "p,-70,359.75" << degrib::ProbePoint{"p", -70, 359.75};
    // The limit itself is allowed: 90 is a valid latitude, while 90.5 is refused in the table of
    // malformed lines.
    QTest::newRow("pole") << "n,90,0" << degrib::ProbePoint{"n", 90, 0};
}

void TestDegribParts::pointLines()
{
    QFETCH(QString, line);
    QFETCH(degrib::ProbePoint, point);
    auto parsed = degrib::parsePointLine(line.toStdString());
    QVERIFY(parsed.has_value());
    QCOMPARE(*parsed, point);
}

void TestDegribParts::malformedPointLines_data()
{
    QTest::addColumn<QString>("line");
    // Tells the two ways of giving no point apart. A blank line or a comment is passed over
    // quietly (false); a line that was meant as a point but cannot be read raises an error (true).
    QTest::addColumn<bool>("isPoint");
    QTest::newRow("empty") << "" << false;
    QTest::newRow("blanks") << "  \t" << false;
    QTest::newRow("comment") << "# lat,lon" << false;
    QTest::newRow("two fields") << "46/-2,46" << true;
    QTest::newRow("four fields") << "46/-2,46,-2,0" << true;
    QTest::newRow("no label") << ",46,-2" << true;
    QTest::newRow("latitude text") << "a,north,-2" << true;
    // The semicolon does not divide fields, so there are still three of them and the latitude
    // reads "46;5". Reading the number up to the semicolon would quietly give 46.
    QTest::newRow("decimal comma") << "a,46;5,-2" << true;
    QTest::newRow("beyond the pole") << "a,90.5,0" << true;
    // Number parsers commonly accept "nan", and a NaN fails no range check written as "greater
    // than", so it has to be refused in its own right.
    QTest::newRow("not a number") << "a,46,nan" << true;
    QTest::newRow("trailing text") << "a,46,-2x" << true;
}

void TestDegribParts::malformedPointLines()
{
    QFETCH(QString, line);
    QFETCH(bool, isPoint);
    // Stays false when parsePointLine throws, so the final check covers both kinds of line:
    // neither may yield a point.
    bool parsed = false;
    const QString caught = testutil::errorOf([&] { parsed = degrib::parsePointLine(line.toStdString()).has_value(); });
    QCOMPARE(caught, isPoint ? "expected \"label,lat,lon\", not \"" + line + "\"" : "no error");
    QVERIFY(!parsed);
}

void TestDegribParts::valueText_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("text");
    QTest::newRow("two decimals") << 3.25 << 2 << "3.25";
    QTest::newRow("padded") << -0.5 << 2 << "-0.50";
    // 12.5 lies exactly between 12 and 13 and goes to the even one, as std::to_chars does it, not
    // up to 13.
    QTest::newRow("none") << 12.5 << 0 << "12";
    QTest::newRow("small negative keeps its sign") << -0.004 << 2 << "-0.00";
    QTest::newRow("negative zero") << -0.0 << 3 << "-0.000";
    QTest::newRow("exact half goes even") << 0.125 << 2 << "0.12";
    // The double nearest to 2.675 is a little smaller than 2.675, so the right text is 2.67.
    // Multiplying by 100 first could round to exactly 267.5 and lose that difference.
    QTest::newRow("binary just below half") << 2.675 << 2 << "2.67";
    // Counted in ten-thousandths the fraction is 625, three digits for four places, so a zero has
    // to be put in front.
    QTest::newRow("leading zeros of the fraction") << 0.0625 << 4 << "0.0625";
    // NaN marks a missing value. It is written as 9999 with the usual number of decimals, so the
    // column keeps its form.
    QTest::newRow("missing") << double(NAN) << 2 << "9999.00";
    // 1e20 is more than a 64-bit integer can hold, so digits taken from such an integer would be
    // wrong here.
    QTest::newRow("huge") << 1e20 << 1 << "100000000000000000000.0";
}

void TestDegribParts::valueText()
{
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(QString, text);
    std::string line;
    degrib::appendValue(line, value, decimals);
    QCOMPARE(QString::fromStdString(line), text);
}

// The fast digits must give std::to_chars' text, half ways included.
void TestDegribParts::valueTextMatchesToChars()
{
    // The fixed seed gives the same values on each run with one standard library, so a mismatch
    // can be reproduced. Another library may map the same random bits to other doubles.
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> wind(-60, 60);
    int mismatches = 0;
    for (int k = 0; k < 200000; ++k) {
        // Goes through 0 to 15, the range -Decimal accepts.
        int decimals = k % 16;
        // Every third value is a whole number of thousandths plus 0.0005, for instance 12.345 +
        // 0.0005 = 12.3455, which lies at or next to a half way for three decimals, where rounding
        // goes wrong first. Since 3 and 16 have no common factor, such values meet each number of
        // decimals; k = 3 is the first with three.
        double value = k % 3 == 0 ? std::round(wind(random) * 1000) / 1000 + 0.0005 : wind(random);
        std::string ours;
        degrib::appendValue(ours, value, decimals);
        // Ample: a value within 60 with 15 decimals takes at most 19 characters, sign and point
        // included. to_chars writes no terminating zero, so the text is bounded by the pointer it
        // returns.
        char text[400];
        char *end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals).ptr;
        // The counter moves only when the texts differ, because && stops before it otherwise.
        // Every mismatch is counted, but just the first four are printed.
        if (ours != std::string(text, end) && ++mismatches < 5)
            qWarning("%.17g with %d decimals: %s, not %s", value, decimals, ours.c_str(),
                     std::string(text, end).c_str());
    }
    QCOMPARE(mismatches, 0);
}

void TestDegribParts::dateTimes_data()
{
    // Date and time are plain numbers, year-month-day and hour-minute, so leading zeros are lost
    // on the way in: 0 has to come out as 0000 and 600 as 0600.
    QTest::addColumn<long>("date");
    QTest::addColumn<long>("time");
    QTest::addColumn<QString>("text"); // empty: refused
    QTest::newRow("midnight") << 20261229L << 0L << "202612290000";
    QTest::newRow("last minute of the year") << 20261231L << 2359L << "202612312359";
    QTest::newRow("leap day") << 20280229L << 1200L << "202802291200";
    QTest::newRow("leap day of a century divisible by 400") << 20000229L << 600L << "200002290600";
    // 25400 would read as hour 254 and minute 0. Written out it has five digits, one more than the
    // layout has room for.
    QTest::newRow("hour 254") << 20261229L << 25400L << "";
    QTest::newRow("hour 24") << 20261229L << 2400L << "";
    QTest::newRow("minute 60") << 20261229L << 1260L << "";
    QTest::newRow("negative time") << 20261229L << -100L << "";
    QTest::newRow("month 13") << 20261329L << 0L << "";
    QTest::newRow("month 0") << 20260029L << 0L << "";
    QTest::newRow("day 0") << 20261200L << 0L << "";
    QTest::newRow("April 31") << 20260431L << 0L << "";
    // 2100 is divisible by 100 but not by 400, so it has no February 29; 2000 above is divisible
    // by 400 and has one.
    QTest::newRow("February 29 of a common year") << 21000229L << 0L << "";
    QTest::newRow("nine-digit date") << 120261229L << 0L << "";
    // A GRIB1 year of the century that is missing: ecCodes gives year 0.
    QTest::newRow("year 0") << 1229L << 0L << "";
}

void TestDegribParts::dateTimes()
{
    QFETCH(long, date);
    QFETCH(long, time);
    QFETCH(QString, text);
    // A refusal arrives as an empty optional and becomes the empty text that the table uses for
    // it.
    QCOMPARE(QString::fromStdString(degrib::dateTimeText(date, time).value_or("")), text);
}

// Rows that would break the layout are refused before anything is kept.
void TestDegribParts::tableRefusesBrokenRows_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("error");
    // The limit is inclusive and applies to the size of the value, whatever its sign: -200 passes,
    // 200.5 does not.
    QTest::newRow("strongest wind") << -200.0 << "no error";
    QTest::newRow("missing") << double(NAN) << "no error";
    QTest::newRow("beyond any wind") << 200.5 << "value 200.5 at point b is no 10 m wind (more than 200 m/s)";
    QTest::newRow("31 digits") << -1e30 << "value -1e+30 at point b is no 10 m wind (more than 200 m/s)";
    QTest::newRow("infinite") << double(INFINITY) << "value inf at point b is no 10 m wind (more than 200 m/s)";
}

void TestDegribParts::tableRefusesBrokenRows()
{
    QFETCH(double, value);
    QFETCH(QString, error);
    QTemporaryDir dir;
    const zef::Path path = zef::toPath((dir.path() + "/t.prb").toStdString());
    // The first value of the row is a good one, so the error has to name the second point, b, and
    // a row whose first value is fine must still be refused as a whole.
    degrib::ProbeTableWriter table(path, ";", 1, {"a", "b"});
    const QString caught = testutil::errorOf([&] {
        const std::vector<double> values{1.0, value};
        table.writeRow("UGRD", "[m/s]", "202612290000", "202612290000", values);
        // Reached only if writeRow did not throw. The file appears under its final name with the
        // commit, so a refused row must leave nothing at that path, which is checked while the
        // writer still exists.
        table.commit();
    });
    QCOMPARE(caught, error);
    QCOMPARE(zef::fileExists(path), error == "no error");
}

void TestDegribParts::labelWithSeparatorRefused()
{
    // With ", " as separator the label "b, c" would read as two columns and shift the ones after
    // it. The constructor refuses it, before there is any row to write.
    QCOMPARE(testutil::errorOf([] { degrib::ProbeTableWriter table("t.prb", ", ", 1, {"a", "b, c"}); }),
             QString("point label \"b, c\" holds the separator \", \""));
}

void TestDegribParts::gridDescriptions_data()
{
    using degrib::LatLonGrid;
    QTest::addColumn<LatLonGrid>("grid");
    QTest::addColumn<QString>("error");
    QTest::newRow("global 0.25 degree")
        << LatLonGrid{.ni = 1440, .nj = 721, .lat1 = 90, .lon1 = 0, .lat2 = -90, .lon2 = 359.75,
                      .lonStep = 0.25, .latStep = 0.25}
        << "no error";
    // 1079 steps of 0.333 make 359.307, which misses the last longitude by 0.36, more than a whole
    // step. The check must therefore allow for the rounding of the increment itself: up to 0.0005
    // per step, or about 0.54 over the row.
    QTest::newRow("a third of a degree in thousandths, as GRIB1 rounds it")
        << LatLonGrid{.ni = 1080, .nj = 541, .lat1 = 90, .lon1 = 0, .lat2 = -90, .lon2 = 359.667,
                      .lonStep = 0.333, .latStep = 0.333}
        << "no error";
    // From 170 east to -170 is 20 degrees, not minus 340: the last longitude has to be taken round
    // the circle. Increments left out are no contradiction.
    QTest::newRow("across the date line, no increments given")
        << LatLonGrid{.ni = 21, .nj = 11, .lat1 = 50, .lon1 = 170, .lat2 = 40, .lon2 = -170} << "no error";
    // A single row has no step between rows, so equal first and last latitudes are right here,
    // while the three rows below with equal latitudes are refused.
    QTest::newRow("one row") << LatLonGrid{.ni = 3, .nj = 1, .lat1 = 46, .lon1 = 0, .lat2 = 46, .lon2 = 2}
                             << "no error";
    QTest::newRow("first and last latitude equal")
        << LatLonGrid{.ni = 3, .nj = 3, .lat1 = 46, .lon1 = 0, .lat2 = 46, .lon2 = 2}
        << "grid does not add up: 3 rows from latitude 46 to 46";
    // Five rows are four steps apart; at 2 degrees each they cover 8 degrees, not the 10 between
    // 50 and 40.
    QTest::newRow("rows and increment disagree")
        << LatLonGrid{.ni = 3, .nj = 5, .lat1 = 50, .lon1 = 0, .lat2 = 40, .lon2 = 2, .latStep = 2}
        << "grid does not add up: 5 rows from latitude 50 to 40 in steps of 2";
    // 36 columns of 10 degrees end at 350. A last longitude of 0 repeats the first, as if the
    // closing column were counted too.
    QTest::newRow("columns and increment disagree")
        << LatLonGrid{.ni = 36, .nj = 3, .lat1 = 2, .lon1 = 0, .lat2 = 0, .lon2 = 0, .lonStep = 10}
        << "grid does not add up: 36 columns from longitude 0 to 0 in steps of 10";
    // An increment given as 0 is not the same as one left out: it is held against the latitudes
    // and named in the message.
    QTest::newRow("zero increment")
        << LatLonGrid{.ni = 3, .nj = 3, .lat1 = 46, .lon1 = 0, .lat2 = 44, .lon2 = 2, .latStep = 0}
        << "grid does not add up: 3 rows from latitude 46 to 44 in steps of 0";
    // Every ordering comparison with NaN is false, so a check that asks whether the difference is
    // too large would let this one through.
    QTest::newRow("increment not a number")
        << LatLonGrid{.ni = 3, .nj = 3, .lat1 = 46, .lon1 = 0, .lat2 = 44, .lon2 = 2, .lonStep = NAN}
        << "grid does not add up: 3 columns from longitude 0 to 2 in steps of nan";
    QTest::newRow("beyond the pole")
        << LatLonGrid{.ni = 3, .nj = 3, .lat1 = 95, .lon1 = 0, .lat2 = 93, .lon2 = 2}
        << "grid latitude 95 lies beyond the pole";
    QTest::newRow("coordinate not a number")
        << LatLonGrid{.ni = 3, .nj = 3, .lat1 = 46, .lon1 = INFINITY, .lat2 = 44, .lon2 = 2}
        << "grid coordinate inf is not a number";
    QTest::newRow("no points") << LatLonGrid{.ni = 0, .nj = 3, .lat1 = 46, .lon1 = 0, .lat2 = 44}
                               << "grid of 0 x 3 points";
}

void TestDegribParts::gridDescriptions()
{
    QFETCH(degrib::LatLonGrid, grid);
    QFETCH(QString, error);
    QCOMPARE(testutil::errorOf([&] { degrib::checkLatLonGrid(grid); }), error);
}

void TestDegribParts::equallyNearOnLatLon_data()
{
    using degrib::LatLonGrid;
    QTest::addColumn<LatLonGrid>("grid");
    QTest::addColumn<double>("lat");
    QTest::addColumn<double>("lon");
    QTest::addColumn<uint>("index");
    // 4 columns at longitudes 0 to 6 and 3 rows at latitudes 24 to 20, 2
    // degrees apart: whole odd degrees lie half way between grid points.
    const LatLonGrid southward{.ni = 4, .nj = 3, .lat1 = 24, .lon1 = 0, .lat2 = 20, .lon2 = 6};
    LatLonGrid northward = southward;
    northward.lat1 = 20;
    northward.lat2 = 24;
    northward.jScansPositively = true;
    LatLonGrid westward = southward;
    westward.lon1 = 6;
    westward.lon2 = 0;
    westward.iScansNegatively = true;
    LatLonGrid columns = southward;
    columns.jPointsAreConsecutive = true;
    LatLonGrid boustrophedon = southward;
    boustrophedon.alternativeRowScanning = true;
    // Longitude 3 lies between index 5 (longitude 2) and 6 (longitude 4) in the row of latitude
    // 22; the lower index wins.
    QTest::newRow("between columns") << southward << 22.0 << 3.0 << 5u;
    QTest::newRow("between rows") << southward << 23.0 << 2.0 << 1u;
    QTest::newRow("between four") << southward << 23.0 << 5.0 << 2u;
    // Row 0 is now latitude 20, so latitude 23 lies between rows 1 and 2, that is between index 5
    // and 9. The winner is the southern point, where the southward grid gives the northern one.
    QTest::newRow("between rows, scanned northward") << northward << 23.0 << 2.0 << 5u;
    QTest::newRow("between four, scanned northward") << northward << 21.0 << 1.0 << 0u;
    // Index 4 is longitude 6 here, 5 is 4 and 6 is 2, so the winner at longitude 3 is the eastern
    // neighbour.
    QTest::newRow("between columns, scanned westward") << westward << 22.0 << 3.0 << 5u;
    // With columns consecutive the index is 3 times the column plus the row. The four candidates
    // are 3, 4, 6 and 7, and 3 wins.
    QTest::newRow("between four, columns consecutive") << columns << 23.0 << 3.0 << 3u;
    // The middle row runs backwards: longitude 4 has index 5 and longitude 2 has index 6. Breaking
    // the tie by column number, without regard to the reversal, would give 6.
    QTest::newRow("between columns, every other row reversed") << boustrophedon << 22.0 << 3.0 << 5u;
    // The preference for the lower index holds for ties alone: 3.01 is nearer to longitude 4, so
    // index 6 is right.
    QTest::newRow("not half way, nearer the later column") << southward << 22.0 << 3.01 << 6u;
    // 0.15 / 0.1 comes out a rounding error below 1.5.
    QTest::newRow("a tenth of a degree")
        << LatLonGrid{.ni = 4, .nj = 1, .lat1 = 0, .lon1 = 0, .lat2 = 0, .lon2 = 0.3} << 0.0 << 0.15 << 1u;
    const LatLonGrid global{.ni = 180, .nj = 1, .lat1 = 0, .lon1 = 0, .lat2 = 0, .lon2 = 358};
    QTest::newRow("global, after the first column") << global << 0.0 << 1.0 << 0u;
    // Longitude -1 is 359, half way between the last column (358, index 179) and the first (0,
    // index 0) across the seam. The first in the field's order wins, though it is the one reached
    // by wrapping round.
    QTest::newRow("global, across the date line") << global << 0.0 << -1.0 << 0u;
}

// Of grid points equally near, the first in the field's order.
void TestDegribParts::equallyNearOnLatLon()
{
    QFETCH(degrib::LatLonGrid, grid);
    QFETCH(double, lat);
    QFETCH(double, lon);
    QFETCH(uint, index);
    const degrib::PointSample sample = degrib::locateOnLatLon(grid, lat, lon, degrib::Interpolation::Nearest);
    // Nearest takes its value from one grid point, so index[0] is the only entry to look at.
    QCOMPARE(sample.count, 1);
    QCOMPARE(uint(sample.index[0]), index);
}

namespace {

// The smallest thing nextMessage takes for a GRIB2 message: section 0 with
// its length, and the end marker.
QByteArray tinyMessage()
{
    // The size is given because the text holds zero bytes and would otherwise end at the first
    // one. The literal is split before 7777 because a hex escape goes on as long as hex digits
    // follow and would swallow the sevens. Eight bytes up to the edition, eight for the length and
    // four for the marker make 20, the 0x14 in the length.
    return QByteArray("GRIB\0\0\0\x02\0\0\0\0\0\0\0\x14" "7777", 20);
}

// The messages found, as "offset+length" each, or the error.
QString scan(const QByteArray &file)
{
    // A view of the array's bytes, not a copy; file outlives it.
    std::span<const unsigned char> bytes(reinterpret_cast<const unsigned char *>(file.data()),
                                         std::size_t(file.size()));
    QStringList found;
    try {
        std::size_t from = 0;
        // The number of messages found so far goes in because the error texts count with it:
        // "after GRIB message 1", "GRIB message 2 at offset 20". An empty result means the end of
        // the file was reached in good order.
        while (auto message = degrib::nextMessage(bytes, from, int(found.size()))) {
            found << QString("%1+%2").arg(message->offset).arg(message->length);
            // The search goes on right behind the message, so whatever lies between two messages
            // is judged by the next call.
            from = message->offset + message->length;
        }
    } catch (const zef::Error &e) {
        // An error replaces the messages found before it, so a row with damage expects the error
        // text alone.
        return e.what();
    }
    return found.join(' ');
}

} // namespace

void TestDegribParts::messagesInAFile_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("found");
    const QByteArray m = tinyMessage();
    const QByteArray bulletinStart = "0000012300\x01\r\r\n123\r\r\nHTXA50 KWBC 291200\r\r\n";
    const QByteArray bulletinEnd = "\r\r\n\x03";
    QTest::newRow("back to back") << m + m << "0+20 20+20";
    QTest::newRow("zero padding") << m + QByteArray(300, '\0') + m + QByteArray(7, '\0')
                                  << "0+20 320+20";
    // The heading is 41 bytes long and the ending 4, so the second message starts at 41 + 20 + 4 +
    // 41 = 106.
    QTest::newRow("WMO bulletins")
        << bulletinStart + m + bulletinEnd + bulletinStart + m + bulletinEnd << "41+20 106+20";
    QTest::newRow("bulletin end padded with zeros")
        << m + bulletinEnd + QByteArray(4, '\0') + m << "0+20 28+20";
    QTest::newRow("text between messages")
        << m + "junk\n" + m << "damaged data at offset 20, after GRIB message 1";
    QTest::newRow("capitals without a line end of a bulletin")
        << m + "JUNK" + m << "damaged data at offset 20, after GRIB message 1";
    // The middle message has lost its marker and the third is whole. Searching on for the next
    // "GRIB" would drop a field without a word, so the scan has to stop at offset 20.
    QTest::newRow("a message that lost its marker")
        << m + "GRXB" + m.mid(4) + m << "damaged data at offset 20, after GRIB message 1";
    // Zeros are passed over as padding and the offset names the first byte that is not: 20 + 3 =
    // 23.
    QTest::newRow("binary after zero padding")
        << m + QByteArray(3, '\0') + "\xff\x10" + m << "damaged data at offset 23, after GRIB message 1";
    QTest::newRow("before the first message")
        << "x" + m << "damaged data at offset 0, before the first GRIB message";
    // The offset is 21, not 20: the \x01, which also occurs in a bulletin heading, is passed over
    // and the byte behind it is the one reported.
    QTest::newRow("after the last message")
        << m + "\x01\x02" << "damaged data at offset 21, after GRIB message 1";
    // With no message anywhere the file is called no GRIB file, not a damaged one; "x" in front of
    // a message, above, is damage.
    QTest::newRow("no message") << QByteArray("element;unit\r\n") << "Not a GRIB file";
    QTest::newRow("zeros only") << QByteArray(64, '\0') << "Not a GRIB file";
    QTest::newRow("empty") << QByteArray() << "Not a GRIB file";
    // The second message states 20 bytes and 19 are left. The length has to be checked against the
    // file before the end marker is looked for, or the read would go past the end.
    QTest::newRow("length beyond the file")
        << m + m.left(19)
        << "GRIB message 2 at offset 20: its length runs past the end of the file (truncated or damaged)";
    QTest::newRow("no end marker")
        << m + m.left(16) + "7778"
        << "GRIB message 2 at offset 20: it does not end in 7777 where its length says (damaged)";
    // The edition is the eighth byte, index 7. The replacement is made on a copy, as the other
    // rows use m unchanged.
    QTest::newRow("edition 3")
        << QByteArray(m).replace(7, 1, "\x03") << "GRIB message 1 at offset 0: GRIB edition 3 is not"
                                                " supported (damaged?)";
}

void TestDegribParts::messagesInAFile()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, found);
    QCOMPARE(scan(file), found);
}

// One field of a scaling is put on trial; the others of that scaling go on
// reading straight meanwhile, and only the one who takes their rows back
// waits for the verdict, which each scaling has of its own.
void TestDegribParts::straightReadingsOnTrial()
{
    using Trust = degrib::StraightReadings::Trust;
    degrib::StraightReadings straight;
    const degrib::SimplePacking::Scaling u{2, 24, -3, 0};
    // Differs from u in a single member, which is enough to make it a scaling with a trial of its
    // own.
    const degrib::SimplePacking::Scaling v{2, 24, -4, 0};
    // Asking changes the state: the first to ask gets Untested and with it the task of settling
    // the scaling, and whoever asks later gets Testing until that is done. Asking twice is
    // therefore not the same as asking once.
    QCOMPARE(straight.trust(u), Trust::Untested);
    QCOMPARE(straight.trust(u), Trust::Testing);
    QCOMPARE(straight.trust(v), Trust::Untested);

    // Both start as the opposite of what is expected, so a result that was not written would fail
    // the checks below.
    bool uProven = false;
    bool vProven = true;
    // proven(u) blocks until u is settled, so it needs a thread of its own: on this one it would
    // wait for a settle call that could not come.
    std::thread taker([&] {
        uProven = straight.proven(u);
        vProven = straight.proven(v);
    });
    // Settled once the taker is most likely waiting.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // v is settled first, while the thread waits for u. That must neither end the wait nor pass
    // v's verdict off as u's. If the thread starts late the results are the same, only without the
    // waiting.
    straight.settle(v, false);
    straight.settle(u, true);
    // Joined before the checks: a failing QVERIFY returns at once, and destroying a thread that is
    // still joinable ends the program. The join also puts the thread's writes before the reads
    // below.
    taker.join();
    QVERIFY(uProven);
    QVERIFY(!vProven);
    QCOMPARE(straight.trust(u), Trust::Proven);
    QCOMPARE(straight.trust(v), Trust::Refuted);
}

// The straight reading of simple packing gives ecCodes' own values to the
// bit, at every point: both editions, widths that are and are not whole
// bytes, decimal scaling, negative reference values; other packings and
// fields with a bitmap are left to ecCodes.
void TestDegribParts::straightReadingMatchesUnpack_data()
{
    QTest::addColumn<QString>("sample");
    QTest::addColumn<int>("bits"); // 0: as ecCodes chooses
    QTest::addColumn<int>("decimals"); // -1: as ecCodes chooses
    QTest::addColumn<QString>("packing");
    QTest::addColumn<bool>("straight");
    QTest::newRow("GRIB2, 24 bits") << "regular_ll_sfc_grib2" << 24 << -1 << "" << true;
    // 2701 values of 13 bits make 35113 bits, 4389 bytes and one bit, so values straddle bytes and
    // the last one ends inside a byte.
    QTest::newRow("GRIB2, 13 bits") << "regular_ll_sfc_grib2" << 13 << -1 << "" << true;
    QTest::newRow("GRIB2, two decimals") << "regular_ll_sfc_grib2" << 0 << 2 << "" << true;
    QTest::newRow("GRIB2, 32 bits") << "regular_ll_sfc_grib2" << 32 << -1 << "" << true;
    QTest::newRow("GRIB1, 16 bits") << "regular_ll_sfc_grib1" << 16 << -1 << "" << true;
    QTest::newRow("GRIB1, one decimal") << "regular_ll_sfc_grib1" << 0 << 1 << "" << true;
    QTest::newRow("IEEE packing") << "regular_ll_sfc_grib2" << 0 << -1 << "grid_ieee" << false;
    // "bitmap" is a word of this test, not a packing type of ecCodes: it makes the values on the
    // equator missing.
    QTest::newRow("bitmap") << "regular_ll_sfc_grib2" << 16 << -1 << "bitmap" << false;
}

void TestDegribParts::straightReadingMatchesUnpack()
{
    QFETCH(QString, sample);
    QFETCH(int, bits);
    QFETCH(int, decimals);
    QFETCH(QString, packing);
    QFETCH(bool, straight);
    // Its reading on Windows is checked on a file written here (the
    // registered fixture ll-32-bits).
    if (bits >= int(sizeof(long) * 8))
        QSKIP("ecCodes encodes fewer bits per value than a long holds, and a long has 32 bits here");
    gribfixture::Field field;
    field.sample = sample.toStdString();
    field.area = degrib::LatLonGrid{.ni = 73, .nj = 37, .lat1 = 90, .lon1 = 0, .lat2 = -90, .lon2 = 355};
    field.parameter = sample.endsWith("grib1") ? gribfixture::grib1(98, 128, 165, 1, 0)
                                               : gribfixture::windU10();
    // The result stays negative everywhere, between about -63 and -11, so the reference value,
    // which is the field's minimum, is negative too. NaN stands for a missing point.
    field.value = [&packing](double lat, double lon) {
        if (packing == "bitmap" && lat == 0)
            return double(NAN);
        return -37.3 + 12.77 * std::sin(lat * 0.07) * std::cos(lon * 0.013) + lat / 7;
    };
    if (decimals >= 0)
        field.extra = {{"decimalScaleFactor", decimals}};
    field.bitsPerValue = bits > 0 ? std::optional<long>(bits) : std::nullopt;
    if (packing == "grid_ieee")
        field.packingType = "grid_ieee";
    const std::string message = gribfixture::encode(field);
    // A view into message, which therefore has to live and stay unchanged until the last use of
    // bytes, at the end of this test.
    const std::span<const unsigned char> bytes(reinterpret_cast<const unsigned char *>(message.data()),
                                               message.size());
    degrib::Handle handle(codes_handle_new_from_message(nullptr, message.data(), message.size()));
    QVERIFY(handle);
    degrib::FieldValues values;
    // ecCodes' own unpacking, the yardstick for the straight reading and for the shortened message
    // below.
    degrib::readValues(handle.get(), values, "f.grb");
    QCOMPARE(values.size(), std::size_t(73 * 37));

    auto reading = degrib::SimplePacking::of(handle.get(), bytes);
    // Whether a straight reading is offered is itself part of the test: for IEEE packing and for a
    // bitmap there must be none, and the row ends here.
    QCOMPARE(reading.has_value(), straight);
    if (!reading)
        return;
    // Makes sure the row tests what its name says: the decimal scaling asked for did reach the
    // message.
    if (decimals >= 0)
        QCOMPARE(reading->scaling().decimalScaleFactor, long(decimals));
    QCOMPARE(reading->count(), values.size());
    int differences = 0;
    // The bits are compared rather than the doubles, because == takes 0.0 and -0.0 for equal.
    for (std::size_t k = 0; k < values.size(); ++k)
        differences += std::bit_cast<std::uint64_t>(reading->value(k)) != std::bit_cast<std::uint64_t>(values[k]);
    QCOMPARE(differences, 0);

    // Cut down to a few values, out of order and one twice, the message
    // unpacks to the whole message's values there (GRIB2 only).
    const std::vector<std::uint32_t> indices{0, 1, 2, 1350, 7, 7, 73 * 37 - 1, 36};
    const auto cut = degrib::withValuesAt(bytes, indices);
    QCOMPARE(cut.has_value(), !sample.endsWith("grib1"));
    if (!cut)
        return;
    degrib::Handle cutHandle(codes_handle_new_from_message(nullptr, cut->data(), cut->size()));
    QVERIFY(cutHandle);
    degrib::FieldValues cutValues;
    QCOMPARE(degrib::readValues(cutHandle.get(), cutValues, "cut.grb"), std::nullopt);
    QCOMPARE(cutValues.size(), indices.size());
    // The cut message holds its values in the order of indices, so places 4 and 5 both carry the
    // value of point 7. The counter is still 0 here, since the check above would have left the
    // test otherwise.
    for (std::size_t k = 0; k < indices.size(); ++k)
        differences += std::bit_cast<std::uint64_t>(cutValues[k]) != std::bit_cast<std::uint64_t>(values[indices[k]]);
    QCOMPARE(differences, 0);
    // The indices end at 2700, so 2701 is the first one outside. It gives no message instead of
    // bits from behind the data.
    const std::vector<std::uint32_t> beyond{73 * 37};
    QCOMPARE(degrib::withValuesAt(bytes, beyond), std::nullopt);
}

// What ecCodes calls instead of abort() returns, and the failure is raised
// by the caller once ecCodes has returned; an allocation that failed inside
// ecCodes reads as memory, not as an assertion.
void TestDegribParts::assertionBecomesError()
{
    degrib::installCodesHandlers();
    // Stands in for ecCodes: the call comes back and merely records the failure, since an
    // exception must not be thrown through C code.
    degrib::onCodesAssertion("ecCodes assertion failed: `bottom != 0' in grib_gaussian_reduced.c:62");
    QVERIFY(degrib::codesFailurePending());
    // The status is CODES_SUCCESS and still there is an error: a recorded assertion outweighs the
    // code that ecCodes returns afterwards.
    QCOMPARE(testutil::errorOf([] { degrib::checkCodes(CODES_SUCCESS, "grid coordinates", "f.grb"); }),
             QString("grid coordinates: ecCodes assertion failed: `bottom != 0' in grib_gaussian_reduced.c:62"));
    // Raising the failure also clears it; otherwise it would be blamed on the next message read.
    QVERIFY(!degrib::codesFailurePending());

    // The log line comes before the assertion and carries the size. The assertion's own text, "0",
    // says nothing, so the error is built from the remembered line and its 800000000 bytes.
    degrib::onCodesLog(nullptr, CODES_LOG_FATAL, "grib_context_malloc: error allocating 800000000 bytes");
    degrib::onCodesAssertion("0");
    QCOMPARE(testutil::errorOf([] { degrib::raiseCodesFailure("f.grb"); }),
             QString("not enough memory for ecCodes to read the message (800000000 bytes)"));
    // Nothing is left to raise.
    QCOMPARE(testutil::errorOf([] { degrib::raiseCodesFailure("f.grb"); }), QString("no error"));
}

// A main without an application object, as nothing here needs an event loop. The class is declared
// in a source file, so the code moc generates for it is included below, after the declaration.
QTEST_APPLESS_MAIN(TestDegribParts)
#include "test_degrib_parts.moc"
