// zeferon-convert with degrib: the sample forecast converted without a
// display, its files byte for byte those of the window's OK and Convert, and
// its picture; every failure with status 1 and the error box's message and
// path. Help, usage errors and the stand-in decoder's runs are in
// test_convertprogram, which runs on Windows too.

#include "convertrun.h"
#include "gribfixture.h"
#include "testutil.h"
#include "tform1.h"
#include "windowdriver.h"
#include "windowtest.h"

#include "gribinventory.h"
#include "outputs.h"
#include "paths.h"
#include "probetablereader.h"
#include "wind.h"
#include "windpicture.h"

#include <QDateTime>
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>

namespace fs = std::filesystem;
using testutil::slurp;

namespace {

// The forecast times 00, 09 and 21 of 29 Dec 2026 over 40..50 N, 20..0 W:
// two slots.
void writeTwoSlotGrib(const fs::path &path)
{
    gribfixture::LatLonArea area{.ni = 21, .nj = 11, .lat1 = 50, .lon1 = -20, .lat2 = 40, .lon2 = 0};
    std::vector<gribfixture::Field> fields;
    for (long step : {0L, 9L, 21L}) {
        fields.push_back({.area = area, .parameter = gribfixture::windU10(), .extra = {}, .stepHours = step,
                          .value = [](double, double) { return 4.0; }});
        fields.push_back({.area = area, .parameter = gribfixture::windV10(), .extra = {}, .stepHours = step,
                          .value = [](double, double) { return -3.0; }});
    }
    gribfixture::writeFile(path.string(), fields);
}

// A copy of the sample with the forecast hours that `keep` says: its
// messages (one field each, U and V every 3 hours from 0 h) copied as they are.
void writeSampleCopy(const fs::path &path, const std::function<bool(long hour)> &keep)
{
    const std::string sample = slurp(SAMPLE_GRIB);
    std::string copy;
    long index = 0;
    for (std::size_t at = 0; at + 16 <= sample.size(); ++index) {
        QCOMPARE(sample.compare(at, 4, "GRIB"), 0);
        std::size_t length = 0;
        for (std::size_t k = 8; k < 16; ++k)
            length = length << 8 | static_cast<unsigned char>(sample[at + k]);
        if (keep(index / 2 * 3))
            copy += sample.substr(at, length);
        at += length;
    }
    QCOMPARE(index, 130L);
    testutil::spit(path, copy);
}

// The probe table's U and V by valid time, each row's values in header order.
struct ProbeTable {
    QStringList labels;
    std::map<QString, std::pair<QList<float>, QList<float>>> winds;
};

ProbeTable readTable(const fs::path &path)
{
    ProbeTable table;
    const QStringList lines = QString::fromStdString(slurp(path)).split(QRegularExpression("\\r?\\n"), Qt::SkipEmptyParts);
    table.labels = lines.front().split(';').mid(4);
    for (const QString &line : lines.mid(1)) {
        const QStringList fields = line.split(';');
        QList<float> values;
        for (const QString &value : fields.mid(4))
            values << value.toFloat();
        auto &pair = table.winds[fields[3]];
        (fields[0] == "UGRD" ? pair.first : pair.second) = values;
    }
    return table;
}

// Every GRID of the XML file against the table, computed here: slot d lies
// at 09:00 on 29 December plus 12 d hours; a time the table holds gives its
// own U and V, any other U and V linear in time between the times either side.
void checkSlotsAgainstTable(const std::string &xml, const ProbeTable &table, int filledSlots)
{
    const QStringList lines = QString::fromStdString(xml).split("\r\n");
    QCOMPARE(std::count_if(lines.begin(), lines.end(), [](const QString &line) { return line.startsWith("<GRID "); }),
             qsizetype(filledSlots));
    const QDateTime first(QDate(2026, 12, 29), QTime(9, 0), Qt::UTC);
    int d = -1;
    QList<float> U, V;
    for (const QString &line : lines) {
        if (line.startsWith("<GRID ")) {
            ++d;
            QCOMPARE(line, QStringLiteral("<GRID TM=\"%1\" >").arg(d * 12));
            const QDateTime at = first.addSecs(qint64(d) * 12 * 3600);
            const auto after = table.winds.lower_bound(at.toString("yyyyMMddHHmm"));
            QVERIFY(after != table.winds.end());
            if (after->first == at.toString("yyyyMMddHHmm")) {
                U = after->second.first;
                V = after->second.second;
                continue;
            }
            QVERIFY(after != table.winds.begin());
            const auto before = std::prev(after);
            const auto time = [](const QString &text) {
                QDateTime valid = QDateTime::fromString(text, "yyyyMMddHHmm");
                valid.setTimeSpec(Qt::UTC);
                return valid.toSecsSinceEpoch();
            };
            const double weight = double(at.toSecsSinceEpoch() - time(before->first))
                                / double(time(after->first) - time(before->first));
            U.clear();
            V.clear();
            for (qsizetype k = 0; k < table.labels.size(); ++k) {
                const auto along = [weight](float a, float b) { return float(a + (double(b) - a) * weight); };
                U << along(before->second.first[k], after->second.first[k]);
                V << along(before->second.second[k], after->second.second[k]);
            }
        } else if (line.startsWith("<P ")) {
            static const QRegularExpression point("^<P LAT=\"(-?\\d+)\" LON=\"(-?\\d+)\" ");
            const QRegularExpressionMatch match = point.match(line);
            const qsizetype k = table.labels.indexOf(match.captured(1) + "/" + match.captured(2));
            QVERIFY(k >= 0);
            const float knots = zef::windSpeedKnots(U[k], V[k]);
            QCOMPARE(line, QStringLiteral("<P LAT=\"%1\" LON=\"%2\" TWS=\"%3\" TWD=\"%4\" /> ")
                               .arg(match.captured(1), match.captured(2),
                                    QString::fromStdString(zef::speedText(knots)))
                               .arg(zef::windDirection(U[k], V[k])));
        }
    }
}

const QString zone = QStringLiteral("50,-20,40,-5");

} // namespace

