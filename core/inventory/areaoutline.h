#pragma once

// A GRIB file's area drawn on the world map: the pixel lines of its outline,
// by the map's own mapping (x = 0 is 180 W, y = 0 is 90 N, 800 x 600).

#include "inventoryreport.h"

#include <cstdint>
#include <vector>

namespace zef {

// A horizontal or vertical run of pixels, both ends included.
struct MapLine {
    std::int32_t x1 = 0;
    std::int32_t y1 = 0;
    std::int32_t x2 = 0;
    std::int32_t y2 = 0;

    friend bool operator==(const MapLine &, const MapLine &) = default;
};

// The sides of the area that lie on the map: an area across the date line is
// drawn in two parts, open at the map's edges; a side at a pole (within
// GribArea::nearPole) and the west and east sides of an area all the way
// round are not drawn, so a global area draws nothing. An area with an edge
// (a projected or rotated grid) draws that edge instead, pixel by pixel.
std::vector<MapLine> areaOutline(const GribArea &area);

} // namespace zef
