#include "wind.h"

#include "numbers.h"

#include <cmath>

namespace zef {
namespace {

constexpr long double pi = 3.141592653589793238462643383279502884L;

} // namespace

// Every intermediate is a long double, 80-bit extended on x86 with GCC and
// Clang. Where long double is only double (MSVC), the result can differ in
// the last bit for rare inputs, and so a direction right at a half degree can
// round the other way.

float windSpeedKnots(float U, float V)
{
    const long double u = std::fabs(static_cast<long double>(U));
    const long double v = std::fabs(static_cast<long double>(V));
    const long double s = u * u + v * v;
    const long double r = std::pow(s, 0.5L);
    return static_cast<float>(r * 3.6L / 1.852L);
}

std::int32_t windDirection(float U, float V)
{
    // atan2 keeps the signs of zeros: (0, -0) gives pi, hence 360 and then 0.
    const long double t = std::atan2(static_cast<long double>(U), static_cast<long double>(V));
    return wrapDirection(t * 180.0L / pi + 180.0L);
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
