#include "gribinventory.h"

#include "error.h"
#include "numbers.h"
#include "paths.h"
#include "textfile.h"

#include <algorithm>
#include <iterator>
#include <array>
#include <charconv>
#include <cmath>

namespace zef {
namespace {

constexpr std::array<std::string_view, 20> keys = {
    "msg",   "file",  "edition", "element", "level", "ref",  "valid",  "grid",    "ni",     "nj",
    "north", "south", "west",    "east",    "di",    "dj",   "packing", "centre", "process", "droppedfor",
};
constexpr std::array<std::string_view, 3> fileKeys = {"file", "compression", "path"};

std::string nameText(std::string_view name)
{
    if (name.empty())
        return "-";
    std::string text(name);
    for (char &c : text)
        if (c == ' ' || c == '\t' || c == '=' || c == '\r' || c == '\n')
            c = '_';
    return text;
}

template <class T>
std::string optionalText(const std::optional<T> &value)
{
    if (!value)
        return "-";
    if constexpr (std::is_floating_point_v<T>)
        return degreesText(*value);
    else
        return std::to_string(*value);
}

[[noreturn]] void fail(std::size_t line, const std::string &what)
{
    throw Error("GRIB inventory line " + std::to_string(line) + ": " + what);
}

template <class T>
T number(std::string_view text, std::size_t line, std::string_view key)
{
    T value{};
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty())
        fail(line, std::string(key) + " is not a number: \"" + std::string(text) + "\"");
    return value;
}

template <class T>
std::optional<T> optionalNumber(std::string_view text, std::size_t line, std::string_view key)
{
    if (text == "-")
        return std::nullopt;
    return number<T>(text, line, key);
}

std::string time(std::string_view text, std::size_t line, std::string_view key)
{
    if (text.size() != 12 || text.find_first_not_of("0123456789") != std::string_view::npos)
        fail(line, std::string(key) + " is not a time YYYYMMDDHHMM: \"" + std::string(text) + "\"");
    return std::string(text);
}

// The values of `keyList` in turn; the last one runs to the end of the line
// when `lastToEnd`.
template <std::size_t N>
std::array<std::string_view, N> splitLine(std::string_view text, std::size_t line,
                                         const std::array<std::string_view, N> &keyList, bool lastToEnd)
{
    std::array<std::string_view, N> values;
    std::size_t at = 0;
    for (std::size_t k = 0; k < N; ++k) {
        const bool toEnd = lastToEnd && k + 1 == N;
        const std::size_t end = toEnd ? text.size() : std::min(text.find(' ', at), text.size());
        const std::string_view pair = text.substr(std::min(at, text.size()), end - std::min(at, text.size()));
        if (pair.size() <= keyList[k].size() || pair.substr(0, keyList[k].size()) != keyList[k]
            || pair[keyList[k].size()] != '=')
            fail(line, "expected " + std::string(keyList[k]) + "=... in place of \"" + std::string(pair) + "\"");
        values[k] = pair.substr(keyList[k].size() + 1);
        at = end + 1;
    }
    if (at < text.size())
        fail(line, "more than " + std::to_string(N) + " values");
    return values;
}

std::optional<FieldId> fieldId(std::string_view text, std::size_t line, std::string_view key)
{
    if (text == "-")
        return std::nullopt;
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos)
        fail(line, std::string(key) + " is not FILE:MSG: \"" + std::string(text) + "\"");
    return FieldId{number<int>(text.substr(0, colon), line, key), number<int>(text.substr(colon + 1), line, key)};
}

InventoryFile parseFileLine(std::string_view text, std::size_t line)
{
    const auto values = splitLine(text, line, fileKeys, true);
    InventoryFile file;
    file.file = number<int>(values[0], line, fileKeys[0]);
    file.compression = values[1];
    if (file.compression != "none" && file.compression != "gzip" && file.compression != "bzip2"
        && file.compression != "xz")
        fail(line, "compression is none, gzip, bzip2 or xz, not \"" + file.compression + "\"");
    file.path = values[2];
    return file;
}

