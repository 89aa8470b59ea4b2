// The wind picture checked on its pixels: barbs that point where the wind
// comes from and carry the right feathers, Beaufort colours in the right
// cells, land and sea where the coast of Brittany puts them, and a largest
// zone that stays readable.

#include "coastline.h"
#include "outputs.h"
#include "testutil.h"
#include "windchart.h"
#include "windpicture.h"

#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace zef;
using namespace zef::picture;

Q_DECLARE_METATYPE(WindGrid)

namespace {

// A grid between the bounds with one filled slot, the same wind everywhere.
WindGrid uniformGrid(int latB, int latH, int lonB, int lonH, float knots, int direction)
{
    WindGrid grid(latB, latH, lonB, lonH);
    grid.INIDATE = 1;
    grid.DATE_REF[0] = "202612300900";
    for (std::size_t i = 0; i < grid.pointCount(); ++i) {
        grid.WIND_VAL_KNOTS[i] = knots;
        grid.WIND_DIR_DEG[i] = direction;
    }
    return grid;
}

bool isDark(QRgb pixel)
{
    return qRed(pixel) < 90 && qGreen(pixel) < 90 && qBlue(pixel) < 90;
}

// Dark pixels in the box [s0, s1] × [t0, t1] of a barb's own frame: s along
// the staff from the station towards where the wind comes from, t to the
// right of it (screen coordinates, y down).
int darkInBarbFrame(const QImage &image, QPointF station, int directionDeg, double s0, double s1, double t0,
                    double t1)
{
    const double angle = directionDeg * std::numbers::pi / 180;
    const QPointF along(std::sin(angle), -std::cos(angle));
    const QPointF right(-along.y(), along.x());
    int dark = 0;
    for (double s = s0; s <= s1; s += 0.5)
        for (double t = t0; t <= t1; t += 0.5) {
            const QPoint p = (station + along * s + right * t).toPoint();
            if (image.rect().contains(p) && isDark(image.pixel(p)))
                ++dark;
        }
    return dark;
}

// The colour at a position of a calm grid's picture at 700 x 500: land, or
// the calm cells' sea.
QColor calmPictureAt(const WindGrid &grid, double latitude, double longitude)
{
    const QSize size(700, 500);
    const QImage image = drawWindPicture(grid, 0, size);
    return QColor(image.pixel(WindChart(grid, size).toPixel(latitude, longitude).toPoint()));
}

} // namespace

class TestWindPicture : public QObject {
    Q_OBJECT

private slots:
    void barbPointsWhereTheWindComesFrom_data()
    {
        QTest::addColumn<int>("direction");
        QTest::newRow("from the north") << 0;
        QTest::newRow("from the east") << 90;
        QTest::newRow("from the south-west") << 225;
    }
    void barbPointsWhereTheWindComesFrom()
    {
        QFETCH(int, direction);
        // One point in the open Atlantic, 20 knots: two full barbs.
        const WindGrid grid = uniformGrid(45, 45, -25, -25, 20, direction);
        const QImage image = drawWindPicture(grid, 0, QSize(400, 400));
        const WindChart chart(grid, QSize(400, 400));
        const QPointF station = chart.toPixel(45, -25);
        const double length = chart.barbLength();

        // The staff runs from the station towards the wind's source, not away from it.
        QVERIFY(darkInBarbFrame(image, station, direction, 4, length - 2, -0.5, 0.5) > 0);
        QCOMPARE(darkInBarbFrame(image, station, direction, -length, -4, -length, length), 0);
        // Northern hemisphere: the feathers stand to the right of the staff, at its outer end.
        QVERIFY(darkInBarbFrame(image, station, direction, 0.6 * length, 1.2 * length, 4, 0.45 * length) > 10);
        QCOMPARE(darkInBarbFrame(image, station, direction, 0, 1.3 * length, -length, -3), 0);
    }

