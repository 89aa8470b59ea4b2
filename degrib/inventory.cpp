#include "inventory.h"

#include "error.h"
#include "fieldheader.h"
#include "gribinventory.h"
#include "gribmessages.h"
#include "gridlocator.h"
#include "paths.h"
#include "textfile.h"
#include "windselection.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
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
// The areas and edges of grids that are neither lat/lon nor Gaussian (rotated,
// projected), from the coordinates of every grid point: where they do not
// come in closed form, ecCodes unpacks a field to give them, so each is
// worked out once per grid section.
class GridAreas {
public:
    struct Found {
        Area area;
        // The edge, and the field that first gave it when that is another.
        std::vector<zef::EdgePoint> edge;
        std::optional<zef::FieldId> sameAs;
    };

    // `whole` gives the field's whole message; it is asked only for a grid
    // not seen before.
    Found of(zef::FieldId field, const codes_handle *handle, const std::function<const codes_handle *()> &whole,
             const std::string &path)
    {
        const std::string key = requireString(handle, "md5GridSection", path);
        if (auto known = grids_.find(key); known != grids_.end())
            return {known->second.area, known->second.edge, known->second.first};
        const GridShape shape = gridShapeOf(whole(), path);
        Known grid;
        grid.area.north = shape.extent.north;
        grid.area.south = shape.extent.south;
        grid.area.west = shape.extent.west;
        grid.area.east = shape.extent.east;
        grid.edge = shape.edge;
        grid.first = field;
        grids_.emplace(key, grid);
        return {grid.area, grid.edge, std::nullopt};
    }

private:
    struct Known {
        Area area;
        std::vector<zef::EdgePoint> edge;
        zef::FieldId first;
    };
    std::map<std::string, Known> grids_;
};

struct Listed {
    zef::InventoryField line;
    std::optional<WindFieldKey> wind;
    std::optional<zef::FieldId> edgeSameAs;
};

Listed fieldOf(zef::FieldId id, const codes_handle *handle, const std::string &path, GridAreas &areas,
              const std::function<const codes_handle *()> &whole)
{
    const auto component = windComponent(handle);
    if (component)
        checkGrid(handle, path);
    zef::InventoryField field;
    field.msg = id.msg;
    field.file = id.file;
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
    std::optional<zef::FieldId> edgeSameAs;
    if (addsUp && !area.north) {
        try {
            GridAreas::Found found = areas.of(id, handle, whole, path);
            area = found.area;
            field.edge = std::move(found.edge);
            edgeSameAs = found.sameAs;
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
    return {std::move(field), std::nullopt, edgeSameAs};
}

// The handle the field's line is read from: its own for a field of a
// message with several fields or one the header reader left to ecCodes,
// else one of the message without its values, else the whole message.
struct HeaderHandle {
    Handle handle;
    bool whole = true; // of the whole field, values and all
};

HeaderHandle headerHandle(const GribReader &reader, GribField &field)
{
    if (!field.handle) {
        if (const std::optional<std::vector<unsigned char>> headers = withoutValues(reader.bytes(field))) {
            // ecCodes copies what it is given here, so the buffer may go.
            if (Handle handle{codes_handle_new_from_message_copy(nullptr, headers->data(), headers->size())})
                return {std::move(handle), false};
        }
    }
    return {reader.open(field), true};
}

// Every field of one file, in file order.
void listFile(int file, const std::string &path, zef::Inventory &inventory, std::vector<Listed> &fields,
              GridAreas &areas)
{
    GribReader reader(path);
    inventory.files.push_back({file, std::string(compressionName(reader.compression())), path});
    while (std::optional<GribField> field = reader.nextField()) {
        clearCodesLog();
        try {
            const CodesWork work(path, field->message, field->span.offset);
            const std::optional<WindFieldKey> wind = windKeyOf(reader, *field);
            const HeaderHandle header = headerHandle(reader, *field);
            const codes_handle *handle = header.handle.get();
            requireSameWind(wind, windKeyOf(handle, path), path);
            Handle opened;
            const auto whole = [&]() -> const codes_handle * {
                if (header.whole)
                    return handle;
                if (!opened)
                    opened = reader.open(*field);
                return opened.get();
            };
            Listed listed = fieldOf({file, int(reader.count())}, handle, path, areas, whole);
            listed.wind = wind;
            zef::InventoryField &line = listed.line;
            line.centre = findString(handle, "centre").value_or("-");
            // 255, all bits set, is the octet's "missing".
            line.process = findLong(handle, "generatingProcessIdentifier");
            if (line.process == 255)
                line.process.reset();
            fields.push_back(std::move(listed));
            raiseCodesFailure(path);
        } catch (const zef::Error &e) {
            throw inMessage(field->message, field->span.offset, e);
        }
        reader.release(*field);
    }
    if (reader.count() == 0)
        throw zef::Error("Not a GRIB file", path);
    reader.checkUnchanged();
}

} // namespace

std::string inventoryText(const std::vector<std::string> &gribFiles)
{
    installCodesHandlers();
    zef::Inventory inventory;
    std::vector<Listed> fields;
    GridAreas areas;
    for (std::size_t k = 0; k < gribFiles.size(); ++k) {
        try {
            listFile(int(k) + 1, gribFiles[k], inventory, fields, areas);
        } catch (const zef::Error &e) {
            // An ecCodes assertion knows no file.
            if (!e.path().empty())
                throw;
            throw zef::Error(e.what(), gribFiles[k]);
        }
    }
    // The probe's choice among winds given twice, named in the dropped ones.
    std::vector<std::size_t> winds;
    std::vector<WindFieldKey> keys;
    for (std::size_t k = 0; k < fields.size(); ++k) {
        if (fields[k].wind) {
            winds.push_back(k);
            keys.push_back(*fields[k].wind);
        }
    }
    const WindSelection selection = selectWindFields(keys);
    for (std::size_t k = 0; k < winds.size(); ++k) {
        if (const std::optional<std::size_t> by = selection.replacedBy[k]) {
            const zef::InventoryField &kept = fields[winds[*by]].line;
            fields[winds[k]].line.droppedFor = zef::FieldId{kept.file, kept.msg};
        }
    }

    std::string out(zef::inventoryHeader);
    out += '\n';
    for (const zef::InventoryFile &file : inventory.files) {
        out += zef::inventoryFileLine(file);
        out += '\n';
    }
    for (const Listed &field : fields) {
        out += zef::inventoryLine(field.line);
        out += '\n';
    }
    for (const Listed &field : fields) {
        if (field.line.edge.empty())
            continue;
        const zef::FieldId id{field.line.file, field.line.msg};
        out += field.edgeSameAs ? zef::inventoryEdgeLine(id, *field.edgeSameAs)
                                : zef::inventoryEdgeLine(id, field.line.edge);
        out += '\n';
    }
    return out;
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
