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

// The grid's edge as a closed line of pixels, each a MapLine of one pixel.
// A side that crosses the date line goes on from the map's other edge.
std::vector<MapLine> edgeOutline(const std::vector<EdgePoint> &edge)
{
    std::vector<MapLine> pixels;
    const auto plot = [&pixels](double x, double y) {
        std::int32_t column = std::int32_t(std::lround(x)) % mapWidth;
        if (column < 0)
            column += mapWidth;
        column = std::min(column, mapWidth - 1);
        const std::int32_t row = std::clamp(std::int32_t(std::lround(y)), 0, mapHeight - 1);
        if (pixels.empty() || pixels.back().x1 != column || pixels.back().y1 != row)
            pixels.push_back({column, row, column, row});
    };
    for (std::size_t k = 0; k < edge.size(); ++k) {
        const EdgePoint &from = edge[k];
        const EdgePoint &to = edge[(k + 1) % edge.size()];
        const double x1 = (from.lon + 180.0) * 400.0 / 180.0;
        const double y1 = (90.0 - from.lat) * 300.0 / 90.0;
        const double x2 = x1 + std::remainder(to.lon - from.lon, 360.0) * 400.0 / 180.0;
        const double y2 = (90.0 - to.lat) * 300.0 / 90.0;
        const int steps = std::max(1, int(std::ceil(std::max(std::fabs(x2 - x1), std::fabs(y2 - y1)))));
        for (int step = 0; step < steps; ++step)
            plot(x1 + (x2 - x1) * step / steps, y1 + (y2 - y1) * step / steps);
    }
    return pixels;
}

} // namespace

std::vector<MapLine> areaOutline(const GribArea &area)
{
    if (area.edge.size() >= 3)
        return edgeOutline(area.edge);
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