    void feathersShowTheSpeed_data()
    {
        QTest::addColumn<float>("knots");
        QTest::addColumn<int>("pennants");
        QTest::addColumn<int>("fullBarbs");
        QTest::addColumn<int>("halfBarbs");
        QTest::newRow("calm") << 2.0f << 0 << 0 << 0;
        QTest::newRow("5 knots: half barb") << 5.0f << 0 << 0 << 1;
        QTest::newRow("10 knots: barb") << 10.0f << 0 << 1 << 0;
        QTest::newRow("50 knots: pennant") << 50.0f << 1 << 0 << 0;
        QTest::newRow("67 knots, nearest 5 is 65") << 67.0f << 1 << 1 << 1;
        QTest::newRow("7.2 knots, written 7.0: nearest 5 is 5") << 7.2f << 0 << 0 << 1;
        QTest::newRow("7.4 knots, written 7.6: nearest 5 is 10") << 7.4f << 0 << 1 << 0;
        QTest::newRow("12.6 knots, written 12.4: nearest 5 is 10") << 12.6f << 0 << 1 << 0;
    }
    void feathersShowTheSpeed()
    {
        QFETCH(float, knots);
        QFETCH(int, pennants);
        QFETCH(int, fullBarbs);
        QFETCH(int, halfBarbs);
        // The feathers of the speed as the files write it.
        QCOMPARE(barbFeathers(float(zef::writtenKnots(knots))), (BarbFeathers{pennants, fullBarbs, halfBarbs}));

        // Drawn from the north: the staff up, feathers to the right.
        const WindGrid grid = uniformGrid(45, 45, -25, -25, knots, 0);
        const QImage image = drawWindPicture(grid, 0, QSize(400, 400));
        const WindChart chart(grid, QSize(400, 400));
        const QPointF station = chart.toPixel(45, -25);
        const double length = chart.barbLength();
        const auto dark = [&](double s0, double s1, double t0, double t1) {
            return darkInBarbFrame(image, station, 0, s0, s1, t0, t1);
        };
        const bool calm = pennants + fullBarbs + halfBarbs == 0;
        // Calm is a ring round the station without a staff.
        QCOMPARE(dark(-0.18 * length - 1, -0.18 * length + 1, -1, 1) > 0, calm);
        QCOMPARE(dark(0.4 * length, 0.9 * length, -0.5, 0.5) > 0, !calm);
        // A full barb or a pennant reaches well out from the staff; a half barb only half as far.
        QCOMPARE(dark(0.5 * length, 1.6 * length, 0.32 * length, 0.5 * length) > 0, pennants + fullBarbs > 0);
        QCOMPARE(dark(0.5 * length, 1.6 * length, 0.1 * length, 0.18 * length) > 0, !calm);
        // A pennant is filled: the middle of its triangle is dark, where a full barb leaves a gap.
        if (pennants + fullBarbs > 0)
            QCOMPARE(dark(length - 0.07 * length, length - 0.05 * length, 0.13 * length, 0.15 * length) > 0,
                     pennants > 0);
        // A lone half barb stands back from the end of the staff.
        if (halfBarbs == 1 && pennants + fullBarbs == 0)
            QCOMPARE(dark(length - 0.5, length + 3, 3, 0.4 * length), 0);
    }

    void southernBarbsFeatherToTheLeft()
    {
        const WindGrid grid = uniformGrid(-40, -40, -25, -25, 20, 0);
        const QImage image = drawWindPicture(grid, 0, QSize(400, 400));
        const WindChart chart(grid, QSize(400, 400));
        const double length = chart.barbLength();
        const QPointF station = chart.toPixel(-40, -25);
        QVERIFY(darkInBarbFrame(image, station, 0, 0.6 * length, 1.2 * length, -0.45 * length, -4) > 10);
        QCOMPARE(darkInBarbFrame(image, station, 0, 0, 1.3 * length, 3, length), 0);
    }

    void beaufortForceOfASpeed_data()
    {
        QTest::addColumn<float>("knots");
        QTest::addColumn<int>("force");
        QTest::newRow("calm") << 0.0f << 0;
        QTest::newRow("0.4 is still calm") << 0.4f << 0;
        QTest::newRow("0.5 rounds to 1: light air") << 0.5f << 1;
        QTest::newRow("3.4 rounds to 3") << 3.4f << 1;
        QTest::newRow("3.5 rounds to 4: light breeze") << 3.5f << 2;
        QTest::newRow("16 is 4") << 16.0f << 4;
        QTest::newRow("17 is 5") << 17.0f << 5;
        QTest::newRow("gale from 34") << 34.0f << 8;
        QTest::newRow("storm 48") << 48.0f << 10;
        QTest::newRow("63.4 violent storm") << 63.4f << 11;
        QTest::newRow("hurricane from 64") << 64.0f << 12;
        QTest::newRow("far beyond") << 150.0f << 12;
    }
    void beaufortForceOfASpeed()
    {
        QFETCH(float, knots);
        QFETCH(int, force);
        QCOMPARE(beaufortForce(knots), force);
    }

