#include "coastline.h"

#include "error.h"

#include <QFile>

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
    double takeDegrees()
    {
        need(2);
        const auto value = static_cast<std::int16_t>(byte(at_) | byte(at_ + 1) << 8);
        at_ += 2;
        return value / 100.0;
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

QPainterPath readSection(Cursor &in, bool closed)
{
    QPainterPath path;
    const std::uint32_t count = in.take32();
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t points = in.take32();
        in.need(std::size_t(points) * 4);
        for (std::uint32_t p = 0; p < points; ++p) {
            const double lon = in.takeDegrees();
            const double lat = in.takeDegrees();
            if (p == 0)
                path.moveTo(lon, lat);
            else
                path.lineTo(lon, lat);
        }
        if (closed)
            path.closeSubpath();
    }
    return path;
}

} // namespace

Coastline readCoastline(QByteArrayView data)
{
    if (!data.startsWith("ZCST"))
        throw Error("The coastline resource is damaged", resourcePath);
    Cursor in(data);
    Coastline coastline;
    coastline.land = readSection(in, true);
    coastline.land.setFillRule(Qt::WindingFill);
    coastline.coast = readSection(in, false);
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
