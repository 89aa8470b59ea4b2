// Distances on ecCodes' spherical earth, shared by the probe's nearest-point
// search and the window's judgement of a zone against a grid's edge, so that
// both call the same place on or off the grid.
#pragma once

#include <algorithm>
#include <cmath>

namespace zef {

// The radius of ecCodes' spherical earth.
inline constexpr double earthRadiusKm = 6371.229;

// Great-circle distance between two places in degrees, by the haversine.
inline double greatCircleKm(double lat1, double lon1, double lat2, double lon2)
{
    constexpr double radians = 3.14159265358979323846 / 180.0;
    // Exactly 0 at a pole, so that every longitude there is the same place
    // and the points of a row around it are all equally far.
    const auto cosLat = [](double lat) { return std::fabs(lat) >= 90 ? 0.0 : std::cos(lat * radians); };
    const double a = std::pow(std::sin((lat2 - lat1) * radians / 2), 2)
                     + cosLat(lat1) * cosLat(lat2) * std::pow(std::sin((lon2 - lon1) * radians / 2), 2);
    return 2 * earthRadiusKm * std::asin(std::min(1.0, std::sqrt(a)));
}

} // namespace zef
