#include "gridlocator.h"

#include "error.h"
#include "gribmessages.h"
#include "gridchecks.h"
#include "gridprojection.h"
#include "numbers.h"
#include "nearestpoint.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace degrib {
namespace {

// Slack for positions that sit on a grid line but come out a rounding error
// beyond it.
constexpr double slack = 1e-9;

// Longitude east of `west`, in [0, 360).
double eastOf(double west, double lon)
{
    double offset = std::fmod(lon - west, 360.0);
    if (offset < 0)
        offset += 360.0;
    if (offset > 360.0 - slack)
        offset = 0;
    return offset;
}

struct Frame {
    double south = 0;
    double dLat = 0;
    double west = 0;
    double dLon = 0;
    bool global = false;
    bool repeatsFirstColumn = false; // its last column lies where its first does
};

Frame frameOf(const LatLonGrid &grid)
{
    Frame frame;
    frame.south = std::min(grid.lat1, grid.lat2);
    if (grid.nj > 1)
        frame.dLat = std::fabs(grid.lat2 - grid.lat1) / double(grid.nj - 1);
    frame.west = grid.iScansNegatively ? grid.lon2 : grid.lon1;
    double extent = eastOf(frame.west, grid.iScansNegatively ? grid.lon1 : grid.lon2);
    if (grid.ni > 1) {
        if (extent == 0)
            extent = 360; // first column repeated at the end
        frame.dLon = extent / double(grid.ni - 1);
        frame.global = double(grid.ni) * frame.dLon >= 360.0 - frame.dLon * 1e-3;
        frame.repeatsFirstColumn = double(grid.ni - 1) * frame.dLon >= 360.0 - frame.dLon * 1e-3;
    }
    return frame;
}

std::uint32_t valueIndex(const LatLonGrid &grid, long column, long row)
{
    // column counts from the west, row from the south; the message stores
    // them in its own scan order.
    const long i = grid.iScansNegatively ? grid.ni - 1 - column : column;
    const long j = grid.jScansPositively ? row : grid.nj - 1 - row;
    return scannedIndex(i, j, grid.ni, grid.nj, grid.jPointsAreConsecutive, grid.alternativeRowScanning);
}

// The row (or column) nearest to the position `at`, counted in rows, twice;
// half way between two, both. The slack keeps a half way that decimal steps
// miss by a rounding error a half way still.
// With `wraps`, the lines go round and line `count` is line 0.
std::pair<long, long> nearestLines(double at, long count, bool wraps)
{
    const double below = std::floor(at);
    const double fraction = at - below;
    long first = long(below);
    long second = first;
    if (std::fabs(fraction - 0.5) <= slack)
        second = first + 1;
    else if (fraction > 0.5)
        first = second = first + 1;
    const auto onGrid = [count, wraps](long line) { return wraps ? line % count : std::min(line, count - 1); };
    return {onGrid(first), onGrid(second)};
}

// ecCodes' iterator places a projected grid's points in rows running east
// and north from the first grid point whatever the scanning mode, where
// GRIB counts them from that point in the directions the mode gives; and
// it runs every row the same way on any grid. Its points would then belong
// to other values than the field's.
void refuseScanOrderOfIterator(const codes_handle *handle, const std::string &gridType,
                               const std::string &path)
{
    const std::optional<long> mode = findLong(handle, "scanningMode");
    if (!mode)
        return;
    const std::string what = "a " + gridType + " grid in scanning mode " + std::to_string(*mode);
    if (findLong(handle, "alternativeRowScanning").value_or(0) != 0)
        throw zef::Error(what + " is not supported (rows that alternate)", path);
    const bool latLonRows = gridType.ends_with("_ll") || gridType.ends_with("_gg");
    if (!latLonRows
        && (findLong(handle, "iScansNegatively").value_or(0) != 0
            || findLong(handle, "jScansPositively").value_or(1) == 0
            || findLong(handle, "jPointsAreConsecutive").value_or(0) != 0))
        throw zef::Error(what + " is not supported (its points are placed only east and north of the first)",
                         path);
}

// The coordinates of every grid point, in the field's order, from ecCodes'
// iterator, which knows every projection, rotation and reduced row; and the
// rows the field stores them in. The iterator unpacks the field as well, so
// it runs on a copy of the message whose field is constant where ecCodes
// can read one.
GridPoints gridPointsOf(const codes_handle *handle, std::size_t valueCount, const std::string &path)
{
    refuseScanOrderOfIterator(handle, requireString(handle, "gridType", path), path);
    GridPoints points;
    const void *message = nullptr;
    std::size_t size = 0;
    std::optional<std::vector<unsigned char>> constant;
    if (codes_get_message(handle, &message, &size) == CODES_SUCCESS && message)
        constant = withConstantValues({static_cast<const unsigned char *>(message), size});
    Handle copy;
    if (constant)
        copy.reset(codes_handle_new_from_message(nullptr, constant->data(), constant->size()));
    int err = CODES_SUCCESS;
    Iterator iterator(codes_grib_iterator_new(copy ? copy.get() : handle, 0, &err));
    checkCodes(err, "grid coordinates", path);
    if (!iterator)
        throwCodesError(CODES_GEOCALCULUS_PROBLEM, "grid coordinates", path);
    points.lats.resize(valueCount);
    points.lons.resize(valueCount);
    std::size_t count = 0;
    double value = 0;
    while (count < valueCount
           && codes_grib_iterator_next(iterator.get(), &points.lats[count], &points.lons[count], &value)) {
        if (!std::isfinite(points.lats[count]) || !std::isfinite(points.lons[count])
            || std::fabs(points.lats[count]) > 90 + slack)
            throw zef::Error("grid point " + std::to_string(count) + " lies at no place on earth", path);
        ++count;
    }
    iterator.reset();
    raiseCodesFailure(path);
    if (count != valueCount)
        throw zef::Error("grid has " + std::to_string(count) + " points, the field " + std::to_string(valueCount)
                             + " values",
                         path);

    std::size_t rows = 0;
    if (codes_get_size(handle, "pl", &rows) == CODES_SUCCESS && rows > 0) {
        std::vector<long> lengths(rows);
        checkCodes(codes_get_long_array(handle, "pl", lengths.data(), &rows), "key pl", path);
        for (long length : lengths)
            points.rowLengths.push_back(std::size_t(std::max(length, 0L)));
    } else if (auto ni = findLong(handle, "Ni"), nj = findLong(handle, "Nj"); ni && nj && *ni > 0 && *nj > 0) {
        const bool columns = findLong(handle, "jPointsAreConsecutive").value_or(0) != 0;
        points.rowLengths.assign(std::size_t(columns ? *ni : *nj), std::size_t(columns ? *nj : *ni));
    }
    return points;
}

// Every grid point's place from the projection's formulas, row after row
// from the first grid point (the field's order when it stores rows that do
// not alternate): the grid's extent and edge whatever its scanning mode.
GridPoints gridPointsOf(const GridProjection &projection)
{
    GridPoints points;
    const std::size_t count = std::size_t(projection.columns()) * std::size_t(projection.rows());
    points.lats.reserve(count);
    points.lons.reserve(count);
    for (long row = 0; row < projection.rows(); ++row)
        for (long column = 0; column < projection.columns(); ++column) {
            const GridProjection::Place place = projection.placeOf(column, row);
            points.lats.push_back(place.lat);
            points.lons.push_back(place.lon);
        }
    points.rowLengths.assign(std::size_t(projection.rows()), std::size_t(projection.columns()));
    return points;
}

// The grid point nearest to a place, by the rule NearestPoint applies to
// all of a grid's points, and the grid spacing there. Distances change
// smoothly with the grid's columns and rows, so the nearest point is where
// a walk from the place's own position in the grid to ever nearer
// neighbours ends. A place more than a few columns or rows outside the grid
// is off it: farther from every edge point than the grid spacing there.
struct OnProjection {
    NearestPoint::Found found;
    double spacingKm = 0;
    GridProjection::Place place; // of the grid point
};

std::optional<OnProjection> nearestOnProjection(const GridProjection &projection, double lat, double lon)
{
    const GridProjection::Position position = projection.positionOf(lat, lon);
    if (!std::isfinite(position.column) || !std::isfinite(position.row))
        return std::nullopt;
    const long columns = projection.columns(), rows = projection.rows();
    long column = std::clamp(std::lround(std::clamp(position.column, -1.0, double(columns))), 0L, columns - 1);
    long row = std::clamp(std::lround(std::clamp(position.row, -1.0, double(rows))), 0L, rows - 1);
    // The places of the grid points around (column, row), as last worked out.
    std::array<GridProjection::Place, 9> around;
    const auto placeNear = [&](long c, long r) -> GridProjection::Place & {
        return around[std::size_t((r - row + 1) * 3 + (c - column + 1))];
    };
    const auto placeAround = [&] {
        for (long r = std::max(row - 1, 0L); r <= std::min(row + 1, rows - 1); ++r)
            for (long c = std::max(column - 1, 0L); c <= std::min(column + 1, columns - 1); ++c)
                placeNear(c, r) = projection.placeOf(c, r);
    };
    // The spacing at (column, row) along its row and its column, from the places around.
    double alongColumns = 0, alongRows = 0;
    const auto spacing = [&] {
        const GridProjection::Place &at = placeNear(column, row);
        alongColumns = alongRows = 0;
        for (const auto &[dc, dr] : {std::pair{-1L, 0L}, {1L, 0L}, {0L, -1L}, {0L, 1L}}) {
            const long c = column + dc, r = row + dr;
            if (c < 0 || c >= columns || r < 0 || r >= rows)
                continue;
            const GridProjection::Place &next = placeNear(c, r);
            double &along = dc != 0 ? alongColumns : alongRows;
            along = std::max(along, greatCircleKm(at.lat, at.lon, next.lat, next.lon));
        }
        return std::max(alongColumns, alongRows);
    };
    placeAround();
    const double outside = std::max(std::fabs(position.column - double(column)), std::fabs(position.row - double(row)));
    if (outside > 1) {
        // Off the grid unless the spacing across the edge could reach that far.
        const double reach = spacing();
        const double shorter = std::min(alongColumns > 0 ? alongColumns : reach, alongRows > 0 ? alongRows : reach);
        if (!(shorter > 0) || outside > reach / shorter + 2)
            return std::nullopt;
    }
    std::optional<NearestPoint::Found> best;
    // Each step goes to a nearer point (or one as near and first in the
    // field's order), so the walk ends; the bound only guards the rounding.
    for (long step = 0; step < columns + rows; ++step) {
        long nextColumn = column, nextRow = row;
        for (long r = std::max(row - 1, 0L); r <= std::min(row + 1, rows - 1); ++r)
            for (long c = std::max(column - 1, 0L); c <= std::min(column + 1, columns - 1); ++c) {
                const GridProjection::Place &place = placeNear(c, r);
                const std::uint32_t index = projection.indexOf(c, r);
                NearestPoint::keepNearer(best, index, greatCircleKm(lat, lon, place.lat, place.lon));
                if (best->index == index) {
                    nextColumn = c;
                    nextRow = r;
                }
            }
        if (nextColumn == column && nextRow == row)
            break;
        column = nextColumn;
        row = nextRow;
        placeAround();
    }
    const double spacingKm = spacing();
    return OnProjection{*best, spacingKm, placeNear(column, row)};
}

// The grid must hold the field's values: a reduced grid's rows between them,
// any other grid with columns and rows (Gaussian, projected) their product, or
// every value after the first wrong row would come from a shifted point.
void checkPointCount(const codes_handle *handle, std::size_t valueCount, const std::string &path)
{
    std::size_t rows = 0;
    if (codes_get_size(handle, "pl", &rows) != CODES_SUCCESS || rows == 0) {
        const std::optional<long> ni = findLong(handle, "Ni");
        const std::optional<long> nj = findLong(handle, "Nj");
        if (ni && nj
            && (*ni < 1 || *nj < 1 || std::size_t(*ni) * std::size_t(*nj) != valueCount))
            throw zef::Error("grid of " + std::to_string(*ni) + " x " + std::to_string(*nj)
                                 + " points holds " + std::to_string(valueCount) + " values",
                             path);
        return;
    }
    std::vector<long> lengths(rows);
    checkCodes(codes_get_long_array(handle, "pl", lengths.data(), &rows), "key pl", path);
    long long sum = 0;
    for (std::size_t k = 0; k < rows; ++k)
        sum += lengths[k] < 0 ? 0 : lengths[k];
    if (sum != static_cast<long long>(valueCount))
        throw zef::Error("grid does not add up: its " + std::to_string(rows) + " rows hold "
                             + std::to_string(sum) + " points, the field "
                             + std::to_string(valueCount) + " values",
                         path);
}

std::string degrees(double value)
{
    return zef::generalText(value);
}

// Count, ends and increment of the rows or the columns.
void checkAxis(long count, const char *what, const char *axis, double first, double last,
               double span, std::optional<double> step)
{
    if (count < 2)
        return;
    const bool stepFits = !step
                          || (std::isfinite(*step) && *step > 0
                              && std::fabs(double(count - 1) * *step - span)
                                     <= 1e-3 + double(count - 1) * 5e-4);
    if (span > 0 && stepFits)
        return;
    std::string message = "grid does not add up: " + std::to_string(count) + " " + what + " from "
                          + axis + " " + degrees(first) + " to " + degrees(last);
    if (step)
        message += " in steps of " + degrees(*step);
    throw zef::Error(message);
}

} // namespace

