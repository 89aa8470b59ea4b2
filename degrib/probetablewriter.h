#pragma once

// The probe table: a header of "element", "unit", "refTime", "validTime" and
// the point labels, then one row per field with its values in point order.
// Fields are joined by the separator, with none after the last one; every
// line ends with CR LF.

#include "numbers.h"
#include "shelf.h"
#include "textfile.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace degrib {

// A value with exactly `decimals` decimals and ".", the text std::to_chars
// gives in fixed notation (zef::putFixed); NaN (outside the grid or missing)
// is written as 9999. formatValue needs room for maxValueText characters at
// `out` and returns their end.
inline constexpr std::size_t maxValueText = zef::maxFixedText;
char *formatValue(char *out, double value, int decimals);
void appendValue(std::string &line, double value, int decimals);

// Rows go to a temporary file beside the table as they come, so that the
// writing overlaps the decoding and the table is never held in memory (at
// 241 forecast times it is 140 MB); commit() renames the file over the
// table. A run that fails leaves the table as it was and removes the
// temporary file; one that dies on the way (ecCodes can crash on a damaged
// message) leaves the table as it was too, and only the temporary file
// beside it.
class ProbeTableWriter {
public:
    // Throws zef::Error, without a path, for a label that holds the
    // separator: the header would have more fields than the rows.
    ProbeTableWriter(const zef::Path &path, std::string separator, int decimals,
                     std::vector<std::string> labels);

    // One row's text, without its line end. Its memory is left uninitialised
    // up to the text: a row of the largest zone is 300 KB, and several are
    // on their way at once.
    class Row {
    public:
        std::string_view text() const { return {text_.get(), size_}; }

    private:
        friend class ProbeTableWriter;
        std::unique_ptr<char[]> text_;
        std::size_t size_ = 0;
        std::size_t capacity_ = 0;
    };

    // One row's text; safe on any thread. Throws zef::Error, without a path,
    // for a value that is neither missing (NaN) nor a wind within
    // windComponentLimit.
    Row formatRow(std::string_view element, std::string_view unit, std::string_view refTime,
                  std::string_view validTime, std::span<const double> values) const;
    // Writes a row that formatRow made; rows are written in the order they
    // come. Its memory serves the rows that follow.
    void addRow(Row &&row);
    // Both in one; nothing of a refused row is kept.
    void writeRow(std::string_view element, std::string_view unit, std::string_view refTime,
                  std::string_view validTime, std::span<const double> values);
    void commit();

private:
    // The temporary file, created with the header by the first row.
    zef::FileWriter &file();
    // Memory for a row of `size` characters, a written row's if one is big enough.
    Row rowOf(std::size_t size) const;

    zef::Path path_;
    std::string separator_;
    int decimals_;
    std::vector<std::string> labels_;
    std::string header_;
    std::optional<zef::FileWriter> file_; // from the first row on
    // Written rows' memory, for the rows still to come: fresh blocks cost a
    // page fault every 4 KB on whichever thread fills them, and with 8 of
    // them formatting the largest zone that was 2000 faults a run.
    mutable std::mutex spareMutex_;
    mutable std::vector<Row> spare_;
    // The values of the rows being formatted, missing ones made 9999.
    mutable zef::Shelf<std::vector<double>> shownValues_;
};

} // namespace degrib
