// Where the wind window opens: beside the main window where the screen has
// room, else where it covers the least of the steps, from given geometries.

#include "placement.h"

#include <QTest>

class TestPlacement : public QObject {
    Q_OBJECT
private slots:
    void besideTheMainWindow_data();
    void besideTheMainWindow();
    void formOnTheScreen_data();
    void formOnTheScreen();
};

void TestPlacement::besideTheMainWindow_data()
{
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QPoint>("owner"); // the main window's frame, 1016 x 840, from here
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRect>("placed");
    // The steps' column: the left 200 pixels of the main window, below its title bar.
    const QSize window(1000, 760);
    QTest::newRow("room on the right") << QRect(0, 0, 2560, 1400) << QPoint(350, 104) << window
                                       << QRect(1366, 104, 1000, 760);
    QTest::newRow("room on the left only") << QRect(0, 0, 2560, 1400) << QPoint(1500, 104) << window
                                           << QRect(500, 104, 1000, 760);
    QTest::newRow("beside, lifted to stay on the screen") << QRect(0, 0, 2560, 1100) << QPoint(350, 400) << window
                                                          << QRect(1366, 340, 1000, 760);
    QTest::newRow("no room beside: the right edge, clear of the steps")
        << QRect(0, 0, 1920, 1050) << QPoint(350, 104) << window << QRect(920, 104, 1000, 760);
    QTest::newRow("owner on the right: the left edge covers less of the steps")
        << QRect(0, 0, 1920, 1050) << QPoint(900, 104) << window << QRect(0, 0, 1000, 760);
    QTest::newRow("every place covers some steps: the least") << QRect(0, 0, 1024, 768) << QPoint(0, 0) << window
                                                              << QRect(24, 0, 1000, 760);
    QTest::newRow("a second screen to the right") << QRect(1920, 0, 1920, 1080) << QPoint(2000, 50) << window
                                                  << QRect(2840, 50, 1000, 760);
    QTest::newRow("larger than the screen: shrunk to it") << QRect(0, 0, 800, 600) << QPoint(0, 0) << window
                                                          << QRect(0, 0, 800, 600);
}

void TestPlacement::besideTheMainWindow()
{
    QFETCH(QRect, screen);
    QFETCH(QPoint, owner);
    QFETCH(QSize, size);
    QFETCH(QRect, placed);
    const QRect ownerFrame(owner, QSize(1016, 840));
    const QRect steps(owner + QPoint(0, 24), QSize(200, 800));
    QCOMPARE(placeBeside(screen, ownerFrame, steps, size), placed);
}

QTEST_APPLESS_MAIN(TestPlacement)
#include "test_placement.moc"// The main window on screens from a laptop's to a desktop's: the form's
// 999 x 800 where the frame fits, cut (with a 15-pixel scroll bar across a
// cut side) where it does not, and the frame moved onto the screen.
void TestPlacement::formOnTheScreen_data()
{
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QPoint>("frameAt");
    QTest::addColumn<QSize>("client");
    const QPoint asked(350, 104);
    QTest::newRow("1920 x 1080: as asked") << QRect(0, 0, 1920, 1050) << asked << QSize(999, 800);
    QTest::newRow("1280 x 1024: moved left") << QRect(0, 0, 1280, 994) << QPoint(273, 104) << QSize(999, 800);
    QTest::newRow("1366 x 768: cut in height, as wide again as the scroll bar")
        << QRect(0, 0, 1366, 738) << QPoint(344, 0) << QSize(1014, 714);
    QTest::newRow("1280 x 720: cut both ways") << QRect(0, 0, 1280, 690) << QPoint(258, 0) << QSize(1014, 666);
    QTest::newRow("a narrow screen: cut in width, as high again as the scroll bar")
        << QRect(0, 0, 900, 1200) << QPoint(0, 104) << QSize(892, 815);
    QTest::newRow("a second screen to the right, its panel at the top")
        << QRect(1920, 30, 1366, 738) << QPoint(1920, 30) << QSize(1014, 714);
    QTest::newRow("smaller than the form both ways: all of it") << QRect(0, 0, 640, 360) << QPoint(0, 0)
                                                             << QSize(632, 336);
}

void TestPlacement::formOnTheScreen()
{
    QFETCH(QRect, screen);
    QFETCH(QPoint, frameAt);
    QFETCH(QSize, client);
    const QMargins frame(4, 20, 4, 4);
    QCOMPARE(fitOnScreen(screen, frame, QSize(999, 800), QPoint(350, 104), 15), (WindowFit{frameAt, client}));
}