void checkLatLonGrid(const LatLonGrid &grid)
{
    for (double coordinate : {grid.lat1, grid.lon1, grid.lat2, grid.lon2})
        if (!std::isfinite(coordinate))
            throw zef::Error("grid coordinate " + degrees(coordinate) + " is not a number");
    for (double lat : {grid.lat1, grid.lat2})
        if (std::fabs(lat) > 90 + slack)
            throw zef::Error("grid latitude " + degrees(lat) + " lies beyond the pole");
    if (grid.ni < 1 || grid.nj < 1)
        throw zef::Error("grid of " + std::to_string(grid.ni) + " x " + std::to_string(grid.nj)
                         + " points");
    checkAxis(grid.nj, "rows", "latitude", grid.lat1, grid.lat2, std::fabs(grid.lat2 - grid.lat1),
              grid.latStep);
    const Frame frame = frameOf(grid);
    checkAxis(grid.ni, "columns", "longitude", grid.lon1, grid.lon2, frame.dLon * double(grid.ni - 1),
              grid.lonStep);
}

PointSample locateOnLatLon(const LatLonGrid &grid, double lat, double lon,
                           Interpolation interpolation)
{
    if (grid.ni < 1 || grid.nj < 1)
        return {};
    Frame frame = frameOf(grid);
    double north = std::max(grid.lat1, grid.lat2);
    if (lat < frame.south - slack || lat > north + slack)
        return {};
    double y = grid.nj > 1 ? std::clamp((lat - frame.south) / frame.dLat, 0.0, double(grid.nj - 1)) : 0;
    double east = eastOf(frame.west, lon);
    double x = 0;
    if (grid.ni > 1) {
        x = east / frame.dLon;
        if (!frame.global) {
            if (x > double(grid.ni - 1) + slack)
                return {};
            x = std::min(x, double(grid.ni - 1));
        }
    } else if (east > slack) {
        return {};
    }

    PointSample sample;
    if (interpolation == Interpolation::Nearest) {
        const auto [row0, row1] = nearestLines(y, grid.nj, false);
        const auto [column0, column1] = frame.repeatsFirstColumn ? nearestLines(x, grid.ni - 1, true)
                                                                 : nearestLines(x, grid.ni, frame.global);
        // Of the grid points equally near, the first in the field's order.
        std::uint32_t first = valueIndex(grid, column0, row0);
        for (long row : {row0, row1})
            for (long column : {column0, column1})
                first = std::min(first, valueIndex(grid, column, row));
        sample.index[0] = first;
        sample.weight[0] = 1;
        sample.count = 1;
        return sample;
    }

    long row0 = std::min(long(std::floor(y)), grid.nj - 1);
    long row1 = std::min(row0 + 1, grid.nj - 1);
    double wy = y - double(row0);
    long column0 = std::min(long(std::floor(x)), grid.ni - 1);
    double wx = x - double(column0);
    long column1 = frame.global ? (column0 + 1) % grid.ni : std::min(column0 + 1, grid.ni - 1);
    const std::array<std::pair<long, long>, 4> corners{
        {{column0, row0}, {column1, row0}, {column0, row1}, {column1, row1}}};
    const std::array<double, 4> weights{(1 - wx) * (1 - wy), wx * (1 - wy), (1 - wx) * wy, wx * wy};
    for (std::size_t k = 0; k < 4; ++k) {
        sample.index[k] = valueIndex(grid, corners[k].first, corners[k].second);
        sample.weight[k] = weights[k];
    }
    sample.count = 4;
    return sample;
}

