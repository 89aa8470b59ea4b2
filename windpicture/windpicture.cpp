/*
 * Paints one forecast slot of a wind grid into an image and turns its speeds, times and positions
 * into colours, feathers and labels. drawWindPicture checks the slot, builds a WindChart from the
 * grid and size, and hands that chart to the drawing helpers, which take their places from it. The
 * layers go down in order: sea, wind field, land, graticule, barbs, title, legend, each over the
 * ones before. Field and barbs pass their speeds through shownKnots, so colour and feathers start
 * from the same number. writePng stands apart and stores a finished image.
 */
#include "windpicture.h"

#include "error.h"
#include "numbers.h"
#include "outputs.h"
#include "coastline.h"
#include "windchart.h"

#include <QBuffer>
#include <QDate>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QTransform>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string_view>

namespace zef::picture {
namespace {

// From calm pale blue through green and yellow to the reds and purple of
// storm force.
constexpr std::array<QRgb, 13> beaufortPalette = {
    0xffeef6fb, 0xffd2eaf7, 0xffa9d8f0, 0xff7ec4e6, 0xff74c7a6, 0xffa3d67a, 0xffd9e36a,
    0xfff6d55c, 0xfff5ae4e, 0xffee7d40, 0xffdd4b39, 0xffb8284a, 0xff7f1d6e,
};
// Indexed by force and rising, in step with beaufortPalette; beaufortForce climbs this table and
// the legend prints it.
constexpr std::array<int, 13> lowestKnots = {0, 1, 4, 7, 11, 17, 22, 28, 34, 41, 48, 56, 64};

// A point's speed as the files write it and the wind window reads it out:
// its force and its barb are judged from that number, so that they agree
// with it.
float shownKnots(float knots)
{
    return static_cast<float>(writtenKnots(knots));
}

// The alpha of 80 lets the wind field and land show through the lines.
const QColor gridLineColour{60, 72, 84, 80};
const QColor coastColour{120, 106, 80};
const QColor textColour{30, 30, 30};

QFont pictureFont(double pixels, bool bold = false)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    // A size in pixels, not points, keeps the text to the chart's pixel layout whatever the
    // screen's resolution. A fraction would be cut off.
    font.setPixelSize(static_cast<int>(pixels));
    font.setBold(bold);
    return font;
}

// "45°N", "10°W", "0°"; longitudes beyond the antimeridian as the other side
// names them.
QString degreesText(double value, bool isLongitude)
{
    if (isLongitude) {
        // Folds into -180 to 180: 190 gives 370, remainder 10, so -170 and "170°W". fmod keeps the
        // sign of its first operand, so -190 leaves -10 and needs the extra 360 to come out as
        // 170.
        value = std::fmod(value + 180.0, 360.0);
        value = (value < 0 ? value + 360.0 : value) - 180.0;
        // 180 and -180 both fold to -180; one value for the meridian, which is then written
        // without a letter.
        if (value == -180.0)
            value = 180.0;
    }
    // Zero is tested after rounding, so -0.3 reads "0°" and not "0°S".
    const long whole = std::lround(std::fabs(value));
    QString text = QString::number(whole) + QChar(0x00B0);
    if (whole != 0 && !(isLongitude && whole == 180))
        text += isLongitude ? (value < 0 ? u'W' : u'E') : (value < 0 ? u'S' : u'N');
    return text;
}

// The graticule's spacing: the finest round step whose lines stand at least
// 64 pixels apart on both axes.
double graticuleStep(const WindChart &chart)
{
    // The axis with fewer pixels to a degree decides. At 10 pixels a degree, a step of 5 gives 50
    // and is too narrow, so 10 is taken.
    const double pixels = std::min(chart.pixelsPerLatDegree(), chart.pixelsPerLonDegree());
    for (double step : {1.0, 2.0, 5.0, 10.0, 15.0, 20.0, 30.0, 45.0, 60.0})
        if (step * pixels >= 64)
            return step;
    // Reached below about 1.07 pixels a degree, where even 60 degrees span less than 64 pixels.
    return 90.0;
}

// The geographic transform: x = longitude + offset, y = latitude, in pixels.
QTransform degreesToPixels(const WindChart &chart, double offset)
{
    // The latitude scale is negative because pixel y grows downwards while latitude grows
    // northwards: the chart's north lands on the top edge, and west on the left edge when the
    // offset is 0.
    return QTransform(chart.pixelsPerLonDegree(), 0, 0, -chart.pixelsPerLatDegree(),
                      chart.chartArea().left() + (offset - chart.west()) * chart.pixelsPerLonDegree(),
                      chart.chartArea().top() + chart.north() * chart.pixelsPerLatDegree());
}

// Builds an image of one pixel for each grid point and lets the painter stretch it over the chart.
// The painter has no smooth scaling hint set, so each cell keeps one flat colour.
void drawWindField(QPainter &painter, const WindChart &chart, const WindGrid &grid, std::size_t slot)
{
    const std::size_t nLat = grid.nLat();
    const std::size_t nLon = grid.nLon();
    // Format_RGB32 stores a pixel in 32 bits, the size of a QRgb, which is what lets the scan
    // lines be written through that type below.
    QImage cells(static_cast<int>(nLon), static_cast<int>(nLat), QImage::Format_RGB32);
    for (std::size_t b = 0; b < nLat; ++b) {
        auto *row = reinterpret_cast<QRgb *>(cells.scanLine(static_cast<int>(b)));
        // The grid counts from the east and the image from the left, hence the mirrored column:
        // with 5 longitudes, a = 0 goes to column 4. beaufortForce stays within 0 to 12, so the
        // palette index is in range.
        for (std::size_t a = 0; a < nLon; ++a) // a = 0 is the eastern edge
            row[nLon - 1 - a] = beaufortPalette[std::size_t(beaufortForce(shownKnots(grid.knots(slot, b, a))))];
    }
    // Each point colours the one-degree cell around it.
    const QRectF cellsArea(chart.toPixel(grid.VLAT_H + 0.5, grid.VLON_B - 0.5),
                           chart.toPixel(grid.VLAT_B - 0.5, grid.VLON_H + 0.5));
    painter.drawImage(cellsArea, cells);
}

// Fills land in an opaque colour over the wind field, so that over land the barbs alone show the
// wind. The paths are in degrees and the painter's transform brings them to pixels.
void drawLand(QPainter &painter, const WindChart &chart)
{
    const Coastline &world = worldCoastline();
    QPen coastPen(coastColour, 1.0);
    // The transform scales degrees up to pixels; a pen that is not cosmetic would be scaled too
    // and draw the coast a whole degree wide.
    coastPen.setCosmetic(true);
    // Zones near the antimeridian show land of the other side through the
    // margin, and land that crosses it reaches a little past 180 either way.
    for (double offset : {-360.0, 0.0, 360.0}) {
        // The chart's bounds moved back into the coastline's own degrees. For a chart from 170 to
        // 200 and offset 360 this is -190 to -160, which finds the land around 170°W. South comes
        // first so that the height is positive, as intersects needs.
        const QRectF view(QPointF(chart.west() - offset, chart.south()), QPointF(chart.east() - offset, chart.north()));
        if (!view.intersects(world.reach))
            continue;
        // Replaces the transform of the previous offset instead of adding to it. The clip set by
        // the caller stays where it was.
        painter.setTransform(degreesToPixels(chart, offset));
        for (const QPainterPath &ring : world.land)
            if (ring.boundingRect().intersects(view))
                painter.fillPath(ring, landColour);
        // Stroked after the fills, which would otherwise cover the inner half of the line.
        painter.strokePath(world.coast, coastPen);
    }
    painter.resetTransform();
}

// Must run without the chart's clip, since the labels stand to the left of the chart area and
// below it.
void drawGraticule(QPainter &painter, const WindChart &chart)
{
    const QRectF area = chart.chartArea();
    const double step = graticuleStep(chart);
    painter.setFont(pictureFont(11));
    const QFontMetricsF metrics(painter.font());
    // Starts at the first multiple of the step inside the chart: south 36.5 with step 5 gives
    // ceil(7.3) * 5 = 40. Steps are whole degrees, so adding them gathers no rounding error and a
    // line on the northern edge is still drawn.
    for (double lat = std::ceil(chart.south() / step) * step; lat <= chart.north(); lat += step) {
        const double y = chart.toPixel(lat, chart.west()).y();
        painter.setPen(QPen(gridLineColour, 1));
        painter.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
        painter.setPen(textColour);
        const QRectF label(0, y - 8, area.left() - 5, 16);
        painter.drawText(label, Qt::AlignRight | Qt::AlignVCenter, degreesText(lat, false));
    }
    for (double lon = std::ceil(chart.west() / step) * step; lon <= chart.east(); lon += step) {
        const double x = chart.toPixel(chart.north(), lon).x();
        painter.setPen(QPen(gridLineColour, 1));
        painter.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
        painter.setPen(textColour);
        const QString text = degreesText(lon, true);
        // The box is made from the measured text, so the label stays centred under its line
        // however long it is.
        const double width = metrics.horizontalAdvance(text);
        painter.drawText(QRectF(x - width / 2 - 2, area.bottom() + 2, width + 4, 16), Qt::AlignCenter, text);
    }
    // The frame comes last, over the ends of the lines; without NoBrush a brush left in the
    // painter could fill the chart.
    painter.setPen(QPen(coastColour, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(area);
}

// A WMO barb at `station`: the staff points to where the wind comes from,
// the feathers stand at its outer end on the side of low pressure (right of
// the staff seen from the station in the northern hemisphere, left in the
// southern one).
void drawBarb(QPainter &painter, QPointF station, float knots, std::int32_t directionDeg, double length,
              bool southern)
{
    // Speeds below 2.5 knots round to no feathers and become an open circle, with no staff and so
    // no direction.
    const BarbFeathers feathers = barbFeathers(knots);
    if (feathers.calm()) {
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(station, 0.18 * length, 0.18 * length);
        return;
    }
    const double angle = directionDeg * std::numbers::pi / 180;
    // Unit vector towards the wind's origin, with y growing downwards: 0 degrees gives (0, -1), up
    // to the north, and 90 gives (1, 0), to the east.
    const QPointF along(std::sin(angle), -std::cos(angle));
    const QPointF side = southern ? QPointF(along.y(), -along.x()) : QPointF(-along.y(), along.x());
    const double feather = 0.42 * length;
    const double gap = 0.15 * length;
    const double pennantBase = 0.17 * length;

    // Room for the feathers plus 0.4 of the length left bare near the station. For 95 knots, one
    // pennant, four full barbs and a half need 0.22 + 0.75 + 0.4 = 1.37 lengths, so the staff
    // grows; for 65 knots 0.92 is enough and it keeps its length.
    const double needed = feathers.pennants * (pennantBase + 0.05 * length)
                          + (feathers.fullBarbs + feathers.halfBarbs) * gap + 0.4 * length;
    const double staff = std::max(length, needed);
    painter.drawLine(station, station + along * staff);
    // Also fills the pennants below; the calm circle above switches the brush off for itself.
    painter.setBrush(painter.pen().color());
    painter.drawEllipse(station, 1.5, 1.5);

    // Distance from the station to the next feather's root. It starts at the outer end and moves
    // inwards, so pennants, full barbs and the half barb must be drawn in this order.
    double at = staff;
    for (int i = 0; i < feathers.pennants; ++i) {
        const QPointF outer = station + along * at;
        painter.drawPolygon(QPolygonF{outer, outer + side * feather, station + along * (at - pennantBase)});
        at -= pennantBase + 0.05 * length;
    }
    // A lone half barb stands back from the end, so that it cannot be read as a full one.
    if (feathers.pennants == 0 && feathers.fullBarbs == 0)
        at -= gap;
    // Barbs lean outwards, away from the station, while the outer edge of a pennant stands square
    // to the staff.
    const QPointF slant = side + along * 0.35;
    for (int i = 0; i < feathers.fullBarbs; ++i) {
        const QPointF root = station + along * at;
        painter.drawLine(root, root + slant * feather);
        at -= gap;
    }
    if (feathers.halfBarbs > 0) {
        const QPointF root = station + along * at;
        painter.drawLine(root, root + slant * (feather / 2));
    }
}

void drawBarbs(QPainter &painter, const WindChart &chart, const WindGrid &grid, std::size_t slot)
{
    const double length = chart.barbLength();
    QPen pen(barbColour, chart.barbPenWidth());
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    for (std::size_t b = 0; b < grid.nLat(); ++b)
        for (std::size_t a = 0; a < grid.nLon(); ++a) {
            if (!chart.carriesBarb(b, a))
                continue;
            // Indices count degrees southwards from VLAT_H and westwards from VLON_H: with VLAT_H
            // 45, b = 3 is latitude 42. The equator itself gets northern barbs.
            const double latitude = double(grid.VLAT_H) - double(b);
            const double longitude = double(grid.VLON_H) - double(a);
            drawBarb(painter, chart.toPixel(latitude, longitude), shownKnots(grid.knots(slot, b, a)),
                     grid.direction(slot, b, a), length, latitude < 0);
        }
}

void drawTitle(QPainter &painter, const WindChart &chart, const WindGrid &grid, std::size_t slot,
               const std::string &model)
{
    // The boxes were measured with the layout's fonts, so each text must be drawn in its own.
    const TitleLayout layout = titleLayout(chart, grid, slot, model);
    painter.setPen(textColour);
    painter.setFont(layout.titleFont);
    painter.drawText(layout.titleBox, Qt::AlignLeft | Qt::AlignVCenter, layout.title);
    painter.setFont(layout.zoneFont);
    painter.drawText(layout.zoneBox, Qt::AlignRight | Qt::AlignVCenter, layout.zone);
}

void drawLegend(QPainter &painter, const WindChart &chart)
{
    const QRectF area = chart.legendArea();
    painter.setFont(pictureFont(12, true));
    painter.setPen(textColour);
    const QRectF caption(12, area.top() + 8, 76, 20);
    painter.drawText(caption, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Beaufort"));
    // The 13 swatches share what the caption and 50 pixels for the unit leave over, up to 52 each:
    // an area 800 wide gives (800 - 88 - 50) / 13, about 50.9.
    const double width = std::min(52.0, (area.width() - caption.right() - 50) / 13);
    painter.setFont(pictureFont(11));
    for (int force = 0; force <= 12; ++force) {
        const QRectF swatch(caption.right() + force * width, area.top() + 8, width, 20);
        painter.fillRect(swatch, beaufortColour(force));
        // Dark digits would be hard to read on the deep reds and purple of the top forces.
        painter.setPen(force >= 10 ? QColor(Qt::white) : textColour);
        painter.drawText(swatch, Qt::AlignCenter, QString::number(force));
        painter.setPen(textColour);
        // Centred on the swatch's left edge, the boundary at which its force begins.
        painter.drawText(QRectF(swatch.left() - 10, swatch.bottom() + 1, 20, 16), Qt::AlignCenter,
                         QString::number(beaufortLowestKnots(force)));
    }
    painter.drawText(QRectF(caption.right() + 13 * width + 4, area.top() + 29, 40, 16),
                     Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("kn"));
}

} // namespace

QString pointText(std::int32_t latitude, std::int32_t longitude)
{
    return degreesText(latitude, false) + u' ' + degreesText(longitude, true);
}

int beaufortForce(float knots)
{
    // Written as a negation so that NaN, which fails every comparison, also comes out as force 0.
    if (!(knots >= 0.5f))
        return 0;
    // Halves round up: 10.5 becomes 11 and force 4, while 10.4 becomes 10 and stays force 3.
    const double whole = std::floor(double(knots) + 0.5);
    int force = 0;
    // The bound is tested first and keeps the index inside the table; an infinite speed stops at
    // 12.
    while (force < 12 && whole >= lowestKnots[std::size_t(force + 1)])
        ++force;
    return force;
}

// A force outside 0 to 12 takes the colour of the nearer end.
QColor beaufortColour(int force)
{
    return QColor::fromRgb(beaufortPalette[std::size_t(std::clamp(force, 0, 12))]);
}

int beaufortLowestKnots(int force)
{
    return lowestKnots[std::size_t(std::clamp(force, 0, 12))];
}

BarbFeathers barbFeathers(float knots)
{
    // Negative speeds count as 0, and so does NaN, because std::max returns its first argument
    // when the comparison fails.
    const double fives = std::floor(std::max(0.0, double(knots)) / 5 + 0.5);
    // The cap comes before the cast, since converting an infinite or huge double to an integer is
    // undefined.
    const long rounded = fives < 1e6 ? static_cast<long>(fives) * 5 : 5000000;
    BarbFeathers feathers;
    // Splits the rounded speed from the largest feather down: 47 rounds to 45, which leaves no
    // pennant, 4 full barbs and 1 half. There are at most 4 full barbs and 1 half, as more would
    // make the next larger feather.
    feathers.pennants = static_cast<int>(rounded / 50);
    feathers.fullBarbs = static_cast<int>(rounded % 50 / 10);
    feathers.halfBarbs = static_cast<int>(rounded % 10 / 5);
    return feathers;
}

std::string validTimeText(const std::string &validTime)
{
    // Fixed English names, so the text does not change with the user's locale.
    static constexpr std::array<std::string_view, 7> weekdays = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static constexpr std::array<std::string_view, 12> months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Twelve plain digits make the fixed positions below exist and keep std::stoi from throwing.
    if (validTime.size() != 12 || !std::all_of(validTime.begin(), validTime.end(), [](char c) {
            return c >= '0' && c <= '9';
        }))
        return validTime;
    const int year = std::stoi(validTime.substr(0, 4));
    const int month = std::stoi(validTime.substr(4, 2));
    const int day = std::stoi(validTime.substr(6, 2));
    const QDate date(year, month, day);
    // Turns away dates such as 30 February, and so also keeps the month and weekday indices within
    // their tables; QDate counts Monday as 1.
    if (!date.isValid())
        return validTime;
    std::string text(weekdays[std::size_t(date.dayOfWeek() - 1)]);
    text += ' ' + std::to_string(day) + ' ';
    text += months[std::size_t(month - 1)];
    // Year, hour and minute are copied as text and keep their leading zeros, while the day went
    // through a number and lost its own: "05" reads 5.
    text += ' ' + validTime.substr(0, 4) + ' ' + validTime.substr(8, 2) + ':' + validTime.substr(10, 2) + " UTC";
    return text;
}

TitleLayout titleLayout(const WindChart &chart, const WindGrid &grid, std::size_t slot, const std::string &model)
{
    constexpr double gap = 16;
    // Leaves 12 pixels free at either side; all widths below are measured against what remains.
    const QRectF area = chart.titleArea().adjusted(12, 0, -12, 0);
    TitleLayout layout;
    layout.title = QStringLiteral("Wind %1 \u2014 slot %2 (0 to %3)")
                       .arg(QString::fromStdString(slotTimeText(grid, slot)))
                       .arg(slot)
                       .arg(grid.INIDATE - 1);
    layout.zone = QStringLiteral("%1 to %2").arg(pointText(grid.VLAT_H, grid.VLON_B), pointText(grid.VLAT_B, grid.VLON_H));
    if (grid.interpolated[slot])
        layout.title += QStringLiteral(", filled");
    if (const std::string run = runText(grid, slot, model); !run.empty())
        layout.title += QStringLiteral(", ") + QString::fromStdString(run);
    layout.titleFont = pictureFont(15, true);
    layout.zoneFont = pictureFont(12);
    const auto width = [](const QFont &font, const QString &text) {
        return QFontMetricsF(font).horizontalAdvance(text);
    };
    const auto height = [](const QFont &font) { return QFontMetricsF(font).height(); };
    // Capped so that a long zone text cannot push its box past the left edge.
    const double zoneWidth = std::min(width(layout.zoneFont, layout.zone), area.width());
    if (width(layout.titleFont, layout.title) + gap + zoneWidth <= area.width()) {
        const double titleWidth = width(layout.titleFont, layout.title);
        layout.titleBox = QRectF(area.left(), area.top(), titleWidth, area.height());
        layout.zoneBox = QRectF(area.right() - zoneWidth, area.top(), zoneWidth, area.height());
        return layout;
    }
    // Tries 14 down to 10 pixels and stops at the first size that fits. The zone is on its own
    // line by now, so the title has the whole width.
    for (int pixels = 14; pixels >= 10 && width(layout.titleFont, layout.title) > area.width(); --pixels)
        layout.titleFont = pictureFont(pixels, true);
    // Leaves a title that fits as it is; the box below is measured from the shortened text.
    layout.title = QFontMetricsF(layout.titleFont).elidedText(layout.title, Qt::ElideRight, area.width());
    const double titleHeight = height(layout.titleFont);
    const double zoneHeight = height(layout.zoneFont);
    // Centres the two lines as one block; if they are taller than the area, they start at its top.
    const double top = area.top() + std::max(0.0, (area.height() - titleHeight - zoneHeight) / 2);
    layout.titleBox = QRectF(area.left(), top, width(layout.titleFont, layout.title), titleHeight);
    layout.zoneBox = QRectF(area.right() - zoneWidth, top + titleHeight, zoneWidth, zoneHeight);
    return layout;
}

std::string forecastHourText(const std::string &run, const std::string &validTime)
{
    std::int64_t minutes = 0;
    try {
        // Either text may be refused by throwing; the caller then gets an empty string and can
        // leave the hour out.
        minutes = validTimeMinutes(validTime) - validTimeMinutes(run);
    } catch (const Error &) {
        return {};
    }
    std::string text = minutes < 0 ? "T-" : "T+";
    // The sign is already in the text, so hours and remainder are taken from a positive number:
    // -90 gives "T-1 h 30 min".
    minutes = minutes < 0 ? -minutes : minutes;
    appendInt(text, minutes / 60);
    text += " h";
    if (minutes % 60 != 0) {
        text += ' ';
        appendInt(text, minutes % 60);
        text += " min";
    }
    return text;
}

std::string runText(const WindGrid &grid, std::size_t slot, const std::string &model)
{
    const std::string &run = grid.RUN_REF[slot];
    if (run.empty())
        return {};
    return (model.empty() ? "" : model + " ") + "run of " + validTimeText(run);
}

std::string slotTimeText(const WindGrid &grid, std::size_t slot)
{
    const std::string hour = forecastHourText(grid.RUN_REF[slot], grid.DATE_REF[slot]);
    return validTimeText(grid.DATE_REF[slot]) + (hour.empty() ? "" : ", " + hour);
}

void requireFilledSlot(const WindGrid &grid, int slot)
{
    if (slot < 0 || slot >= grid.INIDATE)
        throw Error(grid.INIDATE == 0 ? "The conversion filled no forecast slot"
                                      : "Slot " + std::to_string(slot) + " is not filled: the slots are 0 to "
                                            + std::to_string(grid.INIDATE - 1));
}

QImage drawWindPicture(const WindGrid &grid, int slot, QSize size, qreal devicePixelRatio, const std::string &model)
{
    // Has to come before the cast below, which would turn a negative slot into a huge index.
    requireFilledSlot(grid, slot);
    const std::size_t d = static_cast<std::size_t>(slot);
    const WindChart chart(grid, size);
    // The pixel count grows with the square of the ratio, so the limit of 4 holds the image to 16
    // times the logical size.
    const qreal ratio = std::clamp(devicePixelRatio, 1.0, 4.0);
    QImage picture(chart.size() * ratio, QImage::Format_RGB32);
    // Set before the painter starts, so that all drawing stays in logical coordinates: at ratio 2,
    // an 800 by 600 chart fills 1600 by 1200 pixels.
    picture.setDevicePixelRatio(ratio);
    // A new QImage holds undefined pixels, and the margins are not painted by any layer.
    picture.fill(Qt::white);
    QPainter painter(&picture);

    painter.save();
    painter.setClipRect(chart.chartArea());
    painter.fillRect(chart.chartArea(), seaColour);
    drawWindField(painter, chart, grid, d);
    // Switched on only after the wind field, whose cells are plain rectangles; the coast needs it.
    painter.setRenderHint(QPainter::Antialiasing);
    drawLand(painter, chart);
    painter.restore();

    // The restore above dropped the hint along with the clip, so it is set again for the rest.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    drawGraticule(painter, chart);
    painter.save();
    // Barbs at the edge points can reach beyond the chart and would run into the labels.
    painter.setClipRect(chart.chartArea());
    drawBarbs(painter, chart, grid, d);
    painter.restore();
    drawTitle(painter, chart, grid, d, model);
    drawLegend(painter, chart);
    painter.end();
    return picture;
}

void writePng(const Path &path, const QImage &picture)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Encodes into memory first, so a failure here throws before the file writer is even created.
    if (!picture.save(&buffer, "PNG"))
        throw Error("The picture could not be encoded as PNG", displayPath(path));
    FileWriter writer(path, FileWriter::Mode::Atomic);
    writer.write(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    writer.commit();
}

} // namespace zef::picture