class TestConvert : public FolderTest {
    Q_OBJECT
private slots:
    void sampleWithPictureWithoutDisplay();
    void sameFilesAsTheWindow();
    void sampleInTwoHalvesEitherWay();
    void failuresAsTheErrorBoxShowsThem_data();
    void failuresAsTheErrorBoxShowsThem();
    void unfilledSlotAndUnwritablePicture();
    void sixHourlyCopyWithAndWithoutFilling();
    void gapInTheMiddle();
    void ownTimesTheSameWithFilling();

private:
    // OK and Convert in the window, in `folder`; the error box's text and
    // path, or empty ones when none came up.
    ErrorBoxSeen windowRoad(const fs::path &folder, zef::Zone zone, const QString &grib);
};

void TestConvert::sampleWithPictureWithoutDisplay()
{
    const fs::path work = root / "work";
    fs::create_directories(work); // without temp/: the program makes it
    // Options in any order, the GRIB file among them, the folder relative.
    const Run run = convertProgram({"--png", "wind.png", "--folder", "work", SAMPLE_GRIB, "--zone", "50,-20,40,-5",
                                    "--size", "900x600", "--slot", "4"},
                                   root);
    QCOMPARE(run.err, QString());
    QCOMPARE(run.status, 0);
    const fs::path base = work / "temp" / "202612290900_50N20W40N5W";
    QCOMPARE(run.out, testutil::shown(base) + ".nav\n" + testutil::shown(base) + ".XML\n"
                          + QStringLiteral("wind.png\n"));
    QVERIFY(fs::is_regular_file(work / "temp" / "pntfile.txt"));
    QVERIFY(slurp(base.string() + ".XML").find("<GRID TM=\"168\" >") != std::string::npos);
    const QImage picture(QString::fromStdString((root / "wind.png").string()));
    QCOMPARE(picture.size(), QSize(900, 600));
    QCOMPARE(testutil::entriesIn(root), std::size_t(2)); // work/ and wind.png, no temporary left

    // The title names the model as the window's does, from degrib's
    // inventory of the sample (centre ecmf), whose list stays in temp/.
    QCOMPARE(zef::readInventoryFile(zef::fromPath(work / "temp" / "inventory.txt")).fields.size(), std::size_t(130));
    std::int32_t LATLON = 0;
    const zef::WindGrid grid = zef::readProbeTable(zef::fromPath(fs::absolute(work)), LATLON);
    QCOMPARE(zef::picture::runText(grid, 4, "ECMWF"), std::string("ECMWF run of Tue 29 Dec 2026 00:00 UTC"));
    const QImage withModel = zef::picture::drawWindPicture(grid, 4, {900, 600}, 1, "ECMWF");
    const QImage withoutModel = zef::picture::drawWindPicture(grid, 4, {900, 600});
    QVERIFY(withModel != withoutModel);
    QCOMPARE(picture.convertToFormat(withModel.format()), withModel);
}

ErrorBoxSeen TestConvert::windowRoad(const fs::path &folder, zef::Zone zone, const QString &grib)
{
    qputenv("PATH", testutil::pathWithFirst(DEGRIB_FOLDER, originalPath));
    QDir::setCurrent(QString::fromStdString(folder.string()));
    TForm1 form;
    form.show();
    const ErrorBoxSeen seen = okAndConvert(form, zone, grib.toStdString());
    QDir::setCurrent(originalFolder);
    return seen;
}

