#include "probetable.h"

#include "chunkwriter.h"
#include "error.h"
#include "mapzone.h"
#include "numbers.h"
#include "paths.h"
#include "wind.h"
#include "workfiles.h"

#include <algorithm>
#include <charconv>
#include <cmath>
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
    return row.substr(0, row.find(';'));
}

// Only wind rows take part in the pairing; any other element of the table
// (and an empty line) is passed over.
bool isWindRow(std::string_view row)
{
    const std::string_view element = elementOf(row);
    return element == "UGRD" || element == "VGRD";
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

// to_chars with a precision takes some 80 ns a value. Where the double
// product v × 10^k (one rounding, 1e-6 at most on ten digits) lies clear of a
// half, it rounds to the same ten digits as the exact value; the rest, and
// anything outside the usual range, goes to to_chars.
char *putScientific(char *out, float value)
{
    static constexpr double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const double v = value;
    *out++ = ' ';
    if (v > 1e-12 && v < 1e12) {
        // log10(2) ≈ 1233 / 4096; one off at most, which the loop mends.
        int exponent = (std::ilogb(v) * 1233) >> 12;
        double scaled = 0;
        for (int tries = 0; tries < 3; ++tries) {
            const int k = 9 - exponent;
            scaled = k >= 0 ? v * powers[k] : v / powers[-k];
            if (scaled < 1e9)
                --exponent;
            else if (scaled >= 1e10)
                ++exponent;
            else
                break;
        }
        if (scaled >= 1e9 && scaled < 1e10 && std::fabs(scaled - std::floor(scaled) - 0.5) > 1e-5) {
            auto digits = static_cast<std::uint64_t>(std::nearbyint(scaled));
            if (digits == 10000000000u) {
                digits = 1000000000u;
                ++exponent;
            }
            char text[10];
            for (int i = 9; i >= 0; --i) {
                text[i] = static_cast<char>('0' + digits % 10);
                digits /= 10;
            }
            *out++ = text[0];
            *out++ = '.';
            out = std::copy(text + 1, text + 10, out);
            *out++ = 'E';
            *out++ = exponent < 0 ? '-' : '+';
            const int magnitude = exponent < 0 ? -exponent : exponent;
            *out++ = static_cast<char>('0' + magnitude / 10);
            *out++ = static_cast<char>('0' + magnitude % 10);
            return out;
        }
    }
    char *end = std::to_chars(out, out + 32, value, std::chars_format::scientific, 9).ptr;
    // inf and nan have no exponent to reshape.
    if (char *e = std::find(out, end, 'e'); e != end)
        *e = 'E';
    return end;
}

// Reads the next wind row into `row`; false at the end of the table, with
// `row` empty, as a missing row reads.
class WindRows {
public:
    explicit WindRows(TextReader &reader) : reader_(reader) {}

    void readHeader(std::string &header)
    {
        reader_.readLine(header);
        lineNumber_ = 1;
    }

    bool next(std::string &row, std::size_t &lineNumber)
    {
        while (!reader_.atEnd()) {
            reader_.readLine(row);
            ++lineNumber_;
            if (isWindRow(row)) {
                lineNumber = lineNumber_;
                return true;
            }
        }
        row.clear();
        return false;
    }

private:
    TextReader &reader_;
    std::size_t lineNumber_ = 0;
};

} // namespace

WindGrid readExtent(const Path &table, const Path &checkFile, std::int32_t &LATLON)
{
    TextReader LECT(table);
    TextWriter ECR(checkFile);
    std::string DATA;
    LECT.readLine(DATA);
    const std::string_view header = DATA;

    const std::size_t found = header.find("validTime");
    const std::size_t VTIME = found == npos ? 0 : found + 1;
    ECR.writeLine(intText(static_cast<long long>(VTIME)));

    // From character VTIME + 10 up to the first ";" at or after VTIME + 11.
    std::size_t labelEnd = header.find(';', VTIME + 10);
    if (labelEnd == npos)
        labelEnd = header.size();
    const std::string_view REFLB = cut(header, VTIME + 9, labelEnd);
    const std::size_t lastSeparator = header.rfind(';');
    const std::string_view REFRH =
        lastSeparator == npos ? header : header.substr(lastSeparator + 1);
    ECR.writeLine(REFLB);
    ECR.writeLine(REFRH);

    const auto [LAT_B, LON_B] = splitLabel(REFLB);
    const auto [LAT_H, LON_H] = splitLabel(REFRH);
    ECR.writeLine(LAT_B);
    ECR.writeLine(LON_B);
    ECR.writeLine(LAT_H);
    ECR.writeLine(LON_H);

    std::int32_t VLAT_B = toInt32(LAT_B);
    std::int32_t VLAT_H = toInt32(LAT_H);
    std::int32_t VLON_B = toInt32(LON_B);
    std::int32_t VLON_H = toInt32(LON_H);

    orderBounds(VLAT_B, VLAT_H, LATLON);
    orderBounds(VLON_B, VLON_H, LATLON);
    ECR.writeLine("lat_B" + intText(VLAT_B));
    ECR.writeLine("lon_B" + intText(VLON_B));
    ECR.writeLine("lat_H" + intText(VLAT_H));
    ECR.writeLine("lon_H" + intText(VLON_H));
    ECR.commit();
    LECT.close();
    return WindGrid(VLAT_B, VLAT_H, VLON_B, VLON_H);
}

