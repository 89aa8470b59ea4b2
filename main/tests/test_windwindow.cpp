// The wind window through the main window: Convert over the sample forecast
// with degrib, "Show the wind", the slider, the values under the pointer
// against the XML file, Save as PNG, and a second Convert that refreshes it.

#include "testutil.h"
#include "tform1.h"
#include "windowdriver.h"
#include "windowtest.h"
#include "windgrid.h"
#include "windwindow.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <tuple>

namespace fs = std::filesystem;

namespace {

// TWS and TWD of every point of every GRID of a wind forecast XML file, by
// (TM, LAT, LON); and its TIMESTAMP.
struct XmlWind {
    QDateTime timestamp;
    std::map<std::tuple<int, int, int>, std::pair<QString, QString>> values;
    int grids = 0;
};

XmlWind readXml(const fs::path &path)
{
    XmlWind xml;
    const QStringList lines = QString::fromStdString(testutil::slurp(path)).split(QStringLiteral("\r\n"));
    const QRegularExpression stamp(QStringLiteral("TIMESTAMP=\"([0-9-]+ [0-9:]+)\""));
    const QRegularExpression grid(QStringLiteral("^<GRID TM=\"(\\d+)\""));
    const QRegularExpression point(QStringLiteral("^<P LAT=\"(-?\\d+)\" LON=\"(-?\\d+)\" TWS=\"([0-9.]+)\" TWD=\"(\\d+)\""));
    int tm = -1;
    for (const QString &line : lines) {
        if (auto m = stamp.match(line); m.hasMatch())
            xml.timestamp = QDateTime::fromString(m.captured(1), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (auto m = grid.match(line); m.hasMatch()) {
            tm = m.captured(1).toInt();
            ++xml.grids;
        }
        if (auto m = point.match(line); m.hasMatch())
            xml.values[{tm, m.captured(1).toInt(), m.captured(2).toInt()}] = {m.captured(3), m.captured(4)};
    }
    xml.timestamp.setTimeZone(QTimeZone::utc());
    return xml;
}

// The Beaufort force of a speed in knots, from the WMO's lower bounds.
int beaufortOf(const QString &knots)
{
    const long whole = std::lround(knots.toDouble());
    const int bounds[] = {1, 4, 7, 11, 17, 22, 28, 34, 41, 48, 56, 64};
    return int(std::count_if(std::begin(bounds), std::end(bounds), [whole](int bound) { return whole >= bound; }));
}

// "46°N 9°W".
QString position(int lat, int lon)
{
    return QStringLiteral("%1\u00b0%2 %3\u00b0%4")
        .arg(std::abs(lat))
        .arg(QChar(lat >= 0 ? u'N' : u'S'))
        .arg(std::abs(lon))
        .arg(QChar(lon >= 0 ? u'E' : u'W'));
}

// "Thu 31 Dec 2026 21:00 UTC", in English whatever the locale.
QString englishTime(const QDateTime &time)
{
    return QLocale(QLocale::English).toString(time, QStringLiteral("ddd d MMM yyyy HH:mm")) + QStringLiteral(" UTC");
}

} // namespace

class TestWindWindow : public WindowTest {
    Q_OBJECT
private slots:
    void init() override;
    void cleanup() override;
    void showTheWindAfterConvert();

private:
    WindWindow *windWindow() const
    {
        return form->findChild<WindWindow *>(QStringLiteral("WindWindow"));
    }
    void hover(QPointF at)
    {
        QWidget *view = windWindow()->findChild<QWidget *>(QStringLiteral("picture"));
        QMouseEvent move(QEvent::MouseMove, at, view->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view, &move);
    }
    QString windText(const char *name) const { return windWindow()->findChild<QLabel *>(name)->text(); }
    QString clock = QStringLiteral("202612280000");
    // The picture as the window shows it, with the pointer's marker.
    QImage shownPicture() const
    {
        return windWindow()->findChild<QLabel *>(QStringLiteral("picture"))->pixmap().toImage();
    }
};

void TestWindWindow::init()
{
    openWindow();
    putFirstOnPath(DEGRIB_FOLDER);
    // Before the sample's run, which opens the window at slot 0.
    form->setClock([this] { return zef::validTimeMinutes(clock.toStdString()); });
}

void TestWindWindow::cleanup()
{
    closeWindow();
}

void TestWindWindow::showTheWindAfterConvert()
{
    auto *show = control<QPushButton>(*form, "ShowWind");
    QCOMPARE(show->text(), QStringLiteral("Show the wind"));
    QCOMPARE(show->parentWidget(), control(*form, "GroupBox6"));
    QVERIFY(!show->isEnabled());

    // OK and Convert over the sample forecast, with no error box.
    QCOMPARE(okAndConvert(*form, {.north = 46, .south = 43, .west = -9, .east = -5}, SAMPLE_GRIB).text, noErrorBox);
    QVERIFY(show->isEnabled());
    QTest::mouseClick(show, Qt::LeftButton);
    WindWindow *wind = windWindow();
    QVERIFY(wind);
    QVERIFY(QTest::qWaitForWindowExposed(wind));
    // The model shows once StepA's inventory has named it (test_inventorypanel).
    QVERIFY2(QRegularExpression("^Zeferon: wind, (ECMWF )?run of Tue 29 Dec 2026 00:00 UTC$")
                 .match(wind->windowTitle())
                 .hasMatch(),
             qPrintable(wind->windowTitle()));
    QVERIFY(!wind->isModal());
    QVERIFY(wind->minimumSize() != wind->maximumSize());
    QVERIFY(wind->isWindow());
    QCOMPARE(windText("gribFile"), QStringLiteral("Wind of the last Convert, from sample-natlantic.grb2"));

    const fs::path xmlFile = work / "temp" / "202612290900_46N9W43N5W.XML";
    QVERIFY(fs::exists(xmlFile));
    const XmlWind xml = readXml(xmlFile);
    QCOMPARE(xml.grids, 15);
    auto *slider = wind->findChild<QSlider *>(QStringLiteral("slotSlider"));
    QCOMPARE((std::pair{slider->minimum(), slider->maximum()}), (std::pair{0, xml.grids - 1}));

    // The slider and the buttons beside it move through the slots: the
    // picture and the valid time change.
    auto *previous = wind->findChild<QToolButton *>(QStringLiteral("previousSlot"));
    auto *next = wind->findChild<QToolButton *>(QStringLiteral("nextSlot"));
    // The sample's run is 2026-12-29 00:00 UTC.
    QCOMPARE(windText("slotTime"), QStringLiteral("Slot 0: ") + englishTime(xml.timestamp) + QStringLiteral(", T+9 h"));
    QVERIFY(!previous->isEnabled());
    const QImage first = wind->picture();
    slider->setValue(xml.grids - 1);
    QVERIFY(!next->isEnabled());
    QTest::mouseClick(previous, Qt::LeftButton);
    QCOMPARE(wind->slot(), xml.grids - 2);
    slider->setValue(4);
    QTest::mouseClick(next, Qt::LeftButton);
    QCOMPARE(wind->slot(), 5);
    QVERIFY(previous->isEnabled() && next->isEnabled());
    QCOMPARE(windText("slotTime"),
             QStringLiteral("Slot 5: ") + englishTime(xml.timestamp.addSecs(5 * 12 * 3600)) + QStringLiteral(", T+69 h"));
    QVERIFY(wind->picture() != first);

    // Under the pointer: the point and its values as the XML file has them,
    // the point marked on the picture.
    QCOMPARE(shownPicture(), wind->picture());
    for (auto [lat, lon] : {std::pair{46, -9}, {44, -7}, {43, -5}}) {
        hover(wind->chart()->toPixel(lat + 0.2, lon - 0.3));
        const auto [tws, twd] = xml.values.at({5 * 12, lat, lon});
        QCOMPARE(windText("pointValues"),
                 QStringLiteral("%1: %2 kn, Beaufort %3, from %4\u00b0").arg(position(lat, lon), tws).arg(beaufortOf(tws)).arg(twd));
        QCOMPARE(wind->markedPoint().value().latitude, lat);
        QCOMPARE(wind->markedPoint().value().longitude, lon);
        QVERIFY(shownPicture() != wind->picture());
    }
    // 43°N 6°W in slot 8 blows 47.26 knots, which the XML file writes as
    // 47.5: force 10 as the number read, not the 9 of the unrounded speed.
    slider->setValue(8);
    hover(wind->chart()->toPixel(43.2, -6.3));
    {
        const auto [tws, twd] = xml.values.at({8 * 12, 43, -6});
        QCOMPARE(tws, QStringLiteral("47.5"));
        QCOMPARE(windText("pointValues"), QStringLiteral("43\u00b0N 6\u00b0W: 47.5 kn, Beaufort 10, from %1\u00b0").arg(twd));
    }
    slider->setValue(5);
    hover(wind->chart()->toPixel(47.2, -7)); // beyond the grid
    QCOMPARE(windText("pointValues"), QString());
    QVERIFY(!wind->markedPoint());
    QCOMPARE(shownPicture(), wind->picture());

    // Save as PNG offers the result files' name with the slot's own valid
    // time, and says where it saved.
    wind->SaveDialog.setOption(QFileDialog::DontUseNativeDialog);
    QString offered;
    ModalAnswer<QFileDialog> save([&](QFileDialog *dialog) {
        offered = dialog->selectedFiles().value(0);
        typeFileName(dialog, QStringLiteral("picture.png"));
    });
    QTest::mouseClick(wind->findChild<QPushButton *>(QStringLiteral("SavePng")), Qt::LeftButton);
    QVERIFY(save.answered());
    // The dialog gives Qt's separators, "/" on every platform.
    QCOMPARE(offered, QDir::fromNativeSeparators(testutil::shown(work / "temp" / "202612312100_46N9W43N5W.png")));
    QCOMPARE(windText("savedTo"), QStringLiteral("Saved as ") + testutil::shown(work / "temp" / "picture.png"));
    const QImage saved(testutil::shown(work / "temp" / "picture.png"));
    QImage shown = wind->picture();
    shown.setDevicePixelRatio(1); // a PNG file keeps the pixels, not the screen's scale
    QCOMPARE(saved.convertToFormat(shown.format()), shown);

    // Resizing redraws at the new size.
    const QSize before = wind->picture().deviceIndependentSize().toSize();
    wind->resize(wind->size() + QSize(120, 60));
    QTRY_COMPARE(wind->picture().deviceIndependentSize().toSize(), before + QSize(120, 60));

    // A new Convert refreshes the open window: another zone, the same slot.
    QCOMPARE(okAndConvert(*form, {.north = 50, .south = 48, .west = -20, .east = -15}, SAMPLE_GRIB).text,
             noErrorBox);
    QVERIFY(wind->isVisible());
    QCOMPARE(wind->slot(), 5);
    const XmlWind second = readXml(work / "temp" / "202612290900_50N20W48N15W.XML");
    hover(wind->chart()->toPixel(49, -20));
    const auto [tws, twd] = second.values.at({5 * 12, 49, -20});
    QCOMPARE(windText("pointValues"),
             QStringLiteral("49\u00b0N 20\u00b0W: %1 kn, Beaufort %2, from %3\u00b0").arg(tws).arg(beaufortOf(tws)).arg(twd));
    QCOMPARE(windText("savedTo"), QString());

    // Escape closes the window; "Show the wind" brings it back.
    wind->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(wind));
    QTest::keyClick(wind, Qt::Key_Escape);
    QVERIFY(!wind->isVisible());
    QTest::mouseClick(show, Qt::LeftButton);
    QVERIFY(QTest::qWaitForWindowExposed(wind));

    // It opens at the slot nearest the clock while the run is current
    // (Wed 30 Dec 11:00 UTC: slot 2, 09:00), at slot 0 once it is past.
    for (auto [now, slot] : {std::pair{"202612301100", 2}, {"202701151200", 0}}) {
        wind->close();
        clock = QString::fromLatin1(now);
        QTest::mouseClick(show, Qt::LeftButton);
        QVERIFY(QTest::qWaitForWindowExposed(wind));
        QCOMPARE(wind->slot(), slot);
        QVERIFY(windText("slotTime").startsWith(QStringLiteral("Slot %1: ").arg(slot)));
    }
}

QTEST_MAIN(TestWindWindow)
#include "test_windwindow.moc"
