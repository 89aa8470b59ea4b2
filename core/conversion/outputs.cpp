#include "outputs.h"

#include "numbers.h"
#include "paths.h"
#include "workerpool.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

namespace zef {
namespace {

void appendCorner(std::string &out, std::int32_t value, char positive, char negative)
{
    appendInt(out, value < 0 ? -std::int64_t(value) : std::int64_t(value));
    out += value < 0 ? negative : positive;
}

// How many whole multiples of 0.54 knots the speed is snapped to, as the
// files write it before it is cut to tenths.
double snappedMultiple(float knots)
{
    // nearbyint rounds halves to even as roundHalfEven does, without its
    // 32-bit range, so that a nonsense speed cannot overflow.
    const double q = static_cast<double>(knots) / 0.54;
    double n = std::nearbyint(q);
    // An exact half of 0.54 (knots = 0.27 × odd, such as 128.25) may land on
    // either side of the half once divided by the binary 0.54. 100 × knots is
    // exact in a double, and so is 54 k + 27 in this range: the tie is tested
    // on them and goes to the even neighbour.
    if (const double k = std::floor(q); std::fabs(q) < 1e12 && 100.0 * knots == 54.0 * k + 27.0)
        n = std::fmod(k, 2.0) == 0 ? k : k + 1;
    return n;
}

// The snapped speed itself; 5.4 n never ends in a half tenth, so the second
// rounding has no tie.
double snappedKnots(float knots)
{
    return snappedMultiple(knots) * 0.54;
}

// A short text copied whole: its bytes, then as many as it has.
struct ShortText {
    static constexpr std::size_t room = 32;
    char bytes[room] = {};
    std::uint8_t size = 0;

    template<typename Format>
    static ShortText of(Format format)
    {
        char text[FileWriter::slack];
        const auto length = static_cast<std::size_t>(format(text) - text);
        ShortText made;
        if (length >= room)
            throw std::length_error("ShortText");
        std::copy(text, text + length, made.bytes);
        made.size = static_cast<std::uint8_t>(length);
        return made;
    }
};

// Copies all the text's room, which `out` has, and moves on by its size:
// one fixed-length copy costs less than a copy of the size it holds.
inline char *put(char *out, const ShortText &text)
{
    std::memcpy(out, text.bytes, ShortText::room);
    return out + text.size;
}

// The speed texts of the first multiples of 0.54 knots, which cover every
// wind: made once by the exact formatter, so that they are its text to the
// byte, and copied for each point after that.
class SpeedTexts {
public:
    static constexpr std::size_t count = 4096;

