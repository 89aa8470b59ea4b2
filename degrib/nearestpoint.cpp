#include "nearestpoint.h"

#include <nanoflann.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

namespace degrib {
namespace {

constexpr double radians = 3.14159265358979323846 / 180.0;

// Longitude east of `west`, in [0, 360).
double eastOf(double west, double lon)
{
    double offset = std::fmod(lon - west, 360.0);
    if (offset < 0)
        offset += 360.0;
    return offset >= 360.0 ? 0.0 : offset;
}

// Into (-180, 180].
double wrapped(double degrees)
{
    double value = eastOf(-180.0, degrees) - 180.0;
    return value == -180.0 ? 180.0 : value;
}

// Longitudes that ecCodes works out as first + k * step stay this close to it.
constexpr double rowTolerance = 1e-6;

// Distances this close, relative to them, are the same: those of two grid
// points that lie an exact half way from a place, worked out from other
// longitudes and latitudes, differ in their last bits (a tenth of a
// millimetre at 100 km).
constexpr double sameDistance = 1e-9;

} // namespace

std::array<float, 3> onSphere(double lat, double lon)
{
    const double phi = lat * radians, lambda = lon * radians;
    return {float(std::cos(phi) * std::cos(lambda)), float(std::cos(phi) * std::sin(lambda)),
            float(std::sin(phi))};
}

// The points on the unit sphere in single precision: the candidates it
// yields are measured again by great circle, so its rounding (a metre)
// only matters between points that lie a metre apart.
struct NearestPoint::Tree {
    struct Cloud {
        std::vector<float> xyz;
        std::size_t kdtree_get_point_count() const { return xyz.size() / 3; }
        float kdtree_get_pt(std::size_t index, std::size_t dim) const { return xyz[3 * index + dim]; }
        template <class Box>
        bool kdtree_get_bbox(Box &) const
        {
            return false;
        }
    };
    using Index = nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<float, Cloud>,
                                                      Cloud, 3, std::uint32_t>;

    // Over the grid points `ids` (all when empty), whose places are `xyz`.
    Tree(std::vector<float> xyz, std::vector<std::uint32_t> ids) : ids_(std::move(ids))
    {
        cloud.xyz = std::move(xyz);
        index = std::make_unique<Index>(3, cloud, nanoflann::KDTreeSingleIndexAdaptorParams(32));
    }

    std::uint32_t gridIndex(std::uint32_t at) const { return ids_.empty() ? at : ids_[at]; }

    // Up to `wanted` points nearest on the unit sphere, into `found`.
    std::size_t nearest(double lat, double lon, std::size_t wanted,
                        std::array<std::uint32_t, 8> &found) const
    {
        const std::array<float, 3> query = onSphere(lat, lon);
        std::array<float, 8> distances{};
        const std::size_t count = index->knnSearch(query.data(), std::min<std::size_t>(wanted, found.size()),
                                                   found.data(), distances.data());
        for (std::size_t k = 0; k < count; ++k)
            found[k] = gridIndex(found[k]);
        return count;
    }

    // The points nearest on the unit sphere, and every point as near as the
    // nearest within the rounding: at a pole a whole row may be.
    std::vector<std::uint32_t> nearestAndTies(double lat, double lon) const
    {
        const std::array<float, 3> query = onSphere(lat, lon);
        std::array<std::uint32_t, 4> found{};
        std::array<float, 4> distances{};
        const std::size_t count = index->knnSearch(query.data(), found.size(), found.data(), distances.data());
        std::vector<std::uint32_t> nearest;
        const float radius = distances[0] * (1 + 1e-4f) + 1e-12f;
        if (count == found.size() && distances[count - 1] <= radius) {
            std::vector<std::pair<std::uint32_t, float>> within;
            index->radiusSearch(query.data(), radius, within, nanoflann::SearchParams());
            for (const auto &[at, distance] : within)
                nearest.push_back(gridIndex(at));
        } else {
            for (std::size_t k = 0; k < count; ++k)
                nearest.push_back(gridIndex(found[k]));
        }
        return nearest;
    }

