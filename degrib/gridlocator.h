#pragma once

// Where each probed point falls on a field's grid. The location is worked out
// once per grid geometry and reused for every message on that grid.

#include "degriboptions.h"
#include "gribinventory.h"
#include "gribkeys.h"
#include "pointfile.h"
#include "windaxes.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace degrib {

// A regular latitude/longitude grid as its message describes it.
struct LatLonGrid {
    long ni = 0;
    long nj = 0;
    double lat1 = 0; // first grid point
    double lon1 = 0;
    double lat2 = 0; // last grid point
    double lon2 = 0;
    bool iScansNegatively = false;
    bool jScansPositively = false;
    bool jPointsAreConsecutive = false;
    bool alternativeRowScanning = false;
    // The increments the message states, in degrees; none when it states none.
    std::optional<double> lonStep = {};
    std::optional<double> latStep = {};

    friend bool operator==(const LatLonGrid &, const LatLonGrid &) = default;
};

// Throws zef::Error, without a path, for a grid whose description does not
// add up: latitudes beyond the poles, coordinates or increments that are not
// finite or not positive, rows or columns whose count, ends and increment
// disagree by more than the rounding of a GRIB1 message (a thousandth of a
// degree per end and half of that per step).
void checkLatLonGrid(const LatLonGrid &grid);

// Throws zef::Error, with `path`, for a field whose grid the probe cannot
// trust: on a regular lat/lon grid checkLatLonGrid's faults, on any grid a
// count of points other than the field's values. It reads the message's
// headers alone, so the inventory applies it to the fields it lists as the
// probe does to the fields it probes.
void checkGrid(const codes_handle *handle, const std::string &path);

// The outermost grid points of any grid, from the coordinates of every grid
// point: latitudes, and the shortest arc of longitudes, in -180..180, that
// holds them all, west to east (west > east across the date line; -180 to
// 180 for a grid whose longitudes leave no gap of 10 degrees, as one all the
// way round or over a pole).
struct GridExtent {
    double north = 0;
    double south = 0;
    double west = 0;
    double east = 0;

    friend bool operator==(const GridExtent &, const GridExtent &) = default;
};
GridExtent extentOf(std::span<const double> lats, std::span<const double> lons);
// The extent of the grid of a whole message, and its edge from its boundary
// points, longitudes in -180..180: from the projection's formulas where
// GridProjection knows the grid, else from ecCodes' iterator, which unpacks
// the message's values.
struct GridShape {
    GridExtent extent;
    std::vector<zef::EdgePoint> edge;
};
GridShape gridShapeOf(const codes_handle *handle, const std::string &path);

struct GridPoints;

// The grid's outer rows and columns walked once round, as indices of its
// points in the field's order: the first row, the last point of every row,
// the last row backwards, the first point of every row upwards. Every corner
// is kept and the sides are thinned evenly to at most `maxPoints` in all;
// a grid stored in no rows has no edge.
std::vector<std::size_t> edgeIndices(const GridPoints &points, std::size_t maxPoints);

// Up to four grid values and their weights; no value at all for a point
// outside the grid.
struct PointSample {
    std::array<std::uint32_t, 4> index{};
    std::array<double, 4> weight{};
    int count = 0;

    friend bool operator==(const PointSample &, const PointSample &) = default;
};

// Index arithmetic on a regular lat/lon grid, in either scan direction, with
// longitudes 0..360 or -180..180, wrapping across the date line on a global
// grid. Nearest point: of the grid points equally near (an exact half way
// between rows or columns), the first in the field's order. A point beyond
// the first or last row or column of a grid that is not global lies outside.
PointSample locateOnLatLon(const LatLonGrid &grid, double lat, double lon,
                           Interpolation interpolation);

