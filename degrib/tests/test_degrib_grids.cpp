// Where a point falls on every kind of grid, against a brute-force search
// over the grid's own points, and how each grid's axes turn against east
// and north, against the axes measured from neighbouring grid points.

#include "error.h"
#include "gribfixture.h"
#include "gribkeys.h"
#include "gridlocator.h"
#include "gridprojection.h"
#include "nearestpoint.h"
#include "windaxes.h"

#include <QTest>

#include <algorithm>
#include <cmath>
#include <array>
#include <limits>
#include <random>

using gribfixture::Field;

namespace {

constexpr double pi = 3.14159265358979323846;

struct GridCase {
    const char *name;
    Field field;
    double spacingKm = 0; // the grid's nominal spacing
    long ni = 0; // points along a row, for grids with x and y axes
};

Field gridField(std::string sample, gribfixture::GridKeys grid = {}, std::string repack = {})
{
    Field field;
    field.sample = std::move(sample);
    field.grid = std::move(grid);
    field.parameter = gribfixture::windU10();
    field.bitsPerValue.reset();
    field.repackAs = std::move(repack);
    // The value is where it was taken: its grid point's place in the field.
    field.valueAt = [](std::size_t index) { return double(index) / 1000; };
    return field;
}

// The sample's regular Gaussian grid at another N.
gribfixture::GridKeys regularGaussian(long n)
{
    std::vector<double> lats(std::size_t(2 * n));
    if (codes_get_gaussian_latitudes(n, lats.data()) != CODES_SUCCESS)
        qFatal("no Gaussian latitudes for N%ld", n);
    return {{"N", n},
            {"Ni", 4 * n},
            {"Nj", 2 * n},
            {"numberOfDataPoints", 8 * n * n},
            {"latitudeOfFirstGridPointInDegrees", lats.front()},
            {"latitudeOfLastGridPointInDegrees", lats.back()},
            {"longitudeOfLastGridPointInDegrees", 360.0 - 90.0 / double(n)},
            {"iDirectionIncrementInDegrees", 90.0 / double(n)}};
}

// Every kind of grid but regular lat/lon (and rotated Gaussian grids, which
// degrib refuses); with `alongAxes`, the projected and rotated ones with
// their winds along the axes.
std::vector<GridCase> gridCases(bool alongAxes)
{
    using namespace gribfixture;
    const double degreeKm = degrib::earthRadiusKm * pi / 180;
    std::vector<GridCase> cases{
        {"Lambert, tangent at 25 N, 20 km",
         gridField("regular_ll_sfc_grib2", lambertGrid(40, 30, 20, -110, -95, 25, 25, 20, alongAxes)), 20, 40},
        {"Lambert, secant 33 N and 45 N, 25 km",
         gridField("regular_ll_sfc_grib2", lambertGrid(30, 25, 35, 5, 10, 33, 45, 25, alongAxes)), 25, 30},
        {"polar stereographic north, 60 km",
         gridField("regular_ll_sfc_grib2", polarStereographicGrid(35, 35, 45, -130, -105, 60, false, alongAxes)),
         60, 35},
        {"polar stereographic south, 80 km",
         gridField("regular_ll_sfc_grib2", polarStereographicGrid(30, 30, -50, 110, 140, 80, true, alongAxes)),
         80, 30},
        {"rotated lat/lon 0.5 degrees, south pole at 40 S 10 E",
         gridField("rotated_ll_sfc_grib2", rotatedGrid(40, 30, -8, -10, 0.5, -40, 10, alongAxes)),
         0.5 * degreeKm, 40},
    };
    if (alongAxes) {
        // ecCodes 2.28 places this one wrongly; the axes are measured
        // between the points of the closed form.
        cases.push_back({"Lambert, secant 33 S and 45 S, 25 km",
                         gridField("regular_ll_sfc_grib2", lambertGrid(30, 25, -50, 5, 10, -33, -45, 25, true)), 25, 30});
        return cases;
    }
    const double n32 = 90.0 / 32 * degreeKm;
    cases.push_back({"regular Gaussian N32", gridField("regular_gg_sfc_grib2"), n32});
    cases.push_back({"regular Gaussian N48", gridField("regular_gg_sfc_grib2", regularGaussian(48)),
                     90.0 / 48 * degreeKm});
    cases.push_back({"reduced Gaussian N32", gridField("reduced_gg_pl_32_grib2"), n32});
    cases.push_back({"reduced Gaussian N48, JPEG 2000",
                     gridField("reduced_gg_pl_48_grib2", {}, "grid_jpeg"), 90.0 / 48 * degreeKm});
    cases.push_back({"reduced Gaussian N96, CCSDS", gridField("reduced_gg_pl_96_grib2", {}, "grid_ccsds"),
                     90.0 / 96 * degreeKm});
    return cases;
}

// The projected and rotated grids whose points degrib works out in closed
// form: those of the other tests, of the fixtures and of the benchmark, and
// ecCodes' own rotated samples (their rows run south), in GRIB2 and GRIB1.
std::vector<GridCase> projectedCases()
{
    using namespace gribfixture;
    std::vector<GridCase> cases;
    for (GridCase &c : gridCases(false))
        if (c.ni > 0)
            cases.push_back(std::move(c));
    const auto add = [&cases](const char *name, std::string sample, GridKeys keys, long ni) {
        Field field = gridField(sample, std::move(keys));
        if (sample.ends_with("grib1"))
            field.parameter = grib1(7, 2, 33, 105, 10);
        cases.push_back({name, std::move(field), 0, ni});
    };
    add("Lambert, the fixture's, 25 km", "regular_ll_sfc_grib2", lambertGrid(60, 50, 40, -12, -3, 45, 45, 25, true), 60);
    add("Lambert 5 km, 500 x 400", "regular_ll_sfc_grib2", lambertGrid(500, 400, 40, -10, 0, 45, 45, 5), 500);
    add("Lambert as NCEP's grid 221, 40 km", "regular_ll_sfc_grib2",
        lambertGrid(185, 129, 12.19, -133.459, -95, 25, 25, 40.635), 185);
    add("polar stereographic 20 km round the pole", "regular_ll_sfc_grib2",
        polarStereographicGrid(375, 375, 55, -135, -90, 20, false), 375);
    add("Mercator 25 km, true at 20 N", "regular_ll_sfc_grib2", mercatorGrid(60, 50, 30, -20, 20, 25), 60);
    add("Mercator 10 km over the date line", "regular_ll_sfc_grib2", mercatorGrid(80, 60, -40, 170, 0, 10), 80);
    add("rotated 0.1 degrees, 400 x 300", "rotated_ll_sfc_grib2", rotatedGrid(400, 300, -15, -20, 0.1, -40, 10), 400);
    add("rotated across the date line", "rotated_ll_sfc_grib2", rotatedGrid(40, 30, -8, -10, 0.5, -40, 180), 40);
    add("ecCodes' rotated sample, GRIB2", "rotated_ll_sfc_grib2", {}, 16);
    add("ecCodes' rotated sample, GRIB1", "rotated_ll_sfc_grib1", {}, 16);
    return cases;
}

// ecCodes 2.28 rounds the points of a rotated grid to a millionth of a
// degree in single precision: up to 8e-6 degrees (a metre) off past 128
// degrees. It gives those of projected grids to the last bits.
double iteratorTolerance(const Field &field)
{
    return field.sample.starts_with("rotated") ? 1e-5 : 1e-9;
}

// ecCodes' points of a grid with x and y axes, in its rows, and the
// latitudes they span.
struct IteratorRows {
    degrib::GridPoints points;
    double south = 90;
    double north = -90;
};

IteratorRows iteratorRows(const GridCase &grid, const std::string &message)
{
    IteratorRows rows;
    const std::vector<std::pair<double, double>> coordinates = gribfixture::gridPoints(message);
    for (auto [lat, lon] : coordinates) {
        rows.points.lats.push_back(lat);
        rows.points.lons.push_back(lon);
        rows.south = std::min(rows.south, lat);
        rows.north = std::max(rows.north, lat);
    }
    rows.points.rowLengths.assign(coordinates.size() / std::size_t(grid.ni), std::size_t(grid.ni));
    return rows;
}

struct Brute {
    std::size_t index = 0;
    double km = std::numeric_limits<double>::infinity();
};

// The grid's points on the unit sphere: the nearest point by great circle
// is the one of the greatest dot product.
class BruteForce {
public:
    explicit BruteForce(const std::vector<std::pair<double, double>> &grid) : grid_(grid)
    {
        for (auto [lat, lon] : grid)
            xyz_.push_back(onSphere(lat, lon));
    }

