// The whole road through the window: a zone drawn on the map, OK, Choose and
// Convert, with a stand-in decoder that records what it is given and with
// the real degrib over a GRIB file of known winds. The working folder's name
// is not ASCII, so that every path on the road must keep its UTF-8.

#ifdef ZEF_WITH_DEGRIB
#include "gribfixture.h"
#endif
#include "paths.h"
#include "testutil.h"
#include "textfile.h"
#include "tform1.h"
#include "windowdriver.h"
#include "windowtest.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <filesystem>
#include <map>
#include <memory>

namespace fs = std::filesystem;
using testutil::crlf;
using testutil::pathWithFirst;
using testutil::shown;
using testutil::slurp;
using testutil::spit;

namespace {

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
    Q_OBJECT

public:
    explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// Takes the URLs that QDesktopServices would give the desktop to open.
class UrlCatcher : public QObject {
    Q_OBJECT

public:
    QList<QUrl> opened;

public slots:
    void open(const QUrl &url) { opened << url; }
};

// Map pixels of the zone 46..45 N, 2..1 W.
const QPoint zoneNorthWest(396, 147);
const QPoint zoneSouthEast(398, 150);

QStringList linesOf(const fs::path &path)
{
    QStringList lines = QString::fromStdString(slurp(path)).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

class TestRoad : public WindowTest {
    Q_OBJECT
private slots:
    void init() override;
    void cleanup() override;
    void wholeRoadWithStandInDecoder();
    void decoderFailures_data();
    void decoderFailures();
    void decoderFailureShowsThePathWhole();
    void zoneDrawnAfterOK();
    void hangingDecoderCancelled();
    void ugribStepFromTheWindow();
    void wholeRoadWithDegrib();
    void pointOutsideTheGribFile();
    void convertBeforeOKAndNoTempFolder();

private:
    void click(const char *name) { QTest::mouseClick(form->findChild<QPushButton *>(name), Qt::LeftButton); }
    QString text(const char *name) const
    {
        if (auto *label = form->findChild<QLabel *>(name))
            return label->text();
        return form->findChild<QLineEdit *>(name)->text();
    }
    ErrorBoxSeen errorBoxAfterClick(const char *name) { return ::errorBoxAfterClick(*form, name); }
    // Choose, typing the file into the real dialog; false when the dialog or
    // the message after it did not come.
    bool chooseThroughTheDialog(const QString &file);
    fs::path temp(const char *name) const { return work / "temp" / name; }

    fs::path bin; // the stand-in decoder's folder
};

void TestRoad::init()
{
    // A working folder whose name is not ASCII: every path on the road keeps it.
    openWindow(zef::toPath("work f\u00f6lder \u00e9t\u00e9"));
    bin = root / "bin";
    fs::create_directories(bin);
    fs::copy_file(FAKE_DEGRIB, bin / ("degrib" + testutil::programExtension));
    fs::permissions(bin / ("degrib" + testutil::programExtension), fs::perms::owner_all);
    putFirstOnPath(shown(bin));
    qputenv("FAKE_DEGRIB_RECORD", shown(root / "arguments.txt").toLocal8Bit());
}

void TestRoad::cleanup()
{
    closeWindow();
    for (const char *name : {"FAKE_DEGRIB_RECORD", "FAKE_DEGRIB_TABLE", "FAKE_DEGRIB_STDERR", "FAKE_DEGRIB_STATUS",
                             "FAKEPROGRAM_MARKER"})
        qunsetenv(name);
}

bool TestRoad::chooseThroughTheDialog(const QString &file)
{
    form->OpenDialog1.setOption(QFileDialog::DontUseNativeDialog);
    ModalAnswer<QFileDialog> pick([&](QFileDialog *dialog) { typeFileName(dialog, file); });
    ModalAnswer<QMessageBox> dismiss([](QMessageBox *box) { box->button(QMessageBox::Ok)->click(); });
    click("Choose");
    return pick.answered() && dismiss.answered();
}

void TestRoad::wholeRoadWithStandInDecoder()
{
    qputenv("FAKE_DEGRIB_TABLE", ZEF_CORE_TEST_DATA "/example2x2.prb");
    const fs::path gribFolder = work / zef::toPath("gribs; $HOME & co \u00fc");
    const QString grib = shown(gribFolder / zef::toPath("my forecast \u00e5.grb"));
    fs::create_directories(gribFolder);
    spit(zef::toPath(grib.toStdString()), "GRIB");

    dragOnMap(*form, zoneNorthWest, zoneSouthEast);
    QCOMPARE((QList<int>{form->LATN, form->LATS, form->LONGW, form->LONGE}), (QList<int>{46, 45, -2, -1}));

    for (int pass = 1; pass <= 2; ++pass) {
        QCOMPARE(errorBoxAfterClick("OK").text, noErrorBox);
        QCOMPARE(QString::fromStdString(form->S), shown(work));
        QCOMPARE(slurp(temp("pntfile.txt")), crlf({"46/-2,46,-2", "46/-1,46,-1", "45/-2,45,-2", "45/-1,45,-1"}));
        QCOMPARE(text("Label12"), QStringLiteral("Writing the \"list of points\" file"));
        QCOMPARE((QStringList{text("North1"), text("South1"), text("West1"), text("East1")}),
                 (QStringList{"47", "44", "-3", "0"}));
        const QColor step5 = pass == 1 ? clBlue : clOlive;
        QCOMPARE(stepColoursOf(*form), (StepColours{clBlue, clOlive, clOlive, clBlue, step5}));

        QVERIFY(chooseThroughTheDialog(grib));
        QCOMPARE(stepColoursOf(*form), (StepColours{clBlue, clBlue, clBlue, clOlive, step5}));

        const QString gribHead = tmp->filePath("arguments.txt.grib");
        QFile::remove(gribHead);
        QCOMPARE(errorBoxAfterClick("Convert").text, noErrorBox);
        // The decoder opened the GRIB file under its name, and got every
        // argument whole, however the path looks.
        QCOMPARE(QString::fromStdString(slurp(gribHead.toStdString())), QStringLiteral("GRIB"));
        QCOMPARE(QString::fromStdString(slurp(tmp->filePath("arguments.txt").toStdString())),
                 QStringList({grib, "-P", "-pntFile", shown(temp("pntfile.txt")), "-Separator", ";", "-Decimal",
                              "2", "-out", shown(temp("test.txt"))})
                         .join('\n')
                     + '\n');
        QCOMPARE((QStringList{text("decode"), text("readtxt"), text("writenav"), text("writexml")}),
                 (QStringList{"- Decode grib2TXT file", "- Read txt file", "- Create .nav file", "- Create .xml file"}));
        QCOMPARE(stepColoursOf(*form), (StepColours{clBlue, clBlue, clBlue, clBlue, clOlive}));
    }

    QCOMPARE(linesOf(temp("Wind_XMLtest.txt")),
             (QStringList{"22", "46/-2", "45/-1", "46", "-2", "45", "-1", "lat_B45", "lon_B-2", "lat_H46", "lon_H-1"}));
    QCOMPARE(form->LATLON, 46);
    const QStringList nav = linesOf(temp("200811090900_46N2W45N1W.nav"));
    QCOMPARE(nav.size(), 4 * 6);
    QCOMPARE(nav.mid(0, 5), (QStringList{"O;Track;T46/-1", "A;Color=$0099CCFF", "A;ShowText=FALSE", "A;Visible=TRUE",
                                          QStringLiteral("P; 46; 1;S=2.2 Knots A=90\u00b0;30/12/1899")}));
    // StepA names both files, their folder and the slots; "Open folder" opens it.
    QCOMPARE(text("ResultFiles"), "Wrote 200811090900_46N2W45N1W.nav and 200811090900_46N2W45N1W.XML in "
                                      + shown(work / "temp") + ": 2 slots, Sun 9 Nov 09:00 to Sun 9 Nov 21:00 UTC");
    UrlCatcher desktop;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &desktop, "open");
    click("OpenFolder");
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QCOMPARE(desktop.opened, QList<QUrl>{QUrl::fromLocalFile(shown(work / "temp"))});

    const QStringList xml = linesOf(temp("200811090900_46N2W45N1W.XML"));
    QCOMPARE(xml.size(), 3 + 2 * (2 + 4));
    QCOMPARE(xml.mid(1, 3),
             (QStringList{"<WINDFORECAST LATRES=\"1\" LONRES=\"1\" TIMERES=\"12\" "
                          "FORECASTS=\"0,12,24,36,48,60,72,84,96,108,120,132,144,156,168\" "
                          "TIMESTAMP=\"2008-11-09 09:00:00\">",
                          "<GRID TM=\"0\" >", "<P LAT=\"46\" LON=\"-1\" TWS=\"2.2\" TWD=\"90\" /> "}));
    QCOMPARE(xml.mid(8, 2), (QStringList{"<GRID TM=\"12\" >", "<P LAT=\"46\" LON=\"-1\" TWS=\"9.7\" TWD=\"323\" /> "}));
    QCOMPARE(xml.last(), QStringLiteral(" </WINDFORECAST>"));

    // A press on the map empties the progress lines and keeps the zone.
    QTest::mousePress(control(*form, "Image1"), Qt::LeftButton, {}, QPoint(500, 500));
    QCOMPARE((QStringList{text("decode"), text("readtxt"), text("writenav"), text("writexml")}),
             (QStringList{"", "", "", ""}));
    QCOMPARE(form->LATN, 46);
}

void TestRoad::decoderFailures_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("stderrText");
    QTest::addColumn<bool>("decoderOnPath");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("path");

