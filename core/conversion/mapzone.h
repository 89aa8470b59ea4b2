#pragma once

// The map's number rules: pointer pixels to whole degrees, the ranges a zone
// is held in, and the exchange that puts two bounds in order (the probe table
// reader orders its bounds with it too). The map is an 800 x 600
// equirectangular world map: x = 0 is 180 W, y = 0 is 90 N.

#include <cstdint>

namespace zef {

inline constexpr std::int32_t mapWidth = 800;
inline constexpr std::int32_t mapHeight = 600;

// lon(x) = R(x * 180 / 400) - 180 and lat(y) = R(-y * 90 / 300) + 90: the
// products are 32-bit integers (wrapping rather than overflowing),
// the division is in floating point and R rounds halves to even. Positions
// outside the map give degrees outside the world; clamp them.
std::int32_t lonOfX(std::int32_t x);
std::int32_t latOfY(std::int32_t y);

// A zone's longitudes lie in -180..180, its latitudes in -70..70.
std::int32_t clampLon(std::int32_t lon);
std::int32_t clampLat(std::int32_t lat);

// When high < low, exchange the two by way of scratch (scratch := low,
// low := high, high := scratch); equal or ordered bounds leave all three as
// they are. The scratch keeps its value afterwards, as callers may rely on.
void orderBounds(std::int32_t &low, std::int32_t &high, std::int32_t &scratch);

} // namespace zef