void readValues(const Path &table, const Path &checkFile, WindGrid &grid,
                const std::function<void()> &labelsRead)
{
    TextReader LECT(table);
    TextWriter checks(checkFile);
    WindRows rows(LECT);
    const std::string where = displayPath(table);

    // The point labels: LATI[k] / LONGI[k] is the k-th label of the header.
    std::string DATA1;
    rows.readHeader(DATA1);
    const std::string_view header = DATA1;
    const std::size_t cells = grid.pointCount();
    std::vector<std::int32_t> LATI(cells, 0);
    std::vector<std::int32_t> LONGI(cells, 0);
    std::size_t labelCount = 0;
    std::string line;
    const std::size_t NLAST = header.rfind(';');
    // The first ";" at or after character 30 ends "validTime".
    for (std::size_t N12 = 29; NLAST != npos && N12 <= NLAST;) {
        const std::size_t N11 = header.find(';', N12);
        N12 = N11 == NLAST ? header.size() : header.find(';', N11 + 1);
        const std::size_t PSLASH = header.find('/', N11);
        const std::int32_t latitude =
            toInt32(PSLASH == npos ? std::string_view() : cut(header, N11 + 1, PSLASH));
        const std::int32_t longitude = toInt32(cut(header, PSLASH + 1, N12));
        if (latitude < grid.VLAT_B || latitude > grid.VLAT_H || longitude < grid.VLON_B
            || longitude > grid.VLON_H)
            throw Error("The point label " + pointText(latitude, longitude)
                            + " lies outside the area of the first and last labels ("
                            + pointText(grid.VLAT_H, grid.VLON_B) + " to "
                            + pointText(grid.VLAT_B, grid.VLON_H) + ")",
                        where);
        if (labelCount == cells)
            throw Error("The probe table has more point labels than the grid has points ("
                            + intText(static_cast<long long>(cells)) + ")",
                        where);
        LATI[labelCount] = latitude;
        LONGI[labelCount] = longitude;
        ++labelCount;
        line.clear();
        appendInt(line, latitude);
        line += " / ";
        appendInt(line, longitude);
        checks.writeLine(line);
    }
    if (labelsRead)
        labelsRead();

    // The rows, in pairs of U and V; a pair at hour 09 or 21 fills the next slot.
    ChunkWriter values(checks);
    grid.INIDATE = 0;
    std::string DATAU;
    std::string DATAV;
    std::size_t uLine = 0;
    std::size_t vLine = 0;
    while (rows.next(DATAU, uLine)) {
        const bool hasV = rows.next(DATAV, vLine);
        const std::string_view U = DATAU;
        const std::string_view V = DATAV;
        const std::int32_t hour = toInt32(chars(U, 32, 2)); // characters 33 and 34
        if ((hour != 9 && hour != 21) || grid.INIDATE == WindGrid::slotCount)
            continue;
        // A row of another component or time in place of the V row would mix
        // two forecast times; a V row missing at the end fails on its values.
        if (elementOf(U) != "UGRD" || (hasV && (elementOf(V) != "VGRD" || validTimeOf(V) != validTimeOf(U))))
            throw Error(lineText(elementOf(U) != "UGRD" ? uLine : vLine)
                            + ": a UGRD row must be followed by the VGRD row of the same time",
                        where);

        const std::size_t d = static_cast<std::size_t>(grid.INIDATE++);
        grid.DATE_REF[d] = validTimeOf(U);

        // Both rows are cut by their own separators, from the first ";" at or
        // after character 29; the V row's last value runs to its end when the
        // U row reaches its last value.
        const std::size_t NULAST = U.rfind(';');
        std::size_t NU2 = 28;
        std::size_t NV2 = 28;
        for (std::size_t k = 0; NULAST != npos && NU2 <= NULAST; ++k) {
            const std::size_t NU1 = U.find(';', NU2);
            const bool last = NU1 == NULAST;
            NU2 = last ? U.size() : U.find(';', NU1 + 1);
            const float VALU = toFloat(cut(U, NU1 + 1, NU2));

            const std::size_t NV1 = V.find(';', NV2);
            const std::size_t from = NV1 == npos ? 0 : NV1 + 1;
            if (last) {
                NV2 = V.size();
            } else {
                const std::size_t next = V.find(';', from);
                NV2 = next == npos ? from : next;
            }
            const float VALV = toFloat(cut(V, from, NV2));

            if (k == labelCount)
                throw Error(lineText(uLine) + " has more values than the header has point labels",
                            where);
            // The decoder writes 9999 for a point outside the GRIB file's grid.
            if (VALU == 9999.0f || VALV == 9999.0f)
                throw Error("LAT/LON " + pointText(LATI[k], LONGI[k])
                                + " is outside the GRIB file's area",
                            where);
            const std::size_t b = static_cast<std::size_t>(std::int64_t(grid.VLAT_H) - LATI[k]);
            const std::size_t a = static_cast<std::size_t>(std::int64_t(grid.VLON_H) - LONGI[k]);
            const float WIND_ABS = windSpeedKnots(VALU, VALV);
            const std::int32_t WIND_DIR = windDirection(VALU, VALV);
            grid.knots(d, b, a) = WIND_ABS;
            grid.direction(d, b, a) = WIND_DIR;

            values.advance(putScientific(values.cursor(), WIND_ABS));
            values.put("\r\n");
            values.putInt(WIND_DIR);
            values.put("\r\n");
        }
    }
    LECT.close();
    values.flush();
    checks.commit();
}

std::string checkSpeedText(float knots)
{
    char text[48];
    return std::string(text, putScientific(text, knots));
}

WindGrid readProbeTable(const std::string &S, std::int32_t &LATLON,
                        const std::function<void()> &labelsRead)
{
    const Path table = toPath(workfile::probeTable(S));
    WindGrid grid = readExtent(table, toPath(workfile::extentCheck(S)), LATLON);
    readValues(table, toPath(workfile::valueCheck(S)), grid, labelsRead);
    return grid;
}

} // namespace zef
