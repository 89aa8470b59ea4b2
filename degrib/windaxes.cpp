#include "windaxes.h"

#include "error.h"
#include "gribkeys.h"

#include <cmath>

namespace degrib {
namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double radians = pi / 180.0;

// Into (-180, 180].
double wrapped(double degrees)
{
    double value = std::fmod(degrees + 180.0, 360.0);
    if (value <= 0)
        value += 360.0;
    return value - 180.0;
}

} // namespace

double lambertCone(double latin1, double latin2)
{
    const double phi1 = latin1 * radians, phi2 = latin2 * radians;
    if (std::fabs(latin1 - latin2) < 1e-9)
        return std::sin(phi1);
    return std::log(std::cos(phi1) / std::cos(phi2))
           / std::log(std::tan(pi / 4 + phi2 / 2) / std::tan(pi / 4 + phi1 / 2));
}

std::optional<GridAxes> windAxesOf(const codes_handle *handle, const std::string &path)
{
    // Not every grid template has the named key; the flag bit is always there.
    auto relative = findLong(handle, "uvRelativeToGrid");
    if (!relative)
        relative = findLong(handle, "resolutionAndComponentFlags").value_or(0) & 8;
    if (*relative == 0)
        return std::nullopt;
    const std::string gridType = requireString(handle, "gridType", path);
    if (gridType == "regular_ll" || gridType == "reduced_ll" || gridType == "regular_gg"
        || gridType == "reduced_gg" || gridType == "mercator")
        return std::nullopt;
    GridAxes axes;
    if (gridType == "lambert") {
        axes.cone = lambertCone(requireDouble(handle, "Latin1InDegrees", path),
                                requireDouble(handle, "Latin2InDegrees", path));
        axes.meridian = requireDouble(handle, "LoVInDegrees", path);
        return axes;
    }
    if (gridType == "polar_stereographic") {
        axes.cone = findLong(handle, "southPoleOnProjectionPlane").value_or(0) ? -1 : 1;
        axes.meridian = requireDouble(handle, "orientationOfTheGridInDegrees", path);
        return axes;
    }
    if (gridType == "rotated_ll" || gridType == "rotated_gg" || gridType == "reduced_rotated_gg") {
        // The grid's north pole is the antipode of the southern pole GRIB gives.
        axes.kind = GridAxes::Kind::RotatedPole;
        axes.poleLat = -requireDouble(handle, "latitudeOfSouthernPoleInDegrees", path);
        axes.poleLon = requireDouble(handle, "longitudeOfSouthernPoleInDegrees", path) + 180.0;
        return axes;
    }
    throw zef::Error("winds relative to the axes of a " + gridType
                         + " grid are not supported (east/north components needed)",
                     path);
}

AxisTurn axisTurn(const GridAxes &axes, double lat, double lon)
{
    double angle = 0;
    if (axes.kind == GridAxes::Kind::Conic) {
        angle = axes.cone * wrapped(lon - axes.meridian) * radians;
    } else {
        // The direction towards the grid's pole in the point's plane of east
        // and north.
        const double phi = lat * radians, lambda = lon * radians;
        const double poleUp = std::sin(axes.poleLat * radians);
        const double poleOut = std::cos(axes.poleLat * radians);
        const double dLambda = axes.poleLon * radians - lambda;
        const double east = poleOut * std::sin(dLambda);
        const double north = poleUp * std::cos(phi) - poleOut * std::sin(phi) * std::cos(dLambda);
        if (east == 0 && north == 0)
            return {};
        angle = std::atan2(east, north);
    }
    return {std::cos(angle), std::sin(angle)};
}

} // namespace degrib