GridLocator::Geometry GridLocator::geometryOf(const codes_handle *handle, const std::string &path)
{
    Geometry geometry;
    std::size_t size = 0;
    checkCodes(codes_get_size(handle, "values", &size), "values", path);
    geometry.valueCount = size;
    if (requireString(handle, "gridType", path) == "regular_ll") {
        LatLonGrid grid;
        grid.ni = requireLong(handle, "Ni", path);
        grid.nj = requireLong(handle, "Nj", path);
        grid.lat1 = requireDouble(handle, "latitudeOfFirstGridPointInDegrees", path);
        grid.lon1 = requireDouble(handle, "longitudeOfFirstGridPointInDegrees", path);
        grid.lat2 = requireDouble(handle, "latitudeOfLastGridPointInDegrees", path);
        grid.lon2 = requireDouble(handle, "longitudeOfLastGridPointInDegrees", path);
        grid.iScansNegatively = requireLong(handle, "iScansNegatively", path) != 0;
        grid.jScansPositively = requireLong(handle, "jScansPositively", path) != 0;
        grid.jPointsAreConsecutive = requireLong(handle, "jPointsAreConsecutive", path) != 0;
        grid.alternativeRowScanning = findLong(handle, "alternativeRowScanning").value_or(0) != 0;
        if (findLong(handle, "iDirectionIncrementGiven").value_or(0) != 0)
            grid.lonStep = requireDouble(handle, "iDirectionIncrementInDegrees", path);
        if (findLong(handle, "jDirectionIncrementGiven").value_or(0) != 0)
            grid.latStep = requireDouble(handle, "jDirectionIncrementInDegrees", path);
        geometry.latLon = grid;
    } else {
        geometry.digest = requireString(handle, "md5GridSection", path);
    }
    return geometry;
}

