#include "probetablereader.h"

#include "error.h"
#include "mapzone.h"
#include "numbers.h"
#include "paths.h"
#include "probetableformat.h"
#include "wind.h"
#include "workerpool.h"
#include "workfiles.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>
#include <vector>

namespace zef {
namespace {

constexpr auto npos = std::string_view::npos;

// Positions below are 0-based; the comments give the 1-based character
// numbers of the table's layout.

// Characters [from, to) of the line; empty where that range is empty or lies
// beyond the line.
std::string_view cut(std::string_view line, std::size_t from, std::size_t to)
{
    if (from >= to || from >= line.size())
        return {};
    return line.substr(from, to - from);
}

// `count` characters from `first`, as many as the line has.
std::string_view chars(std::string_view line, std::size_t first, std::size_t count)
{
    return first >= line.size() ? std::string_view() : line.substr(first, count);
}

struct LabelParts {
    std::string_view latitude;
    std::string_view longitude;
};

// A label without "/" has no latitude part and is all longitude.
LabelParts splitLabel(std::string_view label)
{
    const std::size_t slash = label.find('/');
    if (slash == npos)
        return {{}, label};
    return {label.substr(0, slash), label.substr(slash + 1)};
}

// The first field: the element the row holds.
std::string_view elementOf(std::string_view row)
{
    return row.substr(0, row.find(probetable::separator));
}

// Only wind rows take part in the pairing; any other element of the table
// (and an empty line) is passed over.
bool isWindRow(std::string_view row)
{
    const std::string_view element = elementOf(row);
    return element == probetable::eastwardWind || element == probetable::northwardWind;
}

// Characters 12 to 23: the reference time.
std::string_view referenceTimeOf(std::string_view row)
{
    return chars(row, 11, 12);
}

// Characters 25 to 36: the valid time.
std::string_view validTimeOf(std::string_view row)
{
    return chars(row, 24, 12);
}

std::string pointText(std::int32_t latitude, std::int32_t longitude)
{
    std::string text;
    appendInt(text, latitude);
    text += '/';
    appendInt(text, longitude);
    return text;
}

std::string lineText(std::size_t lineNumber)
{
    return "Line " + intText(static_cast<long long>(lineNumber)) + " of the probe table";
}

// The check file's speed: a blank, then nine decimals in scientific form.
char *putCheckSpeed(char *out, float knots)
{
    *out++ = ' ';
    return putScientific(out, static_cast<double>(knots), 9);
}

// Walks the wind rows of the table; other rows are passed over unread. A
// row's head is looked at first, so that a row that is not kept is never
// copied.
class WindRows {
public:
    // The head holds characters 1 to 36: the element and the valid time.
    static constexpr std::size_t headLength = 36;

    explicit WindRows(TextReader &reader) : reader_(reader) {}

    void readHeader(std::string &header)
    {
        reader_.readLine(header);
        lineNumber_ = 1;
    }