void TestConvert::sameFilesAsTheWindow()
{
    const fs::path byWindow = root / "window";
    const fs::path byProgram = root / "program";
    for (const fs::path &folder : {byWindow, byProgram})
        fs::create_directories(folder / "temp");
    QCOMPARE(windowRoad(byWindow, {.north = 50, .south = 40, .west = -20, .east = -5}, SAMPLE_GRIB).text,
             noErrorBox);
    const Run run = convertProgram({"--zone", "50,-20,40,-5", SAMPLE_GRIB}, byProgram);
    QCOMPARE(run.status, 0);
    for (const char *name : {"202612290900_50N20W40N5W.nav", "202612290900_50N20W40N5W.XML", "pntfile.txt",
                             "test.prb", "Wind_XMLtest.txt", "Wind_XMLvalue.txt"}) {
        const std::string made = slurp(byProgram / "temp" / name);
        QVERIFY2(!made.empty(), name);
        QVERIFY2(made == slurp(byWindow / "temp" / name), name);
    }
}

// The sample cut at the message nearest its middle, the halves given in
// either order: the same table and result files as the whole.
void TestConvert::sampleInTwoHalvesEitherWay()
{
    const std::string sample = slurp(SAMPLE_GRIB);
    std::size_t cut = 0;
    while (cut < sample.size() / 2) {
        QCOMPARE(sample.substr(cut, 4), std::string("GRIB"));
        std::uint64_t length = 0;
        for (int k = 8; k < 16; ++k)
            length = length << 8 | static_cast<unsigned char>(sample[cut + std::size_t(k)]);
        cut += std::size_t(length);
    }
    testutil::spit(root / "first.grb2", sample.substr(0, cut));
    testutil::spit(root / "second.grb2", sample.substr(cut));
    const QString first = testutil::shown(root / "first.grb2");
    const QString second = testutil::shown(root / "second.grb2");
    const std::pair<const char *, QStringList> runs[] = {
        {"whole", {SAMPLE_GRIB}}, {"in order", {first, second}}, {"other way", {second, first}}};
    for (const auto &[name, files] : runs) {
        fs::create_directories(root / name);
        const Run run = convertProgram(QStringList{"--zone", "50,-20,40,-5"} + files, root / name);
        QCOMPARE(run.err, QString());
        QCOMPARE(run.status, 0);
    }
    for (const char *name : {"202612290900_50N20W40N5W.nav", "202612290900_50N20W40N5W.XML", "test.prb"}) {
        const std::string whole = slurp(root / "whole" / "temp" / name);
        QVERIFY2(!whole.empty(), name);
        QVERIFY2(whole == slurp(root / "in order" / "temp" / name), name);
        QVERIFY2(whole == slurp(root / "other way" / "temp" / name), name);
    }
}

void TestConvert::failuresAsTheErrorBoxShowsThem_data()
{
    QTest::addColumn<QString>("zone");
    QTest::addColumn<QString>("grib");
    QTest::newRow("not a GRIB file") << "50,-20,40,-5" << "pntfile-like.txt";
    QTest::newRow("zone beyond the forecast") << "80,-20,75,-5" << SAMPLE_GRIB;
}

// The program's message is the window's, for the same failure.
void TestConvert::failuresAsTheErrorBoxShowsThem()
{
    QFETCH(QString, zone);
    QFETCH(QString, grib);
    const fs::path byWindow = root / "window";
    const fs::path byProgram = root / "program";
    for (const fs::path &folder : {byWindow, byProgram}) {
        fs::create_directories(folder / "temp");
        testutil::spit(folder / "pntfile-like.txt", "46/-2,46,-2\r\n");
    }
    const QStringList corners = zone.split(',');
    const zef::Zone asZone{.north = corners[0].toInt(), .south = corners[2].toInt(), .west = corners[1].toInt(),
                           .east = corners[3].toInt()};
    const auto [message, path] = windowRoad(byWindow, asZone, grib);
    QVERIFY(message != noErrorBox);

    const Run run = convertProgram({"--zone", zone, grib}, byProgram);
    QCOMPARE(run.status, 1);
    QCOMPARE(run.out, QString());
    QString expected = QStringLiteral("zeferon-convert: ") + message;
    if (!path.isEmpty())
        expected += QStringLiteral(": ") + QString(path).replace(testutil::shown(byWindow), testutil::shown(byProgram));
    QCOMPARE(run.err, expected + '\n');
}

