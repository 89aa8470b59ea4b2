// Turns the low-resolution (about 5 km) GSHHS shorelines that Debian ships
// with gmt-gshhg-low, /usr/share/gmt-gshhg/binned_GSHHS_l.nc, into
// coast.bin, the compact coastline resource of the wind picture.
//
// The source is "binned": the world is cut in square bins (10 degrees at
// this level), and every shoreline polygon in pieces ("segments"), one per
// bin it crosses. A segment's points are unsigned 16-bit offsets from its
// bin's south-west corner in 1/65535 of the bin's side; a segment that
// leaves its bin ends on the bin's edge, and the piece that carries the
// polygon on in the next bin starts at that same point. Each segment's
// packed info holds its point count (bits 9 and up), its level (bits 6-8:
// 1 land, 2 lake, 3 island in a lake, 4 pond in it, 6 Antarctica's
// grounding line) and the sides where it enters and leaves (bits 3-5 and
// 0-2; 4 when it is a closed polygon inside its bin). Bins run from the
// north-west, row by row from 90 N, each row from 0 E eastwards.
//
// Only the land polygons (level 1, Antarctica by its ice front) are kept,
// each stitched back into a whole ring, in longitudes continuous across the
// antimeridian (a ring that crosses it reaches past 180 or -180, and the
// picture draws the world once more on either side). Antarctica goes round
// the world: it is cut at 180 E and closed along the South Pole, edges that
// are no coast.
//
// coast.bin:
//   "ZCS2", a little-endian uint32 ring count, then per ring:
//   varint N, the ring's point count; varint K, how many of its last edges
//   (the closing edge from the last point to the first counting as the
//   last) are no coast; N points, each as two zigzag varints, the change
//   in longitude then latitude from the point before (the first from 0, 0),
//   in hundredths of a degree, east and north positive. A varint is
//   unsigned LEB128: 7 bits a byte, low bits first, the top bit set on all
//   but the last byte.
//
// Points that round to the same hundredth as the one before are dropped,
// and so are rings left with fewer than three points. The output is
// committed; run this by hand when the source changes:
//   make_coast binned_GSHHS_l.nc coast.bin

#include <netcdf.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace {

constexpr std::int64_t binUnits = 65535; // a bin's side in the source's offsets

// A point in source units from 0 E, 90 S: x grows east (past the world's
// width once a ring has gone round), y north.
struct SourcePoint {
    std::int64_t x;
    std::int64_t y;
    bool operator==(const SourcePoint &) const = default;
};

struct Segment {
    int polygon;      // the GSHHS polygon the piece belongs to
    std::size_t bin;  // the bin it lies in
    std::size_t next; // the bin that the polygon goes on in, where this piece leaves
    bool closed;      // a whole polygon inside its bin
    std::vector<SourcePoint> points;
};

class NetCdf {
public:
    explicit NetCdf(const std::string &path)
    {
        check(nc_open(path.c_str(), NC_NOWRITE, &id_), path);
    }
    ~NetCdf() { nc_close(id_); }
    NetCdf(const NetCdf &) = delete;
    NetCdf &operator=(const NetCdf &) = delete;

    int scalar(const char *name) { return ints(name, 1).front(); }

    std::vector<int> ints(const char *name, std::size_t count)
    {
        std::vector<int> values(count);
        check(nc_get_var_int(id_, variable(name, count), values.data()), name);
        return values;
    }
    std::vector<short> shorts(const char *name, std::size_t count)
    {
        std::vector<short> values(count);
        check(nc_get_var_short(id_, variable(name, count), values.data()), name);
        return values;
    }

private:
    // The variable's id, once its length is known to be count.
    int variable(const char *name, std::size_t count)
    {
        int variable = 0, dimensions = 0, dimension = 0;
        check(nc_inq_varid(id_, name, &variable), name);
        check(nc_inq_varndims(id_, variable, &dimensions), name);
        std::size_t length = 0;
        if (dimensions != 1 || nc_inq_vardimid(id_, variable, &dimension) != NC_NOERR
            || nc_inq_dimlen(id_, dimension, &length) != NC_NOERR || length != count)
            throw std::runtime_error(std::string(name) + ": not of the expected length");
        return variable;
    }
    static void check(int status, const std::string &what)
    {
        if (status != NC_NOERR)
            throw std::runtime_error(what + ": " + nc_strerror(status));
    }

    int id_ = -1;
};

struct Source {
    std::int64_t worldWidth; // the x of 360 E
    std::vector<Segment> segments;
};