InventoryField parseLine(std::string_view text, std::size_t line)
{
    const auto v = splitLine(text, line, keys, false);
    std::size_t k = 0;
    const auto next = [&v, &k] { return v[k++]; };

    InventoryField field;
    field.msg = number<int>(next(), line, keys[0]);
    field.file = number<int>(next(), line, keys[1]);
    field.edition = number<int>(next(), line, keys[2]);
    field.element = next();
    field.level = next();
    field.ref = time(next(), line, keys[5]);
    field.valid = time(next(), line, keys[6]);
    field.grid = next();
    field.ni = optionalNumber<long>(next(), line, keys[8]);
    field.nj = optionalNumber<long>(next(), line, keys[9]);
    field.north = optionalNumber<double>(next(), line, keys[10]);
    field.south = optionalNumber<double>(next(), line, keys[11]);
    field.west = optionalNumber<double>(next(), line, keys[12]);
    field.east = optionalNumber<double>(next(), line, keys[13]);
    field.di = optionalNumber<double>(next(), line, keys[14]);
    field.dj = optionalNumber<double>(next(), line, keys[15]);
    field.packing = next();
    field.centre = next();
    field.process = optionalNumber<long>(next(), line, keys[18]);
    field.droppedFor = fieldId(next(), line, keys[19]);
    return field;
}

std::string fieldIdText(FieldId id)
{
    return std::to_string(id.file) + ":" + std::to_string(id.msg);
}

// "lon,lat,reach lon,lat,reach ...", at least one point.
std::vector<EdgePoint> edgePoints(std::string_view text, std::size_t line)
{
    std::vector<EdgePoint> points;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find(' '), text.size());
        const std::string_view pair = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        const std::size_t comma = pair.find(',');
        const std::size_t second = comma == std::string_view::npos ? comma : pair.find(',', comma + 1);
        if (second == std::string_view::npos)
            fail(line, "an edge point is not lon,lat,reach: \"" + std::string(pair) + "\"");
        const EdgePoint point{number<double>(pair.substr(0, comma), line, "edge longitude"),
                              number<double>(pair.substr(comma + 1, second - comma - 1), line, "edge latitude"),
                              number<double>(pair.substr(second + 1), line, "edge reach")};
        if (!(point.lon >= -180 && point.lon <= 180 && point.lat >= -90 && point.lat <= 90 && point.reachKm >= 0))
            fail(line, "an edge point lies off the globe: \"" + std::string(pair) + "\"");
        points.push_back(point);
    }
    if (points.empty())
        fail(line, "an edge of no points");
    return points;
}

// An edge line, given to the field it names.
void parseEdgeLine(std::string_view text, std::size_t line, std::vector<InventoryField> &fields)
{
    const std::size_t blank = text.find(' ');
    if (blank == std::string_view::npos)
        fail(line, "an edge line without points= or same=");
    const std::string_view idText = text.substr(5, blank - 5);
    const std::optional<FieldId> id = fieldId(idText, line, "edge");
    const auto fieldNamed = [&fields](FieldId at) {
        const auto found = std::find_if(fields.begin(), fields.end(), [at](const InventoryField &field) {
            return field.file == at.file && field.msg == at.msg;
        });
        return found == fields.end() ? nullptr : &*found;
    };
    InventoryField *field = id ? fieldNamed(*id) : nullptr;
    if (!field)
        fail(line, "an edge for field " + std::string(idText) + ", which is not listed");
    if (!field->edge.empty())
        fail(line, "a second edge for field " + std::string(idText));
    const std::string_view rest = text.substr(blank + 1);
    if (rest.starts_with("points=")) {
        field->edge = edgePoints(rest.substr(7), line);
    } else if (rest.starts_with("same=")) {
        const std::optional<FieldId> same = fieldId(rest.substr(5), line, "same");
        const InventoryField *given = same ? fieldNamed(*same) : nullptr;
        if (!given || given->edge.empty())
            fail(line, "same=" + std::string(rest.substr(5)) + " names no field with an edge before it");
        field->edge = given->edge;
    } else {
        fail(line, "expected points=... or same=... in place of \"" + std::string(rest) + "\"");
    }
}

} // namespace

