#include "mapview.h"

#include "areaoutline.h"
#include "mapzone.h"

#include <QPainter>

#include <algorithm>

namespace {

// The surface's pen and brush; only the mix mode ever changes.
constexpr QRgb penColour = 0x000000;
constexpr QRgb brushColour = 0xFFFFFF;
// The chosen file's area on the map.
constexpr QRgb outlineColour = 0xFFFF00FF;

} // namespace

MapView::MapView(QWidget *parent)
    : QWidget(parent),
      worldMap_(QImage(QStringLiteral(":/map/worldmap.png")).convertToFormat(QImage::Format_RGB32)),
      picture_(worldMap_),
      surface_(worldMap_)
{
    setFixedSize(zef::mapWidth, zef::mapHeight);
}

void MapView::restorePicture()
{
    surface_ = picture_;
    update();
}

void MapView::drawZoneRectangle(Mix mix, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2)
{
    const std::int32_t left = std::min(x1, x2);
    const std::int32_t right = std::max(x1, x2) - 1;
    const std::int32_t top = std::min(y1, y2);
    const std::int32_t bottom = std::max(y1, y2) - 1;
    const auto mixed = [mix](QRgb colour, QRgb screen) -> QRgb {
        const QRgb x = (colour ^ screen) & 0xFFFFFF;
        return 0xFF000000 | (mix == Mix::Xor ? x : ~x & 0xFFFFFF);
    };
    for (std::int32_t y = std::max(top, 0); y <= std::min(bottom, zef::mapHeight - 1); ++y) {
        auto *row = reinterpret_cast<QRgb *>(surface_.scanLine(y));
        const bool edgeRow = y == top || y == bottom;
        for (std::int32_t x = std::max(left, 0); x <= std::min(right, zef::mapWidth - 1); ++x) {
            const bool edge = edgeRow || x == left || x == right;
            row[x] = mixed(edge ? penColour : brushColour, row[x]);
        }
    }
    update();
}

// The surface holds the clean picture with the rubber band's XOR drawing
// over it, pixel by pixel the clean pixel XOR a mask; exchanging the clean
// picture under the mask keeps that drawing exactly in step.
void MapView::outlineArea(const std::optional<zef::GribArea> &area)
{
    QImage clean = worldMap_;
    if (area) {
        for (const zef::MapLine &line : zef::areaOutline(*area))
            for (std::int32_t y = line.y1; y <= line.y2; ++y) {
                auto *row = reinterpret_cast<QRgb *>(clean.scanLine(y));
                for (std::int32_t x = line.x1; x <= line.x2; ++x)
                    row[x] = outlineColour;
            }
    }
    for (int y = 0; y < clean.height(); ++y) {
        const auto *before = reinterpret_cast<const QRgb *>(picture_.constScanLine(y));
        const auto *after = reinterpret_cast<const QRgb *>(clean.constScanLine(y));
        auto *screen = reinterpret_cast<QRgb *>(surface_.scanLine(y));
        for (int x = 0; x < clean.width(); ++x)
            screen[x] ^= before[x] ^ after[x];
    }
    picture_ = clean;
    update();
}

void MapView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawImage(0, 0, surface_);
}
