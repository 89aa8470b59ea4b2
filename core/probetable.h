#pragma once

// The probe table reader: the decoder's semicolon-separated table, one row
// per forecast time and wind component, turned into the wind grid. It reads
// the table twice, first the header for the extent, then header and rows for
// the values, and writes a check file on each pass.

#include "textfile.h"
#include "windgrid.h"

#include <cstdint>
#include <functional>
#include <string>

namespace zef {

// Extent pass: reads the header of `table`, writes the eleven lines of the
// extent check file and returns an all-zero grid between the bounds of the
// first and last point labels. Bounds are put in order by way of LATLON, which
// keeps the last value put into it.
WindGrid readExtent(const Path &table, const Path &checkFile, std::int32_t &LATLON);

// Value pass: reads the point labels and the rows of `table` into `grid`,
// writing the value check file. `labelsRead` is called once the label lines
// are written, before the first data row is read.
void readValues(const Path &table, const Path &checkFile, WindGrid &grid,
                const std::function<void()> &labelsRead = {});

// A speed as the value check file writes it: 16 characters, a blank, one
// digit, ".", nine digits, "E", the exponent's sign and two digits
// (" 9.719222069E+00").
std::string checkSpeedText(float knots);

// Both passes over S/temp/test.prb, with the check files
// S/temp/Wind_XMLtest.txt and S/temp/Wind_XMLvalue.txt.
WindGrid readProbeTable(const std::string &S, std::int32_t &LATLON,
                        const std::function<void()> &labelsRead = {});

} // namespace zef