    // Moves to the next wind row and gives its head, valid until the row is
    // taken or skipped; false at the end of the table.
    bool next(std::string_view &head, std::size_t &lineNumber)
    {
        while (!reader_.atEnd()) {
            ++lineNumber_;
            head = reader_.peekLine(headLength);
            if (isWindRow(head)) {
                lineNumber = lineNumber_;
                return true;
            }
            reader_.skipLine();
        }
        return false;
    }
    void take(std::string &row) { reader_.readLine(row); }
    void skip() { reader_.skipLine(); }

private:
    TextReader &reader_;
    std::size_t lineNumber_ = 0;
};

// Runs a pass; an error that names no file (a conversion, a rule of the
// table) is raised again naming the table.
template<typename Pass>
auto namingTable(const Path &table, Pass pass)
{
    try {
        return pass();
    } catch (const Error &e) {
        if (!e.path().empty())
            throw;
        throw Error(e.what(), displayPath(table));
    }
}

std::string areaText(const GridBounds &bounds)
{
    return "(" + pointText(bounds.VLAT_H, bounds.VLON_B) + " to " + pointText(bounds.VLAT_B, bounds.VLON_H)
           + ")";
}

std::size_t cellOf(const GridBounds &bounds, const PointLabel &label)
{
    const auto b = static_cast<std::size_t>(std::int64_t(bounds.VLAT_H) - label.latitude);
    const auto a = static_cast<std::size_t>(std::int64_t(bounds.VLON_H) - label.longitude);
    return b * static_cast<std::size_t>(std::int64_t(bounds.VLON_H) - bounds.VLON_B + 1) + a;
}

// A value of a kept row: a number, not the decoder's 9999 for a point
// outside the GRIB file's grid, and within what a wind can be.
float windValue(std::string_view text, std::size_t lineNumber, const PointLabel &label)
{
    const float value = toFloat(text);
    if (value == float(probetable::missingValue))
        throw Error("LAT/LON " + pointText(label.latitude, label.longitude) + " is outside the GRIB file's area");
    if (!(std::fabs(value) <= windComponentLimit))
        throw Error(lineText(lineNumber) + ": the value " + std::string(text) + " at "
                    + pointText(label.latitude, label.longitude) + " is beyond any wind (more than "
                    + intText(static_cast<long long>(windComponentLimit)) + " m/s)");
    return value;
}

std::string countError(std::size_t lineNumber, const char *fewerOrMore, std::size_t labels)
{
    return lineText(lineNumber) + " has " + fewerOrMore + " values than the header has point labels ("
           + intText(static_cast<long long>(labels)) + ")";
}

// A row of another component or time in place of the V row would mix two
// forecast times; a V row missing at the end fails on its values.
void requireWindPair(const RowPair &rows)
{
    const bool uIsU = elementOf(rows.U) == probetable::eastwardWind;
    if (!uIsU || (!rows.V.empty() && (elementOf(rows.V) != probetable::northwardWind || validTimeOf(rows.V) != validTimeOf(rows.U))))
        throw Error(lineText(uIsU ? rows.vLine : rows.uLine)
                    + ": a UGRD row must be followed by the VGRD row of the same time");
}

// Walks the values of one row: `start` is the separator before the value
// at hand (NU1 or NV1), `next` where the search for the one after it starts
// (NU2 or NV2), from character 29 on.
struct ValueCursor {
    std::string_view row;
    std::size_t lineNumber = 0;
    std::size_t labels = 0;
    std::size_t start = npos;
    std::size_t next = 28;

    // To the separator before the next value, which the row must have.
    void seek()
    {
        start = row.find(probetable::separator, next);
        if (start == npos)
            throw Error(countError(lineNumber, "fewer", labels));
    }

