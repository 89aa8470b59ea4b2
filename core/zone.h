#pragma once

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

} // namespace zef