    Brute nearest(double lat, double lon) const
    {
        const std::array<double, 3> p = onSphere(lat, lon);
        std::size_t best = 0;
        double closest = -2;
        for (std::size_t k = 0; k < xyz_.size(); ++k) {
            const double dot = p[0] * xyz_[k][0] + p[1] * xyz_[k][1] + p[2] * xyz_[k][2];
            if (dot > closest) {
                closest = dot;
                best = k;
            }
        }
        return {best, degrib::greatCircleKm(lat, lon, grid_[best].first, grid_[best].second)};
    }

private:
    static std::array<double, 3> onSphere(double lat, double lon)
    {
        const double phi = lat * pi / 180, lambda = lon * pi / 180;
        return {std::cos(phi) * std::cos(lambda), std::cos(phi) * std::sin(lambda), std::sin(phi)};
    }

    const std::vector<std::pair<double, double>> &grid_;
    std::vector<std::array<double, 3>> xyz_;
};


// Into (-180, 180].
double angleDifference(double a, double b)
{
    double d = std::fmod(a - b, 360.0);
    if (d > 180)
        d -= 360;
    if (d <= -180)
        d += 360;
    return d;
}

degrib::Handle handleOf(const std::string &message)
{
    return degrib::Handle(codes_handle_new_from_message(nullptr, message.data(), message.size()));
}

} // namespace

Q_DECLARE_METATYPE(GridCase)

class TestDegribGrids : public QObject {
    Q_OBJECT
private slots:
    void nearestGridPoint_data();
    void nearestGridPoint();
    void rowsAndTreeAgree();
    void equallyNearTakesTheFirst_data();
    void equallyNearTakesTheFirst();
    void treeNearTheZone_data() { nearestGridPoint_data(); }
    void treeNearTheZone();
    void axesAgainstNeighbours_data();
    void axesAgainstNeighbours();
    void lambertCone();
    void projectedPointsAsTheIterator_data();
    void projectedPointsAsTheIterator();
    void sameGridPointsAsTheIterator_data() { projectedPointsAsTheIterator_data(); }
    void sameGridPointsAsTheIterator();
    void equallyNearOnAProjectionTakesTheFirst_data() { projectedPointsAsTheIterator_data(); }
    void equallyNearOnAProjectionTakesTheFirst();
    void southernLambertMirrorsNorthern();
    void polarOrientationInFractions();
    void polarGrib1AsGrib2_data();
    void polarGrib1AsGrib2();
    void scanOrdersAsGribCounts();
    void scanOrdersRefused();
    void lambertAsSnyder_data();
    void lambertAsSnyder();
    void edgeWalk_data();
    void edgeWalk();
};

void TestDegribGrids::nearestGridPoint_data()
{
    QTest::addColumn<GridCase>("grid");
    for (const GridCase &c : gridCases(false))
        QTest::newRow(c.name) << c;
}

// Points scattered over the grid's area and well beyond it: a point near a
// grid point takes that point's value, one far from every grid point is
// off the grid; between the two the rule of one grid spacing decides, and
// such points are not judged here.
void TestDegribGrids::nearestGridPoint()
{
    QFETCH(GridCase, grid);
    const std::string message = gribfixture::encode(grid.field);
    const std::vector<std::pair<double, double>> points = gribfixture::gridPoints(message);
    double south = 90, north = -90, west = 180, east = -180;
    for (auto [lat, lon] : points) {
        south = std::min(south, lat);
        north = std::max(north, lat);
        lon = std::remainder(lon, 360.0);
        west = std::min(west, lon);
        east = std::max(east, lon);
    }
    const double margin = std::clamp((north - south) / 4, 1.0, 8.0);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> latitude(std::max(-90.0, south - margin),
                                                    std::min(90.0, north + margin));
    std::uniform_real_distribution<double> longitude(west - margin, east + margin);
    std::vector<degrib::ProbePoint> probes;
    for (int k = 0; k < 3000; ++k)
        // Not "p" + to_string(k): GCC 12 takes that for an overlapping copy.
        probes.push_back({std::string("p").append(std::to_string(k)), latitude(random), longitude(random)});
    // On the grid points themselves, and at the poles.
    for (std::size_t k = 0; k < points.size(); k += 37)
        probes.push_back({"g", points[k].first, points[k].second});
    probes.push_back({"n", 90, 0});
    probes.push_back({"s", -90, 0});

    degrib::Handle handle = handleOf(message);
    QVERIFY(handle);
    degrib::GridLocators locators(probes, degrib::Interpolation::Nearest);
    const auto locator = locators.of(handle.get(), "f.grb2");
    std::vector<double> values(points.size());
    for (std::size_t k = 0; k < values.size(); ++k)
        values[k] = double(k);
    std::vector<double> probed;
    locator->sample(values, std::nullopt, probed, "f.grb2");
    QCOMPARE(probed.size(), probes.size());

    const BruteForce brute(points);
    int near = 0, far = 0;
    for (std::size_t p = 0; p < probes.size(); ++p) {
        const Brute nearest = brute.nearest(probes[p].lat, probes[p].lon);
        if (nearest.km < 0.75 * grid.spacingKm) {
            ++near;
            // The nearest point, or one as near within the rounding.
            const std::size_t taken = std::isnan(probed[p]) ? points.size() : std::size_t(probed[p]);
            if (taken >= points.size()
                || degrib::greatCircleKm(probes[p].lat, probes[p].lon, points[taken].first, points[taken].second)
                       > nearest.km + 1e-6)
                QFAIL(qPrintable(QString("%1, %2: grid point %3 (%4 km) expected, got %5")
                                     .arg(probes[p].lat)
                                     .arg(probes[p].lon)
                                     .arg(nearest.index)
                                     .arg(nearest.km)
                                     .arg(probed[p])));
        } else if (nearest.km > 1.5 * grid.spacingKm) {
            ++far;
            if (!std::isnan(probed[p]))
                QFAIL(qPrintable(QString("%1, %2: %3 km from the grid, got %4")
                                     .arg(probes[p].lat)
                                     .arg(probes[p].lon)
                                     .arg(nearest.km)
                                     .arg(probed[p])));
        }
    }
    QVERIFY2(near > 300, qPrintable(QString::number(near)));
    if (grid.ni > 0)
        QVERIFY2(far > 300, qPrintable(QString::number(far)));
}

