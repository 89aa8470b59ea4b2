#pragma once

// The nearest grid point of any grid by great-circle distance, from the
// coordinates of every grid point in the field's own order. Grids whose
// points lie in rows of one latitude with evenly spaced longitudes (Gaussian,
// reduced, Mercator) are searched row by row; every other grid (projected,
// rotated) through a k-d tree of the points on the unit sphere.

#include "earth.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace degrib {

using zef::earthRadiusKm;
using zef::greatCircleKm;

struct GridPoints {
    std::vector<double> lats; // degrees, one per grid point
    std::vector<double> lons;
    // The rows the field stores its points in, one after the other: a
    // reduced grid's rows, Nj rows of Ni points (Ni rows of Nj when j points
    // are consecutive); empty for a grid without rows.
    std::vector<std::size_t> rowLengths;
    bool alternateRowsReversed = false; // alternative row scanning
};

struct Place {
    double lat = 0;
    double lon = 0;
};

class NearestPoint {
public:
    // With `near`, only the places that will be asked about: a place whose
    // nearest grid point lies farther than the grid's largest spacing may
    // then be given another grid point, as far or farther than one spacing.
    explicit NearestPoint(GridPoints points, std::span<const Place> near = {});
    ~NearestPoint();
    NearestPoint(const NearestPoint &) = delete;
    NearestPoint &operator=(const NearestPoint &) = delete;

    struct Found {
        std::uint32_t index = 0;
        double km = 0;
        friend bool operator==(const Found &, const Found &) = default;
    };
    // The nearest grid point; of points equally near, the first in the
    // field's order. Nothing only on a grid without points.
    std::optional<Found> find(double lat, double lon) const;
    // Keeps in `best` the nearer of it and grid point `index`, `km` away:
    // distances within a rounding error of each other are the same, and of
    // points equally near the first in the field's order wins.
    static void keepNearer(std::optional<Found> &best, std::uint32_t index, double km);

    // About one grid spacing at a grid point: the distance to the farthest
    // of its neighbours along its row and in the rows either side.
    double spacingKm(std::uint32_t index) const;

    const GridPoints &points() const { return points_; }

    // Whether the rows are searched instead of a k-d tree.
    bool searchesRows() const { return !rows_.empty(); }

private:
    struct Row {
        std::size_t first = 0;
        std::size_t count = 0;
        double lat = 0;
        double lon0 = 0; // of the first point
        double step = 0; // degrees from one point to the next, negative westward
        bool closes = false; // all the way round
    };
    struct Tree;

    bool takeRows();
    void keepPointsNear(std::span<const Place> near, std::vector<float> &xyz,
                        std::vector<std::uint32_t> &ids) const;
    template <class Visit>
    void forEachNeighbour(std::size_t row, std::size_t index, Visit visit) const;
    void searchRow(const Row &row, double lat, double lon, std::optional<Found> &best) const;
    void consider(std::size_t index, double lat, double lon, std::optional<Found> &best) const;
    // The storage row of a grid point, for rows given in `points_`.
    std::size_t rowOf(std::size_t index) const;

    GridPoints points_;
    std::vector<std::size_t> rowStarts_; // of points_.rowLengths, and the end
    std::vector<Row> rows_; // row search: the rows, south to north
    std::unique_ptr<Tree> tree_;
};

} // namespace degrib