    // The text of the value at hand, up to the next separator or, for the
    // last value, to the end of the row, which then holds no separator.
    std::string_view take(bool last)
    {
        next = last ? row.size() : row.find(probetable::separator, start + 1);
        if (next == npos)
            throw Error(countError(lineNumber, "fewer", labels));
        const std::string_view text = cut(row, start + 1, next);
        if (last && text.find(probetable::separator) != npos)
            throw Error(countError(lineNumber, "more", labels));
        return text;
    }
};

// One row pair of the table, U and V, with their line numbers.
struct RowTexts {
    std::string U;
    std::string V;
    std::size_t uLine = 0;
    std::size_t vLine = 0;
    RowPair view() const { return {U, V, uLine, vLine}; }
};

// One slot on its way: its row pair in (two, the forecast times either side,
// for a filled slot), its lines of the value check file out.
struct SlotWork {
    RowTexts rows;
    RowTexts after;
    std::optional<double> weight; // of `after`, for a filled slot
    std::vector<WindComponents> values;
    std::vector<WindComponents> valuesAfter;
    std::string checkLines;
};

// A speed line of 16 characters (17 with a sign no speed has) and a
// direction line of at most 3, each with CR LF.
constexpr std::size_t checkLinesPerPoint = 17 + 2 + 3 + 2;

// U and V of a filled slot, linear in time between the two forecasts, from
// the values as they were read.
void interpolate(std::vector<WindComponents> &values, const std::vector<WindComponents> &after, double weight)
{
    for (std::size_t k = 0; k < values.size(); ++k) {
        const auto along = [weight](float first, float second) {
            return float(double(first) + (double(second) - double(first)) * weight);
        };
        values[k] = {along(values[k].U, after[k].U), along(values[k].V, after[k].V)};
    }
}

// Cuts the slot's rows and fills its cells and check lines. Slots share
// nothing but the grid, each its own cells of it, so they run side by side.
void fillSlot(SlotWork &slot, std::size_t d, std::span<const PointLabel> labels, WindGrid &grid)
{
    rowPairValues(slot.rows.view(), labels, slot.values);
    if (slot.weight) {
        rowPairValues(slot.after.view(), labels, slot.valuesAfter);
        interpolate(slot.values, slot.valuesAfter, *slot.weight);
    }
    const std::vector<WindComponents> &values = slot.values;
    slot.checkLines.resize(values.size() * checkLinesPerPoint);
    char *out = slot.checkLines.data();
    for (std::size_t k = 0; k < values.size(); ++k) {
        const auto [VALU, VALV] = values[k];
        const std::size_t b = static_cast<std::size_t>(std::int64_t(grid.VLAT_H) - labels[k].latitude);
        const std::size_t a = static_cast<std::size_t>(std::int64_t(grid.VLON_H) - labels[k].longitude);
        const float WIND_ABS = windSpeedKnots(VALU, VALV);
        const std::int32_t WIND_DIR = windDirection(VALU, VALV);
        grid.knots(d, b, a) = WIND_ABS;
        grid.direction(d, b, a) = WIND_DIR;
        out = putCheckSpeed(out, WIND_ABS);
        *out++ = '\r';
        *out++ = '\n';
        out = std::to_chars(out, out + 3, WIND_DIR).ptr;
        *out++ = '\r';
        *out++ = '\n';
    }
    slot.checkLines.resize(static_cast<std::size_t>(out - slot.checkLines.data()));
}

void writeLabelLines(FileWriter &checks, const std::vector<PointLabel> &labels)
{
    // Straight into the writer's buffer: two numbers of at most 11
    // characters and 5 others fit its slack.
    for (const PointLabel &label : labels) {
        char *out = checks.cursor();
        out = std::to_chars(out, out + 11, label.latitude).ptr;
        out = std::copy_n(" / ", 3, out);
        out = std::to_chars(out, out + 11, label.longitude).ptr;
        *out++ = '\r';
        *out++ = '\n';
        checks.advance(out);
    }
}

// The slot that the pair whose U row starts with `head` fills, if any.
std::optional<WindGrid::NewSlot> slotOf(WindGrid::SlotProgress &progress, std::string_view head, std::size_t uLine)
{
    const std::int32_t hour = rowHour(head); // its error is the integer's own
    try {
        return WindGrid::nextSlot(progress, hour, validTimeOf(head));
    } catch (const Error &e) {
        throw Error(lineText(uLine) + ": " + e.what());
    }
}

// Notes the valid time of each pair in `times`, and with filling off
// whether filling would make it fill a slot: a time that is no date is not
// examined further, as such a pair is skipped when filling is off.
class TimesSeen {
public:
    TimesSeen(FillTimes fill, TableTimes &times) : asking_(fill == FillTimes::Off), times_(times) {}
    void note(std::string_view head)
    {
        const std::string_view validTime = validTimeOf(head);
        if (times_.first.empty())
            times_.first = validTime;
        times_.last = validTime;
        if (!asking_)
            return;
        try {
            if (WindGrid::nextSlot(withFilling_, rowHour(head), validTime))
                ++times_.slotsWhenFilled;
        } catch (const Error &) {
            asking_ = false;
        }
    }

private:
    bool asking_;
    WindGrid::SlotProgress withFilling_{FillTimes::On};
    TableTimes &times_;
};

// The pair whose U row is at hand: skipped unread, or taken into `pair`
// with a V row missing at the end read as empty.
void skipPair(WindRows &rows)
{
    std::string_view head;
    std::size_t vLine = 0;
    rows.skip();
    if (rows.next(head, vLine))
        rows.skip();
}

void takePair(WindRows &rows, std::size_t uLine, RowTexts &pair)
{
    rows.take(pair.U);
    pair.uLine = uLine;
    pair.V.clear();
    std::string_view head;
    if (rows.next(head, pair.vLine))
        rows.take(pair.V);
}

// Hands slot d its rows (for a filled slot the pairs either side) and
// notes its times in the grid.
void prepareSlot(SlotWork &job, std::size_t d, const WindGrid::NewSlot &slot, const RowTexts &pair,
                 const RowTexts &pairBefore, WindGrid &grid)
{
    if (slot.filled) {
        job.rows = pairBefore;
        job.after = pair;
        job.weight = slot.weight;
    } else {
        job.rows = pair;
        job.weight.reset();
    }
    grid.DATE_REF[d] = slot.time;
    grid.RUN_REF[d] = referenceTimeOf(pair.U);
    grid.interpolated[d] = slot.filled;
}

// The rows, in pairs of U and V; the slot rule says which pairs fill the
// slots. Kept slots are cut and computed on the pool while the rows after
// them are read, and their check lines written in order. A slot's buffers
// serve again the slots after them; they are declared before the pool,
// whose end waits for the tasks using them.
void readSlots(WindRows &rows, FileWriter &checks, const std::vector<PointLabel> &labels, WindGrid &grid,
               FillTimes fill, unsigned threads, SlotOutput *output)
{
    std::vector<SlotWork> work;
    WorkerPool pool(conversionThreads(threads, labels.size()));
    work.resize(std::min<std::size_t>(pool.threads() + 1, WindGrid::slotCount));
    // Told once every task has ended, whatever became of them: declared
    // before the tasks, whose end waits for them.
    struct OutputEnd {
        SlotOutput *output;
        bool whole = false;
        ~OutputEnd()
        {
            if (output)
                output->finish(whole);
        }
    } ended{output};
    TasksInOrder slots(pool, work.size(), [&](std::size_t d) {
        checks.write(work[d % work.size()].checkLines);
        if (output)
            output->slotFilled(grid, d);
    });
    grid.INIDATE = 0;
    WindGrid::SlotProgress progress(fill);
    // When filling, every pair is read, for the slot after it may be
    // filled from it; otherwise only the pairs that fill a slot are.
    RowTexts pair;
    RowTexts pairBefore;
    grid.tableTimes = {};
    TimesSeen seen(fill, grid.tableTimes);
    try {
        std::string_view head;
        std::size_t uLine = 0;
        while (rows.next(head, uLine)) {
            seen.note(head);
            const std::optional<WindGrid::NewSlot> slot = slotOf(progress, head, uLine);
            if (!slot && (fill == FillTimes::Off || progress.ended)) {
                skipPair(rows);
                continue;
            }
            std::swap(pair, pairBefore);
            takePair(rows, uLine, pair);
            if (!slot)
                continue;
            const std::size_t d = static_cast<std::size_t>(grid.INIDATE++);
            slots.makeRoom();
            SlotWork &job = work[d % work.size()];
            prepareSlot(job, d, *slot, pair, pairBefore, grid);
            slots.start([&job, d, &labels, &grid] { fillSlot(job, d, labels, grid); });
        }
        slots.finishAll();
    } catch (...) {
        // A fault in a line of the table: the slots still out lie before
        // it, and the first of them that fails is the first fault.
        slots.raiseEarlierError();
        throw;
    }
    ended.whole = true;
}

} // namespace

HeaderCorners headerCorners(std::string_view header)
{
    HeaderCorners corners;
    const std::size_t found = header.find(probetable::validTimeField);
    corners.VTIME = found == npos ? 0 : found + 1;
    // From character VTIME + 10 up to the first ";" at or after VTIME + 11.
    std::size_t labelEnd = header.find(probetable::separator, corners.VTIME + 10);
    if (labelEnd == npos)
        labelEnd = header.size();
    corners.REFLB = cut(header, corners.VTIME + 9, labelEnd);
    const std::size_t lastSeparator = header.rfind(probetable::separator);
    corners.REFRH = lastSeparator == npos ? header : header.substr(lastSeparator + 1);
    const LabelParts first = splitLabel(corners.REFLB);
    const LabelParts last = splitLabel(corners.REFRH);
    corners.LAT_B = first.latitude;
    corners.LON_B = first.longitude;
    corners.LAT_H = last.latitude;
    corners.LON_H = last.longitude;
    return corners;
}

GridBounds gridBounds(const HeaderCorners &corners, std::int32_t &LATLON)
{
    GridBounds bounds;
    bounds.VLAT_B = toInt32(corners.LAT_B);
    bounds.VLAT_H = toInt32(corners.LAT_H);
    bounds.VLON_B = toInt32(corners.LON_B);
    bounds.VLON_H = toInt32(corners.LON_H);
    orderBounds(bounds.VLAT_B, bounds.VLAT_H, LATLON);
    orderBounds(bounds.VLON_B, bounds.VLON_H, LATLON);
    // Labels from a damaged table could ask for a grid of any size.
    if (bounds.VLAT_B < -90 || bounds.VLAT_H > 90 || bounds.VLON_B < -180 || bounds.VLON_H > 180)
        throw Error(lineText(1) + ": the area of the first and last labels " + areaText(bounds)
                    + " reaches beyond latitude -90 to 90 and longitude -180 to 180");
    return bounds;
}

std::vector<PointLabel> pointLabels(std::string_view header, const GridBounds &bounds)
{
    const std::size_t cells = (std::size_t(std::int64_t(bounds.VLAT_H) - bounds.VLAT_B) + 1)
                              * (std::size_t(std::int64_t(bounds.VLON_H) - bounds.VLON_B) + 1);
    std::vector<PointLabel> labels;
    std::vector<bool> named(cells, false);
    const std::size_t NLAST = header.rfind(probetable::separator);
    // The first ";" at or after character 30 ends "validTime".
    for (std::size_t N12 = 29; NLAST != npos && N12 <= NLAST;) {
        const std::size_t N11 = header.find(probetable::separator, N12);
        N12 = N11 == NLAST ? header.size() : header.find(probetable::separator, N11 + 1);
        const std::size_t PSLASH = header.find('/', N11);
        PointLabel label;
        label.latitude = toInt32(PSLASH == npos ? std::string_view() : cut(header, N11 + 1, PSLASH));
        label.longitude = toInt32(cut(header, PSLASH + 1, N12));
        if (label.latitude < bounds.VLAT_B || label.latitude > bounds.VLAT_H || label.longitude < bounds.VLON_B
            || label.longitude > bounds.VLON_H)
            throw Error(lineText(1) + ": the point label " + pointText(label.latitude, label.longitude)
                        + " lies outside the area of the first and last labels " + areaText(bounds));
        const std::size_t cell = cellOf(bounds, label);
        if (named[cell])
            throw Error(lineText(1) + ": the point label " + pointText(label.latitude, label.longitude)
                        + " appears twice");
        named[cell] = true;
        labels.push_back(label);
    }
    if (labels.size() < cells) {
        // The first point without a label, north to south and west to east.
        for (std::int32_t latitude = bounds.VLAT_H; latitude >= bounds.VLAT_B; --latitude)
            for (std::int32_t longitude = bounds.VLON_B; longitude <= bounds.VLON_H; ++longitude)
                if (!named[cellOf(bounds, {latitude, longitude})])
                    throw Error(lineText(1) + ": the point " + pointText(latitude, longitude) + " of the area "
                                + areaText(bounds) + " has no point label");
    }
    return labels;
}

std::int32_t rowHour(std::string_view U)
{
    return toInt32(chars(U, 32, 2)); // characters 33 and 34
}

void rowPairValues(const RowPair &rows, std::span<const PointLabel> labels, std::vector<WindComponents> &values)
{
    requireWindPair(rows);
    // Both rows are cut by their own separators, from the first ";" at or
    // after character 29; the V row's last value runs to its end when the
    // U row reaches its last value.
    values.clear();
    values.reserve(labels.size());
    ValueCursor U{rows.U, rows.uLine, labels.size()};
    ValueCursor V{rows.V, rows.vLine, labels.size()};
    const std::size_t NULAST = rows.U.rfind(probetable::separator);
    for (std::size_t k = 0; NULAST != npos && U.next <= NULAST; ++k) {
        if (k == labels.size())
            throw Error(countError(rows.uLine, "more", labels.size()));
        U.seek();
        const bool last = U.start == NULAST;
        if (last && k + 1 < labels.size())
            throw Error(countError(rows.uLine, "fewer", labels.size()));
        const float VALU = windValue(U.take(last), rows.uLine, labels[k]);
        std::string_view textV; // a missing V row has only empty values
        if (!rows.V.empty()) {
            V.seek();
            textV = V.take(last);
        }
        const float VALV = windValue(textV, rows.vLine, labels[k]);
        values.push_back({VALU, VALV});
    }
    if (values.size() < labels.size())
        throw Error(countError(rows.uLine, "fewer", labels.size()));
}

WindGrid readExtent(const Path &table, const Path &checkFile, std::int32_t &LATLON)
{
    return namingTable(table, [&] {
        TextReader LECT(table);
        FileWriter ECR(checkFile);
        std::string DATA;
        LECT.readLine(DATA);
        const HeaderCorners corners = headerCorners(DATA);
        ECR.writeLine(intText(static_cast<long long>(corners.VTIME)));
        for (std::string_view line : {corners.REFLB, corners.REFRH, corners.LAT_B, corners.LON_B, corners.LAT_H,
                                      corners.LON_H})
            ECR.writeLine(line);
        const GridBounds bounds = gridBounds(corners, LATLON);
        ECR.writeLine("lat_B" + intText(bounds.VLAT_B));
        ECR.writeLine("lon_B" + intText(bounds.VLON_B));
        ECR.writeLine("lat_H" + intText(bounds.VLAT_H));
        ECR.writeLine("lon_H" + intText(bounds.VLON_H));
        ECR.commit();
        LECT.close();
        return WindGrid(bounds.VLAT_B, bounds.VLAT_H, bounds.VLON_B, bounds.VLON_H);
    });
}

void readWindValues(const Path &table, const Path &checkFile, WindGrid &grid, FillTimes fill,
                    const std::function<void()> &labelsRead, unsigned threads, SlotOutput *output)
{
    namingTable(table, [&] {
        TextReader LECT(table);
        FileWriter checks(checkFile);
        WindRows rows(LECT);

        std::string DATA1;
        rows.readHeader(DATA1);
        const std::vector<PointLabel> labels =
            pointLabels(DATA1, {grid.VLAT_B, grid.VLAT_H, grid.VLON_B, grid.VLON_H});
        writeLabelLines(checks, labels);
        if (labelsRead)
            labelsRead();
        readSlots(rows, checks, labels, grid, fill, threads, output);
        LECT.close();
        checks.commit();
    });
}

std::string checkSpeedText(float knots)
{
    char text[1 + maxScientificText];
    return std::string(text, putCheckSpeed(text, knots));
}

WindGrid readProbeTable(const std::string &S, std::int32_t &LATLON, FillTimes fill,
                        const std::function<void()> &labelsRead, unsigned threads, SlotOutput *output)
{
    const Path table = toPath(workfile::probeTable(S));
    WindGrid grid = readExtent(table, toPath(workfile::extentCheck(S)), LATLON);
    readWindValues(table, toPath(workfile::valueCheck(S)), grid, fill, labelsRead, threads, output);
    return grid;
}

} // namespace zef
