#include "inventory.h"

#include "error.h"
#include "gribinventory.h"
#include "gribmessages.h"
#include "gridlocator.h"
#include "paths.h"
#include "textfile.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace degrib {
namespace {

// A key whose text may be absent or "missing".
std::optional<std::string> findString(const codes_handle *handle, const char *key)
{
    char text[256];
    std::size_t length = sizeof text;
    if (codes_get_string(handle, key, text, &length) != CODES_SUCCESS)
        return std::nullopt;
    std::string value(text);
    if (value.empty() || value == "MISSING")
        return std::nullopt;
    return value;
}

std::optional<double> findDouble(const codes_handle *handle, const char *key)
{
    int err = CODES_SUCCESS;
    if (codes_is_missing(handle, key, &err) == 1 && err == CODES_SUCCESS)
        return std::nullopt;
    double value = 0;
    if (codes_get_double(handle, key, &value) != CODES_SUCCESS || value == CODES_MISSING_DOUBLE
        || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Into [-180, 180), or (-180, 180] for an east edge.
double normalised(double lon, bool eastEdge)
{
    double value = std::fmod(lon + 180.0, 360.0);
    if (value < 0)
        value += 360.0;
    value -= 180.0;
    if (eastEdge && value <= -180.0 + 1e-9)
        value = 180.0;
    return value;
}

struct Area {
    std::optional<double> north, south, west, east, di, dj;
};

// The outermost grid points of grids on latitude and longitude (lat/lon and
// Gaussian); projected and rotated grids have none that say where they lie.
Area areaOf(const codes_handle *handle, const std::string &gridType)
{
    Area area;
    const bool latLon = gridType == "regular_ll" || gridType == "reduced_ll";
    const bool gaussian = gridType == "regular_gg" || gridType == "reduced_gg";
    if (!latLon && !gaussian)
        return area;
    auto lat1 = findDouble(handle, "latitudeOfFirstGridPointInDegrees");
    auto lat2 = findDouble(handle, "latitudeOfLastGridPointInDegrees");
    auto lon1 = findDouble(handle, "longitudeOfFirstGridPointInDegrees");
    auto lon2 = findDouble(handle, "longitudeOfLastGridPointInDegrees");
    if (!lat1 || !lat2 || !lon1 || !lon2)
        return area;
    area.north = std::max(*lat1, *lat2);
    area.south = std::min(*lat1, *lat2);

    const bool westward = findLong(handle, "iScansNegatively").value_or(0) != 0;
    const double west = westward ? *lon2 : *lon1;
    double extent = std::fmod((westward ? *lon1 : *lon2) - west, 360.0);
    if (extent < 0)
        extent += 360.0;
    auto ni = findLong(handle, "Ni");
    auto nj = findLong(handle, "Nj");
    if (ni && *ni > 1 && extent < 1e-9)
        extent = 360.0; // the first column repeated at the end
    if (ni && *ni > 1)
        area.di = extent / double(*ni - 1);
    else
        area.di = findDouble(handle, "iDirectionIncrementInDegrees");
    if (latLon) {
        if (nj && *nj > 1)
            area.dj = (*area.north - *area.south) / double(*nj - 1);
        else
            area.dj = findDouble(handle, "jDirectionIncrementInDegrees");
    }
    // As the probe mode sees it: a grid whose columns close the circle wraps.
    bool global = false;
    if (ni && area.di)
        global = double(*ni) * *area.di >= 360.0 - *area.di * 1e-3;
    else if (gaussian)
        global = findLong(handle, "global").value_or(0) == 1;
    if (global) {
        area.west = -180.0;
        area.east = 180.0;
    } else {
        area.west = normalised(west, false);
        area.east = normalised(west + extent, true);
    }
    return area;
}

std::string levelText(const codes_handle *handle, bool wind)
{
    // The probe takes ECMWF's 10 m components whatever level type they carry.
    if (wind)
        return "heightAboveGround:10";
    auto level = findLong(handle, "level");
    return findString(handle, "typeOfLevel").value_or("-") + ":" + (level ? std::to_string(*level) : "-");
}

// Whether the probe could trust the field's grid, as it checks a wind
// field's.
bool gridAddsUp(const codes_handle *handle, const std::string &path)
{
    try {
        checkGrid(handle, path);
        return true;
    } catch (const zef::Error &) {
        if (codesAssertionFired())
            throw;
        return false;
    }
}

// A field's line. A 10 m wind field whose grid does not add up throws, as
// the probe refuses it; any other such field, which the probe passes over,
// is listed without an area, which its grid does not truly give.
// The areas of grids that are neither lat/lon nor Gaussian (rotated,
// projected), from the coordinates of every grid point: ecCodes unpacks a
// field to give them, so each is worked out once per grid section.
class GridAreas {
public:
    // `whole` gives the field's whole message; it is asked only for a grid
    // not seen before.
    Area of(const codes_handle *handle, const std::function<const codes_handle *()> &whole,
            const std::string &path)
    {
        const std::string key = requireString(handle, "md5GridSection", path);
        if (auto known = areas_.find(key); known != areas_.end())
            return known->second;
        const GridExtent extent = gridExtentOf(whole(), path);
        Area area;
        area.north = extent.north;
        area.south = extent.south;
        area.west = extent.west;
        area.east = extent.east;
        areas_.emplace(key, area);
        return area;
    }

private:
    std::map<std::string, Area> areas_;
};

zef::InventoryField fieldOf(int position, const codes_handle *handle, const std::string &path, GridAreas &areas,
                            const std::function<const codes_handle *()> &whole)
{
    const auto component = windComponent(handle);
    if (component)
        checkGrid(handle, path);
    zef::InventoryField field;
    field.msg = position;
    field.edition = int(findLong(handle, "edition").value_or(0));
    field.element = component ? std::string(elementName(*component))
                              : findString(handle, "shortName").value_or("-");
    field.level = levelText(handle, component.has_value());
    field.ref = referenceTime(handle, path);
    field.valid = validTime(handle, path);
    field.grid = findString(handle, "gridType").value_or("-");
    field.ni = findLong(handle, "Ni");
    field.nj = findLong(handle, "Nj");
    const bool addsUp = component || gridAddsUp(handle, path);
    Area area = addsUp ? areaOf(handle, field.grid) : Area{};
    if (addsUp && !area.north) {
        try {
            area = areas.of(handle, whole, path);
        } catch (const zef::Error &) {
            // Only a wind field's grid must be whole; any other has no area.
            if (component || codesAssertionFired())
                throw;
        }
    }
    field.north = area.north;
    field.south = area.south;
    field.west = area.west;
    field.east = area.east;
    field.di = area.di;
    field.dj = area.dj;
    field.packing = findString(handle, "packingType").value_or("-");
    return field;
}

std::uint64_t bigEndian(const unsigned char *bytes, int count)
{
    std::uint64_t value = 0;
    for (int k = 0; k < count; ++k)
        value = value << 8 | bytes[k];
    return value;
}

// The inventory of a file made of single-field GRIB2 messages, from their
// headers alone: each message's section 7, the packed values, is passed over
// by a seek, so the time does not grow with the size of the values. Anything
// else (GRIB1, several fields in one message, bytes between messages,
// lengths that do not add up, sections out of order, a message beyond the end
// of the file) gives nothing, and the whole messages are read instead, which
// also reports a damaged file as the probe mode does.
std::optional<std::string> inventoryFromHeaders(const std::string &path, std::uintmax_t fileSize)
{
    std::ifstream file(zef::toPath(path), std::ios::binary);
    const auto readAt = [&file](std::uint64_t offset, unsigned char *into, std::size_t count) {
        file.seekg(std::streamoff(offset));
        file.read(reinterpret_cast<char *>(into), std::streamsize(count));
        return bool(file);
    };
    std::string out(zef::inventoryHeader);
    out += '\n';
    std::vector<unsigned char> headers;
    GridAreas areas;
    int fields = 0;
    for (std::uint64_t at = 0; at < fileSize;) {
        unsigned char section0[16];
        if (fileSize - at < 16 || !readAt(at, section0, 16) || std::memcmp(section0, "GRIB", 4) != 0
            || section0[7] != 2)
            return std::nullopt;
        const std::uint64_t length = bigEndian(section0 + 8, 8);
        if (length < 16 + 4 || length > fileSize - at)
            return std::nullopt;
        const std::uint64_t end = at + length - 4; // where "7777" begins
        headers.assign(section0, section0 + 16);
        int products = 0;
        unsigned last = 0;
        std::uint64_t section = at + 16;
        for (;;) {
            unsigned char start[5];
            if (end - section < 5 || !readAt(section, start, 5))
                return std::nullopt;
            const std::uint64_t sectionLength = bigEndian(start, 4);
            const unsigned number = start[4];
            if (sectionLength < 5 || sectionLength > end - section || !sectionFollows(last, number)
                || (number == 4 && ++products > 1))
                return std::nullopt;
            last = number;
            if (number == 7) {
                if (section + sectionLength != end)
                    return std::nullopt; // more fields follow
                break;
            }
            const std::size_t from = headers.size();
            headers.resize(from + sectionLength);
            if (!readAt(section, headers.data() + from, sectionLength))
                return std::nullopt;
            section += sectionLength;
        }
        unsigned char endMark[4];
        if (!readAt(end, endMark, 4) || std::memcmp(endMark, "7777", 4) != 0)
            return std::nullopt;
        // The message without its values: an empty section 7. ecCodes then
        // knows every key, the count of values among them, as in the whole
        // message.
        constexpr unsigned char emptyData[] = {0, 0, 0, 5, 7, '7', '7', '7', '7'};
        headers.insert(headers.end(), std::begin(emptyData), std::end(emptyData));
        for (int k = 0; k < 8; ++k)
            headers[8 + std::size_t(k)] = static_cast<unsigned char>(headers.size() >> (56 - 8 * k));
        Handle message(codes_handle_new_from_message(nullptr, headers.data(), headers.size()));
        if (!message)
            return std::nullopt;
        Handle wholeMessage;
        std::vector<unsigned char> bytes;
        const auto whole = [&]() -> const codes_handle * {
            bytes.resize(std::size_t(length));
            if (!readAt(at, bytes.data(), bytes.size()))
                throw zef::Error("Access denied", path);
            wholeMessage.reset(codes_handle_new_from_message(nullptr, bytes.data(), bytes.size()));
            if (!wholeMessage)
                throwCodesError(CODES_INVALID_MESSAGE, "GRIB message " + std::to_string(fields), path);
            return wholeMessage.get();
        };
        out += zef::inventoryLine(fieldOf(++fields, message.get(), path, areas, whole));
        out += '\n';
        at += length;
    }
    if (fields == 0)
        return std::nullopt;
    return out;
}

} // namespace

std::string inventoryText(const std::string &gribFile)
{
    installCodesHandlers();
    try {
        GribReader reader(gribFile);
        std::error_code ec;
        const std::uintmax_t size = std::filesystem::file_size(zef::toPath(gribFile), ec);
        if (!ec) {
            try {
                if (std::optional<std::string> fromHeaders = inventoryFromHeaders(gribFile, size))
                    return *fromHeaders;
            } catch (const zef::Error &) {
                // The whole messages tell what is wrong, as the probe mode does.
            }
        }
        std::string out(zef::inventoryHeader);
        out += '\n';
        GridAreas areas;
        while (Handle message = reader.next()) {
            try {
                out += zef::inventoryLine(fieldOf(reader.count(), message.get(), gribFile, areas,
                                                  [&message] { return message.get(); }));
            } catch (const zef::Error &e) {
                throw inMessage(reader.messageNumber(), reader.messageOffset(), e);
            }
            out += '\n';
        }
        if (reader.count() == 0)
            throw zef::Error("Not a GRIB file", gribFile);
        return out;
    } catch (const zef::Error &e) {
        // An ecCodes assertion knows no file.
        if (!e.path().empty())
            throw;
        throw zef::Error(e.what(), gribFile);
    }
}

std::string inventoryText(const std::vector<std::string> &gribFiles)
{
    std::string text;
    for (const std::string &file : gribFiles) {
        std::string one = inventoryText(file);
        text += text.empty() ? one : one.substr(one.find('\n') + 1);
    }
    return text;
}

void writeInventory(const std::vector<std::string> &gribFiles, const std::string &out)
{
    const std::string text = inventoryText(gribFiles);
    if (out.empty()) {
        if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0)
            throw zef::Error("the inventory could not be written to standard output");
        return;
    }
    zef::FileWriter file(zef::toPath(out), zef::FileWriter::Mode::Atomic);
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        file.writeLine(rest.substr(0, end));
        rest.remove_prefix(end + 1);
    }
    file.commit();
}

} // namespace degrib