    // Each grid point colours its own cell: the two halves of a zone with
    // different winds, and calm and storm, never share a colour.
    void cellsTakeTheColourOfTheirForce()
    {
        WindGrid grid = uniformGrid(40, 42, -30, -26, 3, 90); // force 1 everywhere
        for (std::size_t b = 0; b < grid.nLat(); ++b) {
            grid.knots(0, b, 0) = 45; // the eastern column, -26: force 9
            // -28: 21.45 knots, which the files write as 21.6: force 6 as
            // the number read, not 5 as the unrounded 21.45 would give.
            grid.knots(0, b, 2) = 21.45f;
        }
        QCOMPARE(zef::speedText(21.45f), "21.6");
        const QSize size(600, 400);
        const QImage image = drawWindPicture(grid, 0, size);
        const WindChart chart(grid, size);
        // Three tenths of a degree off each point, clear of barbs and graticule.
        const auto cell = [&](double lat, double lon) { return QColor(image.pixel(chart.toPixel(lat + 0.3, lon + 0.3).toPoint())); };
        QCOMPARE(cell(41, -26), beaufortColour(9));
        QCOMPARE(cell(40, -26), beaufortColour(9));
        QCOMPARE(cell(41, -27), beaufortColour(1));
        QCOMPARE(cell(41, -28), beaufortColour(6));
        QCOMPARE(cell(42, -30), beaufortColour(1));
        QVERIFY(beaufortColour(1) != beaufortColour(9));
        // Beyond the grid's cells, the margin's plain sea.
        QCOMPARE(QColor(image.pixel(chart.toPixel(39.3, -30.7).toPoint())), seaColour);
    }

    void landAndSeaAroundBrittany_data()
    {
        QTest::addColumn<double>("latitude");
        QTest::addColumn<double>("longitude");
        QTest::addColumn<bool>("land");
        QTest::newRow("inland Brittany, Loudeac") << 48.25 << -2.7 << true;
        QTest::newRow("north of Nantes") << 47.6 << -1.4 << true;
        QTest::newRow("Bay of Biscay off Penmarch") << 47.4 << -5.4 << false;
        QTest::newRow("west of Ushant") << 48.6 << -5.7 << false;
        QTest::newRow("English Channel") << 49.4 << -3.6 << false;
    }
    void landAndSeaAroundBrittany()
    {
        QFETCH(double, latitude);
        QFETCH(double, longitude);
        QFETCH(bool, land);
        QCOMPARE(calmPictureAt(uniformGrid(47, 49, -6, -2, 0, 0), latitude, longitude),
                 land ? landColour : beaufortColour(0));
    }

    // The coast is fine enough for a zone of a degree or two: the rías of
    // Galicia, the Baie de Seine beside the Cotentin, and land that crosses
    // the antimeridian drawn on its far side too (points that a coast at
    // about 25 km gets wrong by 5 to 13 km, or that it cuts off at 180).
    void coastShowsSmallZones_data()
    {
        QTest::addColumn<int>("south");
        QTest::addColumn<int>("west");
        QTest::addColumn<double>("latitude");
        QTest::addColumn<double>("longitude");
        QTest::addColumn<bool>("land");
        QTest::newRow("Ria de Arousa") << 42 << -9 << 42.60 << -8.82 << false;
        QTest::newRow("Vigo, on the shore of its ria") << 42 << -9 << 42.24 << -8.68 << true;
        QTest::newRow("Baie de Seine, east of the Cotentin") << 49 << -2 << 49.5 << -1.05 << false;
        QTest::newRow("Cotentin, inland") << 49 << -2 << 49.5 << -1.5 << true;
        QTest::newRow("Chukotka, west of 180") << 65 << -177 << 65.7 << -175.3 << true;
        QTest::newRow("Gulf of Anadyr") << 65 << -177 << 64.7 << -176.3 << false;
    }
    void coastShowsSmallZones()
    {
        QFETCH(int, south);
        QFETCH(int, west);
        QFETCH(double, latitude);
        QFETCH(double, longitude);
        QFETCH(bool, land);
        QCOMPARE(calmPictureAt(uniformGrid(south, south + 1, west, west + 3, 0, 0), latitude, longitude),
                 land ? landColour : beaufortColour(0));
    }

