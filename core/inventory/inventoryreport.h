#pragma once

// What a GRIB file's inventory tells the user before Convert: the run, the
// forecast times and the area; which forecast times fill the wind grid's
// slots (the slot rule of WindGrid, applied to the 10 m wind as the probe
// table will hold it); the three requirements of the Step3 note; and the
// warnings, among them those about the zone drawn on the map.

#include "gribinventory.h"
#include "windgrid.h"
#include "zone.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zef {

// The outermost grid points, longitudes in -180..180; west > east when the
// grid lies across the date line. A grid that is not a lat/lon rectangle
// (projected, rotated) also has its true edge, the ring of its boundary
// points, inside that box.
struct GribArea {
    double north = 0;
    double south = 0;
    double west = 0;
    double east = 0;
    std::vector<EdgePoint> edge = {}; // empty: the box is the grid's edge

    // Within this of a pole a grid counts as reaching it: the outermost rows
    // of a global Gaussian grid lie a fraction of a degree from the poles.
    static constexpr double nearPole = 89;

    // Every longitude lies on the grid.
    bool allRound() const { return west <= -180 && east >= 180; }
    // The grid covers the world.
    bool global() const { return allRound() && north >= nearPole && south <= -nearPole; }

    friend bool operator==(const GribArea &, const GribArea &) = default;
};

// Whether a place lies within the grid's edge, as a ring in lon/lat: across
// the date line it is unwrapped, and a ring that goes round a pole holds the
// pole. Without an edge, inside the box.
bool insideEdge(const GribArea &area, double lat, double lon);

// The zone's whole-degree points (those of the point list) that lie off the
// grid, which the probe writes as 9999: outside the edge and farther from
// the nearest edge point than that point's reach.
std::size_t pointsOffGrid(const GribArea &area, const Zone &zone);

// The slots Convert fills, as WindGrid::nextSlot takes the 10 m wind of the
// probe table.
struct SlotPlan {
    std::vector<std::string> times; // valid times, in slot order
    std::size_t filled = 0;         // how many of them are filled from the forecasts either side
    std::string missing;    // the slot time the slots end at, though the forecast goes on
    std::string brokenPair; // the valid time of a forecast time Convert takes that is not a UGRD, VGRD pair

    friend bool operator==(const SlotPlan &, const SlotPlan &) = default;
};

// One GRIB file of several, as its inventory lists it.
struct FileContents {
    std::string compression; // none, gzip, bzip2, xz
    int fieldCount = 0;

    friend bool operator==(const FileContents &, const FileContents &) = default;
};

struct InventorySummary {
    int fieldCount = 0;
    std::vector<FileContents> files; // in the order given, when the inventory lists them
    int droppedFields = 0;           // 10 m wind given twice, which the table holds once
    std::vector<int> editions;       // each edition once, in file order
    std::string reference;           // of the first 10 m wind field, else of the first field
    std::vector<std::string> otherReferences; // further reference times of the wind
    std::vector<std::string> windTimes;       // valid times of the UGRD fields, each once, in time order
    std::vector<long> windHours;     // the same, in hours after `reference`
    std::optional<GribArea> area;    // of the first wind field (else the first field), if on latitude and longitude
    std::vector<GribArea> windAreas; // of every wind field on latitude and longitude, each once, in file order
    std::string gridType;
    std::optional<long> ni;
    std::optional<long> nj;
    std::optional<double> di;
    std::optional<double> dj;
    std::vector<std::string> otherElements; // each once, in file order
    SlotPlan ownTimes;    // the slots of the forecasts' own times
    SlotPlan filledTimes; // the slots with 09:00 and 21:00 filled from the forecasts either side
    bool referencesAt00or12 = false;
    std::string centre;           // ecCodes' abbreviation ("kwbc"), of the first wind field
    std::optional<long> process;  // its generating process, when the file says

    const SlotPlan &slotPlan(FillTimes fill) const { return fill == FillTimes::On ? filledTimes : ownTimes; }

    friend bool operator==(const InventorySummary &, const InventorySummary &) = default;
};

InventorySummary summariseInventory(const std::vector<InventoryField> &fields);
InventorySummary summariseInventory(const Inventory &inventory);

// Note: a remark that is no failure, such as a requirement not met that
// costs no slot ("run 06:00 UTC: Convert still fills 15 of 15 slots").
enum class Verdict { Met, NotMet, Note };

struct Requirement {
    std::string text; // the requirement's name, ": ", what this file does
    Verdict verdict = Verdict::Met;

    friend bool operator==(const Requirement &, const Requirement &) = default;
};

// The panel's lines for the files, in the order they are shown.
struct InventoryReport {
    // "sample.grb2: 1.2 MB, bzip2-compressed, 130 fields, GRIB2"; of several
    // files "2 files: 1.2 MB, 130 fields, GRIB2", and what was dropped
    std::string file;
    std::vector<std::string> files; // of several, one line each: "first.grb2: 600 kB, 66 fields"
    // "Run 2026-12-29 00:00 UTC: 0 h to 192 h every 3 h, 65 times", and with a
    // clock its age: "; run 35 h ago; the first 2 slots are past"
    std::string run;
    std::string area;  // "Area 70N to 25N, 60W to 30E, grid 1° × 1° (regular_ll)", "grid N200, about 0.45°"
    // "Convert fills 15 of 15 slots: 2026-12-29 09:00 to 2027-01-05 21:00 UTC", with the
    // other count when filling changes it: "Convert fills 12 of 15 slots (15 with filled times): ..."
    std::string slotLine;
    std::vector<Requirement> requirements;

    friend bool operator==(const InventoryReport &, const InventoryReport &) = default;
};

// What a report is made for besides the files: whether Convert fills
// 09:00 and 21:00, and the computer's clock (minutes since 1970-01-01 UTC),
// for the run's age; without a clock the age is not told.
struct ReportContext {
    FillTimes fill = FillTimes::Off;
    std::optional<std::int64_t> now = std::nullopt;
};

// A GRIB file as the panel names it: its name and its size on disk.
struct GribFileOnDisk {
    std::string name;
    std::uintmax_t size = 0;
};

// `files` in the order given, as the inventory numbers them.
InventoryReport reportInventory(const InventorySummary &summary, const std::vector<GribFileOnDisk> &files,
                                const ReportContext &context = {});

// The warnings, each one line, for the file and for the zone when one has
// been drawn: the zone reaching outside the area of any wind field (else of
// the file), no 10 m wind, no
// forecast at 09:00 or 21:00, fewer than 15 slots filled and why, a kept
// forecast time that is not a wind pair.
std::vector<std::string> inventoryWarnings(const InventorySummary &summary, const std::optional<Zone> &zone,
                                           const ReportContext &context = {});

// "46N to 45N, 2W to 1W", as the panel writes areas.
std::string zoneText(const Zone &zone);

// Convert converts the zone of the point list that the last OK wrote. While
// the zone on the map is another, StepA says so in this warning.
std::optional<std::string> unpreparedZoneWarning(const std::optional<Zone> &drawn,
                                                 const std::optional<Zone> &prepared);

// The centre in words ("NCEP", "ECMWF"), from ecCodes' abbreviation; one it
// does not know as it is, upper case.
std::string centreName(const std::string &centre);
// The forecast's model as the titles name it: the centre, and the model
// where its generating process says ("NCEP GFS"); "" when the file names no
// centre.
std::string forecastModel(const InventorySummary &summary);

// Hours from one time YYYYMMDDHHMM to another.
long hoursBetween(const std::string &from, const std::string &to);

} // namespace zef
