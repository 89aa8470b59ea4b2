// The StepA panel through the real window: Choose runs degrib -I, the panel
// shows what the file holds and warns in time, the file's area is outlined
// on the map under the zone's XOR drawing, and a Convert that filled no slot
// ends with a warning box.

#include "gribfixture.h"
#include "outputs.h"
#include "testutil.h"
#include "tform1.h"
#include "windowdriver.h"
#include "windowtest.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QCompleter>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <memory>

namespace fs = std::filesystem;
using gribfixture::Field;

Q_DECLARE_METATYPE(std::vector<Field>)

namespace {

constexpr QRgb outline = 0xFFFF00FF;
// The clock of StepA's run age: 35 hours after the sample's run.
constexpr const char *sampleClock = "202612301100";

Field windField(gribfixture::Keys parameter, long stepHours)
{
    Field f;
    f.area = gribfixture::LatLonArea{91, 46, 70, -60, 25, 30, false, false, false};
    f.parameter = std::move(parameter);
    f.stepHours = stepHours;
    f.value = [](double lat, double lon) { return lat / 10 + lon / 100; };
    f.bitsPerValue = 12;
    return f;
}

// U and V every `step` hours from 0 h to `until`, then every `laterStep` to `end`.
std::vector<Field> forecast(long until, long step, long end = 0, long laterStep = 0)
{
    std::vector<Field> fields;
    long hour = 0;
    for (; hour <= until; hour += step) {
        fields.push_back(windField(gribfixture::windU10(), hour));
        fields.push_back(windField(gribfixture::windV10(), hour));
    }
    for (hour = until + laterStep; laterStep > 0 && hour <= end; hour += laterStep) {
        fields.push_back(windField(gribfixture::windU10(), hour));
        fields.push_back(windField(gribfixture::windV10(), hour));
    }
    return fields;
}

} // namespace

class TestInventoryPanel : public WindowTest {
    Q_OBJECT
private slots:
    void init() override;
    void cleanup() override;
    void sampleBeforeAndAfterChoose();
    void outlineUnderTheZone();
    void projectedGridsEdge();
    void generatedFiles_data();
    void generatedFiles();
    void unreadableFile();
    void timeLimit();
    void warningBoxAfterConvertWithoutSlots();
    void severalFiles();
    void typedNamesListClosesWithTheDialog();
    void startedWithFiles();

private:
    QString text(const char *name) const { return control<QLabel>(*form, name)->text(); }
    QStringList panel() const
    {
        return {text("InventoryFile"), text("InventoryRun"), text("InventoryArea"), text("InventorySlots")};
    }
    QStringList requirements() const
    {
        return {text("Requirement1"), text("Requirement2"), text("Requirement3")};
    }
    // Choose through the dialog, the message box dismissed; then waits for
    // the panel to leave "reading".
    bool choose(const QString &file);
    // The sample as the file dialog takes it: SAMPLE_GRIB is a path of the
    // build machine, for Windows on no drive.
    static QString sampleGrib() { return testutil::shown(fs::absolute(SAMPLE_GRIB)); }
    bool panelSettled() const { return !text("InventoryFile").endsWith(QStringLiteral("reading what it holds...")); }
    QString writeGrib(const char *name, const std::vector<Field> &fields) const
    {
        const fs::path path = work / name;
        gribfixture::writeFile(zef::displayPath(path), fields);
        return testutil::shown(path);
    }
};

void TestInventoryPanel::init()
{
    openWindow();
    form->setClock([] { return zef::validTimeMinutes(sampleClock); });
    putFirstOnPath(DEGRIB_FOLDER);
}

void TestInventoryPanel::cleanup()
{
    closeWindow();
    qunsetenv("FAKE_DEGRIB_INVENTORY");
    qunsetenv("FAKE_DEGRIB_RECORD");
}

bool TestInventoryPanel::choose(const QString &file)
{
    form->OpenDialog1.setOption(QFileDialog::DontUseNativeDialog);
    ModalAnswer<QFileDialog> pick([&](QFileDialog *dialog) { typeFileName(dialog, file); });
    ModalAnswer<QMessageBox> dismiss([](QMessageBox *box) { box->button(QMessageBox::Ok)->click(); });
    QTest::mouseClick(control<QPushButton>(*form, "Choose"), Qt::LeftButton);
    if (!pick.answered() || !dismiss.answered())
        return false;
    return QTest::qWaitFor([this] { return panelSettled(); }, 20000);
}

