#pragma once

// Writes small GRIB files with known contents, built from ecCodes' samples:
// the fixtures of the degrib tests, the sample forecast and the benchmark
// file.

#include "gridlocator.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace gribfixture {

// Keys set in this order on the sample.
using Keys = std::vector<std::pair<const char *, long>>;

// GRIB2 parameter and level.
Keys grib2(long discipline, long category, long number, long surfaceType, long level);
Keys windU10();
Keys windV10();
Keys meanSeaLevelPressure();
// GRIB1 parameter and level.
Keys grib1(long centre, long table, long parameter, long levelType, long level);

// The grid as degrib reads it back; alternative row scanning is not written,
// increments left out are worked out from the ends.
using LatLonArea = degrib::LatLonGrid;

struct Field {
    std::string sample = "regular_ll_sfc_grib2";
    std::optional<LatLonArea> area; // regular_ll samples only
    Keys parameter;
    Keys extra; // set after the grid, before the values
    long date = 20261229;
    long time = 0; // HHMM
    long stepHours = 0;
    // The value at a grid point; NaN makes the point missing (a bitmap).
    std::function<double(double lat, double lon)> value;
    std::optional<long> bitsPerValue = 24; // nullopt: the sample's packing
    std::string packingType = {}; // empty: the sample's ("grid_simple")
};

// One encoded message.
std::string encode(const Field &field);
// One GRIB2 message holding all the fields, sections 4 to 7 repeated after
// the first field's grid, as GRIB2 allows for fields on one grid.
std::string encodeInOneMessage(const std::vector<Field> &fields);
// Where GRIB2 section `number` of a message begins; the message's end when
// it has none.
std::size_t sectionStart(std::string_view message, int number);
// A damaged copy of a one-field GRIB2 message: sections `first` and
// `second` trade places, every length as it was.
std::string withSectionsSwapped(const std::string &message, int first, int second);
// Writes the messages one after the other; throws std::runtime_error.
void writeFile(const std::string &path, const std::vector<Field> &fields);

} // namespace gribfixture
