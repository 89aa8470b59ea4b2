#pragma once

#include <algorithm>
#include <cstdint>

namespace zef {

// A zone in whole degrees, north and east positive. The map keeps
// south <= north within -70..70 and west <= east within -180..180.
struct Zone {
    std::int32_t north = 0;
    std::int32_t south = 0;
    std::int32_t west = 0;
    std::int32_t east = 0;

    friend bool operator==(const Zone &, const Zone &) = default;
};

// The zone widened by `margin` degrees on each side, for the boxes shown to
// the user and given to Ugrib. Only the longitudes are limited (to
// -180..180): a zone reaching 70 N widened by one reaches 71.
inline Zone widened(const Zone &zone, std::int32_t margin)
{
    return Zone{
        .north = zone.north + margin,
        .south = zone.south - margin,
        .west = std::max(zone.west - margin, -180),
        .east = std::min(zone.east + margin, 180),
    };
}

} // namespace zef