// Every land segment of the binned file, in world units.
Source readLandSegments(const std::string &path)
{
    NetCdf file(path);
    const int binMinutes = file.scalar("Bin_size_in_minutes");
    const int columns = file.scalar("N_bins_in_360_longitude_range");
    const int rows = file.scalar("N_bins_in_180_degree_latitude_range");
    const auto bins = std::size_t(file.scalar("N_bins_in_file"));
    const auto segments = std::size_t(file.scalar("N_segments_in_file"));
    const auto points = std::size_t(file.scalar("N_points_in_file"));
    if (binMinutes <= 0 || columns * binMinutes != 360 * 60 || rows * binMinutes != 180 * 60
        || bins != std::size_t(columns) * std::size_t(rows))
        throw std::runtime_error("unexpected bin layout");

    const std::vector<int> firstSegment = file.ints("Id_of_first_segment_in_a_bin", bins);
    const std::vector<short> segmentCount = file.shorts("N_segments_in_a_bin", bins);
    const std::vector<int> info = file.ints("Embedded_npts_levels_exit_entry_for_a_segment", segments);
    const std::vector<int> firstPoint = file.ints("Id_of_first_point_in_a_segment", segments);
    const std::vector<int> polygon = file.ints("Id_of_GSHHS_ID", segments);
    const std::vector<short> dx = file.shorts("Relative_longitude_from_SW_corner_of_bin", points);
    const std::vector<short> dy = file.shorts("Relative_latitude_from_SW_corner_of_bin", points);

    Source source{columns * binUnits, {}};
    for (std::size_t bin = 0; bin < bins; ++bin) {
        const std::int64_t west = std::int64_t(bin % std::size_t(columns)) * binUnits;
        const std::int64_t south = std::int64_t(rows - 1 - int(bin / std::size_t(columns))) * binUnits;
        for (int k = 0; k < segmentCount[bin]; ++k) {
            const auto s = std::size_t(firstSegment[bin]) + std::size_t(k);
            if (s >= segments)
                throw std::runtime_error("segment index out of range");
            const int level = info[s] >> 6 & 7;
            const auto count = std::size_t(info[s] >> 9);
            const int entry = info[s] >> 3 & 7, exit = info[s] & 7;
            if (level != 1)
                continue;
            if ((entry == 4) != (exit == 4) || entry > 4 || exit > 4)
                throw std::runtime_error("bad entry or exit side");
            const std::size_t column = bin % std::size_t(columns), row = bin / std::size_t(columns);
            const std::size_t next = exit == 0   ? bin + std::size_t(columns)
                                     : exit == 1 ? row * std::size_t(columns) + (column + 1) % std::size_t(columns)
                                     : exit == 2 ? bin - std::size_t(columns)
                                     : exit == 3 ? row * std::size_t(columns) + (column + std::size_t(columns) - 1) % std::size_t(columns)
                                                 : bin;
            if (next >= bins)
                throw std::runtime_error("a segment leaves the world across a pole");
            const auto first = std::size_t(firstPoint[s]);
            if (count < 2 || first + count > points)
                throw std::runtime_error("segment points out of range");
            Segment segment{polygon[s], bin, next, entry == 4, {}};
            for (std::size_t p = first; p < first + count; ++p)
                segment.points.push_back({west + std::uint16_t(dx[p]), south + std::uint16_t(dy[p])});
            source.segments.push_back(std::move(segment));
        }
    }
    return source;
}

struct Ring {
    std::vector<SourcePoint> points;
    std::int64_t turn = 0; // how far east it ends of where it starts: 0, or a world's width either way
};

// The segments chained end to start into whole rings.
std::vector<Ring> stitch(const Source &source)
{
    const auto wrapped = [&](const SourcePoint &p) {
        return std::tuple{((p.x % source.worldWidth) + source.worldWidth) % source.worldWidth, p.y};
    };
    std::map<std::tuple<int, std::size_t, std::int64_t, std::int64_t>, std::size_t> startingAt;
    for (std::size_t s = 0; s < source.segments.size(); ++s) {
        const Segment &segment = source.segments[s];
        if (segment.closed)
            continue;
        const auto [x, y] = wrapped(segment.points.front());
        if (!startingAt.emplace(std::tuple{segment.polygon, segment.bin, x, y}, s).second)
            throw std::runtime_error("two pieces of polygon " + std::to_string(segment.polygon) + " start at one point");
    }

    std::vector<Ring> rings;
    std::vector<bool> used(source.segments.size(), false);
    for (std::size_t start = 0; start < source.segments.size(); ++start) {
        if (used[start])
            continue;
        const Segment &first = source.segments[start];
        Ring ring;
        if (first.closed) {
            used[start] = true;
            ring.points.assign(first.points.begin(), first.points.end() - 1); // the last repeats the first
            rings.push_back(std::move(ring));
            continue;
        }
        std::int64_t shift = 0; // world widths added so far, to keep x continuous
        std::size_t s = start;
        do {
            used[s] = true;
            const Segment &segment = source.segments[s];
            for (auto p = segment.points.begin() + (ring.points.empty() ? 0 : 1); p != segment.points.end(); ++p)
                ring.points.push_back({p->x + shift, p->y});
            const SourcePoint end{segment.points.back().x + shift, segment.points.back().y};
            const auto [x, y] = wrapped(end);
            const auto next = startingAt.find(std::tuple{segment.polygon, segment.next, x, y});
            if (next == startingAt.end())
                throw std::runtime_error("a piece of polygon " + std::to_string(segment.polygon) + " leads nowhere");
            s = next->second;
            // The next piece starts where this one ends, whatever world width its bin is in.
            shift = end.x - source.segments[s].points.front().x;
            if (used[s] && s != start)
                throw std::runtime_error("polygon " + std::to_string(segment.polygon) + " runs into itself");
        } while (s != start);
        ring.points.pop_back(); // the closing point repeats the first
        ring.turn = shift;
        rings.push_back(std::move(ring));
    }
    return rings;
}