    // %1 is the working folder; FILENAME stays empty, as before any Choose.
    QTest::newRow("no decoder to be found")
        << "0" << "" << false
        << "Failed to execute degrib \"\" -P -pntFile \"%1/temp/pntfile.txt\" -Separator ; -Decimal 2 "
           "-out \"%1/temp/test.txt\" : 2"
        << "degrib";
    QTest::newRow("failure status and its error output")
        << "3" << "degrib: no 10 m wind in the file: /x.grb" << true
        << "The decoder failed with exit status 3:\ndegrib: no 10 m wind in the file: /x.grb" << "";
#ifdef _WIN32
    QTest::newRow("crash") << "crash" << "" << true << "The decoder crashed (exception 0xC0000005)" << "";
#else
    QTest::newRow("crash") << "crash" << "" << true << "The decoder crashed (signal 11)" << "";
#endif
    QTest::newRow("success without a table") << "0" << "" << true << "File not found" << "%1/temp/test.prb";
}

void TestRoad::decoderFailures()
{
    QFETCH(QString, status);
    QFETCH(QString, stderrText);
    QFETCH(bool, decoderOnPath);
    QFETCH(QString, message);
    QFETCH(QString, path);
    qputenv("FAKE_DEGRIB_STATUS", status.toUtf8());
    qputenv("FAKE_DEGRIB_STDERR", stderrText.toUtf8());
    if (!decoderOnPath)
        fs::remove(bin / ("degrib" + testutil::programExtension));
    QCOMPARE(errorBoxAfterClick("OK").text, noErrorBox);
    // A table left by an earlier run must never be taken for this run's.
    fs::copy_file(ZEF_CORE_TEST_DATA "/example2x2.prb", temp("test.prb"));
    const StepColours before = stepColoursOf(*form);

    const ErrorBoxSeen seen = errorBoxAfterClick("Convert");
    const QString tempFolder = shown(work / "temp" / "");
    QCOMPARE(seen.text, message.replace("%1/temp/", tempFolder));
    QCOMPARE(seen.path, path.replace("%1/temp/", tempFolder));
    QCOMPARE(text("decode"), QStringLiteral("- Decode grib2TXT file"));
    QCOMPARE(text("readtxt"), QString());
    QVERIFY(!fs::exists(temp("test.prb")));
    QVERIFY(!fs::exists(temp("Wind_XMLtest.txt")));
    QCOMPARE(stepColoursOf(*form), before);
    QVERIFY(form->isVisible());
}