// The tree that holds only the grid points near the places asked about
// finds, for each of them, the same grid point as the tree of the whole
// grid, or both put the place off the grid: a lattice of half degrees over
// the grid's area and beyond its edges.
void TestDegribGrids::treeNearTheZone()
{
    QFETCH(GridCase, grid);
    if (grid.ni == 0)
        QSKIP("rows searched by arithmetic");
    auto [points, south, north] = iteratorRows(grid, gribfixture::encode(grid.field));
    std::vector<degrib::Place> places;
    for (double lat = std::floor(south) - 2; lat <= std::min(90.0, std::ceil(north) + 2); lat += 0.5)
        for (double lon = -180; lon < 180; lon += 0.5)
            places.push_back({lat, lon});
    const degrib::NearestPoint whole(points);
    const degrib::NearestPoint nearZone(points, places);
    QVERIFY(!whole.searchesRows() && !nearZone.searchesRows());
    int onGrid = 0;
    for (const degrib::Place &place : places) {
        const auto expected = whole.find(place.lat, place.lon);
        const auto found = nearZone.find(place.lat, place.lon);
        QVERIFY(expected && found);
        if (expected->km <= whole.spacingKm(expected->index)) {
            ++onGrid;
            if (found != expected)
                QFAIL(qPrintable(QString("%1, %2: grid point %3 expected, got %4")
                                     .arg(place.lat)
                                     .arg(place.lon)
                                     .arg(expected->index)
                                     .arg(found->index)));
        } else {
            QVERIFY(found->km > nearZone.spacingKm(found->index));
        }
    }
    QVERIFY2(onGrid > 50, qPrintable(QString::number(onGrid)));
}

// The row search of a Gaussian grid and the k-d tree find the same points,
// ties included: every point of a coarse lattice, exact half-ways among them.
void TestDegribGrids::rowsAndTreeAgree()
{
    const std::string message = gribfixture::encode(gridField("reduced_gg_pl_32_grib2"));
    degrib::Handle handle = handleOf(message);
    QVERIFY(handle);
    std::size_t rows = 0;
    QCOMPARE(codes_get_size(handle.get(), "pl", &rows), CODES_SUCCESS);
    std::vector<long> pl(rows);
    QCOMPARE(codes_get_long_array(handle.get(), "pl", pl.data(), &rows), CODES_SUCCESS);
    degrib::GridPoints points;
    for (auto [lat, lon] : gribfixture::gridPoints(message)) {
        points.lats.push_back(lat);
        points.lons.push_back(lon);
    }
    degrib::GridPoints withoutRows = points;
    for (long length : pl)
        points.rowLengths.push_back(std::size_t(length));
    const std::vector<std::pair<double, double>> grid = gribfixture::gridPoints(message);
    const degrib::NearestPoint byRows(points);
    const degrib::NearestPoint byTree(withoutRows);
    QVERIFY(byRows.searchesRows());
    QVERIFY(!byTree.searchesRows());
    int compared = 0;
    for (double lat = -90; lat <= 90; lat += 0.5)
        for (double lon = -180; lon < 180; lon += 0.5625) {
            const auto rowFound = byRows.find(lat, lon);
            const auto treeFound = byTree.find(lat, lon);
            QVERIFY(rowFound && treeFound);
            if (rowFound != treeFound)
                QFAIL(qPrintable(QString("%1, %2: rows %3, tree %4")
                                     .arg(lat)
                                     .arg(lon)
                                     .arg(rowFound->index)
                                     .arg(treeFound->index)));
            // Of points equally far, up to the rounding of their distances,
            // the first in the field's order.
            if (++compared % 97 == 0) {
                std::vector<double> km(grid.size());
                for (std::size_t k = 0; k < grid.size(); ++k)
                    km[k] = degrib::greatCircleKm(lat, lon, grid[k].first, grid[k].second);
                const double least = *std::min_element(km.begin(), km.end());
                const auto first = std::find_if(km.begin(), km.end(),
                                                [least](double d) { return d <= least * (1 + 1e-9); });
                QCOMPARE(std::size_t(rowFound->index), std::size_t(first - km.begin()));
            }
        }
}

void TestDegribGrids::equallyNearTakesTheFirst_data()
{
    QTest::addColumn<QString>("sample");
    QTest::addColumn<bool>("byRows");
    QTest::newRow("reduced Gaussian, rows") << "reduced_gg_pl_32_grib2" << true;
    QTest::newRow("reduced Gaussian, tree") << "reduced_gg_pl_32_grib2" << false;
    QTest::newRow("regular Gaussian, rows") << "regular_gg_sfc_grib2" << true;
    QTest::newRow("regular Gaussian, tree") << "regular_gg_sfc_grib2" << false;
}

