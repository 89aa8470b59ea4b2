#pragma once

// How a grid's axes stand against east and north, for winds that a message
// gives along the grid's x and y axes (its resolution and component flags
// say so) instead of towards east and north.

#include <eccodes.h>

#include <optional>
#include <string>

namespace degrib {

struct GridAxes {
    enum class Kind {
        Conic, // Lambert conformal, polar stereographic: y along the meridian `meridian`
        RotatedPole, // rotated lat/lon or Gaussian: y towards the pole of rotation
    };
    Kind kind = Kind::Conic;
    double cone = 1; // the cone constant n; 1 or -1 for a polar stereographic grid
    double meridian = 0; // LoV, degrees
    double poleLat = 90; // the grid's north pole, degrees
    double poleLon = 0;

    friend bool operator==(const GridAxes &, const GridAxes &) = default;
};

// The cone constant of a Lambert conformal projection on the sphere with
// standard parallels latin1 and latin2 (degrees): sin(latin1) when they are
// the same.
double lambertCone(double latin1, double latin2);

// The axes of the grid of `handle` when its winds follow them and they do
// not already point east and north (regular, reduced and Gaussian grids,
// Mercator); nothing otherwise. Throws zef::Error for winds along the axes
// of a grid whose axes are not known here.
std::optional<GridAxes> windAxesOf(const codes_handle *handle, const std::string &path);

// How far the grid's y axis turns east of north at a point, as cosine and
// sine: θ = n (λ - LoV) on a conic projection; on a rotated grid the angle
// between north and the direction towards the grid's own pole.
struct AxisTurn {
    double cos = 1;
    double sin = 0;

    friend bool operator==(const AxisTurn &, const AxisTurn &) = default;
};
AxisTurn axisTurn(const GridAxes &axes, double lat, double lon);

// A wind (u, v) along the grid's axes as (east, north): u' = u cos θ + v sin θ,
// v' = v cos θ - u sin θ.
inline void turnToEastNorth(const AxisTurn &turn, double &u, double &v)
{
    const double east = u * turn.cos + v * turn.sin;
    const double north = v * turn.cos - u * turn.sin;
    u = east;
    v = north;
}

} // namespace degrib
