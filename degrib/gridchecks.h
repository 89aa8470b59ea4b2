#pragma once

// The description of a grid, checked before ecCodes is asked for its
// points. ecCodes trusts what a message says it divides by, iterates to or
// allocates by: a damaged grid crashed it (a Lambert grid on an earth with
// axes of 0, a Gaussian grid with N 0 or a latitude beyond the pole), looped
// in it for ever (a Mercator grid true at the pole), or made it work for
// minutes on gigabytes (a few hundred bytes claiming a hundred million
// points, or a Gaussian N of 30 000). Other faults gave values from the
// wrong places without a word: points 0 m apart, rotated Gaussian grids,
// whose points ecCodes 2.28 gives unrotated, and rotated grids turned by an
// angle of rotation, which ecCodes does not apply.

#include <eccodes.h>

#include <cstddef>
#include <string>

namespace degrib {

// The largest grids read: a global 0.1-degree grid has 6.5 million points,
// an octahedral Gaussian grid of N 1280 (ECMWF's 9 km) 6.6 million.
inline constexpr std::size_t maxGridPoints = std::size_t(1) << 24;
// ECMWF's finest Gaussian grid has N 2560; ecCodes works out the latitudes
// of a Gaussian grid in time that grows with N squared.
inline constexpr long maxGaussianN = 4000;

// Throws zef::Error, with `path`, for a grid of `valueCount` values that
// degrib cannot read truly or safely.
void checkGridDescription(const codes_handle *handle, std::size_t valueCount, const std::string &path);

} // namespace degrib
