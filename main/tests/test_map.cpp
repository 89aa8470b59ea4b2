#include "mapzone.h"
#include "tform1.h"
#include "windowdriver.h"
#include "windowtest.h"

#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTest>

#include <memory>

namespace {

QImage cleanMap()
{
    return QImage(QStringLiteral(":/map/worldmap.png")).convertToFormat(QImage::Format_RGB32);
}

// The map with the given pixels in inverted colours.
void invert(QImage &image, const QRect &area)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            image.setPixel(x, y, image.pixel(x, y) ^ 0x00FFFFFF);
}

// Inverts the outline of the area only.
void invertOutline(QImage &image, const QRect &area)
{
    invert(image, QRect(area.left(), area.top(), area.width(), 1));
    invert(image, QRect(area.left(), area.bottom(), area.width(), 1));
    invert(image, QRect(area.left(), area.top() + 1, 1, area.height() - 2));
    invert(image, QRect(area.right(), area.top() + 1, 1, area.height() - 2));
}

struct Bounds {
    int west, east, north, south;
    friend bool operator==(const Bounds &, const Bounds &) = default;
};

char *toString(const Bounds &b)
{
    return QTest::toString(QStringLiteral("W %1 E %2 N %3 S %4").arg(b.west).arg(b.east).arg(b.north).arg(b.south));
}

} // namespace

Q_DECLARE_METATYPE(Bounds)

class TestMap : public WindowTest {
    Q_OBJECT
private slots:
    void singlePositions_data();
    void singlePositions();
    void drags_data();
    void drags();
    void dragOutsideKeepsThePointer();
    void rubberBandPixels();
    void rightButtonDrag();
    void pressAndReleaseWithoutMove();
    void typedEditsChangeNoBound();

private:
    QWidget *map() const { return control(*form, "Image1"); }
    // What the window system shows of the map now, without painting anew;
    // column 0 lies under the step groups, so it starts at column 1.
    QImage onScreen() const
    {
        const QPoint at = map()->mapTo(form.get(), QPoint(1, 0));
        return form->screen()->grabWindow(form->winId(), at.x(), at.y(), zef::mapWidth - 1, zef::mapHeight)
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }
    static QImage visible(const QImage &map) { return map.copy(1, 0, zef::mapWidth - 1, zef::mapHeight); }
    Bounds bounds() const { return {form->LONGW, form->LONGE, form->LATN, form->LATS}; }
    Bounds shown() const;
    // Presses, releases and moves without a button go the real way, through
    // the window, which gives the map the pointer while a button is held.
    QPoint inWindow(QPoint onMap) const { return map()->mapTo(form.get(), onMap); }
    void hover(QPoint at) { QTest::mouseMove(form->windowHandle(), inWindow(at)); }
    void press(QPoint at, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mousePress(form->windowHandle(), button, {}, inWindow(at));
    }
    void release(QPoint at, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseRelease(form->windowHandle(), button, {}, inWindow(at));
    }
    void drawZone(QPoint from, QPoint to)
    {
        hover(from);
        press(from);
        moveHolding(*form, to);
        release(to);
    }
};

Bounds TestMap::shown() const
{
    return {control<QLineEdit>(*form, "West")->text().toInt(), control<QLineEdit>(*form, "East")->text().toInt(), control<QLineEdit>(*form, "North")->text().toInt(),
            control<QLineEdit>(*form, "South")->text().toInt()};
}

void TestMap::singlePositions_data()
{
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<int>("lon");
    QTest::addColumn<int>("lat");
    QTest::newRow("top left corner") << QPoint(0, 0) << -180 << 70;
    QTest::newRow("top right corner") << QPoint(799, 0) << 180 << 70;
    QTest::newRow("bottom left corner") << QPoint(0, 599) << -180 << -70;
    QTest::newRow("bottom right corner") << QPoint(799, 599) << 180 << -70;
    QTest::newRow("centre") << QPoint(400, 300) << 0 << 0;
    QTest::newRow("13.5 and -22.5") << QPoint(30, 75) << -166 << 68;
    QTest::newRow("22.5 and -25.5") << QPoint(50, 85) << -158 << 64;
}

