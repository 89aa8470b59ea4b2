#pragma once

// True wind speed and direction from the eastward (U) and northward (V)
// components in metres per second.

#include <cstdint>

namespace zef {

// Knots: sqrt(U² + V²) × 3.6 ÷ 1.852, rounded once to a 32-bit float.
float windSpeedKnots(float U, float V);

// The direction the wind comes from, clockwise from north, 0 to 359:
// atan2(U, V) in degrees plus 180, rounded half to even, 360 wrapped to 0.
std::int32_t windDirection(float U, float V);

// Both results by the defining steps alone, every intermediate a long double
// (80-bit extended on x86 with GCC and Clang). The two functions above give
// these bit for bit; they take them where their faster steps could round
// the other way.
float windSpeedKnotsExact(float U, float V);
std::int32_t windDirectionExact(float U, float V);

// The largest U or V, in m/s, that can be a 10 m wind: well above the
// strongest gust ever measured (113 m/s). A table value beyond it is a fault.
inline constexpr float windComponentLimit = 200.0f;

// The last step of windDirection: round the degrees (an exact half to the
// even neighbour) and bring the result into 0..359.
std::int32_t wrapDirection(long double degrees);

} // namespace zef
