#pragma once

// Which 10 m wind fields make the table, and in which order, when one or
// several GRIB files are read as one: the table holds each component's
// forecasts in valid-time order, U before V at each time, whatever order the
// files or their messages come in. Of a valid time given by several runs
// (reference times), U and V are taken as a pair from the newest run that
// gives both; when no run gives both, each from the newest run that gives
// it. From the same run, from the file given first, and within a file from
// the first message.

#include "gribkeys.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace degrib {

struct WindFieldKey {
    WindComponent component = WindComponent::U;
    std::string ref;   // YYYYMMDDHHMM
    std::string valid; // YYYYMMDDHHMM

    friend bool operator==(const WindFieldKey &, const WindFieldKey &) = default;
};

struct WindSelection {
    // Indices into the fields, in table order.
    std::vector<std::size_t> order;
    // For each field, the one that replaces it, or nothing for a field kept.
    std::vector<std::optional<std::size_t>> replacedBy;

    friend bool operator==(const WindSelection &, const WindSelection &) = default;
};

// `fields` in the order they were read: the files as given, each in file order.
WindSelection selectWindFields(std::span<const WindFieldKey> fields);

} // namespace degrib