// degrib's "degrib: MESSAGE: PATH": the message on a line of its own under
// the status, the GRIB file's path apart, on one line however long it is.
void TestRoad::decoderFailureShowsThePathWhole()
{
    // Longer than a line of the box holds at first, shorter than the screen
    // (800 pixels on the offscreen platform) whatever the temporary folder.
    const fs::path grib = fs::path("/gribs") / "2026-12-30" / "gfs.t06z.pgrb2.0p25.f000-f192.north-atlantic.grb2";
    form->FILENAME = zef::displayPath(grib);
    qputenv("FAKE_DEGRIB_STATUS", "1");
    qputenv("FAKE_DEGRIB_STDERR", "degrib: GRIB message 1 at offset 0: no 10 m wind: " + shown(grib).toUtf8());
    QCOMPARE(errorBoxAfterClick("OK").text, noErrorBox);

    QString text, path;
    int pathLabelWidth = 0, pathWidth = 0;
    ModalAnswer<QMessageBox> answer([&](QMessageBox *box) {
        text = box->text();
        path = box->informativeText();
        for (const QLabel *label : box->findChildren<QLabel *>())
            if (label->text() == path) {
                pathLabelWidth = label->contentsRect().width();
                pathWidth = label->fontMetrics().horizontalAdvance(path);
            }
        box->button(QMessageBox::Ok)->click();
    });
    click("Convert");
    QVERIFY(answer.answered());
    QCOMPARE(text, "The decoder failed with exit status 1:\ndegrib: GRIB message 1 at offset 0: no 10 m wind");
    QCOMPARE(path, shown(grib));
    QVERIFY2(pathWidth > 0 && pathLabelWidth >= pathWidth,
             qPrintable(QStringLiteral("a line of the box holds %1 pixels, the path takes %2")
                            .arg(pathLabelWidth)
                            .arg(pathWidth)));
}

