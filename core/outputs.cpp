#include "outputs.h"

#include "numbers.h"
#include "paths.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>

namespace zef {
namespace {

// Lines are gathered here and handed to the writer in large pieces.
constexpr std::size_t chunkSize = 256 * 1024;

void appendCorner(std::string &out, std::int32_t value, char positive, char negative)
{
    appendInt(out, value < 0 ? -std::int64_t(value) : std::int64_t(value));
    out += value < 0 ? negative : positive;
}

// Visits the grid's points column by column from the east edge to the west
// edge, each column from north to south: f(b, a, latitude, longitude).
template<typename Visit>
void forEachPoint(const WindGrid &grid, Visit visit)
{
    const std::size_t nLat = grid.nLat();
    const std::size_t nLon = grid.nLon();
    for (std::size_t a = 0; a < nLon; ++a) {
        const std::int64_t longitude = std::int64_t(grid.VLON_H) - std::int64_t(a);
        for (std::size_t b = 0; b < nLat; ++b)
            visit(b, a, std::int64_t(grid.VLAT_H) - std::int64_t(b), longitude);
    }
}

void flushChunk(TextWriter &writer, std::string &chunk, std::size_t limit)
{
    if (chunk.size() >= limit) {
        writer.write(chunk);
        chunk.clear();
    }
}

// YYYY-MM-DD HH:00:00 from YYYYMMDDHHMM; a short entry gives the parts it
// has, the separators are always written.
std::string timestamp(std::string_view validTime)
{
    auto part = [validTime](std::size_t first, std::size_t count) {
        return first >= validTime.size() ? std::string_view() : validTime.substr(first, count);
    };
    std::string text;
    text += part(0, 4);
    text += '-';
    text += part(4, 2);
    text += '-';
    text += part(6, 2);
    text += ' ';
    text += part(8, 2);
    text += ":00:00";
    return text;
}

} // namespace

void appendSpeedText(std::string &out, float knots)
{
    // nearbyint rounds halves to even as roundHalfEven does, without its
    // 32-bit range, so that a nonsense speed cannot overflow. 5.4 n never
    // ends in a half tenth: the second rounding has no tie.
    const double n = std::nearbyint(static_cast<double>(knots) / 0.54);
    const double r = n * 0.54;
    const double t = std::nearbyint(r * 10.0);
    if (!(std::fabs(t) < 1e15)) {
        char text[400];
        auto [end, ec] = std::to_chars(text, text + sizeof text, r, std::chars_format::fixed, 1);
        out.append(text, end);
        return;
    }
    long long tenths = static_cast<long long>(t);
    if (tenths < 0) {
        out += '-';
        tenths = -tenths;
    }
    appendInt(out, tenths / 10);
    out += '.';
    out += static_cast<char>('0' + tenths % 10);
}

std::string speedText(float knots)
{
    std::string text;
    appendSpeedText(text, knots);
    return text;
}

std::string outputBaseName(const WindGrid &grid)
{
    // From the grid's own bounds, so that the name always tells what the
    // files hold.
    std::string NAMEFILE = under("", {"temp", grid.DATE_REF[0]});
    NAMEFILE += '_';
    appendCorner(NAMEFILE, grid.VLAT_H, 'N', 'S');
    appendCorner(NAMEFILE, grid.VLON_B, 'E', 'W');
    appendCorner(NAMEFILE, grid.VLAT_B, 'N', 'S');
    appendCorner(NAMEFILE, grid.VLON_H, 'E', 'W');
    return NAMEFILE;
}

void writeNavFile(const Path &path, const WindGrid &grid)
{
    TextWriter writer(path, TextWriter::Mode::Atomic);
    std::string chunk;
    chunk.reserve(chunkSize + 256);
    forEachPoint(grid, [&](std::size_t b, std::size_t a, std::int64_t latitude, std::int64_t longitude) {
        chunk += "O;Track;T";
        appendInt(chunk, latitude);
        chunk += '/';
        appendInt(chunk, longitude);
        chunk += "\r\nA;Color=$0099CCFF\r\nA;ShowText=FALSE\r\nA;Visible=TRUE\r\nP; ";
        appendInt(chunk, latitude);
        chunk += "; ";
        appendInt(chunk, -longitude); // west positive here
        chunk += ";S=";
        appendSpeedText(chunk, grid.knots(0, b, a));
        chunk += " Knots A=";
        appendInt(chunk, grid.direction(0, b, a));
        chunk += "\xC2\xB0;30/12/1899\r\n\r\n";
        flushChunk(writer, chunk, chunkSize);
    });
    flushChunk(writer, chunk, 0);
    writer.commit();
}

void writeXmlFile(const Path &path, const WindGrid &grid)
{
    TextWriter writer(path, TextWriter::Mode::Atomic);
    writer.writeLine("<?xml version=\"1.0\" ?>");
    writer.writeLine("<WINDFORECAST LATRES=\"1\" LONRES=\"1\" TIMERES=\"12\" "
                     "FORECASTS=\"0,12,24,36,48,60,72,84,96,108,120,132,144,156,168\" TIMESTAMP=\""
                     + timestamp(grid.DATE_REF[0]) + "\">");
    std::string chunk;
    chunk.reserve(chunkSize + 256);
    for (std::int32_t d = 0; d < grid.INIDATE; ++d) {
        const std::size_t slot = static_cast<std::size_t>(d);
        chunk += "<GRID TM=\"";
        appendInt(chunk, d * 12);
        chunk += "\" >\r\n";
        forEachPoint(grid, [&](std::size_t b, std::size_t a, std::int64_t latitude, std::int64_t longitude) {
            chunk += "<P LAT=\"";
            appendInt(chunk, latitude);
            chunk += "\" LON=\"";
            appendInt(chunk, longitude);
            chunk += "\" TWS=\"";
            appendSpeedText(chunk, grid.knots(slot, b, a));
            chunk += "\" TWD=\"";
            appendInt(chunk, grid.direction(slot, b, a));
            chunk += "\" /> \r\n";
            flushChunk(writer, chunk, chunkSize);
        });
        chunk += "</GRID>\r\n";
    }
    chunk += " </WINDFORECAST>\r\n";
    flushChunk(writer, chunk, 0);
    writer.commit();
}

} // namespace zef
