/*
 * Builds GRIB messages from field descriptions, by setting keys on an ecCodes sample in a fixed
 * order and then filling in values computed at the grid's points. The functions that return key
 * lists feed a Field's parameter or grid; encode() turns the Field into bytes. The rest works on
 * such finished bytes: finding, joining and swapping sections, writing files and compressing. An
 * error code that reaches check() becomes a std::runtime_error naming the step that failed.
 */
#include "gribfixture.h"
#include "paths.h"

#include <eccodes.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <memory>
#include <stdexcept>

// bzlib.h brings in <windows.h> on Windows, whose min and max macros would
// break std::min and std::max.
#ifdef _WIN32
#define NOMINMAX
#endif
#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>

namespace gribfixture {
namespace {

// Frees the handle also when check() throws halfway through encode().
struct HandleDeleter {
    void operator()(codes_handle *handle) const noexcept { codes_handle_delete(handle); }
};
using Handle = std::unique_ptr<codes_handle, HandleDeleter>;

void check(int err, const std::string &what)
{
    if (err != CODES_SUCCESS)
        throw std::runtime_error(what + ": " + codes_get_error_message(err));
}

void setLong(codes_handle *handle, const char *key, long value)
{
    check(codes_set_long(handle, key, value), std::string("set ") + key);
}

void setDouble(codes_handle *handle, const char *key, double value)
{
    check(codes_set_double(handle, key, value), std::string("set ") + key);
}

// The length is big-endian: bytes 0, 0, 1, 44 give 1 * 256 + 44 = 300. It covers the whole
// section, so adding it to `at` leads to the next one. With fewer than four bytes left, at()
// throws std::out_of_range.
std::size_t sectionLength(std::string_view message, std::size_t at)
{
    std::size_t length = 0;
    for (std::size_t k = 0; k < 4; ++k)
        length = length << 8 | static_cast<unsigned char>(message.at(at + k));
    return length;
}

// From one column to the next in scan order, negative when scanning
// westward; a grid may run across Greenwich or the date line.
double longitudeStep(const LatLonArea &area)
{
    // A single column has no step, and ni - 1 would be a zero divisor.
    if (area.ni < 2)
        return 0;
    // From 346 eastward to 8 the difference is -338; adding 720 gives 382, and modulo 360 leaves
    // 22. Over 23 columns that is a step of 1 degree.
    double extent = area.iScansNegatively ? area.lon1 - area.lon2 : area.lon2 - area.lon1;
    extent = std::fmod(extent + 720, 360);
    // Ends on the same meridian are taken as a full circle, not as no extent.
    if (extent == 0)
        extent = 360;
    double step = extent / double(area.ni - 1);
    return area.iScansNegatively ? -step : step;
}

void setGrid(codes_handle *handle, const LatLonArea &area)
{
    setLong(handle, "Ni", area.ni);
    setLong(handle, "Nj", area.nj);
    setLong(handle, "iScansNegatively", area.iScansNegatively);
    setLong(handle, "jScansPositively", area.jScansPositively);
    setLong(handle, "jPointsAreConsecutive", area.jPointsAreConsecutive);
    setDouble(handle, "latitudeOfFirstGridPointInDegrees", area.lat1);
    setDouble(handle, "longitudeOfFirstGridPointInDegrees", area.lon1);
    setDouble(handle, "latitudeOfLastGridPointInDegrees", area.lat2);
    setDouble(handle, "longitudeOfLastGridPointInDegrees", area.lon2);
    // Increments given in the area are written as they stand, even when
    // they disagree with its ends.
    setDouble(handle, "iDirectionIncrementInDegrees",
              area.lonStep.value_or(std::fabs(longitudeStep(area))));
    // Written without a sign, as the scan flags carry the direction. From 52 to 38 over 15 rows it
    // is 14 / 14 = 1; a single row gets 1 instead of a division by zero.
    setDouble(handle, "jDirectionIncrementInDegrees",
              area.latStep.value_or(area.nj > 1 ? std::fabs(area.lat2 - area.lat1) / double(area.nj - 1)
                                                : 1));
}

// Positions in the message's own order.
std::vector<std::pair<double, double>> positions(codes_handle *handle,
                                                 const std::optional<LatLonArea> &area)
{
    std::vector<std::pair<double, double>> at;
    if (area) {
        // Arithmetic, as the iterator is slow on the benchmark's big grids.
        double dLat = area->nj > 1 ? (area->lat2 - area->lat1) / double(area->nj - 1) : 0;
        // This sign comes from iScansNegatively, while that of dLat comes from the ends alone.
        // Both steps divide the extent evenly, so increments given in the area do not move the
        // points. Longitudes are not wrapped: 23 columns from 346 end at 368, and that is what the
        // field's value function receives.
        double dLon = longitudeStep(*area);
        at.reserve(std::size_t(area->ni * area->nj));
        // The nesting of the loops must match the flag setGrid() wrote, since values are later
        // stored by their place in this list.
        if (area->jPointsAreConsecutive) {
            for (long i = 0; i < area->ni; ++i)
                for (long j = 0; j < area->nj; ++j)
                    at.emplace_back(area->lat1 + double(j) * dLat, area->lon1 + double(i) * dLon);
        } else {
            for (long j = 0; j < area->nj; ++j)
                for (long i = 0; i < area->ni; ++i)
                    at.emplace_back(area->lat1 + double(j) * dLat, area->lon1 + double(i) * dLon);
        }
        return at;
    }
    int err = CODES_SUCCESS;
    codes_iterator *iterator = codes_grib_iterator_new(handle, 0, &err);
    check(err, "iterator");
    // The iterator hands out a value with each point; only the position is kept.
    double lat = 0, lon = 0, value = 0;
    while (codes_grib_iterator_next(iterator, &lat, &lon, &value))
        at.emplace_back(lat, lon);
    codes_grib_iterator_delete(iterator);
    return at;
}

} // namespace

std::size_t sectionStart(std::string_view message, int number)
{
    // After section 0's 16 bytes, sections are a 4-byte length and their number.
    std::size_t at = 16;
    // The test on the size keeps the number byte within reach. Behind the last section only the
    // four bytes of the end marker remain, so a search for an absent number stops at that marker.
    // Where sections repeat, the first one with the number is found.
    while (at + 5 <= message.size() && message[at + 4] != char(number))
        at += sectionLength(message, at);
    return at;
}

// With a scale factor of 0 the level stands as the whole number given.
Keys grib2(long discipline, long category, long number, long surfaceType, long level)
{
    return {{"discipline", discipline},
            {"parameterCategory", category},
            {"parameterNumber", number},
            {"typeOfFirstFixedSurface", surfaceType},
            {"scaleFactorOfFirstFixedSurface", 0},
            {"scaledValueOfFirstFixedSurface", level}};
}

Keys windU10()
{
    return grib2(0, 2, 2, 103, 10);
}

Keys windV10()
{
    return grib2(0, 2, 3, 103, 10);
}

Keys meanSeaLevelPressure()
{
    return grib2(0, 3, 1, 101, 0);
}

Keys grib1(long centre, long table, long parameter, long levelType, long level)
{
    return {{"centre", centre},
            {"table2Version", table},
            {"indicatorOfParameter", parameter},
            {"indicatorOfTypeOfLevel", levelType},
            {"level", level}};
}

// GRIB2 writes longitudes from 0 to 360.
double eastward(double lon)
{
    // fmod keeps the sign, so -12 stays -12 and becomes 348 by adding 360. The outer fmod brings
    // values that were not negative back down: 10 becomes 370, then 10 again.
    return std::fmod(std::fmod(lon, 360.0) + 360.0, 360.0);
}

GridKeys lambertGrid(long nx, long ny, double lat1, double lon1, double lov, double latin1,
                     double latin2, double km, bool alongAxes)
{
    // The template comes first, as it decides which grid keys the message has. The L suffix makes
    // the variant hold a long, which encode() passes to the integer setter. numberOfDataPoints is
    // read back there to size the first array of values. The flags 56 are 48 plus the bit 8 for
    // winds along the axes.
    return {{"gridDefinitionTemplateNumber", 30L},
            {"shapeOfTheEarth", 6L},
            {"Nx", nx},
            {"Ny", ny},
            {"numberOfDataPoints", nx * ny},
            {"latitudeOfFirstGridPointInDegrees", lat1},
            {"longitudeOfFirstGridPointInDegrees", eastward(lon1)},
            {"LaDInDegrees", latin1},
            {"LoVInDegrees", eastward(lov)},
            {"Latin1InDegrees", latin1},
            {"Latin2InDegrees", latin2},
            {"DxInMetres", km * 1000},
            {"DyInMetres", km * 1000},
            {"projectionCentreFlag", 0L},
            {"scanningMode", 64L}, // south to north, as NCEP's
            {"resolutionAndComponentFlags", alongAxes ? 56L : 48L}};
}

GridKeys polarStereographicGrid(long nx, long ny, double lat1, double lon1, double lov, double km,
                                bool southPole, bool alongAxes)
{
    // `southPole` changes two keys that have to agree: the sign of the latitude where the spacing
    // holds, and the projection centre flag.
    return {{"gridDefinitionTemplateNumber", 20L},
            {"shapeOfTheEarth", 6L},
            {"Nx", nx},
            {"Ny", ny},
            {"numberOfDataPoints", nx * ny},
            {"latitudeOfFirstGridPointInDegrees", lat1},
            {"longitudeOfFirstGridPointInDegrees", eastward(lon1)},
            {"LaDInDegrees", southPole ? -60.0 : 60.0},
            {"orientationOfTheGridInDegrees", eastward(lov)},
            {"DxInMetres", km * 1000},
            {"DyInMetres", km * 1000},
            {"projectionCentreFlag", southPole ? 128L : 0L},
            {"scanningMode", 64L},
            {"resolutionAndComponentFlags", alongAxes ? 56L : 48L}};
}

GridKeys rotatedGrid(long ni, long nj, double lat1, double lon1, double step, double poleLat,
                     double poleLon, bool alongAxes)
{
    // No template is set here, so the sample must already be a rotated grid. The last point
    // follows from the first: 40 columns from -10 in steps of 0.5 end at -10 + 39 * 0.5 = 9.5,
    // while the first is written as 350.
    return {{"Ni", ni},
            {"Nj", nj},
            {"numberOfDataPoints", ni * nj},
            {"scanningMode", 64L},
            {"latitudeOfFirstGridPointInDegrees", lat1},
            {"longitudeOfFirstGridPointInDegrees", eastward(lon1)},
            {"latitudeOfLastGridPointInDegrees", lat1 + double(nj - 1) * step},
            {"longitudeOfLastGridPointInDegrees", eastward(lon1 + double(ni - 1) * step)},
            {"iDirectionIncrementInDegrees", step},
            {"jDirectionIncrementInDegrees", step},
            {"latitudeOfSouthernPoleInDegrees", poleLat},
            {"longitudeOfSouthernPoleInDegrees", eastward(poleLon)},
            {"resolutionAndComponentFlags", alongAxes ? 56L : 48L}};
}

std::vector<std::pair<double, double>> gridPoints(const std::string &message)
{
    // The handle reads the caller's bytes without copying them, so `message` has to stay alive
    // while it is in use.
    Handle handle(codes_handle_new_from_message(nullptr, message.data(), message.size()));
    if (!handle)
        throw std::runtime_error("cannot read back a message");
    // Passing no area makes even a plain lat/lon grid go through ecCodes' iterator, so the result
    // does not rest on the arithmetic in positions().
    return positions(handle.get(), std::nullopt);
}

double bearing(std::pair<double, double> from, std::pair<double, double> to)
{
    constexpr double radians = 3.14159265358979323846 / 180;
    const double phi1 = from.first * radians, phi2 = to.first * radians;
    const double dLambda = (to.second - from.second) * radians;
    // The eastward part goes first, so the angle counts clockwise from north: from (0, 0) to (0,
    // 1) it is atan2(sin 1°, 0) = 90, and westward -90. Longitudes may differ by whole turns, as
    // they enter only through sine and cosine.
    return std::atan2(std::sin(dLambda) * std::cos(phi2),
                      std::cos(phi1) * std::sin(phi2) - std::sin(phi1) * std::cos(phi2) * std::cos(dLambda))
           / radians;
}

std::string encode(const Field &field)
{
    Handle handle(codes_grib_handle_new_from_samples(nullptr, field.sample.c_str()));
    if (!handle)
        throw std::runtime_error("no ecCodes sample " + field.sample);
    codes_handle *h = handle.get();
    for (const auto &[key, value] : field.parameter)
        setLong(h, key, value);
    if (field.area)
        setGrid(h, *field.area);
    // The type held by the variant picks the setter.
    for (const auto &[key, value] : field.grid) {
        if (std::holds_alternative<long>(value))
            setLong(h, key, std::get<long>(value));
        else
            setDouble(h, key, std::get<double>(value));
    }
    setLong(h, "dataDate", field.date);
    setLong(h, "dataTime", field.time);
    // The unit comes before the step, so that the number that follows is taken as hours.
    setLong(h, "stepUnits", 1);
    setLong(h, "step", field.stepHours);
    // Set after the parameter, grid and time, so a key repeated here overrides the earlier
    // setting.
    for (const auto &[key, value] : field.extra)
        setLong(h, key, value);
    if (!field.grid.empty()) {
        // The iterator wants as many values as the new grid has points.
        long count = 0;
        check(codes_get_long(h, "numberOfDataPoints", &count), "numberOfDataPoints");
        const std::vector<double> zeros(std::size_t(count), 0.0);
        check(codes_set_double_array(h, "values", zeros.data(), zeros.size()), "set values");
    }
    // Where the points lie, before a new width of the values makes the
    // sample's own values unreadable.
    auto at = positions(h, field.area);
    if (!field.packingType.empty())
        check(codes_set_string(h, "packingType", field.packingType.c_str(), nullptr), "set packingType");
    // Has to precede the values, which are packed with the width in force when they are set.
    if (field.bitsPerValue)
        setLong(h, "bitsPerValue", *field.bitsPerValue);
    std::vector<double> values(at.size());
    // Not 9999, so that a reader that took it for a value would show it.
    constexpr double missing = -999;
    bool anyMissing = false;
    for (std::size_t k = 0; k < at.size(); ++k) {
        // `valueAt` wins when both functions are given. One of them must be set, since calling an
        // empty std::function throws.
        values[k] = field.valueAt ? field.valueAt(k) : field.value(at[k].first, at[k].second);
        // ecCodes knows a missing point by its being equal to missingValue, which a NaN never is,
        // so the number stands in for it. In a field with missing points no real value may
        // therefore be -999.
        if (std::isnan(values[k])) {
            values[k] = missing;
            anyMissing = true;
        }
    }
    // The bitmap and its marker must be in place before the values are set; otherwise -999 would
    // be packed as an ordinary value and stretch the range of the field.
    if (anyMissing) {
        setLong(h, "bitmapPresent", 1);
        setDouble(h, "missingValue", missing);
    }
    check(codes_set_double_array(h, "values", values.data(), values.size()), "set values");
    // Changing the packing now makes ecCodes decode the values just set and encode them anew.
    if (!field.repackAs.empty())
        check(codes_set_string(h, "packingType", field.repackAs.c_str(), nullptr), "repack");

    // The bytes belong to the handle, so they are copied into the string before the handle is
    // freed on return.
    const void *bytes = nullptr;
    std::size_t size = 0;
    check(codes_get_message(h, &bytes, &size), "message");
    return std::string(static_cast<const char *>(bytes), size);
}

// Sections before the fourth come from the first field alone, so the others must share its grid,
// discipline and reference time; what they say of these is dropped. An empty list throws
// std::out_of_range.
std::string encodeInOneMessage(const std::vector<Field> &fields)
{
    std::string message = encode(fields.at(0));
    message.resize(message.size() - 4); // "7777"
    for (std::size_t k = 1; k < fields.size(); ++k) {
        const std::string next = encode(fields[k]);
        // From section 4 up to, but without, the end marker: this leaves out the sections the
        // fields share.
        const std::size_t from = sectionStart(next, 4);
        message += next.substr(from, next.size() - 4 - from);
    }
    message += "7777";
    // Section 0 holds the total length in bytes 8 to 15, highest byte first, and it still gives
    // the first field's size. For 300 bytes the last two become 1 and 44. The end marker counts
    // too, so this follows its appending.
    for (std::size_t k = 0; k < 8; ++k)
        message[8 + k] = char(static_cast<unsigned char>(std::uint64_t(message.size()) >> (56 - 8 * k)));
    return message;
}

std::string withSectionsSwapped(const std::string &message, int first, int second)
{
    // The numbers may come in either order, but must differ and both be present; `a` is then the
    // section that lies earlier.
    const std::size_t a = sectionStart(message, std::min(first, second));
    const std::size_t b = sectionStart(message, std::max(first, second));
    const std::size_t aLength = sectionLength(message, a);
    const std::size_t bLength = sectionLength(message, b);
    // The pieces are the part before a, then b, what lay between, a, and the remainder. Nothing is
    // added or lost, so the total length in section 0 still holds.
    return message.substr(0, a) + message.substr(b, bLength) + message.substr(a + aLength, b - a - aLength)
         + message.substr(a, aLength) + message.substr(b + bLength);
}

void writeFile(const std::string &path, const std::vector<Field> &fields)
{
    // Binary mode, as text mode on Windows would put a carriage return before each byte of value
    // 10.
    std::ofstream out(zef::toPath(path), std::ios::binary);
    for (const Field &field : fields)
        out << encode(field);
    // One test at the end is enough: a failed open or write leaves the stream in a failed state,
    // and flush() first pushes out what is still buffered.
    if (!out.flush())
        throw std::runtime_error("cannot write " + path);
}

std::string compressed(degrib::Compression compression, std::string_view bytes)
{
    std::string out;
    switch (compression) {
    case degrib::Compression::Gzip: {
        z_stream stream{};
        // 15 is the largest window; adding 16 asks zlib for a gzip header and trailer instead of
        // its own.
        if (deflateInit2(&stream, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw std::runtime_error("deflateInit2");
        // With room for the worst case, a single deflate() call with Z_FINISH can take all the
        // input and end the stream.
        out.resize(deflateBound(&stream, uLong(bytes.size())));
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.data()));
        stream.avail_in = uInt(bytes.size());
        stream.next_out = reinterpret_cast<Bytef *>(out.data());
        stream.avail_out = uInt(out.size());
        const int status = deflate(&stream, Z_FINISH);
        out.resize(stream.total_out);
        // Released before the status is tested, so that the throw does not leak zlib's state.
        deflateEnd(&stream);
        if (status != Z_STREAM_END)
            throw std::runtime_error("deflate");
        return out;
    }
    case degrib::Compression::Bzip2: {
        // bzip2 asks for room of 1% more than the input plus 600 bytes; the extra byte makes up
        // for the fraction the division drops. 1050 bytes need 1660.5 and get 1050 + 10 + 601 =
        // 1661.
        out.resize(bytes.size() + bytes.size() / 100 + 601);
        // Holds the room available on the way in and the size written on the way out.
        unsigned length = unsigned(out.size());
        if (BZ2_bzBuffToBuffCompress(out.data(), &length, const_cast<char *>(bytes.data()), unsigned(bytes.size()),
                                     9, 0, 0)
            != BZ_OK)
            throw std::runtime_error("BZ2_bzBuffToBuffCompress");
        out.resize(length);
        return out;
    }
    case degrib::Compression::Xz: {
        out.resize(lzma_stream_buffer_bound(bytes.size()));
        // The position in `out` where the encoder starts to write, moved on to the end of what it
        // wrote.
        std::size_t length = 0;
        if (lzma_easy_buffer_encode(6, LZMA_CHECK_CRC64, nullptr, reinterpret_cast<const uint8_t *>(bytes.data()),
                                    bytes.size(), reinterpret_cast<uint8_t *>(out.data()), &length, out.size())
            != LZMA_OK)
            throw std::runtime_error("lzma_easy_buffer_encode");
        out.resize(length);
        return out;
    }
    case degrib::Compression::None:
        break;
    }
    // Reached without compression: a plain copy of the input.
    return std::string(bytes);
}

} // namespace gribfixture