// A drag after OK changes the zone on the map, not the point list that
// Convert reads: StepA says so at once, and a Convert then ends with a box.
void TestRoad::zoneDrawnAfterOK()
{
    qputenv("FAKE_DEGRIB_TABLE", ZEF_CORE_TEST_DATA "/example2x2.prb"); // the zone 46..45 N, 2..1 W
    const QLabel *warnings = control<QLabel>(*form, "InventoryWarnings");
    dragOnMap(*form, zoneNorthWest, zoneSouthEast);
    QCOMPARE(errorBoxAfterClick("OK").text, noErrorBox);
    QCOMPARE(warnings->text(), QString());

    dragOnMap(*form, QPoint(392, 140), zoneSouthEast);
    QCOMPARE(warnings->text(), "Warning: the zone on the map, 48N to 45N, 4W to 1W, is not the one OK prepared, "
                               "46N to 45N, 2W to 1W: Convert converts that one until OK is pressed");
    QCOMPARE(warnings->palette().color(QPalette::WindowText), clRed);
    QCOMPARE(errorBoxAfterClick("Convert").text,
             "Convert converted the zone 46N to 45N, 2W to 1W, which the last OK prepared, not the zone on the map, "
             "48N to 45N, 4W to 1W.\nPress OK to convert the zone on the map.");
    QVERIFY(fs::exists(temp("200811090900_46N2W45N1W.XML")));

    // The same zone drawn again is the prepared one.
    dragOnMap(*form, zoneNorthWest, zoneSouthEast);
    QCOMPARE(warnings->text(), QString());
    QCOMPARE(errorBoxAfterClick("Convert").text, noErrorBox);
}