void GridLocator::check(const Geometry &geometry, const codes_handle *handle, const std::string &path)
{
    checkGridDescription(handle, geometry.valueCount, path);
    if (!geometry.latLon) {
        checkPointCount(handle, geometry.valueCount, path);
        return;
    }
    const LatLonGrid &grid = *geometry.latLon;
    try {
        checkLatLonGrid(grid);
    } catch (const zef::Error &e) {
        throw zef::Error(e.what(), path);
    }
    if (std::size_t(grid.ni) * std::size_t(grid.nj) != geometry.valueCount)
        throw zef::Error("grid of " + std::to_string(grid.ni) + " x " + std::to_string(grid.nj)
                             + " points holds " + std::to_string(geometry.valueCount) + " values",
                         path);
}

void checkGrid(const codes_handle *handle, const std::string &path)
{
    GridLocator::check(GridLocator::geometryOf(handle, path), handle, path);
}

GridExtent extentOf(std::span<const double> lats, std::span<const double> lons)
{
    GridExtent extent{-90, 90, -180, 180};
    if (lats.empty())
        return extent;
    extent.north = *std::max_element(lats.begin(), lats.end());
    extent.south = *std::min_element(lats.begin(), lats.end());
    // The widest gap between neighbouring longitudes, round the circle, is
    // where the grid is not: it lies from the gap's east side to its west.
    std::vector<double> sorted(lons.begin(), lons.end());
    for (double &lon : sorted) {
        lon = std::fmod(lon + 180.0, 360.0);
        if (lon < 0)
            lon += 360.0;
        lon -= 180.0;
    }
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    double gap = sorted.front() + 360.0 - sorted.back();
    std::size_t after = 0; // the first longitude east of the widest gap
    for (std::size_t k = 1; k < sorted.size(); ++k)
        if (sorted[k] - sorted[k - 1] > gap) {
            gap = sorted[k] - sorted[k - 1];
            after = k;
        }
    // Longitudes that leave no gap of 10 degrees go all the way round, as
    // on a grid over a pole.
    if (gap > 10) {
        extent.west = sorted[after];
        extent.east = sorted[(after + sorted.size() - 1) % sorted.size()];
    }
    return extent;
}

