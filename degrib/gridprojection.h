#pragma once

// The projection of a Lambert conformal, polar stereographic, Mercator or
// rotated lat/lon grid in closed form, from the keys of its message: where a
// place lies among the grid's columns and rows, and where each grid point
// lies on earth. The probe needs coordinates only near the points it
// probes, where ecCodes' iterator works out every grid point's.
//
// Columns and rows count from the first grid point the message states, in
// the directions its scanning mode gives, as GRIB has it: on a grid scanned
// southward the first point is the north-west corner and the rows run
// south from it. (ecCodes' iterator instead places a projected grid's rows
// north and east of the first point whatever the scanning mode.)

#include <eccodes.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace degrib {

// The place in a field's values of the grid point `i` columns and `j` rows
// from the first grid point, on a grid of `ni` columns and `nj` rows:
// rows one after the other, or columns with j points consecutive; with
// alternate rows, every second row (counted in the field) the other way.
inline std::uint32_t scannedIndex(long i, long j, long ni, long nj, bool jPointsAreConsecutive,
                                  bool alternateRows)
{
    if (alternateRows && j % 2 == 1)
        i = ni - 1 - i;
    return static_cast<std::uint32_t>(jPointsAreConsecutive ? i * nj + j : j * ni + i);
}

class GridProjection {
public:
    // The projection of the grid of `handle`; nothing for a grid of any
    // other kind, for a projection on an earth that is left to ecCodes'
    // iterator, for columns of j points consecutive that alternate (which
    // readers do not agree on), and for one whose formulas do not hold (a
    // cone of no angle, a first point at the pole of the cone).
    static std::optional<GridProjection> of(const codes_handle *handle, const std::string &path);

    long columns() const { return columns_; }
    long rows() const { return rows_; }

    // Where a place lies in the grid, in columns and rows counted from the
    // first grid point in the directions of the scanning mode: (2.5, 0)
    // lies half way between the third and fourth points of the first row.
    // Outside the grid, below 0 or beyond the last column or row.
    struct Position {
        double column = 0;
        double row = 0;
    };
    Position positionOf(double lat, double lon) const;

    // The place of the grid point in `column` and `row`, longitude in
    // -180..180.
    struct Place {
        double lat = 0;
        double lon = 0;
    };
    Place placeOf(long column, long row) const;

    // The grid point's place in the field's values, in its scanning mode.
    std::uint32_t indexOf(long column, long row) const
    {
        return scannedIndex(column, row, columns_, rows_, jPointsAreConsecutive_, alternateRows_);
    }

private:
    enum class Kind { Lambert, PolarStereographic, Mercator, Rotated };
    GridProjection() = default;

    // The plane of the projection and back: metres on a projected grid,
    // degrees of the rotated frame (longitude, latitude) on a rotated one.
    struct Plane {
        double x = 0;
        double y = 0;
    };
    Plane planeOf(double lat, double lon) const; // radians
    Place placeOnPlane(Plane plane) const; // degrees
    double lambertT(double phi) const;

    Kind kind_ = Kind::Lambert;
    long columns_ = 0;
    long rows_ = 0;
    bool jPointsAreConsecutive_ = false;
    bool alternateRows_ = false;
    Plane first_; // the first grid point
    double dx_ = 0; // from one column to the next, signed by the scan direction
    double dy_ = 0;
    double xRound_ = 0; // Mercator and rotated: the plane's x all the way round

    // The earth: its radius (the major axis) and eccentricity.
    double radius_ = 0;
    double eccentricity_ = 0;
    // Lambert: cone n, a F (Snyder's), rho at the latitude of the origin.
    double cone_ = 1;
    double scaleF_ = 0;
    double rho0_ = 0;
    // Polar stereographic: 1 over the North Pole, -1 over the South Pole,
    // and R (1 + sin |true latitude|).
    double pole_ = 1;
    double polarScale_ = 0;
    // Mercator: R cos(true latitude).
    double mercatorScale_ = 0;
    // The meridian the projection is centred on (LoV, the orientation of
    // the grid, the first point's on Mercator), radians.
    double centre_ = 0;
    // Rotated: the sine and cosine of the turn from earth's axis to the
    // frame's (90 degrees plus the latitude of the southern pole), and the
    // longitude of the southern pole, radians.
    double sinTurn_ = 0;
    double cosTurn_ = 1;
    double poleLon_ = 0;
};

} // namespace degrib
