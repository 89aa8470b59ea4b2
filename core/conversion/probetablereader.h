#pragma once

// The probe table reader: the decoder's semicolon-separated table, one row
// per forecast time and wind component, turned into the wind grid. It reads
// the table twice, first the header for the extent, then header and rows for
// the values, and writes a check file on each pass.
//
// The cutting of the header and of one row pair is done by pure functions on
// the text; the passes around them only read lines, write the check files
// and fill the grid. Every error of a pass that concerns the table carries
// the table's path.

#include "textfile.h"
#include "windgrid.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zef {

// What the extent pass takes from the header line: the 1-based position of
// "validTime" (0 without one), the first and last point labels and their
// parts before and after the first "/" (a label without "/" is all
// longitude). Views into the header.
struct HeaderCorners {
    std::size_t VTIME = 0;
    std::string_view REFLB;
    std::string_view REFRH;
    std::string_view LAT_B;
    std::string_view LON_B;
    std::string_view LAT_H;
    std::string_view LON_H;
};
HeaderCorners headerCorners(std::string_view header);

// The ordered bounds of the corners' whole degrees; throws when a part is no
// integer or the area reaches beyond latitude ±90 or longitude ±180, before
// anything of the grid is allocated.
struct GridBounds {
    std::int32_t VLAT_B = 0;
    std::int32_t VLAT_H = 0;
    std::int32_t VLON_B = 0;
    std::int32_t VLON_H = 0;
    friend bool operator==(const GridBounds &, const GridBounds &) = default;
};
GridBounds gridBounds(const HeaderCorners &corners, std::int32_t &LATLON);

struct PointLabel {
    std::int32_t latitude = 0;
    std::int32_t longitude = 0;
    friend bool operator==(const PointLabel &, const PointLabel &) = default;
};

// The point labels of the header line in header order. Each must lie inside
// the bounds and name its own cell, and together they must name every cell:
// a cell without a point would be written as a calm that no forecast gave.
std::vector<PointLabel> pointLabels(std::string_view header, const GridBounds &bounds);

// One point's eastward and northward wind, in m/s.
struct WindComponents {
    float U = 0;
    float V = 0;
    friend bool operator==(const WindComponents &, const WindComponents &) = default;
};

// The U row and the V row of a kept forecast time with their line numbers;
// V is empty when the table ended before it.
struct RowPair {
    std::string_view U;
    std::string_view V;
    std::size_t uLine = 0;
    std::size_t vLine = 0;
};

// Characters 33 and 34 of a U row as an integer: the hour of its valid time.
std::int32_t rowHour(std::string_view U);

// The components of a kept pair, one per label in header order, in place of
// what `values` held (its memory serves again). Throws when the rows are not
// the UGRD and VGRD rows of one time, when either has another number of
// values than there are labels, and on a value that is no number, is missing
// (9999) or is beyond any wind.
void rowPairValues(const RowPair &rows, std::span<const PointLabel> labels, std::vector<WindComponents> &values);

// Extent pass: reads the header of `table`, writes the eleven lines of the
// extent check file and returns an all-zero grid between the bounds of the
// first and last point labels. Bounds are put in order by way of LATLON, which
// keeps the last value put into it.
WindGrid readExtent(const Path &table, const Path &checkFile, std::int32_t &LATLON);

// Value pass: reads the point labels and the rows of `table` into `grid`,
// writing the value check file; the slots are those of WindGrid::nextSlot,
// a filled one interpolated between the U and V of the forecasts either side
// as they were read. `labelsRead` is called once the label lines are
// written, before the first data row is read. The kept slots are cut
// and computed on `threads` threads (0: conversionThreads for the zone); the
// files and the grid do not depend on it, nor does the error reported,
// which is that of the first faulty line. `output`, when given, is handed
// each slot as it is filled.
void readWindValues(const Path &table, const Path &checkFile, WindGrid &grid, FillTimes fill = FillTimes::Off,
                    const std::function<void()> &labelsRead = {}, unsigned threads = 0,
                    SlotOutput *output = nullptr);

// A speed as the value check file writes it: 16 characters, a blank, one
// digit, ".", nine digits, "E", the exponent's sign and two digits
// (" 9.719222069E+00").
std::string checkSpeedText(float knots);

// Both passes over S/temp/test.prb, with the check files
// S/temp/Wind_XMLtest.txt and S/temp/Wind_XMLvalue.txt.
WindGrid readProbeTable(const std::string &S, std::int32_t &LATLON, FillTimes fill = FillTimes::Off,
                        const std::function<void()> &labelsRead = {}, unsigned threads = 0,
                        SlotOutput *output = nullptr);

} // namespace zef