// Before Choose one line says what will show; after it, the sample's run,
// area, 15 slots and three requirements met; a zone reaching west of the
// file brings the warning at once.
void TestInventoryPanel::sampleBeforeAndAfterChoose()
{
    QCOMPARE(panel(), (QStringList{"Choose a GRIB file to see here what it holds, the slots Convert will fill and any "
                                   "warnings",
                                   "", "", ""}));
    QVERIFY(choose(sampleGrib()));
    QCOMPARE(panel().mid(1), (QStringList{
                                 "Run 2026-12-29 00:00 UTC of ECMWF: 0 h to 192 h every 3 h, 65 times; run 35 h "
                                 "ago; the first 3 slots are past",
                                 "Area 70N to 25N, 60W to 30E; grid 91 × 46 points every 1° × 1° (regular_ll)",
                                 "Convert fills 15 of 15 slots: 2026-12-29 09:00 to 2027-01-05 09:00 UTC",
                             }));
    QVERIFY2(text("InventoryFile").startsWith("sample-natlantic.grb2: "), qPrintable(text("InventoryFile")));
    QVERIFY2(text("InventoryFile").endsWith(" kB, 130 fields, GRIB2"), qPrintable(text("InventoryFile")));
    QCOMPARE(requirements(), (QStringList{"✓ 00:00h or 12:00h time reference: met (00:00 UTC)",
                                          "✓ Only WIND values: met", "✓ Step 3 hours: met"}));
    QCOMPARE(text("InventoryWarnings"), QString());

    // 65 W (x 255) to 9 W, 60 N (y 100) to 45 N.
    dragOnMap(*form, QPoint(255, 100), QPoint(380, 150));
    QCOMPARE(form->LONGW, -65);
    QCOMPARE(text("InventoryWarnings"), "Warning: the zone's west edge 65W lies outside the file, which starts at "
                                        "60W: Convert will stop at the first point outside");
    dragOnMap(*form, QPoint(300, 100), QPoint(380, 150));
    QCOMPARE(text("InventoryWarnings"), QString());
}

// A Lambert file is outlined by its true edge, not by its box: the box's
// corners lie off the grid and stay unpainted, the grid's first point is on
// the line; a zone in the box but partly off the edge is judged against it.
void TestInventoryPanel::projectedGridsEdge()
{
    const gribfixture::GridKeys ncep = gribfixture::lambertGrid(185, 129, 12.19, -133.459, -95, 25, 25, 40.635);
    std::vector<Field> fields = forecast(24, 3);
    for (Field &f : fields) {
        f.area.reset();
        f.grid = ncep;
        f.value = {};
        f.valueAt = [](std::size_t) { return 1.0; };
    }
    double north = -90, west = 180;
    for (const auto &[lat, lon] : gribfixture::gridPoints(gribfixture::encode(fields[0]))) {
        north = std::max(north, lat);
        west = std::min(west, std::remainder(lon, 360.0));
    }
    const QImage &surface = form->mapSurface();
    const QPoint boxCorner(int(std::lround((west + 180) * 400 / 180)), int(std::lround((90 - north) * 300 / 90)));
    const QPoint firstPoint(int(std::lround((-133.459 + 180) * 400 / 180)), int(std::lround((90 - 12.19) * 300 / 90)));
    QVERIFY(choose(writeGrib("lambert.grb2", fields)));
    QCOMPARE(surface.pixel(firstPoint), outline);
    QVERIFY(surface.pixel(boxCorner) != outline);
    QVERIFY(surface.pixel(boxCorner + QPoint(3, 3)) != outline);

    dragOnMap(*form, QPoint(267, 100), QPoint(289, 117)); // 60N 60W to 55N 50W
    QVERIFY2(text("InventoryWarnings").contains("22 of 66 points lie off the grid and will read 9999"),
             qPrintable(text("InventoryWarnings")));
}

