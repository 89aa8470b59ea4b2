// What the inventory tells before Convert: the panel's lines, the slots the
// wind fills, the requirements and the warnings, on small made-up files.

#include "areaoutline.h"
#include "inventoryreport.h"
#include "samplefield.h"
#include "testutil.h"

#include <QTest>

#include <cstdio>
#include <initializer_list>

using zef::InventoryField;
using zef::Verdict;
using zef::Zone;

Q_DECLARE_METATYPE(std::vector<InventoryField>)
Q_DECLARE_METATYPE(std::optional<Zone>)
Q_DECLARE_METATYPE(zef::FillTimes)

namespace {

// YYYYMMDDHHMM of `hours` after 2026-12-29 00:00 (into January 2027).
std::string after(long hours)
{
    int year = 2026, month = 12;
    long day = 29 + hours / 24;
    if (day > 31) {
        year = 2027;
        month = 1;
        day -= 31;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%04d%02d%02ld%02ld00", year, month, day, hours % 24);
    return text;
}

InventoryField field(const char *element, long hours)
{
    return testutil::sampleAreaField(element, after(hours));
}

// U and V from 0 h on, every `step` hours up to `until`, span after span.
std::vector<InventoryField> winds(std::initializer_list<std::pair<long, long>> spans)
{
    std::vector<InventoryField> fields;
    long last = -1;
    for (auto [until, step] : spans) {
        for (long hour = last < 0 ? 0 : last + step; hour <= until; hour += step) {
            fields.push_back(field("UGRD", hour));
            fields.push_back(field("VGRD", hour));
            last = hour;
        }
    }
    for (std::size_t k = 0; k < fields.size(); ++k)
        fields[k].msg = int(k + 1);
    return fields;
}

std::vector<InventoryField> withoutTime(std::vector<InventoryField> fields, long hours)
{
    std::erase_if(fields, [&](const InventoryField &f) { return f.valid == after(hours); });
    return fields;
}

std::vector<InventoryField> onArea(std::vector<InventoryField> fields, double north, double south, double west,
                                   double east)
{
    for (InventoryField &f : fields) {
        f.north = north;
        f.south = south;
        f.west = west;
        f.east = east;
    }
    return fields;
}

std::vector<InventoryField> onGrid(std::vector<InventoryField> fields, const char *grid, std::optional<long> ni,
                                   std::optional<long> nj, std::optional<double> di, std::optional<double> dj)
{
    for (InventoryField &f : fields) {
        f.grid = grid;
        f.ni = ni;
        f.nj = nj;
        f.di = di;
        f.dj = dj;
    }
    return fields;
}

QStringList qt(const std::vector<std::string> &lines)
{
    QStringList list;
    for (const std::string &line : lines)
        list << QString::fromStdString(line);
    return list;
}

const std::optional<Zone> noZone;
const Zone inside{60, 40, -30, 10};

} // namespace

class TestInventoryReport : public QObject {
    Q_OBJECT

private slots:
    void sampleForecast();
    void warnings_data();
    void warnings();
    void requirements_data();
    void requirements();
    void zoneAgainstArea_data();
    void zoneAgainstArea();
    void slotRule();
    void runAge_data();
    void runAge();
    void oldRunByItsDate();
    void dayTimeText_data();
    void dayTimeText();
    void model_data();
    void model();
    void filesNamedEach();
    void hours();
    void outline();
    void insideEdge_data();
    void insideEdge();
};

// The sample: 1-degree wind over the North Atlantic, every 3 hours for 8 days.
void TestInventoryReport::sampleForecast()
{
    const zef::InventorySummary summary = zef::summariseInventory(winds({{192, 3}}));
    const zef::InventoryReport report = zef::reportInventory(summary, {{"sample-natlantic.grb2", 1'234'567}});
    QCOMPARE(QString::fromStdString(report.file), "sample-natlantic.grb2: 1.2 MB, 130 fields, GRIB2");
    QCOMPARE(QString::fromStdString(report.run), "Run 2026-12-29 00:00 UTC: 0 h to 192 h every 3 h, 65 times");
    QCOMPARE(QString::fromStdString(report.area),
             "Area 70N to 25N, 60W to 30E; grid 91 × 46 points every 1° × 1° (regular_ll)");
    QCOMPARE(QString::fromStdString(report.slotLine),
             "Convert fills 15 of 15 slots: 2026-12-29 09:00 to 2027-01-05 09:00 UTC");
    QCOMPARE(report.requirements,
             (std::vector<zef::Requirement>{{"00:00h or 12:00h time reference: met (00:00 UTC)", Verdict::Met},
                                            {"Only WIND values: met", Verdict::Met},
                                            {"Step 3 hours: met", Verdict::Met}}));
    QCOMPARE(qt(zef::inventoryWarnings(summary, inside)), QStringList());
    QCOMPARE(qt(zef::inventoryWarnings(summary, noZone)), QStringList());
}

void TestInventoryReport::warnings_data()
{
    QTest::addColumn<std::vector<InventoryField>>("fields");
    QTest::addColumn<zef::FillTimes>("fill");
    QTest::addColumn<QString>("slotLine");
    QTest::addColumn<QStringList>("warnings");
    using enum zef::FillTimes;

    QTest::newRow("6-hourly") << winds({{384, 6}}) << Off
                              << "Convert fills 0 of 15 slots (15 with filled times): no forecast at 09:00 or 21:00 UTC"
                              << QStringList{"the file holds no forecast at 09:00 or 21:00 UTC, only at 00:00, 06:00, "
                                             "12:00 and 18:00, so Convert will fill no slot and write no result file; "
                                             "filled from the forecasts either side they give 15 slots"};
    QTest::newRow("6-hourly, filled")
        << winds({{384, 6}}) << On
        << "Convert fills 15 of 15 slots, 15 of them filled (0 without filled times): 2026-12-29 09:00 to 2027-01-05 "
           "09:00 UTC"
        << QStringList{};
    QTest::newRow("24-hourly, nothing to fill from")
        << winds({{384, 24}}) << On << "Convert fills 0 of 15 slots: no forecast at 09:00 or 21:00 UTC"
        << QStringList{"the file holds no forecast at 09:00 or 21:00 UTC nor any to fill them from at most 12 hours "
                       "apart, only at 00:00, so Convert will fill no slot and write no result file"};
    std::vector<InventoryField> pressure{field("prmsl", 0), field("prmsl", 3)};
    QTest::newRow("no wind") << pressure << Off << "Convert fills 0 of 15 slots: the file holds no 10 m wind"
                             << QStringList{"the file holds no 10 m wind (UGRD, VGRD): Convert will stop with an error"};
    QTest::newRow("3-hourly to 144 h, then 6-hourly")
        << winds({{144, 3}, {240, 6}}) << Off
        << "Convert fills 12 of 15 slots (15 with filled times): 2026-12-29 09:00 to 2027-01-03 21:00 UTC"
        << QStringList{"the forecast step changes (every 3 h to 144 h, then every 6 h), so only 12 of the 15 slots "
                       "are filled"};
    QTest::newRow("3-hourly to 144 h, then 6-hourly, filled")
        << winds({{144, 3}, {240, 6}}) << On
        << "Convert fills 15 of 15 slots, 3 of them filled (12 without filled times): 2026-12-29 09:00 to 2027-01-05 "
           "09:00 UTC"
        << QStringList{};
    QTest::newRow("a short file") << winds({{72, 3}}) << On
                                  << "Convert fills 6 of 15 slots: 2026-12-29 09:00 to 2026-12-31 21:00 UTC"
                                  << QStringList{"the forecast ends at 2027-01-01 00:00 UTC, so only 6 of the 15 slots "
                                                 "are filled"};
    QTest::newRow("21:00 missing once ends the slots")
        << withoutTime(winds({{192, 3}}), 45) << Off
        << "Convert fills 3 of 15 slots (15 with filled times): 2026-12-29 09:00 to 2026-12-30 09:00 UTC"
        << QStringList{"no forecast at 09:00 or 21:00 UTC between 2026-12-30 09:00 and 2026-12-31 09:00, so only 3 "
                       "of the 15 slots are filled"};
    QTest::newRow("21:00 missing once, filled")
        << withoutTime(winds({{192, 3}}), 45) << On
        << "Convert fills 15 of 15 slots, 1 of them filled (3 without filled times): 2026-12-29 09:00 to 2027-01-05 "
           "09:00 UTC"
        << QStringList{};
    std::vector<InventoryField> wideGap = winds({{192, 3}});
    for (long hour = 39; hour <= 51; hour += 3)
        wideGap = withoutTime(wideGap, hour);
    QTest::newRow("a gap too wide to fill")
        << wideGap << On << "Convert fills 3 of 15 slots: 2026-12-29 09:00 to 2026-12-30 09:00 UTC"
        << QStringList{"the forecasts either side of 2026-12-30 21:00 UTC lie more than 12 hours apart, so only 3 of "
                       "the 15 slots are filled"};
    std::vector<InventoryField> unpaired = winds({{48, 3}});
    std::erase_if(unpaired, [](const InventoryField &f) { return f.element == "VGRD" && f.valid == after(21); });
    QTest::newRow("a V field missing at 21:00")
        << unpaired << Off << "Convert fills 1 of 15 slots: 2026-12-29 09:00 to 2026-12-29 09:00 UTC"
        << QStringList{"at 2026-12-29 21:00 UTC the 10 m wind is not a UGRD field followed by the VGRD field of the "
                       "same time: Convert will stop there with an error"};
    std::vector<InventoryField> unpairedBefore = winds({{48, 6}});
    std::erase_if(unpairedBefore, [](const InventoryField &f) { return f.element == "VGRD" && f.valid == after(18); });
    QTest::newRow("a V field missing before a filled 21:00")
        << unpairedBefore << On << "Convert fills 1 of 15 slots, 1 of them filled (0 without filled times): 2026-12-29 "
                                   "09:00 to 2026-12-29 09:00 UTC"
        << QStringList{"at 2026-12-29 18:00 UTC the 10 m wind is not a UGRD field followed by the VGRD field of the "
                       "same time: Convert will stop there with an error"};
}

void TestInventoryReport::warnings()
{
    QFETCH(std::vector<InventoryField>, fields);
    QFETCH(zef::FillTimes, fill);
    QFETCH(QString, slotLine);
    QFETCH(QStringList, warnings);
    const zef::InventorySummary summary = zef::summariseInventory(fields);
    QCOMPARE(QString::fromStdString(zef::reportInventory(summary, {{"f.grb", 0}}, {fill}).slotLine), slotLine);
    QCOMPARE(qt(zef::inventoryWarnings(summary, inside, {fill})), warnings);
}

void TestInventoryReport::requirements_data()
{
    QTest::addColumn<std::vector<InventoryField>>("fields");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QList<int>>("verdicts");
    const int met = int(Verdict::Met), notMet = int(Verdict::NotMet), note = int(Verdict::Note);

    std::vector<InventoryField> mixed = winds({{24, 3}});
    for (const char *other : {"prmsl", "t", "gh", "r", "tp", "t"})
        mixed.push_back(field(other, 0));
    QTest::newRow("other fields too")
        << mixed
        << QStringList{"00:00h or 12:00h time reference: met (00:00 UTC)",
                       "Only WIND values: other fields too (prmsl, t, gh, r and 1 more), which Convert passes over",
                       "Step 3 hours: met"}
        << QList<int>{met, note, met};

    std::vector<InventoryField> run06 = winds({{36, 6}});
    for (InventoryField &f : run06)
        f.ref = "202612290600";
    QTest::newRow("06 UTC run, 6-hourly")
        << run06
        << QStringList{"00:00h or 12:00h time reference: not met (06:00 UTC)", "Only WIND values: met",
                       "Step 3 hours: not met, every 6 h"}
        << QList<int>{notMet, met, notMet};

    // A requirement missed that costs no slot is a remark.
    std::vector<InventoryField> run06Full = winds({{192, 3}});
    for (InventoryField &f : run06Full)
        f.ref = "202612290600";
    QTest::newRow("06 UTC run, every slot filled")
        << run06Full
        << QStringList{"00:00h or 12:00h time reference: run 06:00 UTC: Convert still fills 15 of 15 slots",
                       "Only WIND values: met", "Step 3 hours: met"}
        << QList<int>{note, met, met};
    std::vector<InventoryField> twelveHourly;
    for (long hour = 9; hour <= 9 + 12 * 9; hour += 12)
        for (const char *element : {"UGRD", "VGRD"})
            twelveHourly.push_back(field(element, hour));
    QTest::newRow("12-hourly at 09:00 and 21:00, every time used")
        << twelveHourly
        << QStringList{"00:00h or 12:00h time reference: met (00:00 UTC)", "Only WIND values: met",
                       "Step 3 hours: every 12 h: Convert still fills 10 of 15 slots"}
        << QList<int>{met, met, note};
    std::vector<InventoryField> shortGap = withoutTime(winds({{120, 3}}), 33);
    QTest::newRow("a slot time missing costs that slot")
        << shortGap
        << QStringList{"00:00h or 12:00h time reference: met (00:00 UTC)", "Only WIND values: met",
                       "Step 3 hours: not met, every 3 h to 30 h, then every 6 h to 36 h, then every 3 h"}
        << QList<int>{met, met, notMet};

    std::vector<InventoryField> twoRuns = winds({{6, 3}});
    twoRuns.back().ref = twoRuns[twoRuns.size() - 2].ref = "202612281200";
    QTest::newRow("two runs")
        << twoRuns
        << QStringList{"00:00h or 12:00h time reference: met (00:00 and 12:00 UTC)", "Only WIND values: met",
                       "Step 3 hours: met"}
        << QList<int>{met, met, met};

    QTest::newRow("one time") << winds({{0, 3}})
                              << QStringList{"00:00h or 12:00h time reference: met (00:00 UTC)",
                                             "Only WIND values: met", "Step 3 hours: not met, one forecast time"}
                              << QList<int>{met, met, notMet};
    QTest::newRow("no wind") << std::vector<InventoryField>{field("prmsl", 0)}
                             << QStringList{"00:00h or 12:00h time reference: met (00:00 UTC)",
                                            "Only WIND values: not met, the file holds no 10 m wind",
                                            "Step 3 hours: not met, no forecast time"}
                             << QList<int>{met, notMet, notMet};
}

void TestInventoryReport::requirements()
{
    QFETCH(std::vector<InventoryField>, fields);
    QFETCH(QStringList, texts);
    QFETCH(QList<int>, verdicts);
    const auto report = zef::reportInventory(zef::summariseInventory(fields), {{"f.grb", 0}});
    QStringList gotTexts;
    QList<int> gotVerdicts;
    for (const zef::Requirement &r : report.requirements) {
        gotTexts << QString::fromStdString(r.text);
        gotVerdicts << int(r.verdict);
    }
    QCOMPARE(gotTexts, texts);
    QCOMPARE(gotVerdicts, verdicts);
}

void TestInventoryReport::zoneAgainstArea_data()
{
    QTest::addColumn<std::vector<InventoryField>>("fields");
    QTest::addColumn<Zone>("zone");
    QTest::addColumn<QString>("area");
    QTest::addColumn<QString>("warning");
    const auto sample = winds({{192, 3}});
    const QString sampleArea = "Area 70N to 25N, 60W to 30E; grid 91 × 46 points every 1° × 1° (regular_ll)";
    const QString stops = ": Convert will stop at the first point outside";

    // Zone: north, south, west, east.
    QTest::newRow("inside, on the edges") << sample << Zone{70, 25, -60, 30} << sampleArea << "";
    QTest::newRow("west edge outside")
        << sample << Zone{60, 35, -65, 10} << sampleArea
        << "the zone's west edge 65W lies outside the file, which starts at 60W" + stops;
    QTest::newRow("north and east outside")
        << sample << Zone{72, 35, -10, 35} << sampleArea
        << "the zone's north edge 72N lies outside the file, whose northern edge is 70N; the zone's east edge 35E "
           "lies outside the file, which ends at 30E" + stops;
    QTest::newRow("south outside")
        << sample << Zone{30, 20, -10, 0} << sampleArea
        << "the zone's south edge 20N lies outside the file, whose southern edge is 25N" + stops;

    // Wholly outside: every edge that lies outside is named.
    QTest::newRow("wholly east of the file")
        << sample << Zone{60, 55, 40, 50} << sampleArea
        << "the zone lies outside the file: the zone's west edge 40E lies outside the file, which ends at 30E; the "
           "zone's east edge 50E lies outside the file, which ends at 30E: Convert will stop at its first point";
    QTest::newRow("wholly south-west of the file")
        << sample << Zone{20, 10, -80, -70} << sampleArea
        << "the zone lies outside the file: the zone's north edge 20N lies outside the file, whose southern edge is "
           "25N; the zone's south edge 10N lies outside the file, whose southern edge is 25N; the zone's west edge "
           "80W lies outside the file, which starts at 60W; the zone's east edge 70W lies outside the file, which "
           "starts at 60W: Convert will stop at its first point";
    // Corners of a projected grid's box, with at most two decimals.
    QTest::newRow("corners with many decimals")
        << onArea(sample, 61.2777731, 12.190013, -152.8712, -49.384999) << Zone{60, 55, -60, -50}
        << "Area 61.28N to 12.19N, 152.87W to 49.38W; grid 91 × 46 points every 1° × 1° (regular_ll)" << "";

    const auto pacific = onArea(sample, 10, -10.5, 170, -170);
    const QString pacificArea =
        "Area 10N to 10.5S, 170E to 170W across the date line; grid 91 × 46 points every 1° × 1° (regular_ll)";
    QTest::newRow("date line file, zone east of 170E") << pacific << Zone{5, -5, 172, 180} << pacificArea << "";
    QTest::newRow("date line file, zone west of 170W") << pacific << Zone{5, -5, -180, -171} << pacificArea << "";
    QTest::newRow("date line file, zone starts in the gap")
        << pacific << Zone{5, -5, 160, 175} << pacificArea
        << "the zone's west edge 160E lies outside the file, which starts at 170E" + stops;
    QTest::newRow("date line file, zone ends in the gap")
        << pacific << Zone{5, -5, -175, -160} << pacificArea
        << "the zone's east edge 160W lies outside the file, which ends at 170W" + stops;
    QTest::newRow("date line file, zone in the gap")
        << pacific << Zone{5, -5, 150, 160} << pacificArea
        << "the zone lies outside the file: the zone's west edge 150E lies outside the file, which starts at 170E; "
           "the zone's east edge 160E lies outside the file, which ends at 170W: Convert will stop at its first point";
    QTest::newRow("date line file, zone across the gap")
        << pacific << Zone{5, -5, -175, 175} << pacificArea
        << "the zone crosses 170W to 170E, which the file leaves out" + stops;

    const auto globe = onArea(sample, 90, -90, -180, 180);
    QTest::newRow("global file")
        << globe << Zone{70, -70, -180, 180}
        << "Area the whole globe; grid 91 × 46 points every 1° × 1° (regular_ll)" << "";
    const auto band = onArea(sample, 60, -60, -180, 180);
    QTest::newRow("all longitudes, zone beyond 60S")
        << band << Zone{0, -65, -180, 180}
        << "Area all longitudes, 60N to 60S; grid 91 × 46 points every 1° × 1° (regular_ll)"
        << "the zone's south edge 65S lies outside the file, whose southern edge is 60S" + stops;

    // Gaussian grids by their number N; a grid coarser than the zone's points.
    const QString coarse = "the grid is coarser than 1° (about %1° between points): neighbouring points of the zone "
                           "repeat the same values";
    const auto gaussianGlobe = onArea(sample, 89.66, -89.66, -180, 180);
    QTest::newRow("reduced Gaussian N200")
        << onGrid(gaussianGlobe, "reduced_gg", std::nullopt, 400, std::nullopt, std::nullopt)
        << Zone{70, -70, -180, 180} << "Area the whole globe; grid N200, about 0.45° (reduced_gg)" << "";
    QTest::newRow("regular Gaussian N48")
        << onGrid(gaussianGlobe, "regular_gg", 192, 96, 1.875, std::nullopt) << Zone{70, -70, -180, 180}
        << "Area the whole globe; grid 192 × 96 points, N48, about 1.88° (regular_gg)" << coarse.arg("1.88");
    QTest::newRow("every 2.5°") << onGrid(sample, "regular_ll", 37, 19, 2.5, 2.5) << Zone{60, 40, -30, 10}
                                << "Area 70N to 25N, 60W to 30E; grid 37 × 19 points every 2.5° × 2.5° (regular_ll)"
                                << coarse.arg("2.5");

    // The probe table holds every wind field at every point.
    auto shrinking = sample;
    shrinking.end()[-2].north = shrinking.end()[-1].north = 60;
    QTest::newRow("the last wind field on a smaller area")
        << shrinking << Zone{65, 35, -10, 10} << sampleArea
        << "the zone's north edge 65N lies outside the file, whose northern edge is 60N" + stops;

    auto lambert = sample;
    for (InventoryField &f : lambert) {
        f.grid = "lambert";
        f.north = f.south = f.west = f.east = f.di = f.dj = std::nullopt;
    }
    QTest::newRow("projected grid: no area to judge")
        << lambert << Zone{80, 70, 100, 120} << "Area not given in degrees; grid 91 × 46 points (lambert)"
        << "";
}

void TestInventoryReport::zoneAgainstArea()
{
    QFETCH(std::vector<InventoryField>, fields);
    QFETCH(Zone, zone);
    QFETCH(QString, area);
    QFETCH(QString, warning);
    const zef::InventorySummary summary = zef::summariseInventory(fields);
    QCOMPARE(QString::fromStdString(zef::reportInventory(summary, {{"f.grb", 0}}).area), area);
    QCOMPARE(qt(zef::inventoryWarnings(summary, zone)), warning.isEmpty() ? QStringList() : QStringList{warning});
}

// The slots are the first 15 wind times at 09 or 21 UTC, 12 hours apart, in
// the probe table's order, as the table reader keeps them.
void TestInventoryReport::slotRule()
{
    const auto summary = zef::summariseInventory(winds({{240, 3}}));
    std::vector<std::string> expected;
    for (long hour = 9; expected.size() < 15; hour += 12)
        expected.push_back(after(hour));
    QCOMPARE(summary.ownTimes.times, expected);
    QCOMPARE(summary.windTimes.size(), std::size_t(81));
    // The table's order, not the files': the second half listed first.
    auto halves = winds({{240, 3}});
    std::rotate(halves.begin(), halves.begin() + 80, halves.end());
    QCOMPARE(zef::summariseInventory(halves), summary);
    // Hour 09 or 21 is not enough: the time must be 09:00 or 21:00.
    auto halfPast = winds({{36, 12}});
    for (InventoryField &wind : halfPast)
        wind.valid = zef::validTimeText(zef::validTimeMinutes(wind.valid) + 9 * 60 + 30);
    QCOMPARE(zef::summariseInventory(halfPast).ownTimes.times, std::vector<std::string>());
    QCOMPARE(qt(zef::inventoryWarnings(zef::summariseInventory(halfPast), noZone)),
             QStringList{"the file holds no forecast at 09:00 or 21:00 UTC, only at 09:30 and 21:30, so Convert will "
                         "fill no slot and write no result file; filled from the forecasts either side they give "
                         "3 slots"});
}

// The run's age against the clock, and the slots already past; a run ahead
// of the clock says nothing.
void TestInventoryReport::runAge_data()
{
    QTest::addColumn<QString>("now"); // YYYYMMDDHHMM, or empty: no clock
    QTest::addColumn<QString>("age");
    QTest::addColumn<QStringList>("warnings");
    QTest::newRow("no clock") << "" << "" << QStringList{};
    QTest::newRow("before the run") << "202612282300" << "" << QStringList{};
    QTest::newRow("at the first slot") << "202612290900" << "; run 9 h ago" << QStringList{};
    QTest::newRow("one slot past") << "202612291000" << "; run 10 h ago; the first slot is past" << QStringList{};
    QTest::newRow("35 h") << "202612301100" << "; run 35 h ago; the first 3 slots are past" << QStringList{};
    QTest::newRow("47 h") << "202612302359" << "; run 47 h ago; the first 4 slots are past" << QStringList{};
    QTest::newRow("two days") << "202612310000" << "; run of Tue 29 Dec 2026 00:00 UTC, 2 days old; the first 4 slots are past"
                              << QStringList{};
    QTest::newRow("nine days") << "202701070000" << "; run of Tue 29 Dec 2026 00:00 UTC, 9 days old; all 15 slots are past"
                               << QStringList{"every slot lies in the past (run of Tue 29 Dec 2026 00:00 UTC, 9 days "
                                              "old; all 15 slots are past): a newer forecast would tell what is to come"};
    QTest::newRow("a day short of a year") << "202712281200" << "; run of Tue 29 Dec 2026 00:00 UTC, 364 days old; all 15 slots are past"
                               << QStringList{"every slot lies in the past (run of Tue 29 Dec 2026 00:00 UTC, 364 days "
                                              "old; all 15 slots are past): a newer forecast would tell what is to come"};
    QTest::newRow("one year") << "202712290000" << "; run of Tue 29 Dec 2026 00:00 UTC, 1 year old; all 15 slots are past"
                               << QStringList{"every slot lies in the past (run of Tue 29 Dec 2026 00:00 UTC, 1 year "
                                              "old; all 15 slots are past): a newer forecast would tell what is to come"};
}

void TestInventoryReport::runAge()
{
    QFETCH(QString, now);
    QFETCH(QString, age);
    QFETCH(QStringList, warnings);
    zef::ReportContext context;
    if (!now.isEmpty())
        context.now = zef::validTimeMinutes(now.toStdString());
    const auto summary = zef::summariseInventory(winds({{192, 3}}));
    QCOMPARE(QString::fromStdString(zef::reportInventory(summary, {{"f.grb", 0}}, context).run),
             "Run 2026-12-29 00:00 UTC: 0 h to 192 h every 3 h, 65 times" + age);
    QCOMPARE(qt(zef::inventoryWarnings(summary, inside, context)), warnings);
}

// A run decades old, as a file kept from long ago gives it.
void TestInventoryReport::oldRunByItsDate()
{
    std::vector<InventoryField> fields = winds({{24, 3}});
    for (InventoryField &f : fields) {
        f.ref = "200412091200";
        f.valid = zef::validTimeText(zef::validTimeMinutes(f.ref) + zef::validTimeMinutes(f.valid)
                                     - zef::validTimeMinutes("202612290000"));
    }
    zef::ReportContext context;
    context.now = zef::validTimeMinutes("202612301755");
    const std::string run = zef::reportInventory(zef::summariseInventory(fields), {{"f.grb", 0}}, context).run;
    QCOMPARE(QString::fromStdString(run), "Run 2004-12-09 12:00 UTC: 0 h to 24 h every 3 h, 9 times; run of Thu 9 Dec "
                                          "2004 12:00 UTC, 22 years old; all 2 slots are past");
}

void TestInventoryReport::dayTimeText_data()
{
    QTest::addColumn<QString>("time"); // YYYYMMDDHHMM
    QTest::addColumn<QString>("withYear");
    QTest::addColumn<QString>("withoutYear");
    QTest::newRow("the epoch") << "197001010000" << "Thu 1 Jan 1970 00:00" << "Thu 1 Jan 00:00";
    QTest::newRow("before the epoch") << "196912312359" << "Wed 31 Dec 1969 23:59" << "Wed 31 Dec 23:59";
    QTest::newRow("a leap day") << "202802290900" << "Tue 29 Feb 2028 09:00" << "Tue 29 Feb 09:00";
    QTest::newRow("a slot") << "202701052100" << "Tue 5 Jan 2027 21:00" << "Tue 5 Jan 21:00";
}

void TestInventoryReport::dayTimeText()
{
    QFETCH(QString, time);
    QFETCH(QString, withYear);
    QFETCH(QString, withoutYear);
    const std::int64_t minutes = zef::validTimeMinutes(time.toStdString());
    QCOMPARE(QString::fromStdString(zef::dayTimeText(minutes, zef::WithYear::Yes)), withYear);
    QCOMPARE(QString::fromStdString(zef::dayTimeText(minutes, zef::WithYear::No)), withoutYear);
}

// The centre in words and, for NCEP, the model its generating process names.
void TestInventoryReport::model_data()
{
    QTest::addColumn<QString>("centre");
    QTest::addColumn<int>("process"); // -1: the file does not say
    QTest::addColumn<QString>("model");
    QTest::newRow("GFS") << "kwbc" << 96 << "NCEP GFS";
    QTest::newRow("GEFS") << "kwbc" << 107 << "NCEP GEFS";
    QTest::newRow("another NCEP process") << "kwbc" << 44 << "NCEP";
    QTest::newRow("ECMWF") << "ecmf" << 148 << "ECMWF";
    QTest::newRow("DWD without a process") << "edzw" << -1 << "DWD";
    QTest::newRow("a centre not known here") << "xyzw" << -1 << "XYZW";
    QTest::newRow("no centre") << "" << 96 << "";
}

void TestInventoryReport::model()
{
    QFETCH(QString, centre);
    QFETCH(int, process);
    QFETCH(QString, model);
    auto fields = winds({{24, 3}});
    for (InventoryField &f : fields) {
        f.centre = centre.toStdString();
        f.process = process < 0 ? std::nullopt : std::optional<long>(process);
    }
    const auto summary = zef::summariseInventory(fields);
    QCOMPARE(QString::fromStdString(zef::forecastModel(summary)), model);
    QCOMPARE(QString::fromStdString(zef::reportInventory(summary, {{"f.grb", 0}}).run),
             "Run 2026-12-29 00:00 UTC" + (model.isEmpty() ? QString() : " of " + model)
                 + ": 0 h to 24 h every 3 h, 9 times");
}

// One file tells its compression on the first line; of several each gets a
// line of its own, and the first line counts the wind given twice.
void TestInventoryReport::filesNamedEach()
{
    zef::Inventory one{{{1, "bzip2", "/gribs/f.grb2.bz2"}}, winds({{24, 3}})};
    QCOMPARE(QString::fromStdString(zef::reportInventory(zef::summariseInventory(one), {{"f.grb2.bz2", 1'500}}).file),
             "f.grb2.bz2: 2 kB, bzip2-compressed, 18 fields, GRIB2");

    auto second = winds({{48, 3}});
    second.erase(second.begin(), second.begin() + 16); // 24 h to 48 h: 24 h is given twice
    for (InventoryField &f : second)
        f.file = 2;
    auto fields = winds({{24, 3}});
    fields[16].droppedFor = zef::FieldId{2, 1};
    fields[17].droppedFor = zef::FieldId{2, 2};
    fields.insert(fields.end(), second.begin(), second.end());
    const zef::Inventory two{{{1, "none", "/gribs/a.grb2"}, {2, "gzip", "/gribs/b.grb2.gz"}}, fields};
    const auto report = zef::reportInventory(zef::summariseInventory(two), {{"a.grb2", 600'000}, {"b.grb2.gz", 90'000}});
    QCOMPARE(QString::fromStdString(report.file),
             "2 files: 690 kB, 36 fields, GRIB2; 2 wind fields given twice left out (the newer run kept, for the same "
             "run the file given first)");
    QCOMPARE(qt(report.files), (QStringList{"a.grb2: 600 kB, 18 fields", "b.grb2.gz: 90 kB, gzip-compressed, 18 fields"}));
    QCOMPARE(QString::fromStdString(report.slotLine),
             "Convert fills 4 of 15 slots: 2026-12-29 09:00 to 2026-12-30 21:00 UTC");
}

void TestInventoryReport::hours()
{
    QCOMPARE(zef::hoursBetween("202612290000", "202701050900"), 177L);
    QCOMPARE(zef::hoursBetween("202802281200", "202803010000"), 36L); // a leap year
    QCOMPARE(zef::hoursBetween("202612291200", "202612290000"), -12L);
    QCOMPARE(QString::fromStdString(zef::timeText("202612290900")), "2026-12-29 09:00");
}

// The area's sides in map pixels: x = (lon + 180) * 400 / 180, y = (90 - lat) * 300 / 90.
void TestInventoryReport::outline()
{
    using zef::MapLine;
    QCOMPARE(zef::areaOutline({70, 25, -60, 30}),
             (std::vector<MapLine>{{267, 67, 467, 67}, {267, 217, 467, 217}, {267, 67, 267, 217}, {467, 67, 467, 217}}));
    // Across the date line: two parts, open at the map's edges.
    QCOMPARE(zef::areaOutline({10, -10.5, 170, -170}),
             (std::vector<MapLine>{{778, 267, 799, 267}, {778, 335, 799, 335}, {778, 267, 778, 335},
                                   {0, 267, 22, 267}, {0, 335, 22, 335}, {22, 267, 22, 335}}));
    QCOMPARE(zef::areaOutline({60, -60, -180, 180}), (std::vector<MapLine>{{0, 100, 799, 100}, {0, 500, 799, 500}}));
    QCOMPARE(zef::areaOutline({90, -90, -180, 180}), std::vector<MapLine>{});
    QCOMPARE(zef::areaOutline({89.784877, -89.784877, -180, 180}), std::vector<MapLine>{}); // global Gaussian
    QCOMPARE(zef::areaOutline({90, 0, 0, 180}),
             (std::vector<MapLine>{{400, 300, 799, 300}, {400, 0, 400, 300}, {799, 0, 799, 300}}));
}

void TestInventoryReport::insideEdge_data()
{
    QTest::addColumn<double>("lat");
    QTest::addColumn<double>("lon");
    QTest::addColumn<bool>("acrossDateLine");
    QTest::addColumn<bool>("roundPole");
    //                        lat    lon   across the date line, round the North Pole
    QTest::newRow("on 180") << 0.0 << 180.0 << true << false;
    QTest::newRow("west of 180") << 5.0 << 175.0 << true << false;
    QTest::newRow("east of 180") << -5.0 << -175.0 << true << false;
    QTest::newRow("Greenwich") << 0.0 << 0.0 << false << false;
    QTest::newRow("north of the ring") << 80.0 << 45.0 << false << true;
    QTest::newRow("at the pole's far side") << 70.0 << -120.0 << false << true;
    QTest::newRow("south of the ring") << 50.0 << 0.0 << false << false;
}

// A place inside a grid's edge: a ring across the date line, and one that
// goes round the North Pole and holds it.
void TestInventoryReport::insideEdge()
{
    QFETCH(double, lat);
    QFETCH(double, lon);
    QFETCH(bool, acrossDateLine);
    QFETCH(bool, roundPole);
    zef::GribArea dateLine{10, -10, 170, -170, {{170, 10, 0}, {-170, 10, 0}, {-170, -10, 0}, {170, -10, 0}}};
    zef::GribArea pole{90, 60, -180, 180, {{0, 60, 0}, {90, 60, 0}, {180, 60, 0}, {-90, 60, 0}}};
    QCOMPARE(zef::insideEdge(dateLine, lat, lon), acrossDateLine);
    QCOMPARE(zef::insideEdge(pole, lat, lon), roundPole);
}

QTEST_APPLESS_MAIN(TestInventoryReport)
#include "test_inventoryreport.moc"