// Exact half ways between two neighbours along a row, and between the
// first points of two rows (both at longitude 0): the first of the two in
// the field's order is taken, though their distances, worked out from
// different longitudes and latitudes, may differ in the last bit.
void TestDegribGrids::equallyNearTakesTheFirst()
{
    QFETCH(QString, sample);
    QFETCH(bool, byRows);
    const std::string message = gribfixture::encode(gridField(sample.toStdString()));
    degrib::Handle handle = handleOf(message);
    QVERIFY(handle);
    degrib::GridPoints points;
    for (auto [lat, lon] : gribfixture::gridPoints(message)) {
        points.lats.push_back(lat);
        points.lons.push_back(lon);
    }
    std::vector<std::size_t> lengths;
    std::size_t rows = 0;
    if (codes_get_size(handle.get(), "pl", &rows) == CODES_SUCCESS && rows > 0) {
        std::vector<long> pl(rows);
        QCOMPARE(codes_get_long_array(handle.get(), "pl", pl.data(), &rows), CODES_SUCCESS);
        lengths.assign(pl.begin(), pl.end());
    } else {
        long ni = 0;
        QCOMPARE(codes_get_long(handle.get(), "Ni", &ni), CODES_SUCCESS);
        lengths.assign(points.lats.size() / std::size_t(ni), std::size_t(ni));
    }
    if (byRows)
        points.rowLengths = lengths;
    const degrib::NearestPoint nearest(points);
    QCOMPARE(nearest.searchesRows(), byRows);
    std::vector<std::array<double, 3>> halfWays; // lat, lon, the first of the two
    std::size_t start = 0;
    for (std::size_t row = 0; row < lengths.size(); start += lengths[row++]) {
        QCOMPARE(points.lons[start], 0.0);
        for (std::size_t k = start; k + 1 < start + lengths[row]; ++k)
            halfWays.push_back({points.lats[k], (points.lons[k] + points.lons[k + 1]) / 2, double(k)});
        if (row + 1 < lengths.size())
            halfWays.push_back({(points.lats[start] + points.lats[start + lengths[row]]) / 2, 0, double(start)});
    }
    QVERIFY(halfWays.size() > 1000);
    for (const auto &[lat, lon, first] : halfWays) {
        const auto found = nearest.find(lat, lon);
        QVERIFY(found);
        if (found->index != std::uint32_t(first))
            QFAIL(qPrintable(QString("%1, %2: grid point %3 expected, got %4")
                                 .arg(lat, 0, 'g', 17)
                                 .arg(lon, 0, 'g', 17)
                                 .arg(first)
                                 .arg(found->index)));
    }
}

void TestDegribGrids::axesAgainstNeighbours_data()
{
    QTest::addColumn<GridCase>("grid");
    for (const GridCase &c : gridCases(true))
        QTest::newRow(c.name) << c;
}

// At every inner grid point the y axis runs towards the next point up the
// column and the x axis towards the next one along the row: their
// bearings, measured from the grid's own points, are the turn the wind
// takes.
void TestDegribGrids::axesAgainstNeighbours()
{
    QFETCH(GridCase, grid);
    const std::string message = gribfixture::encode(grid.field);
    degrib::Handle handle = handleOf(message);
    QVERIFY(handle);
    std::vector<std::pair<double, double>> points;
    if (const auto projection = degrib::GridProjection::of(handle.get(), "f.grb2")) {
        for (long row = 0; row < projection->rows(); ++row)
            for (long column = 0; column < projection->columns(); ++column) {
                const degrib::GridProjection::Place place = projection->placeOf(column, row);
                points.emplace_back(place.lat, place.lon);
            }
    } else {
        points = gribfixture::gridPoints(message);
    }
    const std::optional<degrib::GridAxes> axes = degrib::windAxesOf(handle.get(), "f.grb2");
    QVERIFY(axes);
    const std::size_t ni = std::size_t(grid.ni), nj = points.size() / ni;
    double worst = 0;
    for (std::size_t j = 1; j + 1 < nj; ++j)
        for (std::size_t i = 1; i + 1 < ni; ++i) {
            const auto at = [&](std::size_t column, std::size_t row) { return points[row * ni + column]; };
            const degrib::AxisTurn turn = degrib::axisTurn(*axes, at(i, j).first, at(i, j).second);
            QCOMPARE(turn.cos * turn.cos + turn.sin * turn.sin, 1.0);
            const double turned = std::atan2(turn.sin, turn.cos) * 180 / pi;
            // Central differences: the bearing ahead and the one behind, turned round.
            const double up = gribfixture::bearing(at(i, j), at(i, j + 1));
            const double down = gribfixture::bearing(at(i, j), at(i, j - 1)) + 180;
            const double yAxis = up + angleDifference(down, up) / 2;
            const double east = gribfixture::bearing(at(i, j), at(i + 1, j));
            const double west = gribfixture::bearing(at(i, j), at(i - 1, j)) + 180;
            const double xAxis = east + angleDifference(west, east) / 2;
            worst = std::max({worst, std::fabs(angleDifference(turned, yAxis)),
                              std::fabs(angleDifference(turned + 90, xAxis))});
        }
    QVERIFY2(worst < 0.01, qPrintable(QString("%1 degrees off").arg(worst)));
}

// The cone constant of a tangent cone is the sine of its parallel; a secant
// one lies between its two.
void TestDegribGrids::lambertCone()
{
    QCOMPARE(degrib::lambertCone(25, 25), std::sin(25 * pi / 180));
    const double secant = degrib::lambertCone(33, 45);
    QVERIFY(secant > std::sin(33 * pi / 180) && secant < std::sin(45 * pi / 180));
    QVERIFY(std::fabs(degrib::lambertCone(33, 45) - 0.630477) < 1e-5);
    QCOMPARE(degrib::lambertCone(-33, -45), -secant);
}

void TestDegribGrids::projectedPointsAsTheIterator_data()
{
    QTest::addColumn<GridCase>("grid");
    for (const GridCase &c : projectedCases())
        QTest::newRow(c.name) << c;
}

// Every grid point's place from the projection's formulas is ecCodes'
// iterator's, in the field's order.
void TestDegribGrids::projectedPointsAsTheIterator()
{
    QFETCH(GridCase, grid);
    const std::string message = gribfixture::encode(grid.field);
    const std::vector<std::pair<double, double>> points = gribfixture::gridPoints(message);
    degrib::Handle handle = handleOf(message);
    QVERIFY(handle);
    const std::optional<degrib::GridProjection> projection = degrib::GridProjection::of(handle.get(), "f.grb2");
    QVERIFY(projection);
    QCOMPARE(projection->columns(), grid.ni);
    QCOMPARE(std::size_t(projection->columns() * projection->rows()), points.size());
    double worst = 0;
    std::size_t worstAt = 0;
    for (long row = 0; row < projection->rows(); ++row)
        for (long column = 0; column < projection->columns(); ++column) {
            const degrib::GridProjection::Place place = projection->placeOf(column, row);
            const std::size_t index = projection->indexOf(column, row);
            const double off = std::max(std::fabs(place.lat - points[index].first),
                                        std::fabs(std::remainder(place.lon - points[index].second, 360.0)));
            if (off > worst) {
                worst = off;
                worstAt = index;
            }
        }
    QVERIFY2(worst <= iteratorTolerance(grid.field),
             qPrintable(QString("%1 degrees off at grid point %2").arg(worst).arg(worstAt)));
}

