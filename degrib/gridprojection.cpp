/*
 * Turns a GRIB message's description of a projected or rotated grid into formulas between places
 * on earth and columns and rows, so that no list of point coordinates is needed. `of` reads the
 * keys, settles the constants of one projection and puts the first grid point on its plane; a grid
 * it cannot express gives nothing. positionOf takes degrees through planeOf and counts signed
 * steps from that first point, and placeOf goes the opposite way through placeOnPlane. The plane
 * is in metres except on a rotated grid, where it is in rotated degrees.
 */
#include "gridprojection.h"

#include "gribkeys.h"

#include <algorithm>
#include <cmath>

namespace degrib {
namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double radians = pi / 180.0;

// Into (-180, 180].
double wrappedDegrees(double degrees)
{
    // remainder gives -180 to 180 with both ends possible: 540 comes out as -180, which the next
    // line turns into 180 so that the date line has one value.
    const double value = std::remainder(degrees, 360.0);
    return value == -180.0 ? 180.0 : value;
}

// Longitude east of `west`, in [0, 360).
double eastOf(double west, double lon)
{
    // fmod keeps the sign of the difference: for west 350 and lon 10 it gives -340, and adding 360
    // makes 20.
    double offset = std::fmod(lon - west, 360.0);
    if (offset < 0)
        offset += 360.0;
    // A tiny negative offset plus 360 rounds to exactly 360, which would break the half-open
    // range.
    return offset >= 360.0 ? 0.0 : offset;
}

// The scanning mode (GRIB code table 3.4): which way the first row runs
// from the first grid point, which way the rows follow each other, whether
// j points are consecutive, and whether every second row runs back.
struct ScanOrder {
    bool iNegative = false;
    bool jPositive = false;
    bool jPointsAreConsecutive = false;
    bool alternateRows = false;
};

// Nothing for a message without one, and for alternate columns of j points
// consecutive: whether the columns or the rows alternate then is read both
// ways.
std::optional<ScanOrder> scanOrderOf(const codes_handle *handle)
{
    const std::optional<long> iNegative = findLong(handle, "iScansNegatively");
    const std::optional<long> jPositive = findLong(handle, "jScansPositively");
    if (!iNegative || !jPositive)
        return std::nullopt;
    const ScanOrder order{*iNegative != 0, *jPositive != 0,
                          findLong(handle, "jPointsAreConsecutive").value_or(0) != 0,
                          findLong(handle, "alternativeRowScanning").value_or(0) != 0};
    if (order.jPointsAreConsecutive && order.alternateRows)
        return std::nullopt;
    return order;
}

} // namespace

