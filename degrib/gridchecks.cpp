#include "gridchecks.h"

#include "error.h"
#include "gribkeys.h"
#include "numbers.h"

#include <cmath>
#include <optional>
#include <vector>

namespace degrib {
namespace {

std::string degrees(double value)
{
    return zef::generalText(value);
}

[[noreturn]] void doesNotAddUp(const std::string &why, const std::string &path)
{
    throw zef::Error("grid does not add up: " + why, path);
}

void checkLatitude(double lat, const std::string &path)
{
    if (!std::isfinite(lat) || std::fabs(lat) > 90 + 1e-9)
        throw zef::Error("grid latitude " + degrees(lat) + " lies beyond the pole", path);
}

std::vector<long> rowLengths(const codes_handle *handle, const std::string &path)
{
    std::size_t rows = 0;
    if (codes_get_size(handle, "pl", &rows) != CODES_SUCCESS || rows == 0)
        return {};
    std::vector<long> lengths(rows);
    checkCodes(codes_get_long_array(handle, "pl", lengths.data(), &rows), "key pl", path);
    lengths.resize(rows);
    return lengths;
}

// Gaussian latitudes lie nearly evenly, 180 / 2N degrees apart, so the
// rows between the first and the last latitude are known from N; and no
// row of a reduced grid holds more points than the octahedral grid's
// equator, 4N + 16. ecCodes divides by a row's length and asserts on 0.
void checkGaussian(const codes_handle *handle, const std::string &path)
{
    const long n = findLong(handle, "N").value_or(0);
    if (n < 1)
        doesNotAddUp("a Gaussian grid with N " + std::to_string(n), path);
    if (n > maxGaussianN)
        throw zef::Error("Gaussian grid with N " + std::to_string(n) + ": degrib reads Gaussian grids up to N "
                             + std::to_string(maxGaussianN),
                         path);
    const double lat1 = requireDouble(handle, "latitudeOfFirstGridPointInDegrees", path);
    const double lat2 = requireDouble(handle, "latitudeOfLastGridPointInDegrees", path);
    checkLatitude(lat1, path);
    checkLatitude(lat2, path);
    const std::vector<long> lengths = rowLengths(handle, path);
    const long rows = lengths.empty() ? findLong(handle, "Nj").value_or(0) : long(lengths.size());
    const double expected = std::fabs(lat1 - lat2) * double(2 * n) / 180.0 + 1;
    if (rows > 2 * n || std::fabs(double(rows) - expected) > 1.5 + double(rows) / 100)
        doesNotAddUp(std::to_string(rows) + " rows from latitude " + degrees(lat1) + " to " + degrees(lat2)
                         + " on a Gaussian grid with N " + std::to_string(n),
                     path);
    const long widest = 4 * n + 16;
    for (std::size_t row = 0; row < lengths.size(); ++row)
        if (lengths[row] < 2 || lengths[row] > widest)
            doesNotAddUp("row " + std::to_string(row + 1) + " of " + std::to_string(lengths.size()) + " holds "
                             + std::to_string(lengths[row]) + " points, a Gaussian grid with N "
                             + std::to_string(n) + " from 2 to " + std::to_string(widest),
                         path);
}

// A length GRIB2 gives as a scaled value and a decimal scale factor.
double scaled(const codes_handle *handle, const char *factorKey, const char *valueKey)
{
    const std::optional<long> factor = findLong(handle, factorKey);
    const std::optional<long> value = findLong(handle, valueKey);
    if (!factor || !value)
        return 0;
    return double(*value) * std::pow(10.0, double(-*factor));
}

// The earth that a projection's formulas divide by (GRIB2's shape of the
// earth: 1 a sphere of the radius given, 3 and 7 an ellipsoid of the axes
// given, in km and in m).
void checkEarth(const codes_handle *handle, const std::string &path)
{
    const std::optional<long> shape = findLong(handle, "shapeOfTheEarth");
    if (shape == 1) {
        const double radius = scaled(handle, "scaleFactorOfRadiusOfSphericalEarth", "scaledValueOfRadiusOfSphericalEarth");
        if (!(radius > 0) || !std::isfinite(radius))
            doesNotAddUp("an earth of radius " + degrees(radius) + " m", path);
    } else if (shape == 3 || shape == 7) {
        const double unit = shape == 3 ? 1000 : 1;
        const double major = unit * scaled(handle, "scaleFactorOfEarthMajorAxis", "scaledValueOfEarthMajorAxis");
        const double minor = unit * scaled(handle, "scaleFactorOfEarthMinorAxis", "scaledValueOfEarthMinorAxis");
        if (!(minor > 0) || !(major >= minor) || !std::isfinite(major))
            doesNotAddUp("an earth with axes of " + degrees(major) + " m and " + degrees(minor) + " m", path);
    }
}

// A projected grid: its first point on the earth, its points apart, and a
// Mercator projection true at a latitude short of the poles, where it would
// be infinitely stretched.
void checkProjected(const codes_handle *handle, const std::string &gridType, const std::string &path)
{
    checkEarth(handle, path);
    // Not every projection names a first grid point (a satellite's view does not).
    if (const std::optional<double> lat = findDouble(handle, "latitudeOfFirstGridPointInDegrees"))
        checkLatitude(*lat, path);
    const bool mercator = gridType == "mercator";
    const char *columns = mercator ? "Ni" : "Nx";
    const char *rows = mercator ? "Nj" : "Ny";
    for (const auto &[count, step] : {std::pair{columns, mercator ? "DiInMetres" : "DxInMetres"},
                                      std::pair{rows, mercator ? "DjInMetres" : "DyInMetres"}}) {
        const std::optional<double> metres = findDouble(handle, step);
        if (metres && (!(*metres > 0) || !std::isfinite(*metres)))
            doesNotAddUp(std::to_string(findLong(handle, count).value_or(0))
                             + (count == columns ? " columns " : " rows ") + degrees(*metres) + " m apart",
                         path);
    }
    if (mercator) {
        for (const char *key : {"LaDInDegrees", "latitudeOfLastGridPointInDegrees",
                                "latitudeOfFirstGridPointInDegrees"}) {
            const double lat = requireDouble(handle, key, path);
            if (!(std::fabs(lat) < 90))
                doesNotAddUp("a Mercator grid reaching latitude " + degrees(lat), path);
        }
    }
}

} // namespace

void checkGridDescription(const codes_handle *handle, std::size_t valueCount, const std::string &path)
{
    if (valueCount > maxGridPoints)
        throw zef::Error("grid of " + std::to_string(valueCount) + " points: degrib reads grids of at most "
                             + std::to_string(maxGridPoints),
                         path);
    const std::string gridType = requireString(handle, "gridType", path);
    if (gridType == "rotated_gg" || gridType == "reduced_rotated_gg")
        throw zef::Error("rotated Gaussian grids are not supported (ecCodes gives their points unrotated)", path);
    if (gridType.starts_with("rotated_") || gridType.starts_with("reduced_rotated_")) {
        std::optional<double> angle = findDouble(handle, "angleOfRotationInDegrees");
        if (!angle)
            angle = findDouble(handle, "angleOfRotation");
        if (angle && *angle != 0)
            throw zef::Error("rotated grids turned by an angle of rotation (" + degrees(*angle)
                                 + " degrees) are not supported",
                             path);
        return;
    }
    if (gridType == "regular_gg" || gridType == "reduced_gg") {
        checkGaussian(handle, path);
        return;
    }
    if (!gridType.ends_with("_ll"))
        checkProjected(handle, gridType, path);
}

} // namespace degrib
