#include "gribinventory.h"

#include "error.h"
#include "numbers.h"
#include "paths.h"
#include "textfile.h"

#include <array>
#include <charconv>
#include <cmath>

namespace zef {
namespace {

constexpr std::array<std::string_view, 16> keys = {
    "msg",  "edition", "element", "level", "ref",  "valid", "grid", "ni",
    "nj",   "north",   "south",   "west",  "east", "di",    "dj",   "packing",
};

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

InventoryField parseLine(std::string_view text, std::size_t line)
{
    std::array<std::string_view, keys.size()> values;
    std::size_t at = 0;
    for (std::size_t k = 0; k < keys.size(); ++k) {
        const std::size_t end = std::min(text.find(' ', at), text.size());
        const std::string_view pair = text.substr(at, end - at);
        if (pair.size() <= keys[k].size() || pair.substr(0, keys[k].size()) != keys[k]
            || pair[keys[k].size()] != '=')
            fail(line, "expected " + std::string(keys[k]) + "=... in place of \"" + std::string(pair) + "\"");
        values[k] = pair.substr(keys[k].size() + 1);
        at = end + 1;
    }
    if (at < text.size())
        fail(line, "more than " + std::to_string(keys.size()) + " values");

    InventoryField field;
    field.msg = number<int>(values[0], line, keys[0]);
    field.edition = number<int>(values[1], line, keys[1]);
    field.element = values[2];
    field.level = values[3];
    field.ref = time(values[4], line, keys[4]);
    field.valid = time(values[5], line, keys[5]);
    field.grid = values[6];
    field.ni = optionalNumber<long>(values[7], line, keys[7]);
    field.nj = optionalNumber<long>(values[8], line, keys[8]);
    field.north = optionalNumber<double>(values[9], line, keys[9]);
    field.south = optionalNumber<double>(values[10], line, keys[10]);
    field.west = optionalNumber<double>(values[11], line, keys[11]);
    field.east = optionalNumber<double>(values[12], line, keys[12]);
    field.di = optionalNumber<double>(values[13], line, keys[13]);
    field.dj = optionalNumber<double>(values[14], line, keys[14]);
    field.packing = values[15];
    return field;
}

} // namespace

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
    const std::array<std::string, keys.size()> values = {
        std::to_string(field.msg),  std::to_string(field.edition), nameText(field.element),
        nameText(field.level),      nameText(field.ref),           nameText(field.valid),
        nameText(field.grid),       optionalText(field.ni),        optionalText(field.nj),
        optionalText(field.north),  optionalText(field.south),     optionalText(field.west),
        optionalText(field.east),   optionalText(field.di),        optionalText(field.dj),
        nameText(field.packing),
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

std::vector<InventoryField> parseInventory(std::string_view text)
{
    std::vector<InventoryField> fields;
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
        fields.push_back(parseLine(row, line));
    }
    if (line == 0)
        fail(1, "the inventory is empty");
    return fields;
}

std::vector<InventoryField> readInventoryFile(const std::string &path)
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
    args.insert(args.end(), files.begin(), files.end());
    args.insert(args.end(), {"-I", "-out", out});
    return args;
}

} // namespace zef