// The outline is part of the clean picture: a press keeps it, the XOR
// rectangle inverts it and takes itself away again, and a Choose made over a
// finished zone keeps that zone's inversion exactly.
void TestInventoryPanel::outlineUnderTheZone()
{
    const QImage &surface = form->mapSurface();
    const QRgb mapAtEdge = surface.pixel(267, 120);
    const QRgb mapBelow = surface.pixel(267, 180);
    dragOnMap(*form, QPoint(255, 100), QPoint(380, 150)); // the zone's inside is shown inverted
    QCOMPARE(surface.pixel(267, 120), 0xFF000000 | (~mapAtEdge & 0xFFFFFF));

    QVERIFY(choose(sampleGrib()));
    // 60 W is column 267, 70 N row 67 and 25 N row 217.
    QCOMPARE(surface.pixel(267, 120), 0xFF000000 | (~outline & 0xFFFFFF)); // still inverted, now over the outline
    QCOMPARE(surface.pixel(267, 180), outline);
    QCOMPARE(surface.pixel(400, 67), outline);
    QCOMPARE(surface.pixel(467, 217), outline);
    QVERIFY(surface.pixel(268, 180) != outline);

    sendToMap(*form, QEvent::MouseMove, QPoint(250, 100), Qt::NoButton, Qt::NoButton);
    sendToMap(*form, QEvent::MouseButtonPress, QPoint(250, 100), Qt::LeftButton, Qt::LeftButton);
    QCOMPARE(surface.pixel(267, 120), outline); // a press repaints clean, outline included
    moveHolding(*form, QPoint(300, 150));
    QCOMPARE(surface.pixel(267, 120), 0xFF000000 | (~outline & 0xFFFFFF)); // XOR with the white brush
    moveHolding(*form, QPoint(250, 100));
    QCOMPARE(surface.pixel(267, 120), outline); // and taken away
    sendToMap(*form, QEvent::MouseButtonRelease, QPoint(250, 100), Qt::LeftButton, Qt::NoButton);

    // A global file draws none; the next Choose replaces the old outline.
    gribfixture::LatLonArea globe{36, 19, 90, 0, -90, 350, false, false, false};
    std::vector<Field> global = forecast(24, 3);
    for (Field &f : global)
        f.area = globe;
    QVERIFY(choose(writeGrib("global.grb2", global)));
    QCOMPARE(surface.pixel(267, 180), mapBelow);
    QVERIFY(surface.pixel(400, 67) != outline);
}

void TestInventoryPanel::generatedFiles_data()
{
    QTest::addColumn<std::vector<Field>>("fields");
    QTest::addColumn<QString>("slotLine");
    QTest::addColumn<QStringList>("requirements");
    QTest::addColumn<QString>("warnings");

    QTest::newRow("6-hourly") << forecast(240, 6)
                              << "Convert fills 0 of 15 slots (15 with filled times): no forecast at 09:00 or 21:00 UTC"
                              << QStringList{"✓ 00:00h or 12:00h time reference: met (00:00 UTC)",
                                             "✓ Only WIND values: met", "✗ Step 3 hours: not met, every 6 h"}
                              << "Warning: the file holds no forecast at 09:00 or 21:00 UTC, only at 00:00, 06:00, "
                                 "12:00 and 18:00, so Convert will fill no slot and write no result file; filled from "
                                 "the forecasts either side they give 15 slots";
    std::vector<Field> pressure{windField(gribfixture::meanSeaLevelPressure(), 0),
                                windField(gribfixture::meanSeaLevelPressure(), 3)};
    for (Field &f : pressure)
        f.value = [](double, double) { return 101325.0; };
    QTest::newRow("no wind") << pressure << "Convert fills 0 of 15 slots: the file holds no 10 m wind"
                             << QStringList{"✓ 00:00h or 12:00h time reference: met (00:00 UTC)",
                                            "✗ Only WIND values: not met, the file holds no 10 m wind",
                                            "✗ Step 3 hours: not met, no forecast time"}
                             << "Warning: the file holds no 10 m wind (UGRD, VGRD): Convert will stop with an error";
    std::vector<Field> withPressure = forecast(192, 3, 240, 6);
    withPressure.push_back(windField(gribfixture::meanSeaLevelPressure(), 0));
    QTest::newRow("3-hourly to 192 h, then 6-hourly, and pressure")
        << withPressure << "Convert fills 15 of 15 slots: 2026-12-29 09:00 to 2027-01-05 09:00 UTC"
        << QStringList{"✓ 00:00h or 12:00h time reference: met (00:00 UTC)",
                       "• Only WIND values: other fields too (prmsl), which Convert passes over",
                       "• Step 3 hours: every 3 h to 192 h, then every 6 h: Convert still fills 15 of 15 slots"}
        << "";
    QTest::newRow("3-hourly to 144 h, then 6-hourly")
        << forecast(144, 3, 240, 6)
        << "Convert fills 12 of 15 slots (15 with filled times): 2026-12-29 09:00 to 2027-01-03 21:00 UTC"
        << QStringList{"✓ 00:00h or 12:00h time reference: met (00:00 UTC)", "✓ Only WIND values: met",
                       "✗ Step 3 hours: not met, every 3 h to 144 h, then every 6 h"}
        << "Warning: the forecast step changes (every 3 h to 144 h, then every 6 h), so only 12 of the 15 slots are "
           "filled";
}