std::string inventoryEdgeLine(FieldId field, const std::vector<EdgePoint> &points)
{
    std::string line = "edge=" + fieldIdText(field) + " points=";
    for (std::size_t k = 0; k < points.size(); ++k) {
        if (k > 0)
            line += ' ';
        line += degreesText(points[k].lon);
        line += ',';
        line += degreesText(points[k].lat);
        line += ',';
        line += degreesText(points[k].reachKm);
    }
    return line;
}

std::string inventoryEdgeLine(FieldId field, FieldId same)
{
    return "edge=" + fieldIdText(field) + " same=" + fieldIdText(same);
}

std::string degreesText(double value)
{
    double rounded = std::round(value * 1e6) / 1e6;
    if (rounded == 0)
        rounded = 0; // no "-0"
    std::string result = fixedText(rounded, 6);
    while (result.back() == '0')
        result.pop_back();
    if (result.back() == '.')
        result.pop_back();
    return result;
}

std::string inventoryLine(const InventoryField &field)
{
    const std::string droppedFor = field.droppedFor ? fieldIdText(*field.droppedFor) : "-";
    const std::array<std::string, keys.size()> values = {
        std::to_string(field.msg),  std::to_string(field.file), std::to_string(field.edition),
        nameText(field.element),    nameText(field.level),      nameText(field.ref),
        nameText(field.valid),      nameText(field.grid),       optionalText(field.ni),
        optionalText(field.nj),     optionalText(field.north),  optionalText(field.south),
        optionalText(field.west),   optionalText(field.east),   optionalText(field.di),
        optionalText(field.dj),     nameText(field.packing),    nameText(field.centre),
        optionalText(field.process), droppedFor,
    };
    std::string line;
    for (std::size_t k = 0; k < keys.size(); ++k) {
        if (k > 0)
            line += ' ';
        line += keys[k];
        line += '=';
        line += values[k];
    }
    return line;
}

std::string inventoryFileLine(const InventoryFile &file)
{
    std::string path = file.path;
    for (char &c : path)
        if (c == '\r' || c == '\n')
            c = '?';
    return "file=" + std::to_string(file.file) + " compression=" + nameText(file.compression) + " path=" + path;
}

Inventory parseInventory(std::string_view text)
{
    Inventory inventory;
    std::size_t line = 0;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view row = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        if (!row.empty() && row.back() == '\r')
            row.remove_suffix(1);
        ++line;
        if (line == 1) {
            if (row != inventoryHeader)
                fail(line, "expected \"" + std::string(inventoryHeader) + "\"");
            continue;
        }
        if (row.starts_with("edge=")) {
            parseEdgeLine(row, line, inventory.fields);
            continue;
        }
        if (row.starts_with("file=")) {
            if (!inventory.fields.empty())
                fail(line, "a file after the fields");
            inventory.files.push_back(parseFileLine(row, line));
            if (inventory.files.back().file != int(inventory.files.size()))
                fail(line, "file " + std::to_string(inventory.files.back().file) + " out of turn");
            continue;
        }
        inventory.fields.push_back(parseLine(row, line));
        const int file = inventory.fields.back().file;
        if (file < 1 || file > int(inventory.files.size()))
            fail(line, "file " + std::to_string(file) + " has no line of its own");
    }
    if (line == 0)
        fail(1, "the inventory is empty");
    return inventory;
}

Inventory readInventoryFile(const std::string &path)
{
    TextReader reader(toPath(path));
    std::string text;
    std::string line;
    while (!reader.atEnd()) {
        reader.readLine(line);
        text += line;
        text += '\n';
    }
    reader.close();
    try {
        return parseInventory(text);
    } catch (const Error &e) {
        throw Error(e.what(), displayPath(toPath(path)));
    }
}

std::vector<std::string> inventoryArguments(const std::vector<std::string> &files, const std::string &out)
{
    std::vector<std::string> args{"degrib"};
    std::transform(files.begin(), files.end(), std::back_inserter(args), fileOperand);
    args.insert(args.end(), {"-I", "-out", out});
    return args;
}

} // namespace zef