// Press and move in one pixel: the zone is that single position.
void TestMap::singlePositions()
{
    QFETCH(QPoint, at);
    QFETCH(int, lon);
    QFETCH(int, lat);
    dragOnMap(*form, at, at);
    const Bounds expected{lon, lon, lat, lat};
    QCOMPARE(bounds(), expected);
    QCOMPARE(shown(), expected);
}

void TestMap::drags_data()
{
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<Bounds>("zone");
    QTest::newRow("down right") << QPoint(100, 100) << QPoint(300, 250) << Bounds{-135, -45, 60, 15};
    QTest::newRow("up left, same zone") << QPoint(300, 250) << QPoint(100, 100) << Bounds{-135, -45, 60, 15};
    QTest::newRow("across Greenwich, upwards") << QPoint(380, 150) << QPoint(420, 120) << Bounds{-9, 9, 54, 45};
    QTest::newRow("press below 70 S") << QPoint(590, 590) << QPoint(300, 300) << Bounds{-45, 86, 0, -70};
    QTest::newRow("whole map") << QPoint(0, 0) << QPoint(799, 599) << Bounds{-180, 180, 70, -70};
    QTest::newRow("same column") << QPoint(250, 100) << QPoint(250, 200) << Bounds{-68, -68, 60, 30};
    QTest::newRow("same row") << QPoint(250, 100) << QPoint(350, 100) << Bounds{-68, -22, 60, 60};
    QTest::newRow("leaves beyond bottom right") << QPoint(700, 500) << QPoint(900, 650) << Bounds{135, 180, -60, -70};
    QTest::newRow("leaves above the top left") << QPoint(50, 50) << QPoint(-30, -40) << Bounds{-180, -158, 70, 70};
}

// The tables speak of the positions the map itself receives, column 0 (under
// the step groups) and the corners included, so their events go straight to it.
void TestMap::drags()
{
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    QFETCH(Bounds, zone);
    dragOnMap(*form, from, to);
    QCOMPARE(bounds(), zone);
    QCOMPARE(shown(), zone);
}

// While the left button is held the map gets the moves and the release also
// outside its area, by the real route through the window.
void TestMap::dragOutsideKeepsThePointer()
{
    hover(QPoint(50, 50));
    press(QPoint(50, 50));
    // Over the step groups, left of and above the map.
    QTest::mouseMove(form->windowHandle(), inWindow(QPoint(-150, -150)));
    QCOMPARE(form->X0, -150);
    QCOMPARE(form->Y0, -150);
    QCOMPARE(bounds(), (Bounds{-180, -158, 70, 70}));
    control<QLineEdit>(*form, "East")->setText(QStringLiteral("typed"));
    release(QPoint(-150, -150));
    QCOMPARE(control<QLineEdit>(*form, "East")->text(), QStringLiteral("-158"));
}

void TestMap::rubberBandPixels()
{
    const QImage clean = cleanMap();
    QCOMPARE(form->mapSurface(), clean);

    hover(QPoint(100, 100));
    press(QPoint(100, 100));
    moveHolding(*form, QPoint(300, 250));
    // XOR with the white brush inverts the inside, with the black pen keeps the outline.
    QImage expected = clean;
    invert(expected, QRect(QPoint(101, 101), QPoint(298, 248)));
    QCOMPARE(form->mapSurface(), expected);

    moveHolding(*form, QPoint(150, 170));
    expected = clean;
    invert(expected, QRect(QPoint(101, 101), QPoint(148, 168)));
    QCOMPARE(form->mapSurface(), expected);

    // NOT-XOR at the last move's position inverts the outline too.
    release(QPoint(150, 170));
    expected = clean;
    invert(expected, QRect(QPoint(100, 100), QPoint(149, 169)));
    QCOMPARE(form->mapSurface(), expected);
    QCOMPARE(map()->grab().toImage().convertToFormat(QImage::Format_RGB32), expected);

    // The press repaints at once: the screen shows the clean map before the
    // handler goes on.
    press(QPoint(400, 300));
    QCOMPARE(form->mapSurface(), clean);
    QCOMPARE(onScreen(), visible(clean));
}