// The warnings show after Choose, before any Convert.
void TestInventoryPanel::generatedFiles()
{
    QFETCH(std::vector<Field>, fields);
    QFETCH(QString, slotLine);
    QFETCH(QStringList, requirements);
    QFETCH(QString, warnings);
    QVERIFY(choose(writeGrib("f.grb2", fields)));
    QCOMPARE(text("InventorySlots"), slotLine);
    QCOMPARE(this->requirements(), requirements);
    QCOMPARE(text("InventoryWarnings"), warnings);
}

void TestInventoryPanel::unreadableFile()
{
    testutil::spit(work / "notes.grb", "not a forecast\r\n");
    QVERIFY(choose(QString::fromStdString((work / "notes.grb").string())));
    QCOMPARE(panel(), (QStringList{"notes.grb could not be read: Not a GRIB file", "", "", ""}));
    QCOMPARE(control<QLabel>(*form, "InventoryFile")->palette().color(QPalette::WindowText), clRed);
}

// A degrib that never answers is ended at the time limit; the window stayed
// responsive meanwhile (the test's own events ran).
void TestInventoryPanel::timeLimit()
{
    const fs::path bin = work / "bin";
    fs::create_directories(bin);
    const fs::path degrib = bin / ("degrib" + testutil::programExtension);
    fs::copy_file(FAKE_DEGRIB, degrib);
    fs::permissions(degrib, fs::perms::owner_all);
    putFirstOnPath(testutil::shown(bin));
    qputenv("FAKE_DEGRIB_INVENTORY", "hang");
    qputenv("FAKE_DEGRIB_RECORD", testutil::shown(work / "record").toLocal8Bit());
    form->setInventoryTimeLimit(std::chrono::milliseconds(500));
    testutil::spit(work / "slow.grb", "GRIB");
    QVERIFY(choose(QString::fromStdString((work / "slow.grb").string())));
    QCOMPARE(text("InventoryFile"), "slow.grb could not be read: degrib gave no answer within 0.5 s");
#ifdef __linux__
    const pid_t hung = pid_t(std::stol(testutil::slurp(work / "record.inventory.pid")));
    QVERIFY(testutil::processGone(hung));
#endif
}