// Each point of whole degrees over the grid and a few degrees round it
// takes the grid point that the search over all of ecCodes' grid points
// takes, or lies off the grid by both.
void TestDegribGrids::sameGridPointsAsTheIterator()
{
    QFETCH(GridCase, grid);
    const std::string message = gribfixture::encode(grid.field);
    auto [points, south, north] = iteratorRows(grid, message);
    const std::size_t count = points.lats.size();
    const degrib::NearestPoint all(std::move(points));
    std::vector<degrib::ProbePoint> probes;
    for (double lat = std::max(-90.0, std::floor(south) - 3); lat <= std::min(90.0, std::ceil(north) + 3); ++lat)
        for (double lon = -180; lon < 180; ++lon)
            probes.push_back({"p", lat, lon});
    degrib::Handle handle = handleOf(message);
    QVERIFY(handle);
    degrib::GridLocators locators(probes, degrib::Interpolation::Nearest);
    std::vector<double> values(count);
    for (std::size_t k = 0; k < values.size(); ++k)
        values[k] = double(k);
    std::vector<double> probed;
    locators.of(handle.get(), "f.grb2")->sample(values, std::nullopt, probed, "f.grb2");
    int onGrid = 0;
    for (std::size_t p = 0; p < probes.size(); ++p) {
        const auto found = all.find(probes[p].lat, probes[p].lon);
        QVERIFY(found);
        const bool on = found->km <= all.spacingKm(found->index) * (1 + 1e-9);
        onGrid += on;
        const double expected = on ? double(found->index) : std::numeric_limits<double>::quiet_NaN();
        if (!(probed[p] == expected || (std::isnan(probed[p]) && std::isnan(expected))))
            QFAIL(qPrintable(QString("%1, %2: grid point %3 expected, got %4")
                                 .arg(probes[p].lat)
                                 .arg(probes[p].lon)
                                 .arg(expected)
                                 .arg(probed[p])));
    }
    QVERIFY2(onGrid >= 4, qPrintable(QString::number(onGrid)));
}

// Half way by great circle between two neighbours, along a row or up a
// column, both are as near: the first in the field's order is taken.
void TestDegribGrids::equallyNearOnAProjectionTakesTheFirst()
{
    QFETCH(GridCase, grid);
    const std::string message = gribfixture::encode(grid.field);
    degrib::Handle handle = handleOf(message);
    QVERIFY(handle);
    const auto projection = degrib::GridProjection::of(handle.get(), "f.grb2");
    QVERIFY(projection);
    const auto onSphere = [](const degrib::GridProjection::Place &place) {
        const double phi = place.lat * pi / 180, lambda = place.lon * pi / 180;
        return std::array<double, 3>{std::cos(phi) * std::cos(lambda), std::cos(phi) * std::sin(lambda), std::sin(phi)};
    };
    std::vector<degrib::ProbePoint> probes;
    std::vector<double> firsts;
    const long columns = projection->columns(), rows = projection->rows();
    for (long row = 0; row + 1 < rows; row += std::max(1L, rows / 7))
        for (long column = 0; column + 1 < columns; column += std::max(1L, columns / 7))
            for (const auto &[dc, dr] : {std::pair{1L, 0L}, {0L, 1L}}) {
                const auto a = onSphere(projection->placeOf(column, row));
                const auto b = onSphere(projection->placeOf(column + dc, row + dr));
                const double x = a[0] + b[0], y = a[1] + b[1], z = a[2] + b[2];
                probes.push_back({"m", std::atan2(z, std::hypot(x, y)) * 180 / pi, std::atan2(y, x) * 180 / pi});
                firsts.push_back(double(projection->indexOf(column, row)));
            }
    degrib::GridLocators locators(probes, degrib::Interpolation::Nearest);
    std::vector<double> values(std::size_t(columns * rows));
    for (std::size_t k = 0; k < values.size(); ++k)
        values[k] = double(k);
    std::vector<double> probed;
    locators.of(handle.get(), "f.grb2")->sample(values, std::nullopt, probed, "f.grb2");
    for (std::size_t p = 0; p < probes.size(); ++p)
        if (probed[p] != firsts[p])
            QFAIL(qPrintable(QString("%1, %2: grid point %3 expected, got %4")
                                 .arg(probes[p].lat, 0, 'g', 17)
                                 .arg(probes[p].lon, 0, 'g', 17)
                                 .arg(firsts[p])
                                 .arg(probed[p])));
}

// Mirrored in the equator, a Lambert grid on cones of the southern
// parallels is the northern grid upside down: its first row is the
// northern grid's last. ecCodes 2.28's iterator puts such a grid in the
// wrong hemisphere (its first point at 37.7 N for 40 S); the closed form
// puts it where the northern grid's points are mirrored, and so do the
// probe and the inventory.
void TestDegribGrids::southernLambertMirrorsNorthern()
{
    const long nx = 30, ny = 25;
    const Field northern = gridField("regular_ll_sfc_grib2", gribfixture::lambertGrid(nx, ny, 35, 5, 10, 33, 45, 25));
    const std::string northMessage = gribfixture::encode(northern);
    degrib::Handle north = handleOf(northMessage);
    QVERIFY(north);
    const auto northProjection = degrib::GridProjection::of(north.get(), "n.grb2");
    QVERIFY(northProjection);
    const degrib::GridProjection::Place corner = northProjection->placeOf(0, ny - 1);
    const Field southern = gridField("regular_ll_sfc_grib2",
                                     gribfixture::lambertGrid(nx, ny, -corner.lat, corner.lon, 10, -33, -45, 25));
    const std::string southMessage = gribfixture::encode(southern);
    degrib::Handle south = handleOf(southMessage);
    QVERIFY(south);
    const auto southProjection = degrib::GridProjection::of(south.get(), "s.grb2");
    QVERIFY(southProjection);
    // The first point is stored to a millionth of a degree: a tenth of a metre.
    for (long row = 0; row < ny; ++row)
        for (long column = 0; column < nx; ++column) {
            const auto s = southProjection->placeOf(column, row);
            const auto n = northProjection->placeOf(column, ny - 1 - row);
            QVERIFY2(std::fabs(s.lat + n.lat) < 1e-5 && std::fabs(std::remainder(s.lon - n.lon, 360.0)) < 1e-5,
                     qPrintable(QString("column %1, row %2: %3 %4 against %5 %6")
                                    .arg(column).arg(row).arg(s.lat).arg(s.lon).arg(n.lat).arg(n.lon)));
        }

    std::vector<degrib::ProbePoint> northProbes, southProbes;
    for (double lat = 28; lat <= 52; ++lat)
        for (double lon = -12; lon <= 24; ++lon) {
            northProbes.push_back({"n", lat, lon});
            southProbes.push_back({"s", -lat, lon});
        }
    std::vector<double> values(std::size_t(nx * ny));
    for (std::size_t k = 0; k < values.size(); ++k)
        values[k] = double(k);
    degrib::GridLocators northLocators(northProbes, degrib::Interpolation::Nearest);
    degrib::GridLocators southLocators(southProbes, degrib::Interpolation::Nearest);
    std::vector<double> fromNorth, fromSouth;
    northLocators.of(north.get(), "n.grb2")->sample(values, std::nullopt, fromNorth, "n.grb2");
    southLocators.of(south.get(), "s.grb2")->sample(values, std::nullopt, fromSouth, "s.grb2");
    int onGrid = 0;
    for (std::size_t p = 0; p < northProbes.size(); ++p) {
        if (std::isnan(fromNorth[p])) {
            QVERIFY(std::isnan(fromSouth[p]));
            continue;
        }
        ++onGrid;
        const long index = long(fromNorth[p]);
        QCOMPARE(fromSouth[p], double((ny - 1 - index / nx) * nx + index % nx));
    }
    QVERIFY2(onGrid > 40, qPrintable(QString::number(onGrid)));

    const degrib::GridExtent northExtent = degrib::gridShapeOf(north.get(), "n.grb2").extent;
    const degrib::GridExtent southExtent = degrib::gridShapeOf(south.get(), "s.grb2").extent;
    QVERIFY(std::fabs(southExtent.south + northExtent.north) < 1e-5);
    QVERIFY(std::fabs(southExtent.north + northExtent.south) < 1e-5);
    QVERIFY(std::fabs(southExtent.west - northExtent.west) < 1e-5);
    QVERIFY(std::fabs(southExtent.east - northExtent.east) < 1e-5);
}