// Hundredths of a degree, rounded half up, from source units at bin side binDegrees.
std::int64_t hundredths(std::int64_t units, std::int64_t binDegrees)
{
    const std::int64_t scaled = 2 * units * binDegrees * 100 + binUnits;
    const std::int64_t divisor = 2 * binUnits;
    return scaled >= 0 ? scaled / divisor : -((-scaled + divisor - 1) / divisor);
}

struct Point {
    std::int64_t lon;
    std::int64_t lat;
    bool operator==(const Point &) const = default;
};

struct OutputRing {
    std::vector<Point> points;
    unsigned noCoastEdges = 0;
};

OutputRing toOutput(Ring ring, const Source &source)
{
    const std::int64_t binDegrees = 360 / (source.worldWidth / binUnits);
    const std::int64_t cut = 180 / binDegrees * binUnits; // the x of 180 E
    if (ring.turn != 0) {
        // Start the ring on the antimeridian and end it there a world's width on.
        const auto onCut = std::find_if(ring.points.begin(), ring.points.end(), [&](const SourcePoint &p) {
            return ((p.x - cut) % source.worldWidth + source.worldWidth) % source.worldWidth == 0;
        });
        if (onCut == ring.points.end())
            throw std::runtime_error("a ring round the world that never meets 180 E");
        std::vector<SourcePoint> turned(onCut, ring.points.end());
        for (auto p = ring.points.begin(); p != onCut + 1; ++p)
            turned.push_back({p->x + ring.turn, p->y});
        ring.points = std::move(turned);
    }
    OutputRing out;
    for (const SourcePoint &p : ring.points) {
        const Point point{hundredths(p.x, binDegrees), hundredths(p.y, binDegrees) - 9000};
        if (out.points.empty() || !(out.points.back() == point))
            out.points.push_back(point);
    }
    if (ring.turn != 0) {
        // Closed along the pole on its side: three edges that are no coast.
        const std::int64_t pole = out.points.front().lat < 0 ? -9000 : 9000;
        out.points.push_back({out.points.back().lon, pole});
        out.points.push_back({out.points.front().lon, pole});
        out.noCoastEdges = 3;
    }
    while (out.points.size() > 1 && out.points.back() == out.points.front())
        out.points.pop_back();
    // Bring the ring's middle between 180 W and 180 E.
    const auto [west, east] = std::minmax_element(out.points.begin(), out.points.end(),
                                                  [](const Point &a, const Point &b) { return a.lon < b.lon; });
    const std::int64_t middle = (west->lon + east->lon) / 2;
    const std::int64_t turns = middle >= 18000 ? (middle + 18000) / 36000 : middle < -18000 ? -((-middle + 18000) / 36000) : 0;
    for (Point &p : out.points)
        p.lon -= turns * 36000;
    return out;
}

void putLittleEndian32(std::string &out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>(value >> (8 * i) & 0xff);
}

void putVarint(std::string &out, std::uint64_t value)
{
    while (value >= 0x80) {
        out += static_cast<char>((value & 0x7f) | 0x80);
        value >>= 7;
    }
    out += static_cast<char>(value);
}

void putZigzag(std::string &out, std::int64_t value)
{
    putVarint(out, value < 0 ? (std::uint64_t(-(value + 1)) << 1) | 1 : std::uint64_t(value) << 1);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::cerr << "usage: make_coast BINNED_GSHHS_NC OUTPUT\n";
        return 2;
    }
    try {
        const Source source = readLandSegments(argv[1]);
        std::vector<OutputRing> rings;
        std::size_t pointCount = 0;
        for (Ring &ring : stitch(source)) {
            OutputRing out = toOutput(std::move(ring), source);
            if (out.points.size() < 3)
                continue;
            pointCount += out.points.size();
            rings.push_back(std::move(out));
        }

        std::string out = "ZCS2";
        putLittleEndian32(out, std::uint32_t(rings.size()));
        for (const OutputRing &ring : rings) {
            putVarint(out, ring.points.size());
            putVarint(out, ring.noCoastEdges);
            Point previous{0, 0};
            for (const Point &point : ring.points) {
                putZigzag(out, point.lon - previous.lon);
                putZigzag(out, point.lat - previous.lat);
                previous = point;
            }
        }
        std::ofstream file(argv[2], std::ios::binary | std::ios::trunc);
        file.write(out.data(), std::streamsize(out.size()));
        file.close();
        if (!file)
            throw std::runtime_error(std::string("cannot write ") + argv[2]);
        std::cout << rings.size() << " rings, " << pointCount << " points, " << out.size() << " bytes\n";
    } catch (const std::exception &error) {
        std::cerr << "make_coast: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