    SpeedTexts()
    {
        for (std::size_t n = 0; n < count; ++n)
            texts_[n] = ShortText::of([n](char *out) { return putFixed(out, double(n) * 0.54 + 0.0, 1); });
    }
    static const SpeedTexts &shared()
    {
        static const SpeedTexts texts;
        return texts;
    }
    // The text at `out` (which has room for FileWriter::slack characters)
    // and its end.
    char *put(char *out, float knots) const
    {
        // A snapped speed is 0 or at least 0.54 knots, and its hundredths
        // never a half tenth; "+ 0.0" makes a calm of -0 plain 0.
        const double n = snappedMultiple(knots);
        if (n >= 0 && n < double(count))
            return zef::put(out, texts_[static_cast<std::size_t>(n)]);
        return putFixed(out, n * 0.54 + 0.0, 1);
    }

private:
    std::array<ShortText, count> texts_;
};

// Writes the speed text at `out`, which has room for FileWriter::slack
// characters, and returns its end.
char *putSpeedText(char *out, float knots)
{
    return SpeedTexts::shared().put(out, knots);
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

// What a line of either file writes around its speed, in ready texts: by
// latitude index b, by longitude index a and by direction. Made once per
// grid, so that a line is a few copies; a direction outside 0 to 359 (none
// that the table reader makes) is formatted as it comes.
class LineTexts {
public:
    using Format = std::function<char *(char *out, std::int64_t value)>;

    LineTexts(const WindGrid &grid, const Format &latitude, const Format &longitude, Format direction)
        : direction_(std::move(direction))
    {
        for (std::size_t b = 0; b < grid.nLat(); ++b)
            byLatitude_.push_back(textOf(latitude, std::int64_t(grid.VLAT_H) - std::int64_t(b)));
        for (std::size_t a = 0; a < grid.nLon(); ++a)
            byLongitude_.push_back(textOf(longitude, std::int64_t(grid.VLON_H) - std::int64_t(a)));
        for (std::int32_t value = 0; value < directions; ++value)
            byDirection_[std::size_t(value)] = textOf(direction_, value);
    }

    const ShortText &latitude(std::size_t b) const { return byLatitude_[b]; }
    const ShortText &longitude(std::size_t a) const { return byLongitude_[a]; }
    char *putDirection(char *out, std::int32_t value) const
    {
        if (value >= 0 && value < directions)
            return put(out, byDirection_[std::size_t(value)]);
        return direction_(out, value);
    }

private:
    static constexpr std::int32_t directions = 360;

    static ShortText textOf(const Format &format, std::int64_t value)
    {
        return ShortText::of([&](char *out) { return format(out, value); });
    }

    Format direction_;
    std::vector<ShortText> byLatitude_;
    std::vector<ShortText> byLongitude_;
    std::array<ShortText, directions> byDirection_;
};

// "<P LAT="45" LON="-5" TWS="12.4" TWD="270" /> ": the latitude's text
// holds what comes before the longitude, the longitude's what comes before
// the speed, the direction's the rest of the line.
LineTexts xmlLineTexts(const WindGrid &grid)
{
    return LineTexts(
        grid,
        [](char *out, std::int64_t latitude) {
            out = put(out, "<P LAT=\"");
            out = putInt(out, latitude);
            return put(out, "\" LON=\"");
        },
        [](char *out, std::int64_t longitude) {
            out = putInt(out, longitude);
            return put(out, "\" TWS=\"");
        },
        [](char *out, std::int64_t direction) {
            out = put(out, "\" TWD=\"");
            out = putInt(out, direction);
            return put(out, "\" /> \r\n");
        });
}

// Columns [firstColumn, endColumn) of the GRID element of slot d at `out`,
// which has pointRoom for each point and one more; the first piece opens the
// element and the last one closes it. Returns the end of the text.
char *formatGridPiece(char *out, const WindGrid &grid, const LineTexts &texts, std::int32_t d,
                      std::size_t firstColumn, std::size_t endColumn)
{
    const std::size_t slot = static_cast<std::size_t>(d);
    if (firstColumn == 0) {
        out = put(out, "<GRID TM=\"");
        out = putInt(out, d * 12);
        out = put(out, "\" >\r\n");
    }
    const SpeedTexts &speeds = SpeedTexts::shared();
    forEachPoint(
        grid,
        [&](std::size_t b, std::size_t a, std::int64_t, std::int64_t) {
            out = put(out, texts.latitude(b));
            out = put(out, texts.longitude(a));
            out = speeds.put(out, grid.knots(slot, b, a));
            out = texts.putDirection(out, grid.direction(slot, b, a));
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

// The result files go out in pieces of whole columns, some 4096 points:
// how many columns a piece takes, and the room its text needs.
struct Pieces {
    explicit Pieces(const WindGrid &grid)
        : columns(std::max<std::size_t>(1, 4096 / grid.nLat())), room((columns * grid.nLat() + 1) * pointRoom)
    {
    }
    std::size_t columns;
    std::size_t room;
};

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
    const Pieces pieceSize(grid);
    const std::size_t columns = pieceSize.columns;
    // The texts are declared before the pool, whose end waits for the tasks
    // using them.
    std::vector<Text> texts;
    WorkerPool pool(conversionThreads(threads, grid.pointCount()));
    texts.resize(2 * std::size_t(pool.threads()));
    for (Text &text : texts)
        text.block = std::make_unique_for_overwrite<char[]>(pieceSize.room);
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

// "O;Track;T45/-5", the three attribute lines, "P; 45; 5;S=12.4 Knots
// A=270°;30/12/1899" and an empty line: the latitude's text is the one
// number, the longitude's has the "/" before it, the direction's holds the
// rest of the block.
LineTexts navLineTexts(const WindGrid &grid)
{
    return LineTexts(
        grid, [](char *out, std::int64_t latitude) { return putInt(out, latitude); },
        [](char *out, std::int64_t longitude) {
            out = put(out, "/");
            return putInt(out, longitude);
        },
        [](char *out, std::int64_t direction) {
            out = put(out, " Knots A=");
            out = putInt(out, direction);
            return put(out, "\xC2\xB0;30/12/1899\r\n\r\n");
        });
}

// Columns [firstColumn, endColumn) of the track file (slot 0 only) at `out`,
// which has pointRoom for each point. Returns the end of the text.
char *formatNavPiece(char *out, const WindGrid &grid, const LineTexts &texts, std::size_t firstColumn,
                     std::size_t endColumn)
{
    const SpeedTexts &speeds = SpeedTexts::shared();
    forEachPoint(
        grid,
        [&](std::size_t b, std::size_t a, std::int64_t, std::int64_t longitude) {
            out = put(out, "O;Track;T");
            out = put(out, texts.latitude(b));
            out = put(out, texts.longitude(a));
            out = put(out, "\r\nA;Color=$0099CCFF\r\nA;ShowText=FALSE\r\nA;Visible=TRUE\r\nP; ");
            out = put(out, texts.latitude(b));
            out = put(out, "; ");
            out = putInt(out, -longitude); // west positive here
            out = put(out, ";S=");
            out = speeds.put(out, grid.knots(0, b, a));
            out = texts.putDirection(out, grid.direction(0, b, a));
        },
        firstColumn, endColumn);
    return out;
}

void writeNav(FileWriter &out, const WindGrid &grid, unsigned threads)
{
    const LineTexts texts = navLineTexts(grid);
    writeInPieces(out, grid, 1, threads,
                  [&grid, &texts](char *text, std::int32_t, std::size_t first, std::size_t end) {
                      return formatNavPiece(text, grid, texts, first, end);
                  });
}

// The declaration and the root's start, which names the time of slot 0.
std::string xmlHead(const WindGrid &grid)
{
    return "<?xml version=\"1.0\" ?>\r\n"
           "<WINDFORECAST LATRES=\"1\" LONRES=\"1\" TIMERES=\"12\" "
           "FORECASTS=\"0,12,24,36,48,60,72,84,96,108,120,132,144,156,168\" TIMESTAMP=\""
           + timestamp(grid.DATE_REF[0]) + "\">\r\n";
}

void writeXmlEnd(FileWriter &out)
{
    out.write(" </WINDFORECAST>\r\n");
}

void writeXml(FileWriter &out, const WindGrid &grid, unsigned threads)
{
    out.write(xmlHead(grid));
    const LineTexts texts = xmlLineTexts(grid);
    writeInPieces(out, grid, grid.INIDATE, threads,
                  [&grid, &texts](char *text, std::int32_t d, std::size_t first, std::size_t end) {
                      return formatGridPiece(text, grid, texts, d, first, end);
                  });
    writeXmlEnd(out);
}

// Writes piece(out, firstColumn, endColumn) for all the grid's columns,
// some 4096 points at a time, on the caller's thread.
template<typename Piece>
void writeAllPieces(FileWriter &out, const WindGrid &grid, const Piece &piece)
{
    const std::size_t nLon = grid.nLon();
    const Pieces pieceSize(grid);
    const std::size_t columns = pieceSize.columns;
    const auto block = std::make_unique_for_overwrite<char[]>(pieceSize.room);
    for (std::size_t first = 0; first < nLon; first += columns) {
        const char *end = piece(block.get(), first, std::min(first + columns, nLon));
        out.write(std::string_view(block.get(), static_cast<std::size_t>(end - block.get())));
    }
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

struct ResultWriter::Texts {
    LineTexts xml;
};

// Starts the disk writes of what the files have been handed so far, on a
// thread of its own, beside the writing thread.
struct ResultWriter::Writeback {
    Writeback() : thread([this] { run(); }) {}
    ~Writeback()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
            changed.notify_all();
        }
        thread.join();
    }

    // On the writing thread, after writing to `file`.
    void ask(const FileWriter &file)
    {
        std::lock_guard<std::mutex> lock(mutex);
        asked.emplace_back(&file, file.handedOver());
        changed.notify_all();
    }

    void run()
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (true) {
            changed.wait(lock, [this] { return stopping || !asked.empty(); });
            if (stopping)
                return;
            const auto [file, upTo] = asked.front();
            asked.erase(asked.begin());
            std::uint64_t &from = started[file];
            const std::uint64_t first = std::exchange(from, upTo);
            lock.unlock();
            file->startWriteback(first, upTo);
            lock.lock();
        }
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<const FileWriter *, std::uint64_t>> asked;
    std::map<const FileWriter *, std::uint64_t> started;
    bool stopping = false;
    std::thread thread;
};

ResultWriter::ResultWriter(std::string S) : S_(std::move(S)) {}

ResultWriter::ResultWriter(ResultFiles files) : files_(std::move(files)) {}

ResultWriter::~ResultWriter()
{
    finish(false);
}

void ResultWriter::slotFilled(const WindGrid &grid, std::size_t d)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (closing_)
        return;
    if (!writer_.joinable())
        writer_ = std::thread([this, &grid] { writeInOrder(grid); });
    queue_.push_back(d);
    changed_.notify_all();
}

void ResultWriter::writeInOrder(const WindGrid &grid)
{
    const Texts texts{xmlLineTexts(grid)};
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
        changed_.wait(lock, [this] { return closing_ || !queue_.empty(); });
        if (queue_.empty() || dropping_ || failed_)
            return;
        const std::size_t d = queue_.front();
        queue_.pop_front();
        lock.unlock();
        std::exception_ptr failed;
        try {
            writeSlot(grid, texts, d);
        } catch (...) {
            failed = std::current_exception();
        }
        lock.lock();
        if (failed)
            failed_ = failed;
    }
}

// On the writing thread, in slot order, beside the value pass filling the
// slots after d.
void ResultWriter::writeSlot(const WindGrid &grid, const Texts &texts, std::size_t d)
{
    if (d == 0) {
        if (!files_)
            files_ = resultFiles(S_, grid);
        nav_ = std::make_unique<FileWriter>(files_->nav, FileWriter::Mode::Atomic);
        const LineTexts navTexts = navLineTexts(grid);
        writeAllPieces(*nav_, grid, [&](char *out, std::size_t first, std::size_t end) {
            return formatNavPiece(out, grid, navTexts, first, end);
        });
        writeback_ = std::make_unique<Writeback>();
        writeback_->ask(*nav_);
        xml_ = std::make_unique<FileWriter>(files_->xml, FileWriter::Mode::Atomic);
        xml_->write(xmlHead(grid));
    }
    writeAllPieces(*xml_, grid, [&](char *out, std::size_t first, std::size_t end) {
        return formatGridPiece(out, grid, texts.xml, static_cast<std::int32_t>(d), first, end);
    });
    writeback_->ask(*xml_);
}

void ResultWriter::finish(bool whole)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
        dropping_ = dropping_ || !whole;
        changed_.notify_all();
    }
    if (writer_.joinable())
        writer_.join();
}

ResultFiles ResultWriter::commit()
{
    if (failed_)
        std::rethrow_exception(failed_);
    if (!xml_)
        throw std::logic_error("ResultWriter::commit before a slot was written");
    writeback_.reset();
    writeXmlEnd(*xml_);
    commitTogether(*nav_, *xml_);
    return *files_;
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