void TestRoad::hangingDecoderCancelled()
{
#ifndef __linux__
    QSKIP("the hanging stand-in decoder and its child are the shell script's");
#else
    qputenv("FAKE_DEGRIB_TABLE", ZEF_CORE_TEST_DATA "/example2x2.prb");
    dragOnMap(*form, zoneNorthWest, zoneSouthEast);
    QCOMPARE(errorBoxAfterClick("OK").text, noErrorBox);
    QCOMPARE(errorBoxAfterClick("Convert").text, noErrorBox);
    // What the first conversion left, but for the table, must stay as it is.
    std::map<fs::path, std::string> before;
    for (const fs::directory_entry &entry : fs::directory_iterator(work / "temp"))
        if (entry.path().filename() != "test.prb")
            before[entry.path()] = slurp(entry.path());
    QCOMPARE(before.size(), std::size_t(5));
    const StepColours colours = stepColoursOf(*form);

    // While the decoder hangs: the dialog over a window that still repaints,
    // the elapsed time going on, the wait cursor; then Cancel.
    qputenv("FAKE_DEGRIB_STATUS", "hang");
    const fs::path childFile = tmp->filePath("arguments.txt.child").toStdString();
    // The stored form, which covers the whole window.
    QWidget *formArea = control(*form, "TForm1");
    PaintCounter counter(formArea);
    struct {
        pid_t child = 0;
        int paintsAtStart = 0;
        QString firstLabel;
        QString lastLabel;
        Qt::CursorShape cursor = Qt::ArrowCursor;
        bool dialogModal = false;
    } seen;
    QTimer driver;
    driver.setInterval(20);
    connect(&driver, &QTimer::timeout, &driver, [&] {
        auto *dialog = form->findChild<QProgressDialog *>("DecodingDialog");
        if (!dialog || !dialog->isVisible() || slurp(childFile).empty())
            return;
        if (seen.child == 0) {
            seen.child = static_cast<pid_t>(std::stol(slurp(childFile)));
            seen.firstLabel = dialog->labelText();
            seen.paintsAtStart = counter.paints;
            formArea->update();
            return;
        }
        if (dialog->labelText() == seen.firstLabel || counter.paints == seen.paintsAtStart)
            return;
        driver.stop();
        seen.lastLabel = dialog->labelText();
        seen.cursor = form->cursor().shape();
        seen.dialogModal = QApplication::activeModalWidget() == dialog;
        QTest::mouseClick(dialog->findChild<QPushButton *>(), Qt::LeftButton);
    });
    driver.start();
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(errorBoxAfterClick("Convert").text, QStringLiteral("Convert cancelled"));
    QVERIFY(clock.elapsed() < 20000);

    QVERIFY(seen.child > 0);
    QCOMPARE(seen.firstLabel, QStringLiteral("Decoding the GRIB file...\nElapsed time: 0:00"));
    QCOMPARE(seen.lastLabel, QStringLiteral("Decoding the GRIB file...\nElapsed time: 0:01"));
    QCOMPARE(seen.cursor, Qt::WaitCursor);
    QVERIFY(seen.dialogModal);
    QCOMPARE(form->cursor().shape(), Qt::ArrowCursor);
    // The decoder and its child are gone, and nothing was written.
    QTRY_VERIFY_WITH_TIMEOUT(testutil::processGone(seen.child), 5000);
    std::map<fs::path, std::string> after;
    for (const fs::directory_entry &entry : fs::directory_iterator(work / "temp"))
        after[entry.path()] = slurp(entry.path());
    QCOMPARE(after, before);
    QCOMPARE(stepColoursOf(*form), colours);
    QCOMPARE(text("decode"), QStringLiteral("- Decode grib2TXT file"));
#endif
}