// Turning a polar stereographic grid's orientation and its first point by
// half a degree turns every point by as much. ecCodes 2.28 reads the
// orientation in whole degrees, and so places the turned grid up to 0.36
// degrees off; the closed form takes it as the message gives it.
void TestDegribGrids::polarOrientationInFractions()
{
    std::array<std::vector<degrib::GridProjection::Place>, 2> places;
    for (std::size_t turned = 0; turned < 2; ++turned) {
        const double turn = turned ? 0.5 : 0.0;
        const std::string message = gribfixture::encode(gridField(
            "regular_ll_sfc_grib2", gribfixture::polarStereographicGrid(35, 35, 45, -130 + turn, -105 + turn, 60, false)));
        degrib::Handle handle = handleOf(message);
        QVERIFY(handle);
        const auto projection = degrib::GridProjection::of(handle.get(), "f.grb2");
        QVERIFY(projection);
        for (long row = 0; row < 35; ++row)
            for (long column = 0; column < 35; ++column)
                places[turned].push_back(projection->placeOf(column, row));
    }
    for (std::size_t k = 0; k < places[0].size(); ++k)
        QVERIFY2(std::fabs(places[1][k].lat - places[0][k].lat) < 1e-9
                     && std::fabs(std::remainder(places[1][k].lon - places[0][k].lon - 0.5, 360.0)) < 1e-9,
                 qPrintable(QString("grid point %1").arg(k)));
}

void TestDegribGrids::polarGrib1AsGrib2_data()
{
    QTest::addColumn<bool>("southPole");
    QTest::newRow("North Pole") << false;
    QTest::newRow("South Pole") << true;
}

// GRIB1 has no latitude of true scale: its polar stereographic grids are
// true at 60 degrees towards the pole the projection centre flag names.
// ecCodes 2.28 takes the pole from the sign of that latitude, always north
// in GRIB1, and squashes a southern grid (its second point 10 km from the
// first instead of 76); the closed form places it as the same grid in
// GRIB2, whose points are ecCodes' own.
void TestDegribGrids::polarGrib1AsGrib2()
{
    QFETCH(bool, southPole);
    const double lat1 = southPole ? -50 : 50;
    // On GRIB1's earth, a sphere of 6367.47 km.
    gribfixture::GridKeys keys = gribfixture::polarStereographicGrid(30, 30, lat1, 110, 140, 80, southPole);
    for (auto &[key, value] : keys)
        if (std::string_view(key) == "shapeOfTheEarth")
            value = 0L;
    const Field grib2 = gridField("regular_ll_sfc_grib2", keys);
    Field grib1 = gridField("polar_stereographic_sfc_grib1",
                            {{"Nx", 30L},
                             {"Ny", 30L},
                             {"latitudeOfFirstGridPointInDegrees", lat1},
                             {"longitudeOfFirstGridPointInDegrees", 110.0},
                             {"orientationOfTheGridInDegrees", 140.0},
                             {"DxInMetres", 80000L},
                             {"DyInMetres", 80000L},
                             {"projectionCentreFlag", southPole ? 128L : 0L},
                             {"scanningMode", 64L}});
    grib1.parameter = gribfixture::grib1(7, 2, 33, 105, 10);
    std::vector<degrib::ProbePoint> probes;
    for (double lat = 25; lat <= 90; ++lat)
        for (double lon = -180; lon < 180; lon += 2)
            probes.push_back({"p", southPole ? -lat : lat, lon});
    std::vector<double> values(900);
    for (std::size_t k = 0; k < values.size(); ++k)
        values[k] = double(k);
    std::array<std::vector<double>, 2> probed;
    std::array<std::vector<degrib::GridProjection::Place>, 2> places;
    for (std::size_t edition = 0; edition < 2; ++edition) {
        const std::string message = gribfixture::encode(edition == 0 ? grib1 : grib2);
        degrib::Handle handle = handleOf(message);
        QVERIFY(handle);
        const auto projection = degrib::GridProjection::of(handle.get(), "f.grb");
        QVERIFY(projection);
        const std::vector<std::pair<double, double>> points = gribfixture::gridPoints(message);
        for (long row = 0; row < 30; ++row)
            for (long column = 0; column < 30; ++column) {
                places[edition].push_back(projection->placeOf(column, row));
                const std::pair<double, double> point = points[places[edition].size() - 1];
                if (edition == 1)
                    QVERIFY(std::fabs(places[1].back().lat - point.first) < 1e-9
                            && std::fabs(std::remainder(places[1].back().lon - point.second, 360.0)) < 1e-9);
            }
        degrib::GridLocators locators(probes, degrib::Interpolation::Nearest);
        locators.of(handle.get(), "f.grb")->sample(values, std::nullopt, probed[edition], "f.grb");
    }
    for (std::size_t k = 0; k < places[0].size(); ++k)
        QVERIFY2(std::fabs(places[0][k].lat - places[1][k].lat) < 1e-9
                     && std::fabs(std::remainder(places[0][k].lon - places[1][k].lon, 360.0)) < 1e-9,
                 qPrintable(QString("grid point %1").arg(k)));
    int onGrid = 0;
    for (std::size_t p = 0; p < probes.size(); ++p) {
        onGrid += !std::isnan(probed[1][p]);
        QVERIFY(probed[0][p] == probed[1][p] || (std::isnan(probed[0][p]) && std::isnan(probed[1][p])));
    }
    QVERIFY2(onGrid > 100, qPrintable(QString::number(onGrid)));
}