std::vector<std::size_t> edgeIndices(const GridPoints &points, std::size_t maxPoints)
{
    const std::vector<std::size_t> &rows = points.rowLengths;
    if (rows.empty() || std::find(rows.begin(), rows.end(), 0) != rows.end() || maxPoints < 8)
        return {};
    std::vector<std::size_t> starts(rows.size());
    for (std::size_t r = 1; r < rows.size(); ++r)
        starts[r] = starts[r - 1] + rows[r - 1];
    const auto at = [&](std::size_t r, std::size_t c) {
        const bool reversed = points.alternateRowsReversed && r % 2 == 1;
        return starts[r] + (reversed ? rows[r] - 1 - c : c);
    };
    const std::size_t last = rows.size() - 1;
    // The four sides, each from its corner to the next one.
    std::array<std::vector<std::size_t>, 4> sides;
    for (std::size_t c = 0; c < rows[0]; ++c)
        sides[0].push_back(at(0, c));
    for (std::size_t r = 0; r <= last; ++r)
        sides[1].push_back(at(r, rows[r] - 1));
    for (std::size_t c = rows[last]; c-- > 0;)
        sides[2].push_back(at(last, c));
    for (std::size_t r = last + 1; r-- > 0;)
        sides[3].push_back(at(r, 0));
    std::size_t perimeter = 0;
    for (const auto &side : sides)
        perimeter += side.size() - 1;
    const std::size_t step = std::max<std::size_t>(1, (perimeter + maxPoints - 5) / (maxPoints - 4));
    std::vector<std::size_t> edge;
    for (const auto &side : sides)
        for (std::size_t k = 0; k + 1 < side.size() || (side.size() == 1 && k == 0); k += step)
            if (edge.empty() || edge.back() != side[k])
                edge.push_back(side[k]);
    while (edge.size() > 1 && edge.back() == edge.front())
        edge.pop_back();
    return edge;
}