class GridLocator {
public:
    // One value per point into `probed`: NaN for a point outside the grid or
    // whose value is missing. Throws if `values` does not match the grid or
    // a value it takes is not finite.
    void sample(std::span<const double> values, std::optional<double> missingValue,
                std::vector<double> &probed, const std::string &path) const;
    // The same with each grid value, by its index, from `valueAt`, for a
    // field that holds as many values as the grid has points.
    template <class ValueAt>
    void sampleWith(ValueAt valueAt, std::optional<double> missingValue, std::vector<double> &probed,
                    const std::string &path) const;

    std::size_t valueCount() const { return geometry_.valueCount; }

    // Whether the grid's winds follow its axes, to be turned to east and
    // north with both components at hand.
    bool turnsWinds() const { return !turns_.empty(); }
    // u and v, probed on this grid along its axes, towards east and north
    // at each point's grid point; a point missing either is missing both.
    void turnToEastNorth(std::vector<double> &u, std::vector<double> &v) const;
    bool sameGrid(const GridLocator &other) const { return geometry_ == other.geometry_; }

private:
    friend class GridLocators;
    friend void checkGrid(const codes_handle *handle, const std::string &path);
    struct Geometry {
        std::optional<LatLonGrid> latLon;
        std::string digest; // other grids: ecCodes' checksum of the grid section
        std::size_t valueCount = 0;

        friend bool operator==(const Geometry &, const Geometry &) = default;
    };
    static Geometry geometryOf(const codes_handle *handle, const std::string &path);
    static void check(const Geometry &geometry, const codes_handle *handle, const std::string &path);
    // Works out every point's place on the grid of `handle`. On grids other
    // than regular lat/lon a point takes the nearest grid point by great
    // circle, whatever `interpolation` asks: near its own place in the grid
    // on a grid that GridProjection knows, else from the coordinates ecCodes
    // gives every grid point. A point farther from it than the grid spacing
    // there lies outside.
    GridLocator(Geometry geometry, const codes_handle *handle, const std::vector<ProbePoint> &points,
                Interpolation interpolation, const std::string &path);

    [[noreturn]] static void refuseValue(double value, std::uint32_t index, const std::string &path);

    Geometry geometry_;
    std::vector<PointSample> samples_;
    std::vector<AxisTurn> turns_; // per point, for winds along the grid's axes
};

template <class ValueAt>
void GridLocator::sampleWith(ValueAt valueAt, std::optional<double> missingValue,
                             std::vector<double> &probed, const std::string &path) const
{
    constexpr double none = std::numeric_limits<double>::quiet_NaN();
    probed.resize(samples_.size());
    for (std::size_t p = 0; p < samples_.size(); ++p) {
        const PointSample &at = samples_[p];
        double sum = at.count == 0 ? none : 0.0;
        for (int k = 0; k < at.count; ++k) {
            if (at.weight[k] == 0)
                continue;
            const double value = valueAt(at.index[k]);
            // One missing neighbour that counts makes the point missing.
            if (missingValue && value == *missingValue) {
                sum = none;
                break;
            }
            // NaN stands for "missing" from here on, so a damaged field
            // must not pass one on.
            if (!std::isfinite(value))
                refuseValue(value, at.index[k], path);
            sum += at.weight[k] * value;
        }
        probed[p] = sum;
    }
}

// The locators of one run, shared by the threads that decode its messages
// and by all its files: each grid's is worked out once, by the first thread
// that needs it, whichever file its message comes from (a forecast in one
// file a step has the same grid in every file). The last few grids are
// kept, so that messages that take turns on two grids do not work them out
// again and again.
class GridLocators {
public:
    GridLocators(const std::vector<ProbePoint> &points, Interpolation interpolation);

    // `path` is the file of `handle`, for the errors.
    std::shared_ptr<const GridLocator> of(const codes_handle *handle, const std::string &path);

private:
    static constexpr std::size_t kept = 4;
    const std::vector<ProbePoint> &points_;
    Interpolation interpolation_;
    std::mutex mutex_;
    std::deque<std::shared_ptr<const GridLocator>> locators_; // the latest first
};

} // namespace degrib