void TestRoad::ugribStepFromTheWindow()
{
    const fs::path ugrib = root / "Ugrib";
    fs::create_directories(ugrib);
    // The stand-in Ugrib marks that it was started.
    fs::copy_file(FAKEPROGRAM, ugrib / "Ugrib.exe");
    fs::permissions(ugrib / "Ugrib.exe", fs::perms::owner_all);
    qputenv("FAKEPROGRAM_MARKER", shown(ugrib / "started").toLocal8Bit());
    spit(ugrib / "settings.xml", "Ugrib's own settings\r\n");
    spit(ugrib / "Ugrib.exe.config", "config\r\n");
    fs::copy_file(SETTINGS_TEMPLATE, work / "settings.xml");
    form->SelectDirectoryDialog1.setOption(QFileDialog::DontUseNativeDialog);
    control<QCheckBox>(*form, "Checkbox3")->setChecked(true);
    dragOnMap(*form, zoneNorthWest, zoneSouthEast);

    // No folder chosen yet and the dialog cancelled: OK ends there.
    {
        ModalAnswer<QFileDialog> cancel([](QFileDialog *dialog) { dialog->reject(); });
        const ErrorBoxSeen seen = errorBoxAfterClick("OK");
        QVERIFY(cancel.answered());
        QCOMPARE(seen.text, QStringLiteral("No Ugrib folder chosen"));
        QVERIFY(!fs::exists(work / "pathugrib.txt"));
        QVERIFY(!fs::exists(temp("pntfile.txt")));
        QCOMPARE(stepColoursOf(*form), (StepColours{clOlive, clBlue, clBlue, clBlue, clBlue}));
    }

    QString message;
    ModalAnswer<QFileDialog> pick([&](QFileDialog *dialog) {
        // Opened on the folder with nothing selected, the dialog answers that folder.
        dialog->setDirectory(shown(ugrib));
        static_cast<QDialog *>(dialog)->accept();
    });
    ModalAnswer<QMessageBox> read([&](QMessageBox *box) {
        message = box->text();
        box->button(QMessageBox::Ok)->click();
    });
    click("OK");
    QVERIFY(pick.answered());
    QCOMPARE(message, QStringLiteral("Launching Ugrib, Choose \"Zeferon\" for \"load sector parameters\", "
                                     "THINK to DECHECK the pressure"));
    QCOMPARE(QString::fromStdString(slurp(work / "pathugrib.txt")), shown(ugrib) + "\r\n");
    QCOMPARE(slurp(ugrib / "settings.xmlold"), std::string("Ugrib's own settings\r\n"));
    QCOMPARE(slurp(ugrib / "Ugrib.exe.configold"), std::string("config\r\n"));
    const std::string settings = slurp(ugrib / "settings.xml");
    QVERIFY(settings.find("\r\n    <DownloadPath>" + zef::displayPath(temp("")) + "</DownloadPath>\r\n")
            != std::string::npos);
    QVERIFY(settings.find("\r\n        <box>-7;51;4;40</box>\r\n") != std::string::npos);
    QTRY_VERIFY(fs::exists(ugrib / "started"));
    QCOMPARE(linesOf(temp("pntfile.txt")).size(), 4);
    QCOMPARE(stepColoursOf(*form), (StepColours{clBlue, clOlive, clOlive, clBlue, clBlue}));

    // The next press takes the stored folder without asking.
    fs::remove(ugrib / "started");
    ModalAnswer<QMessageBox> again([](QMessageBox *box) { box->button(QMessageBox::Ok)->click(); });
    click("OK");
    QVERIFY(again.answered());
    QTRY_VERIFY(fs::exists(ugrib / "started"));
    QCOMPARE(slurp(ugrib / "settings.xmlold"), std::string("Ugrib's own settings\r\n"));
}

void TestRoad::wholeRoadWithDegrib()
{
#ifndef ZEF_WITH_DEGRIB
    QSKIP("degrib is built on ecCodes, which this platform's build has not");
#else
    putFirstOnPath(DEGRIB_FOLDER);
    // A steady wind over 40..50 N, 10 W..0 with pressure between the winds:
    // U 3 and V -4 m/s at 09:00, U -5 and V 0 at 21:00.
    gribfixture::LatLonArea area{.ni = 11, .nj = 11, .lat1 = 50, .lon1 = -10, .lat2 = 40, .lon2 = 0};
    const auto steady = [](double value) { return [value](double, double) { return value; }; };
    std::vector<gribfixture::Field> fields;
    for (auto [step, u, v] : {std::tuple{0L, 1.0, 1.0}, {9L, 3.0, -4.0}, {21L, -5.0, 0.0}}) {
        fields.push_back({.area = area, .parameter = gribfixture::windU10(), .extra = {}, .stepHours = step, .value = steady(u)});
        fields.push_back({.area = area, .parameter = gribfixture::meanSeaLevelPressure(), .extra = {}, .stepHours = step,
                          .value = steady(101300)});
        fields.push_back({.area = area, .parameter = gribfixture::windV10(), .extra = {}, .stepHours = step, .value = steady(v)});
    }
    const fs::path grib = work / zef::toPath("known w\u00efnds.grb2");
    gribfixture::writeFile(zef::displayPath(grib), fields);

    dragOnMap(*form, zoneNorthWest, zoneSouthEast);
    QCOMPARE(errorBoxAfterClick("OK").text, noErrorBox);
    QVERIFY(chooseThroughTheDialog(shown(grib)));
    QCOMPARE(errorBoxAfterClick("Convert").text, noErrorBox);
    QCOMPARE(stepColoursOf(*form), (StepColours{clBlue, clBlue, clBlue, clBlue, clOlive}));

    const QStringList xml = linesOf(temp("202612290900_46N2W45N1W.XML"));
    QCOMPARE(xml.size(), 3 + 2 * (2 + 4));
    QVERIFY(xml.at(1).endsWith(QStringLiteral("TIMESTAMP=\"2026-12-29 09:00:00\">")));
    const QStringList points = {"LAT=\"46\" LON=\"-1\"", "LAT=\"45\" LON=\"-1\"", "LAT=\"46\" LON=\"-2\"",
                                "LAT=\"45\" LON=\"-2\""};
    for (int i = 0; i < 4; ++i) {
        // 5 m/s from the north-west at 09:00; 5 m/s from the east at 21:00.
        QCOMPARE(xml.at(3 + i), QStringLiteral("<P %1 TWS=\"9.7\" TWD=\"323\" /> ").arg(points[i]));
        QCOMPARE(xml.at(9 + i), QStringLiteral("<P %1 TWS=\"9.7\" TWD=\"90\" /> ").arg(points[i]));
    }
#endif
}

