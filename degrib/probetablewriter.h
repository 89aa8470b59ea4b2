#pragma once

// The probe table: a header of "element", "unit", "refTime", "validTime" and
// the point labels, then one row per field with its values in point order.
// Fields are joined by the separator, with none after the last one; every
// line ends with CR LF.

#include "textfile.h"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace degrib {

// A value with exactly `decimals` decimals and ".", the text std::to_chars
// gives in fixed notation; NaN (outside the grid or missing) is written as
// 9999. formatValue writes at most maxValueText characters at `out` and
// returns their end.
inline constexpr std::size_t maxValueText = 400;
char *formatValue(char *out, double value, int decimals);
void appendValue(std::string &line, double value, int decimals);

// The table is kept in memory and written only by commit(), so a run that
// dies on the way (ecCodes can crash on a damaged message) leaves neither
// the table nor a part of it on disk.
class ProbeTableWriter {
public:
    // Throws zef::Error, without a path, for a label that holds the
    // separator: the header would have more fields than the rows.
    ProbeTableWriter(const zef::Path &path, std::string separator, int decimals,
                     std::vector<std::string> labels);

    // The text of one row into `row`, without its line end; safe on any
    // thread. Throws zef::Error, without a path, for a value that is neither
    // missing (NaN) nor a wind within windComponentLimit.
    void formatRow(std::string_view element, std::string_view unit, std::string_view refTime,
                   std::string_view validTime, std::span<const double> values,
                   std::string &row) const;
    // Appends a row that formatRow made; rows are written in the order they come.
    void addRow(std::string row);
    // Both in one; nothing of a refused row is kept.
    void writeRow(std::string_view element, std::string_view unit, std::string_view refTime,
                  std::string_view validTime, std::span<const double> values);
    void commit();

private:
    zef::Path path_;
    std::string separator_;
    int decimals_;
    std::vector<std::string> labels_;
    std::vector<std::string> lines_;
};

} // namespace degrib
