#include "windchart.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zef::picture {
namespace {

constexpr double titleHeight = 34;
constexpr double legendHeight = 50;
constexpr double latitudeLabelWidth = 48;
constexpr double longitudeLabelHeight = 20;
constexpr double edge = 12;

// A margin around the zone of 6 % of its span, one degree at least.
double margin(double span) { return std::max(1.0, 0.06 * span); }

std::size_t stepFor(double pixelsPerDegree)
{
    return static_cast<std::size_t>(std::max(1.0, std::ceil(WindChart::barbSpacing / pixelsPerDegree)));
}

} // namespace

WindChart::WindChart(const WindGrid &grid, QSize size)
    : latB_(grid.VLAT_B), latH_(grid.VLAT_H), lonB_(grid.VLON_B), lonH_(grid.VLON_H), nLat_(grid.nLat()),
      nLon_(grid.nLon()), size_(size.expandedTo(smallestSize))
{
    // True shapes at the middle latitude; near the poles the chart would get
    // too narrow to read, so the shrinking stops at 60 degrees.
    const double latMargin = margin(double(grid.VLAT_H) - grid.VLAT_B);
    const double middle =
        std::clamp((std::max(-90.0, grid.VLAT_B - latMargin) + std::min(90.0, grid.VLAT_H + latMargin)) / 2, -60.0,
                   60.0);
    cosine_ = std::cos(middle * std::numbers::pi / 180);

    // Barbs at the outer points must not be cut by the frame: the chart
    // reaches that far beyond the margin. How far a barb reaches depends on
    // the scale it leaves, so the layout is made again until the room holds
    // (twice at most: the barb length stays within 20 to 40 pixels). A small
    // picture gives a quarter of its chart at most.
    const QRectF box(latitudeLabelWidth, titleHeight, size_.width() - latitudeLabelWidth - edge,
                     size_.height() - titleHeight - longitudeLabelHeight - legendHeight);
    double room = 0;
    for (int pass = 0; pass < 3; ++pass) {
        layOut(box, room);
        const double needed = std::min({barbReach(), box.width() / 4, box.height() / 4});
        if (needed <= room)
            break;
        room = needed;
    }
}

void WindChart::layOut(const QRectF &box, double room)
{
    const double latMargin = margin(double(latH_) - latB_);
    const double lonMargin = margin(double(lonH_) - lonB_);
    const double latSpan = double(latH_) - latB_ + 2 * latMargin;
    const double lonSpan = double(lonH_) - lonB_ + 2 * lonMargin;
    scale_ = std::min((box.width() - 2 * room) / (lonSpan * cosine_), (box.height() - 2 * room) / latSpan);
    south_ = std::max(-90.0, latB_ - latMargin - room / scale_);
    north_ = std::min(90.0, latH_ + latMargin + room / scale_);
    west_ = lonB_ - lonMargin - room / (scale_ * cosine_);
    east_ = lonH_ + lonMargin + room / (scale_ * cosine_);
    const double width = (east_ - west_) * cosine_ * scale_;
    const double height = (north_ - south_) * scale_;
    chart_ = QRectF(box.left() + (box.width() - width) / 2, box.top() + (box.height() - height) / 2, width, height);

    stepLat_ = stepFor(pixelsPerLatDegree());
    stepLon_ = stepFor(pixelsPerLonDegree());
}

QRectF WindChart::titleArea() const
{
    return QRectF(0, 0, size_.width(), titleHeight);
}

QRectF WindChart::legendArea() const
{
    return QRectF(0, size_.height() - legendHeight, size_.width(), legendHeight);
}

QPointF WindChart::toPixel(double latitude, double longitude) const
{
    return QPointF(chart_.left() + (longitude - west_) * pixelsPerLonDegree(),
                   chart_.top() + (north_ - latitude) * pixelsPerLatDegree());
}

std::optional<GridPoint> WindChart::pointAt(QPointF pixel) const
{
    const double longitude = west_ + (pixel.x() - chart_.left()) / pixelsPerLonDegree();
    const double latitude = north_ - (pixel.y() - chart_.top()) / pixelsPerLatDegree();
    const double lat = std::floor(latitude + 0.5);
    const double lon = std::floor(longitude + 0.5);
    if (!chart_.contains(pixel) || lat < latB_ || lat > latH_ || lon < lonB_
        || lon > lonH_)
        return std::nullopt;
    GridPoint point;
    point.latitude = static_cast<std::int32_t>(lat);
    point.longitude = static_cast<std::int32_t>(lon);
    point.b = std::size_t(std::int64_t(latH_) - point.latitude);
    point.a = std::size_t(std::int64_t(lonH_) - point.longitude);
    return point;
}

bool WindChart::carriesBarb(std::size_t b, std::size_t a) const
{
    const std::size_t firstB = ((nLat_ - 1) % stepLat_) / 2;
    const std::size_t firstA = ((nLon_ - 1) % stepLon_) / 2;
    return b >= firstB && a >= firstA && (b - firstB) % stepLat_ == 0 && (a - firstA) % stepLon_ == 0;
}

double WindChart::barbLength() const
{
    const double spacing = std::min(double(stepLat_) * pixelsPerLatDegree(), double(stepLon_) * pixelsPerLonDegree());
    return std::clamp(0.8 * spacing, 20.0, 40.0);
}

double WindChart::barbPenWidth() const
{
    return std::max(1.2, barbLength() / 18);
}

double WindChart::barbReach() const
{
    return 1.15 * barbLength() + barbPenWidth();
}

} // namespace zef::picture
