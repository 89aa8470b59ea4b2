#pragma once

// Where things stand on the wind picture: the zone plus a margin, and room
// for the outer barbs, on an equirectangular chart (longitudes shrunk by the cosine of the middle
// latitude, so that shapes and barb angles are true there), fitted into the
// picture between the title above, the latitude labels on the left and the
// longitude labels and the legend below.

#include "windgrid.h"

#include <QPointF>
#include <QRectF>
#include <QSize>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace zef::picture {

// One point of the wind grid: its indices [b][a] and its position.
struct GridPoint {
    std::size_t b = 0;
    std::size_t a = 0;
    std::int32_t latitude = 0;
    std::int32_t longitude = 0;
    bool operator==(const GridPoint &) const = default;
};

class WindChart {
public:
    // Barbs closer than this are thinned out.
    static constexpr double barbSpacing = 24.0;
    // The smallest picture whose legend, labels and titles still fit.
    static constexpr QSize smallestSize{400, 300};

    WindChart(const WindGrid &grid, QSize size);

    QSize size() const { return size_; }
    QRectF titleArea() const;
    QRectF legendArea() const;
    // The chart itself, in pixels.
    QRectF chartArea() const { return chart_; }
    // The degrees it shows.
    double west() const { return west_; }
    double east() const { return east_; }
    double south() const { return south_; }
    double north() const { return north_; }

    QPointF toPixel(double latitude, double longitude) const;
    // Pixels per degree of longitude and of latitude.
    double pixelsPerLonDegree() const { return scale_ * cosine_; }
    double pixelsPerLatDegree() const { return scale_; }

    // The grid point whose one-degree cell holds `pixel`, if any.
    std::optional<GridPoint> pointAt(QPointF pixel) const;

    // Thinning: every barbStepLat()-th row and barbStepLon()-th column
    // carries a barb, the kept ones spread evenly about the middle.
    std::size_t barbStepLat() const { return stepLat_; }
    std::size_t barbStepLon() const { return stepLon_; }
    bool carriesBarb(std::size_t b, std::size_t a) const;
    // The staff length of a barb: most of the room between kept points,
    // within 20 to 40 pixels.
    double barbLength() const;
    double barbPenWidth() const;
    // How far a barb's drawing reaches from its station, up to 150 knots
    // (three pennants): its staff, the feathers across its end and the pen.
    // The chart leaves this much room around the outer points.
    double barbReach() const;

private:
    // The zone, the margin and `room` pixels around it, fitted into `box`.
    void layOut(const QRectF &box, double room);

    // The grid's bounds; the chart keeps no reference to the grid.
    std::int32_t latB_ = 0, latH_ = 0, lonB_ = 0, lonH_ = 0;
    std::size_t nLat_ = 1, nLon_ = 1;
    QSize size_;
    double west_ = 0, east_ = 0, south_ = 0, north_ = 0;
    double cosine_ = 1;
    double scale_ = 1;
    QRectF chart_;
    std::size_t stepLat_ = 1, stepLon_ = 1;
};

} // namespace zef::picture