    // A screen at 200 %: twice the pixels, everything in the same places.
    void scaledScreenGetsTwiceThePixels()
    {
        const WindGrid grid = uniformGrid(47, 49, -6, -2, 0, 0);
        const QSize size(700, 500);
        const QImage image = drawWindPicture(grid, 0, size, 2.0);
        QCOMPARE(image.size(), size * 2);
        QCOMPARE(image.devicePixelRatio(), 2.0);
        const WindChart chart(grid, size);
        const auto at = [&](double lat, double lon) { return QColor(image.pixel((chart.toPixel(lat, lon) * 2).toPoint())); };
        QCOMPARE(at(48.25, -2.7), landColour);
        QCOMPARE(at(47.4, -5.4), beaufortColour(0));
    }

    // On the largest zone, 50 901 points, the barbs are thinned to keep
    // about 24 pixels apart and the sea still shows between them.
    void largestZoneStaysReadable()
    {
        const WindGrid grid = uniformGrid(-70, 70, -180, 180, 25, 300);
        const QSize size(1200, 800);
        const WindChart chart(grid, size);
        const QImage image = drawWindPicture(grid, 0, size);

        const QPointF first = chart.toPixel(0, 0);
        const double dx = chart.toPixel(0, double(chart.barbStepLon())).x() - first.x();
        const double dy = chart.toPixel(-double(chart.barbStepLat()), 0).y() - first.y();
        QVERIFY2(dx >= WindChart::barbSpacing && dx < 2 * WindChart::barbSpacing, qPrintable(QString::number(dx)));
        QVERIFY2(dy >= WindChart::barbSpacing && dy < 2 * WindChart::barbSpacing, qPrintable(QString::number(dy)));

        int dark = 0;
        int all = 0;
        const QRect area = chart.chartArea().toRect().adjusted(2, 2, -2, -2);
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x, ++all)
                dark += isDark(image.pixel(x, y));
        const double share = double(dark) / all;
        QVERIFY2(share > 0.01 && share < 0.15, qPrintable(QString::number(share)));
    }

    // The chart leaves room around the outer points, so that no barb there
    // is cut by its frame, whatever the zone's shape.
    void outerBarbsStayInsideTheFrame_data()
    {
        QTest::addColumn<WindGrid>("grid");
        QTest::addColumn<QSize>("size");
        QTest::newRow("one column, tall") << uniformGrid(30, 60, -10, -10, 60, 270) << QSize(1000, 760);
        QTest::newRow("one row, wide") << uniformGrid(45, 45, -40, 20, 60, 0) << QSize(1000, 760);
        QTest::newRow("one point") << uniformGrid(45, 45, -5, -5, 60, 0) << QSize(640, 480);
        QTest::newRow("small zone") << uniformGrid(43, 46, -9, -5, 60, 0) << QSize(1000, 760);
        QTest::newRow("largest zone") << uniformGrid(-70, 70, -180, 180, 60, 0) << QSize(1200, 800);
    }

    void outerBarbsStayInsideTheFrame()
    {
        QFETCH(WindGrid, grid);
        QFETCH(QSize, size);
        const WindChart chart(grid, size);
        const QRectF area = chart.chartArea();
        const double reach = chart.barbReach();
        QVERIFY(reach > chart.barbLength());
        for (std::size_t b = 0; b < grid.nLat(); ++b)
            for (std::size_t a = 0; a < grid.nLon(); ++a) {
                if (!chart.carriesBarb(b, a))
                    continue;
                const QPointF at = chart.toPixel(grid.VLAT_H - double(b), grid.VLON_H - double(a));
                const double room = std::min({at.x() - area.left(), area.right() - at.x(), at.y() - area.top(),
                                              area.bottom() - at.y()});
                QVERIFY2(room >= reach, qPrintable(QStringLiteral("%1/%2: %3 pixels to the frame, a barb reaches %4")
                                                       .arg(grid.VLAT_H - double(b))
                                                       .arg(grid.VLON_H - double(a))
                                                       .arg(room)
                                                       .arg(reach)));
            }
    }

    // The title and the zone's corners never run into each other, down to
    // the smallest picture; where both fit on one line they share it.
    void titleLaidOutForItsWidth_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("oneLine");
        QTest::newRow("smallest") << WindChart::smallestSize << false;
        QTest::newRow("600 x 400") << QSize(600, 400) << false;
        QTest::newRow("default") << QSize(1200, 800) << true;
    }

    void titleLaidOutForItsWidth()
    {
        QFETCH(QSize, size);
        QFETCH(bool, oneLine);
        WindGrid grid = uniformGrid(43, 46, -179, -170, 12, 200);
        grid.INIDATE = 15;
        grid.DATE_REF[14] = "202701060900";
        grid.RUN_REF[14] = "202612290600";
        grid.interpolated[14] = true;
        const WindChart chart(grid, size);
        const TitleLayout layout = titleLayout(chart, grid, 14, "NCEP GFS");
        QCOMPARE(layout.zone, QStringLiteral("46\u00b0N 179\u00b0W to 43\u00b0N 170\u00b0W"));
        const QString title = QStringLiteral("Wind Wed 6 Jan 2027 09:00 UTC, T+195 h \u2014 slot 14 (0 to 14), filled, "
                                             "NCEP GFS run of Tue 29 Dec 2026 06:00 UTC");
        if (oneLine)
            QCOMPARE(layout.title, title);
        else // shortened to its width
            QVERIFY2(layout.title.endsWith(QChar(0x2026)) || layout.title == title, qPrintable(layout.title));
        QVERIFY(!layout.titleBox.intersects(layout.zoneBox));
        QVERIFY(chart.titleArea().contains(layout.titleBox));
        QVERIFY(chart.titleArea().contains(layout.zoneBox));
        QCOMPARE(layout.titleBox.center().y() == layout.zoneBox.center().y(), oneLine);
    }

    void drawingIsPure()
    {
        WindGrid grid = uniformGrid(40, 50, -20, -5, 12, 200);
        grid.INIDATE = 2;
        grid.DATE_REF[1] = "202612302100";
        grid.knots(1, 3, 4) = 40;
        const QImage first = drawWindPicture(grid, 0, QSize(640, 480));
        QCOMPARE(drawWindPicture(grid, 0, QSize(640, 480)), first);
        QVERIFY(drawWindPicture(grid, 1, QSize(640, 480)) != first);
        QCOMPARE(first.size(), QSize(640, 480));
    }

    void onlyFilledSlotsDraw()
    {
        const WindGrid grid = uniformGrid(40, 41, -20, -19, 12, 200);
        QCOMPARE(testutil::errorOf([&] { drawWindPicture(grid, 1, QSize(400, 300)); }),
                 QString("Slot 1 is not filled: the slots are 0 to 0"));
        QCOMPARE(testutil::errorOf([&] { drawWindPicture(grid, -1, QSize(400, 300)); }),
                 QString("Slot -1 is not filled: the slots are 0 to 0"));
        WindGrid empty(40, 41, -20, -19);
        QCOMPARE(testutil::errorOf([&] { drawWindPicture(empty, 0, QSize(400, 300)); }),
                 QString("The conversion filled no forecast slot"));
    }

    void validTimeTexts_data()
    {
        QTest::addColumn<QString>("validTime");
        QTest::addColumn<QString>("text");
        QTest::newRow("a Wednesday morning") << "202612300900" << "Wed 30 Dec 2026 09:00 UTC";
        QTest::newRow("leap day evening") << "202402292100" << "Thu 29 Feb 2024 21:00 UTC";
        QTest::newRow("not a date comes back as it is") << "202613011200" << "202613011200";
        QTest::newRow("short") << "2026" << "2026";
    }
    void validTimeTexts()
    {
        QFETCH(QString, validTime);
        QFETCH(QString, text);
        QCOMPARE(QString::fromStdString(validTimeText(validTime.toStdString())), text);
    }

    void forecastHours_data()
    {
        QTest::addColumn<QString>("run");
        QTest::addColumn<QString>("validTime");
        QTest::addColumn<QString>("text");
        QTest::newRow("across a day") << "202612290600" << "202612301500" << "T+33 h";
        QTest::newRow("the run itself") << "202612300900" << "202612300900" << "T+0 h";
        QTest::newRow("across the year's end") << "202612311200" << "202701020900" << "T+45 h";
        QTest::newRow("off the hour") << "202612300000" << "202612300930" << "T+9 h 30 min";
        QTest::newRow("before the run") << "202612301200" << "202612300900" << "T-3 h";
        QTest::newRow("no run") << "" << "202612300900" << "";
    }
    void forecastHours()
    {
        QFETCH(QString, run);
        QFETCH(QString, validTime);
        QFETCH(QString, text);
        QCOMPARE(QString::fromStdString(forecastHourText(run.toStdString(), validTime.toStdString())), text);
    }

    void coastlineResource()
    {
        const Coastline &world = worldCoastline();
        const auto isLand = [&](double lon, double lat) {
            return std::any_of(world.land.begin(), world.land.end(), [&](const QPainterPath &ring) { return ring.contains(QPointF(lon, lat)); });
        };
        // Brittany is land, the middle of the Atlantic is not.
        QVERIFY(isLand(-2.7, 48.25));
        QVERIFY(!isLand(-30, 40));
        QVERIFY(!world.coast.isEmpty());
        // Antarctica is land to the pole, without a coast along it.
        QVERIFY(isLand(0, -89.5));
        QVERIFY(world.coast.boundingRect().top() > -89);
        // Five rings announced, none there; a ring of two points; a ring cut short.
        for (const QByteArray &damaged : {QByteArray("ZCS2\x05\0\0\0", 8), QByteArray("ZCS2\x01\0\0\0\x02\0\x02\x02\x04\x04", 14),
                                          QByteArray("ZCS2\x01\0\0\0\x03\0\x02\x02\x04\x04\x80", 15)})
            QCOMPARE(testutil::errorOf([&] { readCoastline(damaged); }), QString("The coastline resource is damaged"));
        // A triangle whose last edge is no coast: (0.01, 0.01), (1.01, 0.01), (0, 1.01).
        const Coastline triangle = readCoastline(QByteArray("ZCS2\x01\0\0\0\x03\x01\x02\x02\xc8\x01\0\xc9\x01\xc8\x01", 19));
        QCOMPARE(triangle.land.size(), 1);
        QCOMPARE(triangle.land[0].elementCount(), 4);
        QCOMPARE(triangle.land[0].elementAt(1).x, 1.01);
        QCOMPARE(triangle.land[0].elementAt(2).y, 1.01);
        QCOMPARE(triangle.reach, QRectF(QPointF(0, 0.01), QPointF(1.01, 1.01)));
        QCOMPARE(triangle.coast.elementCount(), 3);
        QCOMPARE(QPointF(triangle.coast.elementAt(2)), QPointF(0, 1.01));
    }

    void pngIsWrittenWhole()
    {
        QTemporaryDir dir;
        const WindGrid grid = uniformGrid(40, 41, -20, -19, 12, 200);
        const QImage picture = drawWindPicture(grid, 0, QSize(400, 300));
        const std::filesystem::path path = std::filesystem::path(dir.path().toStdString()) / "wind.png";
        writePng(path, picture);
        QCOMPARE(QImage(QString::fromStdString(path.string())).convertToFormat(picture.format()), picture);
        QCOMPARE(testutil::entriesIn(dir.path().toStdString()), std::size_t(1));
        QCOMPARE(testutil::errorOf([&] { writePng(path.parent_path() / "missing" / "wind.png", picture); }),
                 QString("Invalid filename"));
    }
};

QTEST_MAIN(TestWindPicture)
#include "test_windpicture.moc"
