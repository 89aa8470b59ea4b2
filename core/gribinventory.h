#pragma once

// The inventory of a GRIB file, as `degrib FILE -I` lists it: what the probe
// program writes and what the window reads back, in one place.
//
// The first line is the format's name; every further line is one field, as
// blank-separated key=value pairs in this order, no value holding a blank:
//
//   # degrib inventory 1
//   msg=1 edition=2 element=UGRD level=heightAboveGround:10 ref=202612290000
//     valid=202612290300 grid=regular_ll ni=91 nj=46 north=70 south=25
//     west=-60 east=30 di=1 dj=1 packing=grid_simple
//
// (one line in the file). msg counts fields from 1 in file order, each field
// of a GRIB2 message with several fields on its own; element is UGRD or VGRD
// for the 10 m wind the probe mode takes, ecCodes' short name otherwise
// ("unknown" for a parameter ecCodes has no name for, as is the level's
// type in level=unknown:10); ref
// and valid are the reference and valid times, YYYYMMDDHHMM UTC; ni and nj
// the points along a row and a column; north, south, west, east the outermost
// grid points in degrees, longitudes in -180..180. West is the first column
// going east, so a grid across the date line has west > east (west=170
// east=-170); a grid that goes all the way round is written west=-180
// east=180. di and dj are the increments in degrees. A value that the grid
// does not have (the edges of a projected grid, ni of a reduced Gaussian one)
// is written as "-", as is the area of a field whose grid does not add up
// (a 10 m wind field on such a grid is refused, as the probe mode refuses it).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zef {

inline constexpr std::string_view inventoryHeader = "# degrib inventory 1";

struct InventoryField {
    int msg = 0;
    int edition = 0;
    std::string element;
    std::string level; // TYPE:N
    std::string ref;   // YYYYMMDDHHMM
    std::string valid;
    std::string grid;
    std::optional<long> ni;
    std::optional<long> nj;
    std::optional<double> north;
    std::optional<double> south;
    std::optional<double> west;
    std::optional<double> east;
    std::optional<double> di;
    std::optional<double> dj;
    std::string packing;

    friend bool operator==(const InventoryField &, const InventoryField &) = default;
};

// One field's line, without its line end. A blank or "=" inside a name
// becomes "_" and an empty name "-", so that the line always splits.
std::string inventoryLine(const InventoryField &field);

// Degrees as the lines write them: up to six decimals, no trailing zeros, no
// "-0" ("-60", "0.25").
std::string degreesText(double value);

// The fields of a whole inventory (lines ended by LF or CR LF). Throws
// zef::Error naming the line for a text that is not such an inventory.
std::vector<InventoryField> parseInventory(std::string_view text);

// The inventory file that `degrib FILE -I -out FILE` wrote.
std::vector<InventoryField> readInventoryFile(const std::string &path);

// The program and the arguments that list the fields of the GRIB files
// (FILENAME first, as the decoder takes them) into `out`.
std::vector<std::string> inventoryArguments(const std::vector<std::string> &files, const std::string &out);

} // namespace zef
