#include "areaoutline.h"

#include "mapzone.h"

#include <algorithm>
#include <cmath>

namespace zef {
namespace {

std::int32_t xOfLon(double lon)
{
    return std::clamp(std::int32_t(std::lround((lon + 180.0) * 400.0 / 180.0)), 0, mapWidth - 1);
}

std::int32_t yOfLat(double lat)
{
    return std::clamp(std::int32_t(std::lround((90.0 - lat) * 300.0 / 90.0)), 0, mapHeight - 1);
}

} // namespace

std::vector<MapLine> areaOutline(const GribArea &area)
{
    const std::int32_t top = yOfLat(area.north);
    const std::int32_t bottom = yOfLat(area.south);
    const bool northSide = area.north < GribArea::nearPole;
    const bool southSide = area.south > -GribArea::nearPole;
    // Longitude spans as column ranges, with the sides that close them.
    struct Span {
        std::int32_t left, right;
        bool westSide, eastSide;
    };
    std::vector<Span> spans;
    if (area.allRound())
        spans.push_back({0, mapWidth - 1, false, false});
    else if (area.west <= area.east)
        spans.push_back({xOfLon(area.west), xOfLon(area.east), true, true});
    else
        spans = {{xOfLon(area.west), mapWidth - 1, true, false}, {0, xOfLon(area.east), false, true}};

    std::vector<MapLine> lines;
    for (const Span &span : spans) {
        if (northSide)
            lines.push_back({span.left, top, span.right, top});
        if (southSide)
            lines.push_back({span.left, bottom, span.right, bottom});
        if (span.westSide)
            lines.push_back({span.left, top, span.left, bottom});
        if (span.eastSide)
            lines.push_back({span.right, top, span.right, bottom});
    }
    return lines;
}

} // namespace zef
