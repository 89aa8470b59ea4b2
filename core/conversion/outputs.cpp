#include "outputs.h"

#include "numbers.h"
#include "paths.h"
#include "workerpool.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>

namespace zef {
namespace {

void appendCorner(std::string &out, std::int32_t value, char positive, char negative)
{
    appendInt(out, value < 0 ? -std::int64_t(value) : std::int64_t(value));
    out += value < 0 ? negative : positive;
}

// The speed snapped to a whole multiple of 0.54 knots, as the files write it
// before it is cut to tenths.
double snappedKnots(float knots)
{
    // nearbyint rounds halves to even as roundHalfEven does, without its
    // 32-bit range, so that a nonsense speed cannot overflow. 5.4 n never
    // ends in a half tenth: the second rounding has no tie.
    const double q = static_cast<double>(knots) / 0.54;
    double n = std::nearbyint(q);
    // An exact half of 0.54 (knots = 0.27 × odd, such as 128.25) may land on
    // either side of the half once divided by the binary 0.54. 100 × knots is
    // exact in a double, and so is 54 k + 27 in this range: the tie is tested
    // on them and goes to the even neighbour.
    if (const double k = std::floor(q); std::fabs(q) < 1e12 && 100.0 * knots == 54.0 * k + 27.0)
        n = std::fmod(k, 2.0) == 0 ? k : k + 1;
    return n * 0.54;
}

// Writes the speed text at `out`, which has room for FileWriter::slack
// characters, and returns its end.
char *putSpeedText(char *out, float knots)
{
    // A snapped speed is 0 or at least 0.54 knots, and its hundredths
    // never a half tenth; "+ 0.0" makes a calm of -0 plain 0.
    return putFixed(out, snappedKnots(knots) + 0.0, 1);
}

template<std::size_t N>
char *put(char *out, const char (&literal)[N])
{
    return std::copy(literal, literal + N - 1, out);
}

// Visits the grid's points column by column from the east edge to the west
// edge, each column from north to south: f(b, a, latitude, longitude). The
// columns from `firstColumn` (0 is the eastern edge) up to `endColumn`.
template<typename Visit>
void forEachPoint(const WindGrid &grid, Visit visit, std::size_t firstColumn = 0,
                  std::size_t endColumn = std::numeric_limits<std::size_t>::max())
{
    const std::size_t nLat = grid.nLat();
    const std::size_t nLon = std::min(grid.nLon(), endColumn);
    for (std::size_t a = firstColumn; a < nLon; ++a) {
        const std::int64_t longitude = std::int64_t(grid.VLON_H) - std::int64_t(a);
        for (std::size_t b = 0; b < nLat; ++b)
            visit(b, a, std::int64_t(grid.VLAT_H) - std::int64_t(b), longitude);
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

// The room a piece leaves for one point's text in either file: a speed text
// of up to FileWriter::slack characters and less than 192 others.
constexpr std::size_t pointRoom = FileWriter::slack + 192;

char *putInt(char *out, std::int64_t value)
{
    return std::to_chars(out, out + 24, value).ptr;
}

// Columns [firstColumn, endColumn) of the GRID element of slot d at `out`,
// which has pointRoom for each point and one more; the first piece opens the
// element and the last one closes it. Returns the end of the text.
char *formatGridPiece(char *out, const WindGrid &grid, std::int32_t d, std::size_t firstColumn,
                      std::size_t endColumn)
{
    const std::size_t slot = static_cast<std::size_t>(d);
    if (firstColumn == 0) {
        out = put(out, "<GRID TM=\"");
        out = putInt(out, d * 12);
        out = put(out, "\" >\r\n");
    }
    forEachPoint(
        grid,
        [&](std::size_t b, std::size_t a, std::int64_t latitude, std::int64_t longitude) {
            out = put(out, "<P LAT=\"");
            out = putInt(out, latitude);
            out = put(out, "\" LON=\"");
            out = putInt(out, longitude);
            out = put(out, "\" TWS=\"");
            out = putSpeedText(out, grid.knots(slot, b, a));
            out = put(out, "\" TWD=\"");
            out = putInt(out, grid.direction(slot, b, a));
            out = put(out, "\" /> \r\n");
        },
        firstColumn, endColumn);
    if (endColumn >= grid.nLon())
        out = put(out, "</GRID>\r\n");
    return out;
}

} // namespace

std::string speedText(float knots)
{
    char text[FileWriter::slack];
    return std::string(text, putSpeedText(text, knots));
}

double writtenKnots(float knots)
{
    const double r = snappedKnots(knots);
    const double t = std::nearbyint(r * 10.0);
    return std::fabs(t) < 1e15 ? t / 10.0 : r;
}

std::string outputBaseName(const WindGrid &grid, std::size_t slot)
{
    // From the grid's own bounds, so that the name always tells what the
    // files hold.
    std::string NAMEFILE = under("", {"temp", grid.DATE_REF.at(slot)});
    NAMEFILE += '_';
    appendCorner(NAMEFILE, grid.VLAT_H, 'N', 'S');
    appendCorner(NAMEFILE, grid.VLON_B, 'E', 'W');
    appendCorner(NAMEFILE, grid.VLAT_B, 'N', 'S');
    appendCorner(NAMEFILE, grid.VLON_H, 'E', 'W');
    return NAMEFILE;
}

namespace {

// Writes `slots` slots of the grid, the points of each in the order of
// forEachPoint, in pieces of some 4096 points: piece(out, d, firstColumn,
// endColumn) formats columns [firstColumn, endColumn) of slot d at `out`
// and returns the end. The pieces are formatted on the pool and written in
// order, two per thread in flight, each in a block of its own that is only
// touched as far as the text reaches.
template<typename Piece>
void writeInPieces(FileWriter &out, const WindGrid &grid, std::int32_t slots, unsigned threads, const Piece &piece)
{
    struct Text {
        std::unique_ptr<char[]> block;
        std::size_t size = 0;
    };
    const std::size_t nLon = grid.nLon();
    const std::size_t columns = std::max<std::size_t>(1, 4096 / grid.nLat());
    const std::size_t room = (columns * grid.nLat() + 1) * pointRoom;
    // The texts are declared before the pool, whose end waits for the tasks
    // using them.
    std::vector<Text> texts;
    WorkerPool pool(conversionThreads(threads, grid.pointCount()));
    texts.resize(2 * std::size_t(pool.threads()));
    for (Text &text : texts)
        text.block = std::make_unique_for_overwrite<char[]>(room);
    TasksInOrder pieces(pool, texts.size(), [&](std::size_t i) {
        const Text &text = texts[i % texts.size()];
        out.write(std::string_view(text.block.get(), text.size));
    });
    for (std::int32_t d = 0; d < slots; ++d) {
        for (std::size_t first = 0; first < nLon; first += columns) {
            pieces.makeRoom();
            Text &text = texts[pieces.started() % texts.size()];
            const std::size_t end = std::min(first + columns, nLon);
            pieces.start([&text, &piece, d, first, end] {
                text.size = static_cast<std::size_t>(piece(text.block.get(), d, first, end) - text.block.get());
            });
        }
    }
    pieces.finishAll();
}

// Columns [firstColumn, endColumn) of the track file (slot 0 only) at `out`,
// which has pointRoom for each point. Returns the end of the text.
char *formatNavPiece(char *out, const WindGrid &grid, std::size_t firstColumn, std::size_t endColumn)
{
    forEachPoint(
        grid,
        [&](std::size_t b, std::size_t a, std::int64_t latitude, std::int64_t longitude) {
            out = put(out, "O;Track;T");
            out = putInt(out, latitude);
            out = put(out, "/");
            out = putInt(out, longitude);
            out = put(out, "\r\nA;Color=$0099CCFF\r\nA;ShowText=FALSE\r\nA;Visible=TRUE\r\nP; ");
            out = putInt(out, latitude);
            out = put(out, "; ");
            out = putInt(out, -longitude); // west positive here
            out = put(out, ";S=");
            out = putSpeedText(out, grid.knots(0, b, a));
            out = put(out, " Knots A=");
            out = putInt(out, grid.direction(0, b, a));
            out = put(out, "\xC2\xB0;30/12/1899\r\n\r\n");
        },
        firstColumn, endColumn);
    return out;
}

void writeNav(FileWriter &out, const WindGrid &grid, unsigned threads)
{
    writeInPieces(out, grid, 1, threads, [&grid](char *text, std::int32_t, std::size_t first, std::size_t end) {
        return formatNavPiece(text, grid, first, end);
    });
}

void writeXml(FileWriter &out, const WindGrid &grid, unsigned threads)
{
    out.writeLine("<?xml version=\"1.0\" ?>");
    out.writeLine("<WINDFORECAST LATRES=\"1\" LONRES=\"1\" TIMERES=\"12\" "
                  "FORECASTS=\"0,12,24,36,48,60,72,84,96,108,120,132,144,156,168\" TIMESTAMP=\""
                  + timestamp(grid.DATE_REF[0]) + "\">");
    writeInPieces(out, grid, grid.INIDATE, threads,
                  [&grid](char *text, std::int32_t d, std::size_t first, std::size_t end) {
                      return formatGridPiece(text, grid, d, first, end);
                  });
    out.write(" </WINDFORECAST>\r\n");
}

} // namespace

void writeNavFile(const Path &path, const WindGrid &grid, unsigned threads)
{
    FileWriter writer(path, FileWriter::Mode::Atomic);
    writeNav(writer, grid, threads);
    writer.commit();
}

void writeXmlFile(const Path &path, const WindGrid &grid, unsigned threads)
{
    FileWriter writer(path, FileWriter::Mode::Atomic);
    writeXml(writer, grid, threads);
    writer.commit();
}

ResultFiles resultFiles(const std::string &S, const WindGrid &grid)
{
    const std::string NAMEFILE = outputBaseName(grid);
    return {toPath(S + NAMEFILE + ".nav"), toPath(S + NAMEFILE + ".XML")};
}

void writeResultFiles(const ResultFiles &files, const WindGrid &grid, const std::function<void()> &navWritten)
{
    FileWriter nav(files.nav, FileWriter::Mode::Atomic);
    writeNav(nav, grid, 0);
    if (navWritten)
        navWritten();
    FileWriter xml(files.xml, FileWriter::Mode::Atomic);
    writeXml(xml, grid, 0);
    commitTogether(nav, xml);
}

std::string writtenLine(const ResultFiles &files, const WindGrid &grid)
{
    std::string line = "Wrote " + fromPath(files.nav.filename()) + " and " + fromPath(files.xml.filename()) + " in "
                     + displayPath(files.nav.parent_path()) + ": ";
    const auto day = [&grid](std::int32_t d) {
        return dayTimeText(validTimeMinutes(grid.DATE_REF[std::size_t(d)]), WithYear::No);
    };
    if (grid.INIDATE == 0)
        return line + "no slot";
    if (grid.INIDATE == 1)
        return line + "1 slot, " + day(0) + " UTC";
    return line + std::to_string(grid.INIDATE) + " slots, " + day(0) + " to " + day(grid.INIDATE - 1) + " UTC";
}

} // namespace zef