void TestConvert::unfilledSlotAndUnwritablePicture()
{
    const fs::path grib = root / "two slots.grb2";
    writeTwoSlotGrib(grib);
    const QString file = QString::fromStdString(grib.string());

    Run run = convertProgram({"--zone", "45,-10,44,-9", "--png", "w.png", "--slot", "2", file}, root);
    QCOMPARE(run.status, 1);
    QCOMPARE(run.err, QStringLiteral("zeferon-convert: Slot 2 is not filled: the slots are 0 to 1\n"));
    // Refused once the table is read, before any result file.
    QCOMPARE(run.out, QString());
    QVERIFY(!fs::exists(root / "temp" / "202612290900_45N10W44N9W.nav"));
    QVERIFY(!fs::exists(root / "temp" / "202612290900_45N10W44N9W.XML"));
    QVERIFY(!fs::exists(root / "w.png"));

    run = convertProgram({"--zone", "45,-10,44,-9", "--png", "no folder/w.png", "--slot", "1", file}, root);
    QCOMPARE(run.status, 1);
    QCOMPARE(run.err, QStringLiteral("zeferon-convert: Invalid filename: %1\n")
                          .arg(QDir::toNativeSeparators(QStringLiteral("no folder/w.png"))));
}

// Without filling the 6-hourly copy fills no slot: neither file is written,
// and standard error says why and what to do. With filling, every slot is
// filled halfway between the forecasts three hours either side.
void TestConvert::sixHourlyCopyWithAndWithoutFilling()
{
    const fs::path grib = root / "six-hourly.grb2";
    writeSampleCopy(grib, [](long hour) { return hour % 6 == 0; });
    const QString file = testutil::shown(grib);
    for (const char *folder : {"plain", "filled"})
        fs::create_directories(root / folder / "temp");

    Run run = convertProgram({"--zone", zone, "--folder", "plain", file}, root);
    QCOMPARE(run.status, 1);
    QCOMPARE(run.out, QString());
    QCOMPARE(run.err, QStringLiteral("zeferon-convert: Convert filled no forecast slot, so it wrote neither result "
                                     "file: those of an earlier Convert are as they were.\nThe forecast's valid "
                                     "times run from 2026-12-29 00:00 to 2027-01-06 00:00 UTC, with none at 09:00 or "
                                     "21:00 UTC.\nAdd --fill-times to fill 15 slots from the forecasts either "
                                     "side.\n"));
    QVERIFY(!fs::exists(root / "plain" / "temp" / "_50N20W40N5W.nav"));
    QVERIFY(!fs::exists(root / "plain" / "temp" / "_50N20W40N5W.XML"));

    run = convertProgram({"--zone", zone, "--fill-times", "--folder", "filled", file}, root);
    QCOMPARE(run.err, QString());
    QCOMPARE(run.status, 0);
    const fs::path temp = root / "filled" / "temp";
    checkSlotsAgainstTable(slurp(temp / "202612290900_50N20W40N5W.XML"), readTable(temp / "test.prb"), 15);
}

// A forecast time missing in the middle (21:00 on the second day): the slots
// stop before it, so that TM stays true, or it is filled from 18:00 and 00:00.
void TestConvert::gapInTheMiddle()
{
    const fs::path grib = root / "gap.grb2";
    writeSampleCopy(grib, [](long hour) { return hour != 45; });
    const QString file = testutil::shown(grib);
    for (const char *folder : {"plain", "filled"})
        fs::create_directories(root / folder / "temp");
    for (const char *folder : {"plain", "filled"}) {
        const bool filling = std::string(folder) == "filled";
        QStringList arguments{"--zone", zone, "--folder", folder, file};
        if (filling)
            arguments << "--fill-times";
        const Run run = convertProgram(arguments, root);
        QCOMPARE(run.status, 0);
        const fs::path temp = root / folder / "temp";
        checkSlotsAgainstTable(slurp(temp / "202612290900_50N20W40N5W.XML"), readTable(temp / "test.prb"),
                               filling ? 15 : 3);
    }
}

// A file with its own 09:00 and 21:00 gives the same bytes with filling.
void TestConvert::ownTimesTheSameWithFilling()
{
    for (const char *folder : {"plain", "filled"})
        fs::create_directories(root / folder / "temp");
    QCOMPARE(convertProgram({"--zone", zone, "--folder", "plain", SAMPLE_GRIB}, root).status, 0);
    QCOMPARE(convertProgram({"--zone", zone, "--folder", "filled", "--fill-times", SAMPLE_GRIB}, root).status, 0);
    for (const char *name : {"202612290900_50N20W40N5W.nav", "202612290900_50N20W40N5W.XML", "Wind_XMLvalue.txt"}) {
        const std::string made = slurp(root / "filled" / "temp" / name);
        QVERIFY2(!made.empty(), name);
        QVERIFY2(made == slurp(root / "plain" / "temp" / name), name);
    }
}

QTEST_MAIN(TestConvert)
#include "test_convert.moc"
