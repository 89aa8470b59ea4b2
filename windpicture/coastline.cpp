#include "coastline.h"

#include "error.h"

#include <QFile>
#include <QPolygonF>

#include <cstdint>

namespace zef::picture {
namespace {

constexpr const char *resourcePath = ":/coast/coast.bin";

class Cursor {
public:
    explicit Cursor(QByteArrayView data) : data_(data) {}

    std::uint32_t take32()
    {
        need(4);
        std::uint32_t value = 0;
        for (int i = 3; i >= 0; --i)
            value = value << 8 | byte(at_ + std::size_t(i));
        at_ += 4;
        return value;
    }
    // An unsigned LEB128 number: 7 bits a byte, low bits first.
    std::uint64_t takeVarint()
    {
        std::uint64_t value = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            need(1);
            const unsigned b = byte(at_++);
            value |= std::uint64_t(b & 0x7f) << shift;
            if ((b & 0x80) == 0)
                return value;
        }
        throw Error("The coastline resource is damaged", resourcePath);
    }
    // A zigzag varint: 0, -1, 1, -2, ... as 0, 1, 2, 3, ...
    std::int64_t takeSigned()
    {
        const std::uint64_t value = takeVarint();
        return value & 1 ? -std::int64_t(value >> 1) - 1 : std::int64_t(value >> 1);
    }
    void need(std::size_t bytes) const
    {
        if (std::size_t(data_.size()) - at_ < bytes)
            throw Error("The coastline resource is damaged", resourcePath);
    }

private:
    unsigned byte(std::size_t i) const { return static_cast<unsigned char>(data_[qsizetype(i)]); }

    QByteArrayView data_;
    std::size_t at_ = 4;
};

// Every ring is land; its outline is coast but for its last noCoast edges
// (the closing one from the last point to the first counting as the last).
void readRings(Cursor &in, Coastline &coastline)
{
    const std::uint32_t count = in.take32();
    QPolygonF ring;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t points = in.takeVarint();
        const std::uint64_t noCoast = in.takeVarint();
        if (points < 3 || points > 0xffffffffu || noCoast > points)
            throw Error("The coastline resource is damaged", resourcePath);
        in.need(std::size_t(points) * 2); // at least a byte for each of its numbers
        ring.clear();
        ring.reserve(qsizetype(points));
        std::int64_t lon = 0, lat = 0;
        for (std::uint64_t p = 0; p < points; ++p) {
            lon += in.takeSigned();
            lat += in.takeSigned();
            ring.append(QPointF(double(lon) / 100.0, double(lat) / 100.0));
        }
        QPainterPath land;
        land.setFillRule(Qt::WindingFill);
        land.addPolygon(ring);
        land.closeSubpath();
        coastline.reach |= land.boundingRect();
        coastline.land.append(std::move(land));
        const std::size_t coastEdges = std::size_t(points - noCoast);
        if (coastEdges == 0)
            continue;
        coastline.coast.moveTo(ring.front());
        for (std::size_t e = 1; e <= coastEdges; ++e)
            coastline.coast.lineTo(ring[qsizetype(e % std::size_t(points))]);
    }
}

} // namespace

Coastline readCoastline(QByteArrayView data)
{
    if (!data.startsWith("ZCS2"))
        throw Error("The coastline resource is damaged", resourcePath);
    Cursor in(data);
    Coastline coastline;
    readRings(in, coastline);
    return coastline;
}

const Coastline &worldCoastline()
{
    static const Coastline world = [] {
        QFile file(resourcePath);
        if (!file.open(QIODevice::ReadOnly))
            throw Error("File not found", resourcePath);
        return readCoastline(file.readAll());
    }();
    return world;
}

} // namespace zef::picture
