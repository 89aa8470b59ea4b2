#pragma once

// The probe table's format, written by degrib and read back by Convert: a
// header line of the fields below and the point labels, then one row per
// field (element, unit, reference time, valid time, one value per point),
// every field joined by the separator.

#include <array>
#include <string_view>

namespace zef::probetable {

// The header's fields before the point labels, in order.
inline constexpr std::array<std::string_view, 4> headerFields{"element", "unit", "refTime", "validTime"};
inline constexpr std::string_view validTimeField = headerFields[3];

// The elements of the two wind rows of one forecast time, eastward first.
inline constexpr std::string_view eastwardWind = "UGRD";
inline constexpr std::string_view northwardWind = "VGRD";

// A point outside the grid, or a value the field does not have.
inline constexpr double missingValue = 9999;

// What Convert asks the decoder for: the separator (degrib's own default is
// ", ") and the decimals of every value.
inline constexpr char separator = ';';
inline constexpr int decimals = 2;

} // namespace zef::probetable
