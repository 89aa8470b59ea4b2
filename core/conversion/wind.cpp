#include "wind.h"

#include "numbers.h"

#include <cmath>

namespace zef {
namespace {

constexpr long double pi = 3.141592653589793238462643383279502884L;

long double extendedDegrees(float U, float V)
{
    // atan2 keeps the signs of zeros: (0, -0) gives pi, hence 360 and then 0.
    const long double t = std::atan2(static_cast<long double>(U), static_cast<long double>(V));
    return t * 180.0L / pi + 180.0L;
}

} // namespace

// Where long double is only double (MSVC), the result can differ in the last
// bit for rare inputs, and a direction right at a half degree can round the
// other way.
float windSpeedKnotsExact(float U, float V)
{
    const long double u = std::fabs(static_cast<long double>(U));
    const long double v = std::fabs(static_cast<long double>(V));
    const long double s = u * u + v * v;
    const long double r = std::pow(s, 0.5L);
    return static_cast<float>(r * 3.6L / 1.852L);
}

std::int32_t windDirectionExact(float U, float V)
{
    return wrapDirection(extendedDegrees(U, V));
}

// powl and atan2l cost some hundred nanoseconds each, too slow for the
// millions of values of a large table. Faster steps whose error is known to
// be small give the extended result wherever that error cannot change it:
// the speed in double comes within 1e-15 (relative) of the extended one, so
// where a band of 1e-13 around it rounds to a single float, that float is the
// result; the direction from the float arc tangent comes within 1e-4 degrees,
// so away from a half degree it rounds as the extended one does. Only the rare
// values near a rounding boundary take the extended steps.

float windSpeedKnots(float U, float V)
{
    const double u = U;
    const double v = V;
    const double knots = std::sqrt(u * u + v * v) * 3.6 / 1.852;
    const float low = static_cast<float>(knots * (1.0 - 1e-13));
    const float high = static_cast<float>(knots * (1.0 + 1e-13));
    return low == high ? low : windSpeedKnotsExact(U, V);
}

std::int32_t windDirection(float U, float V)
{
    const double degrees = double(std::atan2(U, V)) * (180.0 / 3.141592653589793) + 180.0;
    if (std::fabs(degrees - (std::floor(degrees) + 0.5)) > 1e-3)
        return wrapDirection(degrees);
    return windDirectionExact(U, V);
}

std::int32_t wrapDirection(long double degrees)
{
    std::int32_t direction = roundHalfEven(degrees);
    if (direction < 0)
        direction += 360;
    if (direction >= 360)
        direction -= 360;
    return direction;
}

} // namespace zef