GridShape gridShapeOf(const codes_handle *handle, const std::string &path)
{
    std::size_t size = 0;
    checkCodes(codes_get_size(handle, "values", &size), "values", path);
    const std::optional<GridProjection> projection = GridProjection::of(handle, path);
    GridPoints points = projection ? gridPointsOf(*projection) : gridPointsOf(handle, size, path);
    GridShape shape{extentOf(points.lats, points.lons), {}};
    const std::vector<std::size_t> edge = edgeIndices(points, zef::maxEdgePoints);
    if (edge.empty())
        return shape;
    for (std::size_t index : edge)
        shape.edge.push_back({std::remainder(points.lons[index], 360.0), points.lats[index], 0});
    // How far outside the edge the probe still takes the edge's point.
    const NearestPoint nearest(std::move(points));
    for (std::size_t k = 0; k < edge.size(); ++k)
        shape.edge[k].reachKm = nearest.spacingKm(std::uint32_t(edge[k])) * (1 + slack);
    return shape;
}

GridLocator::GridLocator(Geometry geometry, const codes_handle *handle,
                         const std::vector<ProbePoint> &points, Interpolation interpolation,
                         const std::string &path)
    : geometry_(std::move(geometry))
{
    check(geometry_, handle, path);
    samples_.reserve(points.size());
    if (geometry_.latLon) {
        for (const ProbePoint &point : points)
            samples_.push_back(locateOnLatLon(*geometry_.latLon, point.lat, point.lon, interpolation));
        return;
    }
    const std::optional<GridAxes> axes = windAxesOf(handle, path);
    if (axes)
        turns_.reserve(points.size());
    if (const std::optional<GridProjection> projection = GridProjection::of(handle, path)) {
        for (const ProbePoint &point : points) {
            const std::optional<OnProjection> on = nearestOnProjection(*projection, point.lat, point.lon);
            PointSample sample;
            if (on && on->found.km <= on->spacingKm * (1 + slack)) {
                sample.index[0] = on->found.index;
                sample.weight[0] = 1;
                sample.count = 1;
            }
            samples_.push_back(sample);
            if (axes)
                turns_.push_back(sample.count == 0 ? AxisTurn{} : axisTurn(*axes, on->place.lat, on->place.lon));
        }
        return;
    }
    std::vector<Place> places;
    places.reserve(points.size());
    for (const ProbePoint &point : points)
        places.push_back({point.lat, point.lon});
    const NearestPoint nearest(gridPointsOf(handle, geometry_.valueCount, path), places);
    const GridPoints &gridPoints = nearest.points();
    for (const ProbePoint &point : points) {
        const std::optional<NearestPoint::Found> found = nearest.find(point.lat, point.lon);
        PointSample sample;
        if (found && found->km <= nearest.spacingKm(found->index) * (1 + slack)) {
            sample.index[0] = found->index;
            sample.weight[0] = 1;
            sample.count = 1;
        }
        samples_.push_back(sample);
        if (axes)
            turns_.push_back(sample.count == 0 ? AxisTurn{}
                                               : axisTurn(*axes, gridPoints.lats[found->index],
                                                          gridPoints.lons[found->index]));
    }
}