std::optional<GridProjection> GridProjection::of(const codes_handle *handle, const std::string &path)
{
    const std::string gridType = requireString(handle, "gridType", path);
    GridProjection projection;
    if (gridType == "lambert")
        projection.kind_ = Kind::Lambert;
    else if (gridType == "polar_stereographic")
        projection.kind_ = Kind::PolarStereographic;
    else if (gridType == "mercator")
        projection.kind_ = Kind::Mercator;
    else if (gridType == "rotated_ll")
        projection.kind_ = Kind::Rotated;
    else
        return std::nullopt;
    const bool rotated = projection.kind_ == Kind::Rotated;
    const std::optional<ScanOrder> order = scanOrderOf(handle);
    if (!order)
        return std::nullopt;
    // The order in which values are stored does not enter positionOf or placeOf: their columns and
    // rows count along the grid's own axes.
    projection.jPointsAreConsecutive_ = order->jPointsAreConsecutive;
    projection.alternateRows_ = order->alternateRows;
    const bool rowsNamedIJ = rotated || projection.kind_ == Kind::Mercator;
    projection.columns_ = requireLong(handle, rowsNamedIJ ? "Ni" : "Nx", path);
    projection.rows_ = requireLong(handle, rowsNamedIJ ? "Nj" : "Ny", path);
    // At least two each way, as the rotated branch divides by the counts less one.
    if (projection.columns_ < 2 || projection.rows_ < 2)
        return std::nullopt;
    const double lat1 = requireDouble(handle, "latitudeOfFirstGridPointInDegrees", path);
    const double lon1 = requireDouble(handle, "longitudeOfFirstGridPointInDegrees", path);

    // This branch returns early because its first point is already given in rotated degrees, the
    // plane's own unit. Sending it through planeOf, as the other kinds do below, would rotate it a
    // second time.
    if (rotated) {
        std::optional<double> angle = findDouble(handle, "angleOfRotationInDegrees");
        if (!angle)
            angle = findDouble(handle, "angleOfRotation");
        // planeOf and placeOnPlane tilt the pole but do not spin the grid about its new axis, so a
        // grid with such an angle is turned down.
        if (angle.value_or(0) != 0)
            return std::nullopt;
        const double lat2 = requireDouble(handle, "latitudeOfLastGridPointInDegrees", path);
        const double lon2 = requireDouble(handle, "longitudeOfLastGridPointInDegrees", path);
        const double poleLat = requireDouble(handle, "latitudeOfSouthernPoleInDegrees", path);
        const double poleLon = requireDouble(handle, "longitudeOfSouthernPoleInDegrees", path);
        // Steps come from the two ends: 41 rows from -20 to 20 are 1 degree apart.
        const double dLat = std::fabs(lat2 - lat1) / double(projection.rows_ - 1);
        // Measured in the scanning direction, so a row from 350 to 10 with 21 columns spans 20
        // degrees, a step of 1. Below, 360 columns of 1 degree count as all the way round, while
        // 359 do not.
        const double dLon = (order->iNegative ? eastOf(lon2, lon1) : eastOf(lon1, lon2))
                            / double(projection.columns_ - 1);
        // A grid all the way round would need its columns to wrap.
        if (!(dLat > 0) || !(dLon > 0) || double(projection.columns_) * dLon >= 360.0 - dLon * 1e-3)
            return std::nullopt;
        projection.first_ = {lon1, lat1};
        projection.dx_ = order->iNegative ? -dLon : dLon;
        projection.dy_ = order->jPositive ? dLat : -dLat;
        projection.xRound_ = 360;
        // A southern pole left at -90 gives a turn of 0, that is, no rotation; one at -35 gives 55
        // degrees.
        const double turn = (90.0 + poleLat) * radians;
        projection.sinTurn_ = std::sin(turn);
        projection.cosTurn_ = std::cos(turn);
        projection.poleLon_ = poleLon * radians;
        return projection;
    }

    if (findLong(handle, "earthIsOblate").value_or(0) != 0) {
        // ecCodes knows polar stereographic and Mercator grids on a sphere only.
        if (projection.kind_ != Kind::Lambert)
            return std::nullopt;
        const double major = requireDouble(handle, "earthMajorAxisInMetres", path);
        const double minor = requireDouble(handle, "earthMinorAxisInMetres", path);
        // The negated comparisons also turn down NaN, and major >= minor keeps the square root
        // below real.
        if (!(major >= minor) || !(minor > 0) || !std::isfinite(major))
            return std::nullopt;
        projection.radius_ = major;
        projection.eccentricity_ = std::sqrt(1.0 - (minor / major) * (minor / major));
    } else {
        projection.radius_ = requireDouble(handle, "radius", path);
    }
    if (!(projection.radius_ > 0) || !std::isfinite(projection.radius_))
        return std::nullopt;
    const bool mercator = projection.kind_ == Kind::Mercator;
    projection.dx_ = requireDouble(handle, mercator ? "DiInMetres" : "DxInMetres", path);
    projection.dy_ = requireDouble(handle, mercator ? "DjInMetres" : "DyInMetres", path);
    // Both steps must be positive here because their signs are set from the scanning mode just
    // below. The sum tests both for infinity at once.
    if (!(projection.dx_ > 0) || !(projection.dy_ > 0) || !std::isfinite(projection.dx_ + projection.dy_))
        return std::nullopt;
    // Dx and Dy step the way the scanning mode goes.
    if (order->iNegative)
        projection.dx_ = -projection.dx_;
    if (!order->jPositive)
        projection.dy_ = -projection.dy_;
    const double lad = requireDouble(handle, "LaDInDegrees", path);

    switch (projection.kind_) {
    case Kind::Lambert: {
        const double latin1 = requireDouble(handle, "Latin1InDegrees", path) * radians;
        const double latin2 = requireDouble(handle, "Latin2InDegrees", path) * radians;
        projection.centre_ = requireDouble(handle, "LoVInDegrees", path) * radians;
        const double e = projection.eccentricity_;
        // The radius of the parallel at phi, as a fraction of the major axis.
        const auto m = [e](double phi) {
            const double es = e * std::sin(phi);
            return std::cos(phi) / std::sqrt(1.0 - es * es);
        };
        const double t1 = projection.lambertT(latin1);
        // With equal parallels the general formula would be 0 / 0; its limit is the sine, about
        // 0.4226 for two parallels at 25 degrees.
        if (std::fabs(latin1 - latin2) < 1e-9 * radians)
            projection.cone_ = std::sin(latin1);
        else
            projection.cone_ = std::log(m(latin1) / m(latin2)) / std::log(t1 / projection.lambertT(latin2));
        // Parallels at 30 and -30 give a cone of 0, by which the next line and placeOnPlane would
        // divide.
        if (!(std::fabs(projection.cone_) > 1e-9) || !std::isfinite(projection.cone_))
            return std::nullopt;
        // Takes the sign of the cone: for a cone opening south both are negative, and so is rho in
        // planeOf.
        projection.scaleF_ = projection.radius_ * m(latin1) / (projection.cone_ * std::pow(t1, projection.cone_));
        // Puts y = 0 at LaD on the central meridian. It shifts every y alike, first_ included, so
        // it cancels out of positions and places.
        projection.rho0_ = projection.scaleF_ * std::pow(projection.lambertT(lad * radians), projection.cone_);
        break;
    }
    case Kind::PolarStereographic: {
        projection.pole_ = findLong(handle, "southPoleOnProjectionPlane").value_or(0) != 0 ? -1 : 1;
        projection.centre_ = requireDouble(handle, "orientationOfTheGridInDegrees", path) * radians;
        // Makes the steps true at latitude LaD: there planeOf's h comes to radius times cos(LaD),
        // the parallel's real radius. The absolute value serves both poles.
        projection.polarScale_ = projection.radius_ * (1 + std::sin(std::fabs(lad) * radians));
        break;
    }
    case Kind::Mercator: {
        // At a pole the scale would be about 0, and placeOnPlane divides by it.
        if (!(std::fabs(lad) < 90))
            return std::nullopt;
        projection.mercatorScale_ = projection.radius_ * std::cos(lad * radians);
        // Once round the earth in plane metres, for positionOf to wrap columns by.
        projection.xRound_ = 2 * pi * projection.mercatorScale_;
        break;
    }
    case Kind::Rotated:
        break;
    }
    // Has to follow the switch, since planeOf uses the constants set there.
    projection.first_ = projection.planeOf(lat1 * radians, lon1 * radians);
    if (!std::isfinite(projection.first_.x) || !std::isfinite(projection.first_.y))
        return std::nullopt;
    return projection;
}