namespace {

// The grid points (column from the west or left, row from the south or
// bottom) in the order a field in `scanningMode` stores them: the first
// row (or column, with j points consecutive) from the first point in the
// mode's i direction, the next ones after it in its j direction, every
// second one back with alternate rows.
std::vector<std::pair<long, long>> scanWalk(long scanningMode, long nx, long ny)
{
    const bool iNegative = scanningMode & 128, jPositive = scanningMode & 64;
    const bool jConsecutive = scanningMode & 32, alternate = scanningMode & 16;
    std::vector<std::pair<long, long>> walk;
    const long lines = jConsecutive ? nx : ny, length = jConsecutive ? ny : nx;
    for (long line = 0; line < lines; ++line)
        for (long k = 0; k < length; ++k) {
            const long along = alternate && line % 2 == 1 ? length - 1 - k : k;
            const long i = jConsecutive ? line : along, j = jConsecutive ? along : line;
            walk.push_back({iNegative ? nx - 1 - i : i, jPositive ? j : ny - 1 - j});
        }
    return walk;
}

void setKey(gribfixture::GridKeys &keys, const char *key, std::variant<long, double> value)
{
    for (auto &[name, old] : keys)
        if (std::string_view(name) == key) {
            old = value;
            return;
        }
    keys.push_back({key, value});
}

} // namespace

// GRIB counts a grid's points from the first point it states in the
// directions of its scanning mode. A grid stored in another order than
// south to north holds the values of the grid stored that way whose points
// it shares (placed by ecCodes' iterator, the order it reads soundly), each
// value at the point the mode gives it: every probe takes the same value,
// and winds along the grid's axes turn the same way at the same points.
void TestDegribGrids::scanOrdersAsGribCounts()
{
    using namespace gribfixture;
    struct Case {
        const char *name;
        std::string sample;
        GridKeys keys;
        long nx, ny;
    };
    const std::vector<Case> grids{
        {"polar stereographic", "regular_ll_sfc_grib2", polarStereographicGrid(7, 5, 60, -20, -10, 200, false, true), 7, 5},
        {"Lambert", "regular_ll_sfc_grib2", lambertGrid(6, 5, 40, -10, 0, 45, 45, 150, true), 6, 5},
        {"Mercator", "regular_ll_sfc_grib2", mercatorGrid(6, 5, 30, -20, 20, 150), 6, 5},
        {"rotated lat/lon", "rotated_ll_sfc_grib2", rotatedGrid(6, 5, -8, -10, 1.5, -40, 10, true), 6, 5},
    };
    for (const Case &grid : grids) {
        const std::string reference = encode(gridField(grid.sample, grid.keys));
        const std::vector<std::pair<double, double>> points = gridPoints(reference);
        QCOMPARE(points.size(), std::size_t(grid.nx * grid.ny));
        // The first point as the message states it: the rotated frame's
        // coordinates on a rotated grid.
        const bool rotated = grid.sample.starts_with("rotated");
        const auto statedAt = [&](std::pair<long, long> at) {
            if (rotated)
                return std::pair{-8 + 1.5 * double(at.second), -10 + 1.5 * double(at.first)};
            return points[std::size_t(at.second * grid.nx + at.first)];
        };
        double south = 90, north = -90, west = 180, east = -180;
        for (auto [lat, lon] : points) {
            south = std::min(south, lat);
            north = std::max(north, lat);
            west = std::min(west, std::remainder(lon, 360.0));
            east = std::max(east, std::remainder(lon, 360.0));
        }
        std::vector<degrib::ProbePoint> probes;
        for (double lat = std::floor(south) - 2; lat <= north + 2; ++lat)
            for (double lon = std::floor(west) - 3; lon <= east + 3; ++lon)
                probes.push_back({"p", lat, lon});
        for (auto [lat, lon] : points)
            probes.push_back({"grid point", lat, lon});
        std::vector<double> u(points.size()), v(points.size());
        for (std::size_t k = 0; k < u.size(); ++k) {
            u[k] = 1 + double(k);
            v[k] = 100 + 3 * double(k);
        }
        const auto probe = [&](const std::string &message, const std::vector<double> &uValues,
                               const std::vector<double> &vValues) {
            degrib::Handle handle = handleOf(message);
            degrib::GridLocators locators(probes, degrib::Interpolation::Nearest);
            const auto locator = locators.of(handle.get(), "f.grb2");
            std::array<std::vector<double>, 4> probed; // u, v, then turned
            locator->sample(uValues, std::nullopt, probed[0], "f.grb2");
            locator->sample(vValues, std::nullopt, probed[1], "f.grb2");
            probed[2] = probed[0];
            probed[3] = probed[1];
            if (locator->turnsWinds())
                locator->turnToEastNorth(probed[2], probed[3]);
            return probed;
        };
        const auto expected = probe(reference, u, v);
        const long onGrid = std::count_if(expected[0].begin(), expected[0].end(), [](double x) { return !std::isnan(x); });
        QVERIFY2(onGrid > long(points.size()) + 10, qPrintable(QString::number(onGrid)));

        for (long mode : {0L, 128L, 192L, 96L, 32L, 80L, 16L}) {
            const QString what = QString("%1, scanning mode %2").arg(grid.name).arg(mode);
            const std::vector<std::pair<long, long>> walk = scanWalk(mode, grid.nx, grid.ny);
            GridKeys keys = grid.keys;
            setKey(keys, "scanningMode", mode);
            setKey(keys, "latitudeOfFirstGridPointInDegrees", statedAt(walk.front()).first);
            setKey(keys, "longitudeOfFirstGridPointInDegrees", std::fmod(statedAt(walk.front()).second + 360, 360.0));
            if (rotated || std::string_view(grid.name) == "Mercator") {
                setKey(keys, "latitudeOfLastGridPointInDegrees", statedAt(walk.back()).first);
                setKey(keys, "longitudeOfLastGridPointInDegrees", std::fmod(statedAt(walk.back()).second + 360, 360.0));
            }
            std::vector<double> uStored, vStored;
            for (auto [column, row] : walk) {
                uStored.push_back(u[std::size_t(row * grid.nx + column)]);
                vStored.push_back(v[std::size_t(row * grid.nx + column)]);
            }
            const auto found = probe(encode(gridField(grid.sample, keys)), uStored, vStored);
            for (std::size_t p = 0; p < probes.size(); ++p)
                for (std::size_t c = 0; c < 4; ++c) {
                    // The first point is stated to a millionth of a degree,
                    // so the axes may turn a little otherwise; the values of
                    // any other grid point differ by 1 at least.
                    const double want = expected[c][p], got = found[c][p];
                    QVERIFY2((std::isnan(want) && std::isnan(got)) || std::fabs(want - got) <= 1e-4,
                             qPrintable(QString("%1: %2 at %3 %4: %5, not %6")
                                            .arg(what, QString::fromStdString(probes[p].label))
                                            .arg(probes[p].lat)
                                            .arg(probes[p].lon)
                                            .arg(got)
                                            .arg(want)));
                }
        }
    }
}

