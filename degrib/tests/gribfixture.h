#pragma once

// Writes small GRIB files with known contents, built from ecCodes' samples:
// the fixtures of the degrib tests, the sample forecast and the benchmark
// file.

#include "gribinput.h"
#include "gridlocator.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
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

// Grid keys set in this order on the sample, before the field's time and
// values: whole numbers as integers, the rest as reals.
using GridKeys = std::vector<std::pair<const char *, std::variant<long, double>>>;

// Projected and rotated grids of GRIB2 on ecCodes' sphere, for the sample
// "regular_ll_sfc_grib2" (rotatedGrid: "rotated_ll_sfc_grib2"); with
// `alongAxes` the winds follow the grid's x and y axes, as in NCEP's files.
// Lambert conformal (template 3.30): nx x ny points `km` apart from the
// first point, the south-west corner; cone from latin1 and latin2, y axis
// along the meridian lov.
GridKeys lambertGrid(long nx, long ny, double lat1, double lon1, double lov, double latin1,
                     double latin2, double km, bool alongAxes = false);
// Polar stereographic (template 3.20), true at 60 N or 60 S.
GridKeys polarStereographicGrid(long nx, long ny, double lat1, double lon1, double lov, double km,
                                bool southPole, bool alongAxes = false);
// Rotated lat/lon (template 3.1): ni x nj points `step` degrees apart from
// (lat1, lon1) in the rotated frame, whose south pole lies at (poleLat, poleLon).
GridKeys rotatedGrid(long ni, long nj, double lat1, double lon1, double step, double poleLat,
                     double poleLon, bool alongAxes = false);

// The grid as degrib reads it back; alternative row scanning is not written,
// increments left out are worked out from the ends.
using LatLonArea = degrib::LatLonGrid;

struct Field {
    std::string sample = "regular_ll_sfc_grib2";
    std::optional<LatLonArea> area; // regular_ll samples only
    GridKeys grid = {}; // any other grid
    Keys parameter;
    Keys extra; // set after the grid, before the values
    long date = 20261229;
    long time = 0; // HHMM
    long stepHours = 0;
    // The value at a grid point; NaN makes the point missing (a bitmap).
    std::function<double(double lat, double lon)> value;
    // Instead, the value by the grid point's place in the field.
    std::function<double(std::size_t index)> valueAt = {};
    std::optional<long> bitsPerValue = 24; // nullopt: the sample's packing
    std::string packingType = {}; // empty: the sample's ("grid_simple")
    // A packing that ecCodes only applies to a message holding its values
    // (JPEG 2000, CCSDS, complex): the message is packed again with it.
    std::string repackAs = {};
};

// Every grid point's latitude and longitude, in the field's order, as
// ecCodes' iterator gives them for one encoded message.
std::vector<std::pair<double, double>> gridPoints(const std::string &message);

// The initial bearing of the great circle from one (lat, lon) towards
// another, degrees east of north: a grid's axes measured between its points.
double bearing(std::pair<double, double> from, std::pair<double, double> to);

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

// `bytes` compressed as the usual tools do it (gzip, bzip2 -9, xz -6), by
// the libraries themselves, not by degrib's own code.
std::string compressed(degrib::Compression compression, std::string_view bytes);

} // namespace gribfixture
