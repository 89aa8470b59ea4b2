#pragma once

// What the servers send back, checked before a byte of it is kept: that an
// answer is whole GRIB, message by message, and the ECMWF index that says
// where a step file's messages lie.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zef::download {

// The messages one after the other that `bytes` holds, or why it is not
// whole GRIB: each message begins with "GRIB", has the length its first
// section gives, and ends with "7777"; nothing follows the last one.
struct GribMessages {
    int count = 0;
    std::string problem; // empty when the bytes are whole GRIB

    friend bool operator==(const GribMessages &, const GribMessages &) = default;
};
GribMessages wholeGribMessages(std::string_view bytes);

// The first line of a text answer, trimmed and cut to a readable length,
// with any markup taken out: what a message quotes of an HTML page.
std::string firstTextLine(std::string_view bytes);

// One line of an ECMWF index: a JSON object per message of the step file.
struct IndexEntry {
    std::string param;
    std::string levtype;
    std::string step;
    std::int64_t offset = 0;
    std::int64_t length = 0;

    friend bool operator==(const IndexEntry &, const IndexEntry &) = default;
};

// Every line of the index; blank lines are passed over. Throws zef::Error
// naming the line that is not an index entry.
std::vector<IndexEntry> readIndex(std::string_view text);

// Where the 10 m wind of `step` lies in the step file: its 10u and 10v
// surface messages, in file order. Throws zef::Error when either is missing
// or given twice, or when the two overlap.
std::vector<IndexEntry> windMessages(const std::vector<IndexEntry> &index, int step);

} // namespace zef::download