    Cloud cloud;
    std::unique_ptr<Index> index;

private:
    std::vector<std::uint32_t> ids_;
};

NearestPoint::NearestPoint(GridPoints points, std::span<const Place> near) : points_(std::move(points))
{
    std::size_t sum = 0;
    for (std::size_t length : points_.rowLengths) {
        rowStarts_.push_back(sum);
        sum += length;
    }
    rowStarts_.push_back(sum);
    if (sum != points_.lats.size() || points_.rowLengths.empty())
        rowStarts_.clear();
    if (takeRows())
        return;
    std::vector<float> xyz;
    std::vector<std::uint32_t> ids;
    if (!near.empty() && !rowStarts_.empty()) {
        keepPointsNear(near, xyz, ids);
    } else {
        xyz.reserve(3 * points_.lats.size());
        for (std::size_t k = 0; k < points_.lats.size(); ++k)
            for (float coordinate : onSphere(points_.lats[k], points_.lons[k]))
                xyz.push_back(coordinate);
    }
    tree_ = std::make_unique<Tree>(std::move(xyz), std::move(ids));
}

// A point whose nearest grid point lies farther than the largest grid
// spacing is off the grid whichever grid point is nearest. So only the grid
// points within that spacing of the places asked about can matter: the
// tree holds only those (`ids`, their places on the unit sphere `xyz`). On
// a small zone of a big grid that is a few of them, on a zone of whole
// degrees over a grid of a few km a few per place.
void NearestPoint::keepPointsNear(std::span<const Place> near, std::vector<float> &xyz,
                                  std::vector<std::uint32_t> &ids) const
{
    const std::size_t count = points_.lats.size();
    // The spacing needs only an upper bound: the chord between two points
    // is at most sqrt(dLat^2 + cos lat1 cos lat2 dLon^2) (the haversine
    // with sin x <= x), which takes one cosine a point where the points on
    // the sphere take two sines and two cosines.
    std::vector<double> cosLat(count);
    for (std::size_t k = 0; k < count; ++k)
        cosLat[k] = std::fabs(points_.lats[k]) >= 90 ? 0.0 : std::cos(points_.lats[k] * radians);
    const auto squaredChordBound = [&](std::size_t a, std::size_t b) {
        const double dLat = (points_.lats[a] - points_.lats[b]) * radians;
        double dLon = points_.lons[a] - points_.lons[b];
        if (std::fabs(dLon) > 180)
            dLon = std::remainder(dLon, 360.0);
        dLon *= radians;
        return dLat * dLat + cosLat[a] * cosLat[b] * dLon * dLon;
    };
    double widest = 0; // squared
    const std::size_t rows = rowStarts_.size() - 1;
    const std::size_t length = rowStarts_[1];
    if (!points_.alternateRowsReversed && length * rows == count) {
        // Rows of one length: each pair of neighbours once, along and across.
        for (std::size_t index = 0; index + 1 < count; ++index) {
            if ((index + 1) % length != 0)
                widest = std::max(widest, squaredChordBound(index, index + 1));
            if (index + length < count)
                widest = std::max(widest, squaredChordBound(index, index + length));
        }
    } else {
        for (std::size_t row = 0; row < rows; ++row)
            for (std::size_t index = rowStarts_[row]; index < rowStarts_[row + 1]; ++index)
                forEachNeighbour(row, index,
                                 [&](std::size_t other) { widest = std::max(widest, squaredChordBound(index, other)); });
    }
    // Room for the rounding of single precision.
    const double reach = std::sqrt(widest) * (1 + 1e-3) + 1e-5;
    // A point within that chord of a place is within this many degrees of
    // its latitude: most points are passed over on their latitude alone.
    const double band = 2 * std::asin(std::min(1.0, reach / 2)) / radians + 1e-6;
    std::vector<double> latitudes;
    for (const Place &place : near)
        latitudes.push_back(place.lat);
    std::sort(latitudes.begin(), latitudes.end());
    latitudes.erase(std::unique(latitudes.begin(), latitudes.end()), latitudes.end());
    const auto nearALatitude = [&](double lat) {
        const auto next = std::lower_bound(latitudes.begin(), latitudes.end(), lat - band);
        return next != latitudes.end() && *next <= lat + band;
    };
    // Then the box that holds the places widened by the spacing; in it,
    // each place is entered in every cube of twice the spacing that its
    // reach touches, and each grid point looks for a place within the
    // spacing in its own cube.
    std::array<double, 3> low{2, 2, 2}, high{-2, -2, -2};
    const double cube = 2 * reach;
    const auto cubeOf = [cube](double at) { return std::uint64_t(std::floor(at / cube) + double(1 << 20)); };
    const auto keyOf = [](std::uint64_t x, std::uint64_t y, std::uint64_t z) { return x << 42 | y << 21 | z; };
    std::vector<std::pair<std::uint64_t, std::array<double, 3>>> cubes;
    for (const Place &place : near) {
        const std::array<float, 3> at = onSphere(place.lat, place.lon);
        const std::array<double, 3> p{at[0], at[1], at[2]};
        std::array<std::array<std::uint64_t, 2>, 3> spans;
        for (std::size_t d = 0; d < 3; ++d) {
            low[d] = std::min(low[d], p[d] - reach);
            high[d] = std::max(high[d], p[d] + reach);
            spans[d] = {cubeOf(p[d] - reach), cubeOf(p[d] + reach)};
        }
        for (std::uint64_t x = spans[0][0]; x <= spans[0][1]; ++x)
            for (std::uint64_t y = spans[1][0]; y <= spans[1][1]; ++y)
                for (std::uint64_t z = spans[2][0]; z <= spans[2][1]; ++z)
                    cubes.push_back({keyOf(x, y, z), p});
    }
    std::sort(cubes.begin(), cubes.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    const auto nearAPlace = [&](const std::array<float, 3> &point) {
        const std::array<double, 3> at{point[0], point[1], point[2]};
        for (std::size_t d = 0; d < 3; ++d)
            if (at[d] < low[d] || at[d] > high[d])
                return false;
        const std::uint64_t key = keyOf(cubeOf(at[0]), cubeOf(at[1]), cubeOf(at[2]));
        auto entry = std::lower_bound(cubes.begin(), cubes.end(), key,
                                      [](const auto &a, std::uint64_t b) { return a.first < b; });
        for (; entry != cubes.end() && entry->first == key; ++entry) {
            double sum = 0;
            for (std::size_t d = 0; d < 3; ++d)
                sum += (at[d] - entry->second[d]) * (at[d] - entry->second[d]);
            if (sum <= reach * reach)
                return true;
        }
        return false;
    };
    for (std::size_t k = 0; k < count; ++k) {
        if (!nearALatitude(points_.lats[k]))
            continue;
        const std::array<float, 3> point = onSphere(points_.lats[k], points_.lons[k]);
        if (!nearAPlace(point))
            continue;
        ids.push_back(static_cast<std::uint32_t>(k));
        xyz.insert(xyz.end(), point.begin(), point.end());
    }
    // A tree needs a point; an empty one finds nothing, and every place is
    // off the grid.
    if (ids.empty()) {
        ids.push_back(0);
        const std::array<float, 3> point = onSphere(points_.lats[0], points_.lons[0]);
        xyz.assign(point.begin(), point.end());
    }
}

NearestPoint::~NearestPoint() = default;

// Rows searchable by arithmetic: each of one latitude, with evenly spaced
// longitudes, and the rows in latitude order. Anything else (rotated and
// projected grids) goes to the k-d tree.
bool NearestPoint::takeRows()
{
    if (rowStarts_.empty())
        return false;
    std::vector<Row> rows;
    for (std::size_t r = 0; r + 1 < rowStarts_.size(); ++r) {
        Row row;
        row.first = rowStarts_[r];
        row.count = rowStarts_[r + 1] - row.first;
        if (row.count == 0)
            continue;
        row.lat = points_.lats[row.first];
        row.lon0 = points_.lons[row.first];
        if (row.count > 1)
            row.step = wrapped(points_.lons[row.first + 1] - row.lon0);
        for (std::size_t k = 0; k < row.count; ++k) {
            const std::size_t at = row.first + k;
            double off = points_.lons[at] - row.lon0 - double(k) * row.step;
            // A row's longitudes come round the circle once at most.
            off -= 360.0 * std::round(off / 360.0);
            if (std::fabs(points_.lats[at] - row.lat) > 1e-9 || std::fabs(off) > rowTolerance)
                return false;
        }
        if (row.count > 1 && row.step == 0)
            return false;
        const double extent = double(row.count) * std::fabs(row.step);
        row.closes = row.count > 1 && extent >= 360.0 - std::fabs(row.step) * 1e-3;
        if (extent > 360.0 + std::fabs(row.step) * 1e-3)
            return false;
        if (!rows.empty() && row.lat == rows.back().lat)
            return false;
        rows.push_back(row);
    }
    if (rows.empty())
        return false;
    const bool northward = rows.size() < 2 || rows[1].lat > rows[0].lat;
    if (!northward)
        std::reverse(rows.begin(), rows.end());
    for (std::size_t r = 1; r < rows.size(); ++r)
        if (rows[r].lat <= rows[r - 1].lat)
            return false;
    rows_ = std::move(rows);
    return true;
}

void NearestPoint::consider(std::size_t index, double lat, double lon,
                            std::optional<Found> &best) const
{
    keepNearer(best, static_cast<std::uint32_t>(index),
               greatCircleKm(lat, lon, points_.lats[index], points_.lons[index]));
}

void NearestPoint::keepNearer(std::optional<Found> &best, std::uint32_t index, double km)
{
    const double tie = sameDistance * std::max(km, best ? best->km : 0.0);
    if (!best || km < best->km - tie || (km <= best->km + tie && index < best->index))
        best = Found{index, km};
}

// Along a row of one latitude the distance grows with the difference in
// longitude, so the nearest point is one of the two either side of the
// point's longitude, or an end of a row that does not go round.
void NearestPoint::searchRow(const Row &row, double lat, double lon,
                             std::optional<Found> &best) const
{
    const auto count = static_cast<long>(row.count);
    if (count == 1 || std::fabs(lat) >= 90) {
        // At a pole every point of a row is as near as the others.
        for (std::size_t k = 0; k < row.count; ++k)
            consider(row.first + k, lat, lon, best);
        return;
    }
    const double offset = row.step > 0 ? eastOf(row.lon0, lon) : eastOf(lon, row.lon0);
    const auto column = static_cast<long>(std::floor(offset / std::fabs(row.step)));
    for (long k = column - 1; k <= column + 2; ++k) {
        long at = k;
        if (row.closes)
            at = (k % count + count) % count;
        else if (at < 0 || at >= count)
            continue;
        consider(row.first + std::size_t(at), lat, lon, best);
    }
    if (!row.closes) {
        consider(row.first, lat, lon, best);
        consider(row.first + row.count - 1, lat, lon, best);
    }
}

std::optional<NearestPoint::Found> NearestPoint::find(double lat, double lon) const
{
    std::optional<Found> best;
    if (points_.lats.empty())
        return best;
    if (tree_) {
        for (std::uint32_t at : tree_->nearestAndTies(lat, lon))
            consider(at, lat, lon, best);
        return best;
    }
    // Rows outward from the point's latitude, as long as a row's latitude
    // alone is no farther than the nearest point found: no point of a
    // farther row can be nearer.
    const auto firstNorth = std::lower_bound(rows_.begin(), rows_.end(), lat,
                                             [](const Row &row, double at) { return row.lat < at; });
    std::size_t north = std::size_t(firstNorth - rows_.begin());
    std::size_t south = north; // rows_[south - 1] is the next one south
    // A row as far as the nearest point may hold one equally near.
    const auto gapKm = [lat](const Row &row) {
        return earthRadiusKm * std::fabs(row.lat - lat) * radians * (1 - 2 * sameDistance);
    };
    for (;;) {
        bool searched = false;
        if (north < rows_.size() && (!best || gapKm(rows_[north]) <= best->km)) {
            searchRow(rows_[north++], lat, lon, best);
            searched = true;
        }
        if (south > 0 && (!best || gapKm(rows_[south - 1]) <= best->km)) {
            searchRow(rows_[--south], lat, lon, best);
            searched = true;
        }
        if (!searched)
            return best;
    }
}

std::size_t NearestPoint::rowOf(std::size_t index) const
{
    return std::size_t(std::upper_bound(rowStarts_.begin(), rowStarts_.end(), index) - rowStarts_.begin())
           - 1;
}

template <class Visit>
void NearestPoint::forEachNeighbour(std::size_t row, std::size_t index, Visit visit) const
{
    const std::size_t rows = rowStarts_.size() - 1;
    const auto length = [&](std::size_t r) { return rowStarts_[r + 1] - rowStarts_[r]; };
    // Storage position and the position along the row, west to east as
    // the grid counts it, on reversed rows the other way round.
    const auto reversed = [&](std::size_t r) { return points_.alternateRowsReversed && r % 2 == 1; };
    const std::size_t position = index - rowStarts_[row];
    const std::size_t along = reversed(row) ? length(row) - 1 - position : position;
    if (position > 0)
        visit(index - 1);
    if (position + 1 < length(row))
        visit(index + 1);
    for (std::size_t other : {row - 1, row + 1}) {
        if (other >= rows || length(other) == 0)
            continue;
        // The same share of the row: the same column on a regular grid.
        std::size_t at = length(other) == length(row)
                             ? along
                             : std::size_t(std::llround(double(along) * double(length(other))
                                                        / double(length(row))));
        at = std::min(at, length(other) - 1);
        visit(rowStarts_[other] + (reversed(other) ? length(other) - 1 - at : at));
    }
}

double NearestPoint::spacingKm(std::uint32_t index) const
{
    const double lat = points_.lats[index], lon = points_.lons[index];
    double spacing = 0;
    const auto measure = [&](std::size_t other) {
        spacing = std::max(spacing, greatCircleKm(lat, lon, points_.lats[other], points_.lons[other]));
    };
    if (rowStarts_.empty()) {
        // No rows to go by: the nearest few other points stand for the
        // neighbours.
        std::array<std::uint32_t, 8> found{};
        const std::size_t count = tree_->nearest(lat, lon, 5, found);
        for (std::size_t k = 0; k < count; ++k)
            measure(found[k]);
        return spacing;
    }
    forEachNeighbour(rowOf(index), index, measure);
    return spacing;
}

} // namespace degrib