void TestRoad::pointOutsideTheGribFile()
{
#ifndef ZEF_WITH_DEGRIB
    QSKIP("degrib is built on ecCodes, which this platform's build has not");
#else
    putFirstOnPath(DEGRIB_FOLDER);
    gribfixture::LatLonArea area{.ni = 11, .nj = 11, .lat1 = 50, .lon1 = -10, .lat2 = 40, .lon2 = 0};
    std::vector<gribfixture::Field> fields;
    for (auto parameter : {gribfixture::windU10(), gribfixture::windV10()})
        fields.push_back({.area = area, .parameter = parameter, .extra = {}, .stepHours = 9,
                          .value = [](double, double) { return 2.0; }});
    const fs::path grib = work / "small.grb2";
    gribfixture::writeFile(zef::displayPath(grib), fields);

    // 50..49 N is inside, 51 N is not.
    dragOnMap(*form, QPoint(396, 130), QPoint(398, 137));
    QCOMPARE((QList<int>{form->LATN, form->LATS}), (QList<int>{51, 49}));
    QCOMPARE(errorBoxAfterClick("OK").text, noErrorBox);
    form->FILENAME = zef::displayPath(grib);
    const ErrorBoxSeen seen = errorBoxAfterClick("Convert");
    QCOMPARE(seen.text, QStringLiteral("LAT/LON 51/-2 is outside the GRIB file's area"));
    for (const auto &entry : fs::directory_iterator(work / "temp"))
        QVERIFY2(entry.path().extension() != ".nav" && entry.path().extension() != ".XML",
                 qPrintable(shown(entry.path())));
#endif
}

// The first minutes: Convert before any OK runs nothing and says what to
// do; OK in a folder without temp keeps the file layer's error and adds a
// line that names the missing folder.
void TestRoad::convertBeforeOKAndNoTempFolder()
{
    form->FILENAME = "forecast.grb2";
    const ErrorBoxSeen beforeOK = errorBoxAfterClick("Convert");
    QCOMPARE(beforeOK, (ErrorBoxSeen{"Press OK first: it writes the point list that Convert reads", QString()}));
    QVERIFY(!fs::exists(root / "arguments.txt")); // the decoder did not run
    QCOMPARE(stepColoursOf(*form), (StepColours{clOlive, clBlue, clBlue, clBlue, clBlue}));

    fs::remove_all(work / "temp");
    const QString missing = shown(work / "temp");
    QCOMPARE(errorBoxAfterClick("OK"),
             (ErrorBoxSeen{"Invalid filename\nThe folder " + missing + " does not exist: Zeferon keeps its work files "
                           "there. Make it (mkdir \"" + missing + "\") and press OK again.",
                           shown(work / "temp" / "pntfile.txt")}));
}

QTEST_MAIN(TestRoad)
#include "test_road.moc"