// Snyder's t: tan(pi/4 - phi/2), on an ellipsoid divided by
// ((1 - e sin phi) / (1 + e sin phi))^(e/2).
double GridProjection::lambertT(double phi) const
{
    // Falls from very large near the south pole through 1 at the equator to 0 at the north pole.
    const double es = eccentricity_ * std::sin(phi);
    return std::tan(pi / 4 - phi / 2) / std::pow((1 - es) / (1 + es), eccentricity_ / 2);
}

GridProjection::Plane GridProjection::planeOf(double phi, double lambda) const
{
    switch (kind_) {
    case Kind::Lambert: {
        // The difference is brought within half a turn before the cone scales it. Otherwise -95
        // and 265, the same meridian, would land at different angles, as the cone is in general no
        // whole number.
        const double theta = cone_ * std::remainder(lambda - centre_, 2 * pi);
        const double rho = scaleF_ * std::pow(lambertT(phi), cone_);
        return {rho * std::sin(theta), rho0_ - rho * std::cos(theta)};
    }
    case Kind::PolarStereographic: {
        const double h = polarScale_ * std::tan(pi / 4 - pole_ * phi / 2);
        return {h * std::sin(lambda - centre_), -pole_ * h * std::cos(lambda - centre_)};
    }
    case Kind::Mercator:
        return {mercatorScale_ * lambda, mercatorScale_ * std::log(std::tan(pi / 4 + phi / 2))};
    case Kind::Rotated: {
        // A unit vector with its x axis on the southern pole's meridian, tilted about the y axis.
        // The southern pole itself comes out with z2 = -1, rotated latitude -90.
        const double x1 = std::cos(phi) * std::cos(lambda - poleLon_);
        const double y1 = std::cos(phi) * std::sin(lambda - poleLon_);
        const double z1 = std::sin(phi);
        const double x2 = cosTurn_ * x1 + sinTurn_ * z1;
        const double z2 = -sinTurn_ * x1 + cosTurn_ * z1;
        // Rounding can push z2 just past 1, where asin gives NaN; hence the clamp.
        return {std::atan2(y1, x2) / radians, std::asin(std::clamp(z2, -1.0, 1.0)) / radians};
    }
    }
    return {};
}

