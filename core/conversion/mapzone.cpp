#include "mapzone.h"

#include "numbers.h"

#include <algorithm>
#include <cstdint>

namespace zef {
namespace {

// A 32-bit product that wraps instead of overflowing.
std::int32_t product32(std::int32_t a, std::int32_t b)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::int64_t>(a) * b));
}

} // namespace

std::int32_t lonOfX(std::int32_t x)
{
    return roundHalfEven(static_cast<double>(product32(x, 180)) / 400.0) - 180;
}

std::int32_t latOfY(std::int32_t y)
{
    return roundHalfEven(static_cast<double>(product32(-y, 90)) / 300.0) + 90;
}

std::int32_t clampLon(std::int32_t lon)
{
    return std::clamp(lon, -180, 180);
}

std::int32_t clampLat(std::int32_t lat)
{
    return std::clamp(lat, -70, 70);
}

void orderBounds(std::int32_t &low, std::int32_t &high, std::int32_t &scratch)
{
    if (high < low) {
        scratch = low;
        low = high;
        high = scratch;
    }
}

} // namespace zef