void GridLocator::turnToEastNorth(std::vector<double> &u, std::vector<double> &v) const
{
    for (std::size_t p = 0; p < turns_.size() && p < u.size() && p < v.size(); ++p) {
        if (std::isnan(u[p]) || std::isnan(v[p]))
            u[p] = v[p] = std::numeric_limits<double>::quiet_NaN();
        else
            degrib::turnToEastNorth(turns_[p], u[p], v[p]);
    }
}

void GridLocator::sample(std::span<const double> values, std::optional<double> missingValue,
                         std::vector<double> &probed, const std::string &path) const
{
    if (values.size() != geometry_.valueCount)
        throw zef::Error("field holds " + std::to_string(values.size()) + " values, its grid "
                             + std::to_string(geometry_.valueCount),
                         path);
    sampleWith([values](std::uint32_t index) { return values[index]; }, missingValue, probed, path);
}

void GridLocator::refuseValue(double value, std::uint32_t index, const std::string &path)
{
    throw zef::Error("the field holds " + zef::generalText(value) + " at grid point "
                         + std::to_string(index),
                     path);
}

GridLocators::GridLocators(const std::vector<ProbePoint> &points, Interpolation interpolation)
    : points_(points), interpolation_(interpolation)
{
}

std::shared_ptr<const GridLocator> GridLocators::of(const codes_handle *handle, const std::string &path)
{
    GridLocator::Geometry geometry = GridLocator::geometryOf(handle, path);
    std::lock_guard lock(mutex_);
    for (const auto &locator : locators_)
        if (locator->geometry_ == geometry)
            return locator;
    // Made under the lock: the threads after this one need the same grid.
    std::shared_ptr<const GridLocator> made(
        new GridLocator(std::move(geometry), handle, points_, interpolation_, path));
    locators_.push_front(made);
    if (locators_.size() > kept)
        locators_.pop_back();
    return made;
}

} // namespace degrib
