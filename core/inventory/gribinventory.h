#pragma once

// The inventory of one or several GRIB files, as `degrib FILE... -I` lists
// it: what the probe program writes and what the window reads back, in one
// place.
//
// The first line is the format's name; then one line per file, in the order
// the files were given, then one line per field, as blank-separated
// key=value pairs in this order:
//
//   # degrib inventory 2
//   file=1 compression=none path=/gribs/first half.grb2
//   file=2 compression=bzip2 path=/gribs/second half.grb2.bz2
//   msg=1 file=1 edition=2 element=UGRD level=heightAboveGround:10
//     ref=202612290000 valid=202612290300 grid=regular_ll ni=91 nj=46
//     north=70 south=25 west=-60 east=30 di=1 dj=1 packing=grid_simple
//     centre=kwbc process=96 droppedfor=-
//
// (each field one line in the file). A file's compression is none, gzip,
// bzip2 or xz, as its first bytes tell; its path is the last key and runs to
// the end of the line, blanks and all. msg counts a file's fields from 1 in
// file order, each field of a GRIB2 message with several fields on its own;
// file is the file's number. element is UGRD or VGRD for the 10 m wind the
// probe mode takes, ecCodes' short name otherwise ("unknown" for a
// parameter ecCodes has no name for, as is the level's type in
// level=unknown:10); ref and valid are the reference and valid times,
// YYYYMMDDHHMM UTC; ni and nj the points along a row and a column; north,
// south, west, east the outermost grid points in degrees, longitudes in
// -180..180. West is the first column going east, so a grid across the date
// line has west > east (west=170 east=-170); a grid that goes all the way
// round is written west=-180 east=180. di and dj are the increments in
// degrees. centre is ecCodes' abbreviation of the originating centre (kwbc
// for NCEP, ecmf for ECMWF, ...), process the number of the generating
// process that the centre gives its model. droppedfor is FILE:MSG of the
// field that replaces this one in the probe table (a 10 m wind given twice
// for one valid time: the newer run stays, or the one given first), "-" for
// a field that is not dropped. A value that the field does not have (the
// edges of a projected grid, ni of a reduced Gaussian one, a process the
// file does not name) is written as "-", as is the area of a field whose
// grid does not add up (a 10 m wind field on such a grid is refused, as the
// probe mode refuses it).
//
// After the fields, a field on a grid that is not a lat/lon rectangle
// (projected, rotated) has one more line with the grid's true edge, walked
// along its outer rows and columns:
//
//   edge=1:1 points=-133.459,12.19,41.2 -132.757409,12.387932,41.2 ...
//   edge=1:2 same=1:1
//
// points are the grid's own boundary points as lon,lat,reach: degrees
// (longitudes in -180..180) and the km from the point within which the
// probe still reads a place outside the edge (one grid spacing there); in
// the order of the walk round the grid, the four corners always among them
// and thinned to at most maxEdgePoints. same names the field of the same
// grid whose edge line gives them. Older lines
// keep their form, so a reader that knows no edge lines is told nothing
// false.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zef {

inline constexpr std::string_view inventoryHeader = "# degrib inventory 2";

// A field by its file and its place there, both from 1.
struct FieldId {
    int file = 0;
    int msg = 0;

    friend bool operator==(const FieldId &, const FieldId &) = default;
};

struct InventoryFile {
    int file = 0;
    std::string compression; // none, gzip, bzip2, xz
    std::string path;

    friend bool operator==(const InventoryFile &, const InventoryFile &) = default;
};

// A point of a grid's edge, in degrees.
struct EdgePoint {
    double lon = 0;
    double lat = 0;
    double reachKm = 0;

    friend bool operator==(const EdgePoint &, const EdgePoint &) = default;
};

// Every boundary point of the grids forecasts come on (NCEP's 32 km Lambert
// grid has 1248), so that the points off the grid are counted as the probe
// finds them; only a finer grid's edge is thinned, which still follows it
// well within a pixel of the map.
inline constexpr std::size_t maxEdgePoints = 2048;

struct InventoryField {
    int msg = 0;
    int file = 1;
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
    std::string centre;
    std::optional<long> process;
    std::optional<FieldId> droppedFor;
    std::vector<EdgePoint> edge; // empty: the grid is a lat/lon rectangle, or its edge is not known

    friend bool operator==(const InventoryField &, const InventoryField &) = default;
};

struct Inventory {
    std::vector<InventoryFile> files;
    std::vector<InventoryField> fields;

    friend bool operator==(const Inventory &, const Inventory &) = default;
};

// One field's line, without its line end. A blank or "=" inside a name
// becomes "_" and an empty name "-", so that the line always splits.
std::string inventoryLine(const InventoryField &field);
// One file's line, without its line end; a line end inside the path
// becomes "?".
std::string inventoryFileLine(const InventoryFile &file);

// A field's edge line, without its line end: the points themselves, or the
// field of the same grid that gave them.
std::string inventoryEdgeLine(FieldId field, const std::vector<EdgePoint> &points);
std::string inventoryEdgeLine(FieldId field, FieldId same);

// Degrees as the lines write them: up to six decimals, no trailing zeros, no
// "-0" ("-60", "0.25").
std::string degreesText(double value);

// A whole inventory (lines ended by LF or CR LF). Throws zef::Error naming
// the line for a text that is not such an inventory, files numbered out of
// turn, a field of a file that has no line, and an edge line for a field
// not listed, given twice or naming a field without points included.
Inventory parseInventory(std::string_view text);

// The inventory file that `degrib FILE... -I -out FILE` wrote.
Inventory readInventoryFile(const std::string &path);

// The program and the arguments that list the fields of the GRIB files
// (FILENAME first, as the decoder takes them) into `out`.
std::vector<std::string> inventoryArguments(const std::vector<std::string> &files, const std::string &out);

} // namespace zef