// A 6-hourly forecast: the panel warns before Convert, and Convert writes
// no file: its error box says why, and names the box that fills the slots.
void TestInventoryPanel::warningBoxAfterConvertWithoutSlots()
{
    const QString grib = writeGrib("six-hourly.grb2", forecast(48, 6));
    dragOnMap(*form, QPoint(380, 150), QPoint(385, 155)); // 9..7 W, 45..44 N
    QTest::mouseClick(control<QPushButton>(*form, "OK"), Qt::LeftButton);
    QCOMPARE(stepColoursOf(*form).step2, clOlive); // OK ran through
    QVERIFY(choose(grib));
    QVERIFY(text("InventoryWarnings").contains("no forecast at 09:00 or 21:00 UTC"));

    QString seen;
    QString objectName;
    ModalAnswer<QMessageBox> box([&](QMessageBox *shown) {
        seen = shown->text();
        objectName = shown->objectName();
        shown->button(QMessageBox::Ok)->click();
    });
    QTest::mouseClick(control<QPushButton>(*form, "Convert"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(box.answered(), 20000);
    QCOMPARE(objectName, QStringLiteral("errorBox"));
    QCOMPARE(seen, "Convert filled no forecast slot, so it wrote neither result file: those of an earlier Convert are "
                   "as they were.\nThe forecast's valid times run from 2026-12-29 00:00 to 2026-12-31 00:00 UTC, with "
                   "none at 09:00 or 21:00 UTC.\nTick \"Fill 09:00 and 21:00 from the forecasts either side\" to fill "
                   "4 slots from the forecasts either side.");
    const zef::ResultFiles files = zef::resultFiles(form->S, zef::WindGrid(44, 45, -9, -7));
    QVERIFY(!fs::exists(files.nav));
    QVERIFY(!fs::exists(files.xml));
    QCOMPARE(control<QPushButton>(*form, "ShowWind")->isEnabled(), false);

    // Filled from the forecasts either side, the same file fills its slots.
    QTest::mouseClick(control<QCheckBox>(*form, "FillTimesBox"), Qt::LeftButton);
    QCOMPARE(text("InventorySlots"), "Convert fills 4 of 15 slots, 4 of them filled (0 without filled times): "
                                     "2026-12-29 09:00 to 2026-12-30 21:00 UTC");
    QCOMPARE(text("InventoryWarnings"), "Warning: the forecast ends at 2026-12-31 00:00 UTC, so only 4 of the 15 "
                                        "slots are filled");
    QTest::mouseClick(control<QPushButton>(*form, "Convert"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(control<QPushButton>(*form, "ShowWind")->isEnabled(), 20000);
    zef::WindGrid named(44, 45, -9, -7);
    named.DATE_REF[0] = "202612290900";
    const std::string xml = testutil::slurp(zef::resultFiles(form->S, named).xml);
    QVERIFY(xml.find("<GRID TM=\"36\" >") != std::string::npos);
    QVERIFY(xml.find("<GRID TM=\"48\" >") == std::string::npos);
    QTest::mouseClick(control<QPushButton>(*form, "ShowWind"), Qt::LeftButton);
    auto *wind = form->findChild<QWidget *>("WindWindow");
    QVERIFY(wind);
    // The clock is Wed 30 Dec 11:00 UTC: the window opens at the slot nearest to it.
    QCOMPARE(wind->findChild<QLabel *>("slotTime")->text(), "Slot 2: Wed 30 Dec 2026 09:00 UTC, T+33 h (filled)");
    QCOMPARE(wind->windowTitle(), "Zeferon: wind, ECMWF run of Tue 29 Dec 2026 00:00 UTC");
}

// A forecast in two files: "Add GRIB files..." adds the second half, the
// panel covers both, "Take out" removes one, the next Choose starts anew.
void TestInventoryPanel::severalFiles()
{
    std::vector<Field> laterHalf;
    for (long hour = 99; hour <= 192; hour += 3) {
        laterHalf.push_back(windField(gribfixture::windU10(), hour));
        laterHalf.push_back(windField(gribfixture::windV10(), hour));
    }
    const QString first = writeGrib("first.grb2", forecast(96, 3));
    const QString second = writeGrib("second.grb2", laterHalf);
    auto *add = control<QPushButton>(*form, "AddGribFiles");
    auto *list = control<QListWidget>(*form, "GribFiles");
    QVERIFY(!add->isEnabled());
    QVERIFY(choose(first));
    QCOMPARE(text("InventorySlots"), "Convert fills 8 of 15 slots: 2026-12-29 09:00 to 2027-01-01 21:00 UTC");
    QVERIFY(list->isHidden());

    form->AddDialog.setOption(QFileDialog::DontUseNativeDialog);
    ModalAnswer<QFileDialog> pick([&](QFileDialog *dialog) { typeFileName(dialog, second); });
    QTest::mouseClick(add, Qt::LeftButton);
    QVERIFY(pick.answered());
    QVERIFY(QTest::qWaitFor([this] { return panelSettled(); }, 20000));
    QCOMPARE(form->gribFiles(), (std::vector<std::string>{first.toStdString(), second.toStdString()}));
    QVERIFY(list->isVisible());
    QCOMPARE(list->count(), 2);
    QVERIFY2(list->item(1)->text().startsWith("second.grb2: "), qPrintable(list->item(1)->text()));
    QVERIFY2(list->item(1)->text().endsWith(" kB, 64 fields"), qPrintable(list->item(1)->text()));
    QVERIFY2(text("InventoryFile").startsWith("2 files: "), qPrintable(text("InventoryFile")));
    QCOMPARE(text("InventorySlots"), "Convert fills 15 of 15 slots: 2026-12-29 09:00 to 2027-01-05 09:00 UTC");

    list->item(0)->setSelected(true);
    QTest::mouseClick(control<QPushButton>(*form, "RemoveGribFiles"), Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([this] { return panelSettled(); }, 20000));
    QCOMPARE(form->FILENAME, second.toStdString());
    QVERIFY(form->addedFiles.empty());
    QVERIFY(list->isHidden());
    QCOMPARE(text("InventorySlots"), "Convert fills 8 of 15 slots: 2027-01-02 09:00 to 2027-01-05 21:00 UTC");

    QVERIFY(choose(first));
    QCOMPARE(form->gribFiles(), std::vector<std::string>{first.toStdString()});

    // A file added that is no GRIB file is named as the one at fault.
    testutil::spit(work / "notes.txt", "not a forecast\r\n");
    const QString notes = QString::fromStdString((work / "notes.txt").string());
    ModalAnswer<QFileDialog> pickNotes([&](QFileDialog *dialog) { typeFileName(dialog, notes); });
    QTest::mouseClick(add, Qt::LeftButton);
    QVERIFY(pickNotes.answered());
    QVERIFY(QTest::qWaitFor([this] { return panelSettled(); }, 20000));
    QCOMPARE(text("InventoryFile"), "notes.txt, one of the 2 files, could not be read: Not a GRIB file");
}

// `zeferon FILE...`: the files that are there open as Choose and "Add GRIB
// files..." would open them, without the message box; the others, and one
// of several that degrib cannot read, are named in the warnings until the
// next Choose, and the window goes on.
void TestInventoryPanel::startedWithFiles()
{
    const QString missing = testutil::shown(work / "missing.grb2");
    form->openGribFiles({missing.toStdString(), testutil::shown(work).toStdString()});
    QCOMPARE(form->FILENAME, std::string());
    QCOMPARE(stepColoursOf(*form), (StepColours{clOlive, clBlue, clBlue, clBlue, clBlue}));
    const QString bothLeftOut = "Warning: missing.grb2 was not opened: there is no such file\n"
                                "Warning: work was not opened: it is a folder";
    QCOMPARE(text("InventoryWarnings"), bothLeftOut);

    const QString sample = sampleGrib();
    form->openGribFiles({sample.toStdString(), missing.toStdString(), sample.toStdString()});
    QCOMPARE(form->gribFiles(), std::vector<std::string>{sample.toStdString()});
    QCOMPARE(stepColoursOf(*form), (StepColours{clOlive, clBlue, clBlue, clOlive, clBlue}));
    QVERIFY(QTest::qWaitFor([this] { return panelSettled(); }, 20000));
    QVERIFY2(text("InventoryFile").startsWith("sample-natlantic.grb2: "), qPrintable(text("InventoryFile")));
    QCOMPARE(text("InventorySlots"), "Convert fills 15 of 15 slots: 2026-12-29 09:00 to 2027-01-05 09:00 UTC");
    QCOMPARE(text("InventoryWarnings"), "Warning: missing.grb2 was not opened: there is no such file");

    // Of several, one that degrib cannot read goes too, once it has said so.
    testutil::spit(work / "notes.txt", "not a forecast\r\n");
    const std::string notes = testutil::shown(work / "notes.txt").toStdString();
    form->openGribFiles({notes, sample.toStdString()});
    QVERIFY(QTest::qWaitFor([this] { return panelSettled() && form->addedFiles.empty(); }, 20000));
    QCOMPARE(form->gribFiles(), std::vector<std::string>{sample.toStdString()});
    QVERIFY2(text("InventoryFile").startsWith("sample-natlantic.grb2: "), qPrintable(text("InventoryFile")));
    QCOMPARE(text("InventoryWarnings"), "Warning: notes.txt was not opened: Not a GRIB file");
    QVERIFY(control<QListWidget>(*form, "GribFiles")->isHidden());

    QVERIFY(choose(sample));
    QCOMPARE(text("InventoryWarnings"), QString());
}

// A name typed into "Add GRIB files..." brings up the completer's list of
// names; confirming with Return while it is up must not leave it over the map.
void TestInventoryPanel::typedNamesListClosesWithTheDialog()
{
    const QString first = writeGrib("first.grb2", forecast(24, 3));
    const QString second = writeGrib("second.grb2", forecast(24, 3));
    QVERIFY(choose(first));
    form->AddDialog.setOption(QFileDialog::DontUseNativeDialog);
    QPointer<QWidget> names;
    ModalAnswer<QFileDialog> pick([&](QFileDialog *dialog) {
        auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QTest::keyClicks(edit, QStringLiteral("sec"));
        QTRY_VERIFY(edit->completer() && edit->completer()->popup()->isVisible());
        names = edit->completer()->popup();
        QTest::keyClicks(edit, QStringLiteral("ond.grb2"));
        QTest::keyClick(edit, Qt::Key_Return);
    });
    QTest::mouseClick(control<QPushButton>(*form, "AddGribFiles"), Qt::LeftButton);
    QVERIFY(pick.answered());
    QCOMPARE(form->addedFiles, std::vector<std::string>{QDir::toNativeSeparators(second).toStdString()});
    QVERIFY(names);
    QVERIFY(!names->isVisible());
}

QTEST_MAIN(TestInventoryPanel)
#include "test_inventorypanel.moc"
