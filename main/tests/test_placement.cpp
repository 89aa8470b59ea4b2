// Where the wind window opens: beside the main window where the screen has
// room, else where it covers the least of the steps, from given geometries.

#include "placement.h"

#include <QTest>

class TestPlacement : public QObject {
    Q_OBJECT
private slots:
    void besideTheMainWindow_data();
    void besideTheMainWindow();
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
#include "test_placement.moc"