GridProjection::Place GridProjection::placeOnPlane(Plane plane) const
{
    double phi = 0, lambda = 0;
    switch (kind_) {
    case Kind::Lambert: {
        // For a negative cone, rho and scaleF_ are both negative. Carrying the sign keeps rho /
        // scaleF_ positive for pow and measures theta from the central meridian, not from the
        // opposite one.
        const double sign = cone_ < 0 ? -1 : 1;
        const double dy = rho0_ - plane.y;
        const double rho = sign * std::hypot(plane.x, dy);
        const double theta = std::atan2(sign * plane.x, sign * dy);
        const double t = std::pow(rho / scaleF_, 1 / cone_);
        phi = pi / 2 - 2 * std::atan(t);
        // On an ellipsoid the latitude is found by Snyder's iteration, which
        // gains digits fast; on a sphere the first value is the latitude.
        for (int k = 0; eccentricity_ > 0 && k < 30; ++k) {
            const double es = eccentricity_ * std::sin(phi);
            const double next = pi / 2 - 2 * std::atan(t * std::pow((1 - es) / (1 + es), eccentricity_ / 2));
            const bool settled = std::fabs(next - phi) <= 1e-14;
            phi = next;
            if (settled)
                break;
        }
        lambda = centre_ + theta / cone_;
        break;
    }
    case Kind::PolarStereographic: {
        const double h = std::hypot(plane.x, plane.y);
        phi = pole_ * (pi / 2 - 2 * std::atan(h / polarScale_));
        // At the pole itself every longitude fits, so the central one is taken.
        lambda = h == 0 ? centre_ : centre_ + std::atan2(plane.x, -pole_ * plane.y);
        break;
    }
    case Kind::Mercator:
        phi = pi / 2 - 2 * std::atan(std::exp(-plane.y / mercatorScale_));
        lambda = plane.x / mercatorScale_;
        break;
    case Kind::Rotated: {
        const double latR = plane.y * radians, lonR = plane.x * radians;
        const double x2 = std::cos(latR) * std::cos(lonR);
        const double y2 = std::cos(latR) * std::sin(lonR);
        const double z2 = std::sin(latR);
        // The tilt of planeOf undone: the same matrix transposed, with the sines' signs exchanged.
        const double x1 = cosTurn_ * x2 - sinTurn_ * z2;
        const double z1 = sinTurn_ * x2 + cosTurn_ * z2;
        phi = std::asin(std::clamp(z1, -1.0, 1.0));
        lambda = poleLon_ + std::atan2(y2, x1);
        break;
    }
    }
    return {phi / radians, wrappedDegrees(lambda / radians)};
}

// The result is fractional and not limited to the grid: 0, 0 is the first grid point, and a place
// outside gets a negative column or row or one past the last.
GridProjection::Position GridProjection::positionOf(double lat, double lon) const
{
    const Plane plane = planeOf(lat * radians, lon * radians);
    // Dividing by the signed steps makes both counts grow in the scanning direction.
    Position position{(plane.x - first_.x) / dx_, (plane.y - first_.y) / dy_};
    if (xRound_ > 0 && std::isfinite(position.column)) {
        // Columns of longitude: east of the first, or west of it when the
        // place lies nearer that side of the grid going round.
        const double round = xRound_ / std::fabs(dx_);
        // With 101 columns of 1 degree, round is 360 and the gap beyond column 100 is 260 wide. A
        // place 1 degree before the first column comes out as 359, past the gap's middle at 230,
        // and becomes -1, next to the column it is nearest to.
        position.column = std::fmod(position.column, round);
        if (position.column < 0)
            position.column += round;
        if (position.column > double(columns_ - 1) + (round - double(columns_ - 1)) / 2)
            position.column -= round;
    }
    return position;
}

// The inverse of positionOf at a whole column and row, in degrees with the longitude in (-180,
// 180]. The indices are not checked against the grid's size.
GridProjection::Place GridProjection::placeOf(long column, long row) const
{
    return placeOnPlane({first_.x + double(column) * dx_, first_.y + double(row) * dy_});
}

} // namespace degrib