// Orders whose points cannot be placed soundly are refused by name: a
// projected grid that only ecCodes' iterator places, in another order than
// rows east and north, and rows that alternate where the iterator does not
// follow them (or whose reading of columns is not agreed on).
void TestDegribGrids::scanOrdersRefused()
{
    using namespace gribfixture;
    GridKeys ellipsoid = polarStereographicGrid(7, 5, 60, -20, -10, 200, false);
    setKey(ellipsoid, "shapeOfTheEarth", 5L); // WGS 84
    setKey(ellipsoid, "scanningMode", 0L);
    GridKeys columnsAlternate = lambertGrid(6, 5, 40, -10, 0, 45, 45, 150);
    setKey(columnsAlternate, "scanningMode", 112L);
    Field gaussian = gridField("regular_gg_sfc_grib2");
    gaussian.extra = {{"scanningMode", 16L}};
    const std::vector<std::pair<Field, std::string>> cases{
        {gridField("regular_ll_sfc_grib2", ellipsoid),
         "a polar_stereographic grid in scanning mode 0 is not supported (its points are placed only east and "
         "north of the first)"},
        {gridField("regular_ll_sfc_grib2", columnsAlternate),
         "a lambert grid in scanning mode 112 is not supported (rows that alternate)"},
        {gaussian, "a regular_gg grid in scanning mode 16 is not supported (rows that alternate)"},
    };
    const std::vector<degrib::ProbePoint> probes{{"p", 60, -10}};
    for (const auto &[field, error] : cases) {
        const std::string grib = encode(field);
        degrib::Handle handle = handleOf(grib);
        QVERIFY(handle);
        std::string message = "no error";
        try {
            degrib::GridLocators locators(probes, degrib::Interpolation::Nearest);
            locators.of(handle.get(), "f.grb2");
        } catch (const zef::Error &e) {
            message = e.what();
        }
        QVERIFY2(message.find(error) != std::string::npos, message.c_str());
    }
}

void TestDegribGrids::lambertAsSnyder_data()
{
    QTest::addColumn<long>("shapeOfTheEarth");
    QTest::addColumn<double>("x"); // km
    QTest::addColumn<double>("y");
    QTest::addColumn<double>("tolerance"); // the example's digits
    // Clarke's ellipsoid of 1866, given by its axes: to a decimetre.
    QTest::newRow("ellipsoid") << 7L << 1894.4109 << 1564.6495 << 1e-4;
    // ecCodes' sphere: Snyder's unit sphere, 0.2966785 and 0.2462112 to
    // seven digits, times its radius.
    QTest::newRow("sphere") << 6L << 0.2966785 * 6371.229 << 0.2462112 * 6371.229 << 1e-3;
}

// Snyder's worked example of the Lambert conformal projection ("Map
// Projections: A Working Manual", 1987, pp. 295-297): standard parallels
// 33 N and 45 N, origin 23 N 96 W, the place 35 N 75 W. ecCodes 2.28 has no
// iterator for the ellipsoid, so that one is checked here alone, going
// there and back.
void TestDegribGrids::lambertAsSnyder()
{
    QFETCH(long, shapeOfTheEarth);
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(double, tolerance);
    gribfixture::GridKeys keys = gribfixture::lambertGrid(3000, 3000, 23, -96, -96, 33, 45, 1);
    for (auto &[key, value] : keys) {
        if (std::string_view(key) == "shapeOfTheEarth")
            value = shapeOfTheEarth;
        if (std::string_view(key) == "LaDInDegrees")
            value = 23.0;
    }
    keys.insert(keys.begin() + 2, {{"scaleFactorOfEarthMajorAxis", 1L},
                                   {"scaledValueOfEarthMajorAxis", 63782064L},
                                   {"scaleFactorOfEarthMinorAxis", 1L},
                                   {"scaledValueOfEarthMinorAxis", 63565838L}});
    const std::string message = gribfixture::encode(gridField("regular_ll_sfc_grib2", keys));
    degrib::Handle handle = handleOf(message);
    QVERIFY(handle);
    const std::optional<degrib::GridProjection> projection = degrib::GridProjection::of(handle.get(), "f.grb2");
    QVERIFY(projection);
    // Columns and rows 1 km apart from the origin: kilometres east and north.
    const degrib::GridProjection::Position at = projection->positionOf(35, -75);
    QVERIFY2(std::fabs(at.column - x) < tolerance && std::fabs(at.row - y) < tolerance,
             qPrintable(QString("%1 %2").arg(at.column, 0, 'f', 5).arg(at.row, 0, 'f', 5)));
    for (const auto &[column, row] : {std::pair{0L, 0L}, {1894L, 1564L}, {2999L, 17L}, {40L, 2999L}}) {
        const degrib::GridProjection::Place place = projection->placeOf(column, row);
        const degrib::GridProjection::Position back = projection->positionOf(place.lat, place.lon);
        QVERIFY2(std::fabs(back.column - double(column)) < 1e-6 && std::fabs(back.row - double(row)) < 1e-6,
                 qPrintable(QString("%1 %2: %3 %4").arg(column).arg(row).arg(back.column).arg(back.row)));
    }
}

void TestDegribGrids::edgeWalk_data()
{
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("alternate");
    QTest::addColumn<QList<int>>("expected"); // every point, on grids this small
    QTest::newRow("3 x 3") << 3 << 3 << false << QList<int>{0, 1, 2, 5, 8, 7, 6, 3};
    // The odd rows run backwards: the last column is the row's first point.
    QTest::newRow("3 x 3, alternate rows reversed") << 3 << 3 << true << QList<int>{0, 1, 2, 3, 8, 7, 6, 5};
    // A single row is walked there and back: a ring with nothing inside.
    QTest::newRow("one row") << 4 << 1 << false << QList<int>{0, 1, 2, 3, 2, 1};
    QTest::newRow("large: thinned") << 1799 << 1059 << false << QList<int>{};
}

// The walk round a grid's outer rows and columns, every corner kept; a large
// grid is thinned evenly to at most the points asked for.
void TestDegribGrids::edgeWalk()
{
    QFETCH(int, columns);
    QFETCH(int, rows);
    QFETCH(bool, alternate);
    QFETCH(QList<int>, expected);
    degrib::GridPoints points;
    points.rowLengths.assign(std::size_t(rows), std::size_t(columns));
    points.alternateRowsReversed = alternate;
    const std::vector<std::size_t> edge = degrib::edgeIndices(points, 256);
    if (!expected.isEmpty()) {
        QCOMPARE(QList<int>(edge.begin(), edge.end()), expected);
        return;
    }
    QVERIFY2(edge.size() <= 256 && edge.size() > 200, qPrintable(QString::number(edge.size())));
    const std::size_t c = std::size_t(columns), r = std::size_t(rows);
    for (std::size_t corner : {std::size_t(0), c - 1, r * c - 1, (r - 1) * c})
        QVERIFY2(std::find(edge.begin(), edge.end(), corner) != edge.end(), qPrintable(QString::number(corner)));
    // Along the first row the kept points are evenly spaced.
    QVERIFY(edge[1] > 1 && edge[2] - edge[1] == edge[1] - edge[0]);
    QVERIFY(degrib::edgeIndices(degrib::GridPoints{}, 256).empty());
}

QTEST_APPLESS_MAIN(TestDegribGrids)
#include "test_degrib_grids.moc"
