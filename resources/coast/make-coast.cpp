// Turns the coarse GSHHS land shapefile (Debian package python-cartopy-data,
// /usr/share/cartopy/data/shapefiles/gshhs/c/GSHHS_c_L1.shp) into coast.bin,
// the compact coastline resource of the wind picture:
//
//   "ZCST", then two sections of the same shape: a little-endian uint32
//   count, and per entry a uint32 point count followed by that many (int16
//   longitude, int16 latitude) pairs in hundredths of a degree, east and
//   north positive.
//   1. land: closed rings, to be filled;
//   2. coast: the same outlines as open lines, to be stroked, without the
//      edges along which the source cuts land in pieces (the antimeridian,
//      the South Pole, and Antarctica's cut along the prime meridian), so
//      that no false coast shows there.
//
// Points that round to the same hundredth as the one before are dropped, and
// so are rings left with fewer than three points. The output is committed;
// run this by hand when the source changes: make_coast SHAPEFILE coast.bin

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Point {
    std::int16_t lon;
    std::int16_t lat;
    bool operator==(const Point &) const = default;
};

std::uint32_t bigEndian32(const unsigned char *p)
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

std::uint32_t littleEndian32(const unsigned char *p)
{
    return std::uint32_t(p[3]) << 24 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
}

double littleEndianDouble(const unsigned char *p)
{
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = bits << 8 | p[i];
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::int16_t hundredths(double degrees)
{
    return static_cast<std::int16_t>(std::lround(degrees * 100.0));
}

// Every ring of every polygon record (shape type 5) of the shapefile.
std::vector<std::vector<Point>> readRings(const std::vector<unsigned char> &shp)
{
    constexpr std::size_t headerSize = 100;
    if (shp.size() < headerSize || bigEndian32(shp.data()) != 9994)
        throw std::runtime_error("not a shapefile");
    std::vector<std::vector<Point>> rings;
    std::size_t at = headerSize;
    while (at + 8 <= shp.size()) {
        const std::size_t length = std::size_t(bigEndian32(&shp[at + 4])) * 2;
        const std::size_t content = at + 8;
        if (content + length > shp.size())
            throw std::runtime_error("truncated record");
        at = content + length;
        if (length < 44 || littleEndian32(&shp[content]) != 5)
            continue;
        const std::uint32_t partCount = littleEndian32(&shp[content + 36]);
        const std::uint32_t pointCount = littleEndian32(&shp[content + 40]);
        const std::size_t parts = content + 44;
        const std::size_t points = parts + 4 * std::size_t(partCount);
        if (points + 16 * std::size_t(pointCount) > content + length)
            throw std::runtime_error("polygon larger than its record");
        for (std::uint32_t p = 0; p < partCount; ++p) {
            const std::uint32_t first = littleEndian32(&shp[parts + 4 * p]);
            const std::uint32_t end = p + 1 < partCount ? littleEndian32(&shp[parts + 4 * (p + 1)]) : pointCount;
            if (first > end || end > pointCount)
                throw std::runtime_error("bad part index");
            std::vector<Point> ring;
            for (std::uint32_t i = first; i < end; ++i) {
                const unsigned char *xy = &shp[points + 16 * std::size_t(i)];
                const Point point{hundredths(littleEndianDouble(xy)), hundredths(littleEndianDouble(xy + 8))};
                if (ring.empty() || !(ring.back() == point))
                    ring.push_back(point);
            }
            if (ring.size() >= 3)
                rings.push_back(std::move(ring));
        }
    }
    return rings;
}

// An edge of a ring that lies on one of the source's cut lines.
bool isCutEdge(const Point &from, const Point &to)
{
    if (from.lon == to.lon && (from.lon == 18000 || from.lon == -18000))
        return true;
    if (from.lat == -9000 && to.lat == -9000)
        return true;
    return from.lon == 0 && to.lon == 0 && from.lat < -6000 && to.lat < -6000;
}

// A ring's outline as open lines, broken at every cut edge.
std::vector<std::vector<Point>> coastLines(const std::vector<Point> &ring)
{
    const std::size_t n = ring.size();
    std::size_t start = 0; // begin just after a cut edge, if there is one
    for (std::size_t i = 0; i < n; ++i)
        if (isCutEdge(ring[i], ring[(i + 1) % n])) {
            start = (i + 1) % n;
            break;
        }
    std::vector<std::vector<Point>> lines;
    std::vector<Point> line{ring[start]};
    for (std::size_t k = 0; k < n; ++k) {
        const Point &from = ring[(start + k) % n];
        const Point &to = ring[(start + k + 1) % n];
        if (isCutEdge(from, to)) {
            if (line.size() >= 2)
                lines.push_back(std::move(line));
            line = {to};
        } else {
            line.push_back(to);
        }
    }
    if (line.size() >= 2)
        lines.push_back(std::move(line));
    return lines;
}

void putLittleEndian(std::string &out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>(value >> (8 * i) & 0xff);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::cerr << "usage: make_coast SHAPEFILE OUTPUT\n";
        return 2;
    }
    try {
        std::ifstream in(argv[1], std::ios::binary);
        if (!in)
            throw std::runtime_error(std::string("cannot open ") + argv[1]);
        const std::vector<unsigned char> shp{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        std::vector<std::vector<Point>> rings = readRings(shp);

        std::vector<std::vector<Point>> coast;
        for (const std::vector<Point> &ring : rings)
            for (std::vector<Point> &line : coastLines(ring))
                coast.push_back(std::move(line));

        std::string out = "ZCST";
        for (const auto *section : {&rings, &coast}) {
            putLittleEndian(out, std::uint32_t(section->size()), 4);
            for (const std::vector<Point> &points : *section) {
                putLittleEndian(out, std::uint32_t(points.size()), 4);
                for (const Point &point : points) {
                    putLittleEndian(out, std::uint16_t(point.lon), 2);
                    putLittleEndian(out, std::uint16_t(point.lat), 2);
                }
            }
        }
        std::ofstream file(argv[2], std::ios::binary | std::ios::trunc);
        file.write(out.data(), std::streamsize(out.size()));
        file.close();
        if (!file)
            throw std::runtime_error(std::string("cannot write ") + argv[2]);
    } catch (const std::exception &error) {
        std::cerr << "make_coast: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