void TestMap::rightButtonDrag()
{
    drawZone(QPoint(100, 100), QPoint(300, 250));
    const Bounds zone = bounds();

    hover(QPoint(200, 200));
    press(QPoint(200, 200), Qt::RightButton);
    moveHolding(*form, QPoint(230, 220), Qt::RightButton);
    moveHolding(*form, QPoint(250, 260), Qt::RightButton);
    QCOMPARE(form->mapSurface(), cleanMap());
    QCOMPARE(bounds(), zone);
    QCOMPARE(form->X0, 250);
    QCOMPARE(form->Y0, 260);

    control<QLineEdit>(*form, "East")->setText(QStringLiteral("typed"));
    release(QPoint(250, 260), Qt::RightButton);
    QImage expected = cleanMap();
    invertOutline(expected, QRect(QPoint(200, 200), QPoint(249, 259)));
    QCOMPARE(form->mapSurface(), expected);
    QCOMPARE(bounds(), zone);
    QCOMPARE(control<QLineEdit>(*form, "East")->text(), QString::number(zone.east));

    // Only the left button keeps the pointer: with the right one held, moves
    // and the release outside the map are not the map's.
    hover(QPoint(20, 30));
    press(QPoint(20, 30), Qt::RightButton);
    moveHolding(*form, QPoint(10, 15), Qt::RightButton);
    moveHolding(*form, QPoint(-40, -60), Qt::RightButton);
    QCOMPARE(form->X0, 10);
    QCOMPARE(form->Y0, 15);
    control<QLineEdit>(*form, "East")->setText(QStringLiteral("typed"));
    release(QPoint(-40, -60), Qt::RightButton);
    QCOMPARE(form->mapSurface(), cleanMap());
    QCOMPARE(control<QLineEdit>(*form, "East")->text(), QStringLiteral("typed"));
    QCOMPARE(bounds(), zone);
}

void TestMap::pressAndReleaseWithoutMove()
{
    drawZone(QPoint(380, 150), QPoint(420, 120));
    for (QLabel *line : {control<QLabel>(*form, "decode"), control<QLabel>(*form, "readtxt"), control<QLabel>(*form, "writenav"), control<QLabel>(*form, "writexml")})
        line->setText(QStringLiteral("done"));

    hover(QPoint(600, 400));
    press(QPoint(600, 400));
    release(QPoint(600, 400));
    QCOMPARE(form->mapSurface(), cleanMap());
    for (QLabel *line : {control<QLabel>(*form, "decode"), control<QLabel>(*form, "readtxt"), control<QLabel>(*form, "writenav"), control<QLabel>(*form, "writexml")})
        QCOMPARE(line->text(), QString());
    const Bounds zone{-9, 9, 54, 45};
    QCOMPARE(bounds(), zone);
    QCOMPARE(shown(), zone);
    QCOMPARE(form->XD, 600);
    QCOMPARE(form->YD, 400);
}

void TestMap::typedEditsChangeNoBound()
{
    QCOMPARE(bounds(), (Bounds{0, 0, 0, 0}));
    QCOMPARE(control<QLineEdit>(*form, "North")->text(), QString());
    QTest::keyClicks(control<QLineEdit>(*form, "North"), QStringLiteral("45"));
    QTest::keyClicks(control<QLineEdit>(*form, "West"), QStringLiteral("-3"));
    QCOMPARE(bounds(), (Bounds{0, 0, 0, 0}));

    hover(QPoint(100, 100));
    press(QPoint(100, 100));
    moveHolding(*form, QPoint(300, 250));
    QCOMPARE(shown(), (Bounds{-135, -45, 60, 15}));
}

QTEST_MAIN(TestMap)
#include "test_map.moc"
