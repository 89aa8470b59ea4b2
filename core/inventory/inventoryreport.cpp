#include "inventoryreport.h"

#include "earth.h"
#include "numbers.h"
#include "windgrid.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <cmath>

namespace zef {
namespace {

constexpr double edgeTolerance = 1e-6;

bool isWind(const InventoryField &field)
{
    return field.element == "UGRD" || field.element == "VGRD";
}

template <class T>
void addOnce(std::vector<T> &list, const T &value)
{
    if (std::find(list.begin(), list.end(), value) == list.end())
        list.push_back(value);
}

int digits(const std::string &text, std::size_t at, std::size_t count)
{
    int value = 0;
    for (std::size_t k = at; k < at + count && k < text.size(); ++k)
        value = value * 10 + (text[k] - '0');
    return value;
}

int hourOf(const std::string &time)
{
    return digits(time, 8, 2);
}

std::optional<GribArea> areaOf(const InventoryField &field)
{
    if (!field.north || !field.south || !field.west || !field.east)
        return std::nullopt;
    return GribArea{*field.north, *field.south, *field.west, *field.east, field.edge};
}

// "0.45", "1.13", "2.5".
std::string aboutDegrees(double degrees)
{
    std::string text = fixedText(degrees, 2);
    while (text.ends_with('0'))
        text.pop_back();
    if (text.ends_with('.'))
        text.pop_back();
    return text;
}

// Edges with at most two decimals, as a chart gives them: "61.28N", "0", "180".
std::string latitudeText(double lat)
{
    const std::string degrees = aboutDegrees(std::fabs(lat));
    if (degrees == "0")
        return degrees;
    return degrees + (lat > 0 ? "N" : "S");
}

std::string longitudeText(double lon)
{
    const std::string degrees = aboutDegrees(std::fabs(lon));
    if (degrees == "0" || degrees == "180")
        return degrees;
    return degrees + (lon > 0 ? "E" : "W");
}

// "a", "a and b", "a, b and c".
std::string listText(const std::vector<std::string> &items)
{
    std::string text;
    for (std::size_t k = 0; k < items.size(); ++k) {
        if (k > 0)
            text += k + 1 == items.size() ? " and " : ", ";
        text += items[k];
    }
    return text;
}

std::string countText(std::size_t count, const char *one, const char *many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Runs of equal steps between the forecast hours: (step, hour the run ends at).
std::vector<std::pair<long, long>> stepRuns(const std::vector<long> &hours)
{
    std::vector<std::pair<long, long>> runs;
    for (std::size_t k = 1; k < hours.size(); ++k) {
        const long step = hours[k] - hours[k - 1];
        if (!runs.empty() && runs.back().first == step)
            runs.back().second = hours[k];
        else
            runs.emplace_back(step, hours[k]);
    }
    return runs;
}

// "every 3 h", "every 3 h to 144 h, then every 6 h"; irregular steps are
// not spelled out.
std::string stepText(const std::vector<long> &hours)
{
    const auto runs = stepRuns(hours);
    const bool ordered = std::all_of(runs.begin(), runs.end(), [](const auto &run) { return run.first > 0; });
    if (runs.empty() || !ordered || runs.size() > 3)
        return "at irregular steps";
    std::string text;
    for (std::size_t k = 0; k < runs.size(); ++k) {
        if (k > 0)
            text += ", then ";
        text += "every " + std::to_string(runs[k].first) + " h";
        if (k + 1 < runs.size())
            text += " to " + std::to_string(runs[k].second) + " h";
    }
    return text;
}

// The times of day, HH:MM: a forecast at 09:30 is not one at 09:00.
std::string hoursText(const std::vector<std::string> &times)
{
    std::vector<std::string> texts;
    for (const std::string &time : times)
        addOnce(texts, time.substr(8, 2) + ":" + time.substr(10, 2));
    std::sort(texts.begin(), texts.end());
    return listText(texts);
}

std::string sizeText(std::uintmax_t bytes)
{
    if (bytes >= 10'000'000)
        return fixedText(double(bytes) / 1e6, 0) + " MB";
    if (bytes >= 1'000'000)
        return fixedText(double(bytes) / 1e6, 1) + " MB";
    return fixedText(std::ceil(double(bytes) / 1e3), 0) + " kB";
}

std::string runText(const InventorySummary &s)
{
    if (s.fieldCount == 0)
        return "The file holds no field";
    std::string text = "Run " + timeText(s.reference) + " UTC";
    if (const std::string model = forecastModel(s); !model.empty())
        text += " of " + model;
    if (!s.otherReferences.empty())
        text += " (and " + countText(s.otherReferences.size(), "other run", "other runs") + ")";
    const std::vector<long> &hours = s.windHours;
    if (hours.empty())
        return text + ": no 10 m wind";
    if (hours.size() == 1)
        return text + ": one forecast time, at " + std::to_string(hours.front()) + " h";
    return text + ": " + std::to_string(hours.front()) + " h to " + std::to_string(hours.back()) + " h"
         + (stepRuns(hours).size() == 1 ? " " : ", ") + stepText(hours) + ", "
         + countText(hours.size(), "time", "times");
}

bool isGaussian(const InventorySummary &s)
{
    return s.gridType.size() > 3 && s.gridType.ends_with("_gg");
}

// The Gaussian number N of a global Gaussian grid: its latitudes from pole
// to pole are 2N.
std::optional<long> gaussianN(const InventorySummary &s)
{
    if (!isGaussian(s) || !s.nj || *s.nj < 2 || !s.area || !s.area->global())
        return std::nullopt;
    return *s.nj / 2;
}

// About how far apart the grid's points lie, in degrees: the larger of the
// two increments, for a Gaussian grid the spacing of its latitudes.
std::optional<double> gridSpacing(const InventorySummary &s)
{
    if (const auto N = gaussianN(s))
        return 90.0 / double(*N);
    if (isGaussian(s) && s.nj && *s.nj > 1 && s.area)
        return (s.area->north - s.area->south) / double(*s.nj - 1);
    if (s.di && s.dj)
        return std::max(*s.di, *s.dj);
    return std::nullopt;
}


std::string areaText(const InventorySummary &s)
{
    std::string text = "Area ";
    if (!s.area)
        text += "not given in degrees";
    else if (const GribArea &a = *s.area; a.global())
        text += "the whole globe";
    else if (a.allRound())
        text += "all longitudes, " + latitudeText(a.north) + " to " + latitudeText(a.south);
    else
        text += latitudeText(a.north) + " to " + latitudeText(a.south) + ", " + longitudeText(a.west) + " to "
              + longitudeText(a.east) + (a.west > a.east ? " across the date line" : "");
    text += "; grid";
    if (s.ni && s.nj)
        text += " " + std::to_string(*s.ni) + " × " + std::to_string(*s.nj) + " points";
    if (isGaussian(s)) {
        const auto N = gaussianN(s);
        const auto spacing = gridSpacing(s);
        text += std::string(s.ni && s.nj ? "," : "") + (N ? " N" + intText(*N) + "," : "")
              + (spacing ? " about " + aboutDegrees(*spacing) + "°" : "");
    } else if (s.di && s.dj) {
        text += " every " + degreesText(*s.di) + "° × " + degreesText(*s.dj) + "°";
    } else if (s.di) {
        text += " every " + degreesText(*s.di) + "° along a row";
    }
    return text + " (" + s.gridType + ")";
}

std::string slotsText(const InventorySummary &s, FillTimes fill)
{
    const SlotPlan &plan = s.slotPlan(fill);
    const SlotPlan &other = s.slotPlan(fill == FillTimes::On ? FillTimes::Off : FillTimes::On);
    std::string filled = "Convert fills " + std::to_string(plan.times.size()) + " of "
                       + std::to_string(WindGrid::slotCount) + " slots";
    if (plan.filled > 0)
        filled += ", " + std::to_string(plan.filled) + " of them filled";
    if (other.times.size() != plan.times.size())
        filled += " (" + std::to_string(other.times.size())
                + (fill == FillTimes::On ? " without filled times)" : " with filled times)");
    if (s.windTimes.empty())
        return filled + ": the file holds no 10 m wind";
    if (plan.times.empty())
        return filled + ": no forecast at 09:00 or 21:00 UTC";
    return filled + ": " + timeText(plan.times.front()) + " to " + timeText(plan.times.back()) + " UTC";
}

// How old a run of two days or more is: "9 days old", "22 years old",
// years counted by the calendar.
std::string oldText(const std::string &run, const std::string &now)
{
    const int years = digits(now, 0, 4) - digits(run, 0, 4) - (now.substr(4) < run.substr(4) ? 1 : 0);
    if (years >= 1)
        return countText(std::size_t(years), "year", "years") + " old";
    return countText(std::size_t((validTimeMinutes(now) - validTimeMinutes(run)) / (24 * 60)), "day", "days")
         + " old";
}

// "run 35 h ago; the first 2 slots are past", past two days the run's date:
// "run of Thu 9 Dec 2004 12:00 UTC, 22 years old"; nothing for a run in the
// future (the computer's clock is behind).
std::string ageText(const InventorySummary &s, const ReportContext &context)
{
    if (!context.now || s.fieldCount == 0)
        return {};
    const std::int64_t age = *context.now - validTimeMinutes(s.reference);
    if (age < 0)
        return {};
    const std::int64_t hours = age / 60;
    std::string text = hours < 48 ? "run " + intText(hours) + " h ago"
                                  : "run of " + dayTimeText(validTimeMinutes(s.reference), WithYear::Yes) + " UTC, "
                                        + oldText(s.reference, validTimeText(*context.now));
    const std::vector<std::string> &slots = s.slotPlan(context.fill).times;
    const auto past = std::size_t(std::count_if(slots.begin(), slots.end(), [&context](const std::string &time) {
        return validTimeMinutes(time) < *context.now;
    }));
    if (past == 0)
        return text;
    if (past == slots.size())
        return text + (past == 1 ? "; its one slot is past" : "; all " + intText(long(past)) + " slots are past");
    return text + (past == 1 ? "; the first slot is past" : "; the first " + intText(long(past)) + " slots are past");
}

// The most slots a forecast could fill from its first time to its last at
// any step: the 09:00 and 21:00 UTC between them, at most fifteen.
std::size_t possibleSlots(const InventorySummary &s)
{
    if (s.windTimes.empty())
        return 0;
    std::int64_t first = validTimeMinutes(s.windTimes.front());
    std::int64_t last = first;
    for (const std::string &time : s.windTimes) {
        first = std::min(first, validTimeMinutes(time));
        last = std::max(last, validTimeMinutes(time));
    }
    return std::size_t(std::clamp<std::int64_t>(WindGrid::slotTimesWithin(first, last), 0, WindGrid::slotCount));
}

// A requirement that is not met but costs no slot (Convert fills every slot
// the forecast's range allows) is a remark, not a failure.
std::vector<Requirement> requirements(const InventorySummary &s, FillTimes fill)
{
    std::vector<Requirement> list;
    const SlotPlan &plan = s.slotPlan(fill);
    const bool noSlotLost = !plan.times.empty() && plan.times.size() == possibleSlots(s);
    const std::string stillFills = "Convert still fills " + std::to_string(plan.times.size()) + " of "
                                 + std::to_string(WindGrid::slotCount) + " slots";

    std::vector<std::string> references{s.reference};
    references.insert(references.end(), s.otherReferences.begin(), s.otherReferences.end());
    const std::string runs = s.fieldCount == 0 ? "no field" : hoursText(references) + " UTC";
    const std::string reference = "00:00h or 12:00h time reference: ";
    if (s.referencesAt00or12)
        list.push_back({reference + "met (" + runs + ")", Verdict::Met});
    else if (noSlotLost)
        list.push_back({reference + (references.size() > 1 ? "runs " : "run ") + runs + ": " + stillFills,
                        Verdict::Note});
    else
        list.push_back({reference + "not met (" + runs + ")", Verdict::NotMet});

    if (s.windTimes.empty()) {
        list.push_back({"Only WIND values: not met, the file holds no 10 m wind", Verdict::NotMet});
    } else if (s.otherElements.empty()) {
        list.push_back({"Only WIND values: met", Verdict::Met});
    } else {
        std::vector<std::string> names(s.otherElements.begin(),
                                       s.otherElements.begin() + long(std::min<std::size_t>(s.otherElements.size(), 4)));
        if (s.otherElements.size() > names.size())
            names.push_back(countText(s.otherElements.size() - 4, "more", "more"));
        list.push_back({"Only WIND values: other fields too (" + listText(names) + "), which Convert passes over",
                        Verdict::Note});
    }

    const auto runsOfSteps = stepRuns(s.windHours);
    const std::string steps = s.windHours.empty()       ? "no forecast time"
                            : s.windHours.size() < 2 ? "one forecast time"
                                                     : stepText(s.windHours);
    if (runsOfSteps.size() == 1 && runsOfSteps.front().first == 3)
        list.push_back({"Step 3 hours: met", Verdict::Met});
    else if (noSlotLost)
        list.push_back({"Step 3 hours: " + steps + ": " + stillFills, Verdict::Note});
    else
        list.push_back({"Step 3 hours: not met, " + steps, Verdict::NotMet});
    return list;
}

// Whether the zone and the area's box have a point in common.
bool overlaps(const GribArea &a, const Zone &zone)
{
    const bool latitudes = zone.south <= a.north + edgeTolerance && zone.north >= a.south - edgeTolerance;
    if (a.allRound())
        return latitudes;
    const bool longitudes = a.west <= a.east
                                ? zone.west <= a.east + edgeTolerance && zone.east >= a.west - edgeTolerance
                                : zone.east >= a.west - edgeTolerance || zone.west <= a.east + edgeTolerance;
    return latitudes && longitudes;
}

// The sides of the zone that lie outside the area, one text each.
std::vector<std::string> zoneOutside(const GribArea &a, const Zone &zone)
{
    std::vector<std::string> sides;
    const auto lat = [](std::int32_t value) { return latitudeText(value); };
    const auto lon = [](std::int32_t value) { return longitudeText(value); };
    if (zone.north > a.north + edgeTolerance)
        sides.push_back("the zone's north edge " + lat(zone.north) + " lies outside the file, whose northern edge is "
                        + latitudeText(a.north));
    if (zone.north < a.south - edgeTolerance)
        sides.push_back("the zone's north edge " + lat(zone.north) + " lies outside the file, whose southern edge is "
                        + latitudeText(a.south));
    if (zone.south < a.south - edgeTolerance)
        sides.push_back("the zone's south edge " + lat(zone.south) + " lies outside the file, whose southern edge is "
                        + latitudeText(a.south));
    if (zone.south > a.north + edgeTolerance)
        sides.push_back("the zone's south edge " + lat(zone.south) + " lies outside the file, whose northern edge is "
                        + latitudeText(a.north));
    const std::string westOutside = "the zone's west edge " + lon(zone.west)
                                  + " lies outside the file, which starts at " + longitudeText(a.west);
    const std::string eastOutside = "the zone's east edge " + lon(zone.east) + " lies outside the file, which ends at "
                                  + longitudeText(a.east);
    if (a.allRound())
        return sides;
    // A zone wholly east or west of the file has both edges outside.
    const std::string westBeyond = "the zone's west edge " + lon(zone.west) + " lies outside the file, which ends at "
                                 + longitudeText(a.east);
    const std::string eastBeyond = "the zone's east edge " + lon(zone.east)
                                 + " lies outside the file, which starts at " + longitudeText(a.west);
    if (a.west <= a.east) {
        if (zone.west < a.west - edgeTolerance)
            sides.push_back(westOutside);
        if (zone.west > a.east + edgeTolerance)
            sides.push_back(westBeyond);
        if (zone.east > a.east + edgeTolerance)
            sides.push_back(eastOutside);
        if (zone.east < a.west - edgeTolerance)
            sides.push_back(eastBeyond);
        return sides;
    }
    // Across the date line: the file holds west..180 and -180..east, and
    // leaves out the gap between east and west.
    const auto inGap = [&a](std::int32_t value) {
        return value > a.east + edgeTolerance && value < a.west - edgeTolerance;
    };
    if (inGap(zone.west))
        sides.push_back(westOutside);
    if (inGap(zone.east))
        sides.push_back(eastOutside);
    const bool inEasternPart = zone.west >= a.west - edgeTolerance;
    const bool inWesternPart = zone.east <= a.east + edgeTolerance;
    if (!inGap(zone.west) && !inGap(zone.east) && !inEasternPart && !inWesternPart)
        sides.push_back("the zone crosses " + longitudeText(a.east) + " to " + longitudeText(a.west)
                        + ", which the file leaves out");
    return sides;
}

// Why no slot is filled: "no forecast at 09:00 or 21:00 UTC, only at 00:00 and 12:00".
std::string noSlotText(const InventorySummary &s, FillTimes fill)
{
    return std::string("no forecast at 09:00 or 21:00 UTC")
         + (fill == FillTimes::On ? " nor any to fill them from at most 12 hours apart" : "") + ", only at "
         + hoursText(s.windTimes);
}

// The wind fields in pairs, as the probe table reader reads their rows,
// through the slot rule. A pair that a slot takes, from its own time or as
// a forecast either side of a filled one, must be the UGRD and VGRD of one
// time.
SlotPlan planSlots(const std::vector<const InventoryField *> &winds, FillTimes fill)
{
    const auto isPair = [&winds](std::size_t k) {
        const InventoryField &u = *winds[k];
        const InventoryField *v = k + 1 < winds.size() ? winds[k + 1] : nullptr;
        return u.element == "UGRD" && v && v->element == "VGRD" && v->valid == u.valid;
    };
    SlotPlan plan;
    WindGrid::SlotProgress progress(fill);
    for (std::size_t k = 0; k < winds.size(); k += 2) {
        const std::string &valid = winds[k]->valid;
        const std::optional<WindGrid::NewSlot> slot = WindGrid::nextSlot(progress, hourOf(valid), valid);
        if (!slot)
            continue;
        if (slot->filled && !isPair(k - 2)) {
            plan.brokenPair = winds[k - 2]->valid;
            return plan;
        }
        if (!isPair(k)) {
            plan.brokenPair = valid;
            return plan;
        }
        plan.times.push_back(slot->time);
        plan.filled += slot->filled;
    }
    if (progress.ended && progress.filled < WindGrid::slotCount)
        plan.missing = validTimeText(*progress.due);
    return plan;
}

} // namespace

std::string centreName(const std::string &centre)
{
    static const std::map<std::string, std::string, std::less<>> names = {
        {"ammc", "BoM (Australia)"}, {"babj", "CMA (China)"},    {"cnmc", "Italian Air Force Met Service"},
        {"cwao", "CMC (Canada)"},    {"ecmf", "ECMWF"},          {"edzw", "DWD"},
        {"efkl", "FMI (Finland)"},   {"egrr", "UK Met Office"},  {"ekmi", "DMI (Denmark)"},
        {"enmi", "MET Norway"},      {"eswi", "SMHI (Sweden)"},  {"fnmo", "FNMOC (US Navy)"},
        {"kwbc", "NCEP"},            {"lemm", "AEMET (Spain)"},  {"lfpw", "Météo-France"},
        {"lowm", "GeoSphere Austria"}, {"lssw", "MeteoSwiss"},   {"rjtd", "JMA (Japan)"},
        {"rksl", "KMA (Korea)"},     {"sbsj", "INPE (Brazil)"},  {"vabb", "IMD (India)"},
    };
    if (const auto known = names.find(centre); known != names.end())
        return known->second;
    std::string upper = centre;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return upper;
}

std::string forecastModel(const InventorySummary &summary)
{
    if (summary.centre.empty())
        return {};
    // NCEP's generating processes (its table A) of the models sailors download.
    static const std::map<long, std::string> ncep = {{81, "GFS"}, {84, "NAM"}, {96, "GFS"}, {107, "GEFS"}};
    std::string model = centreName(summary.centre);
    if (summary.centre == "kwbc" && summary.process)
        if (const auto known = ncep.find(*summary.process); known != ncep.end())
            model += " " + known->second;
    return model;
}

long hoursBetween(const std::string &from, const std::string &to)
{
    return long((validTimeMinutes(to) - validTimeMinutes(from)) / 60);
}

InventorySummary summariseInventory(const Inventory &inventory)
{
    InventorySummary s = summariseInventory(inventory.fields);
    for (const InventoryFile &file : inventory.files) {
        const auto count = std::count_if(inventory.fields.begin(), inventory.fields.end(),
                                         [&file](const InventoryField &field) { return field.file == file.file; });
        s.files.push_back({file.compression, int(count)});
    }
    return s;
}

InventorySummary summariseInventory(const std::vector<InventoryField> &fields)
{
    InventorySummary s;
    s.fieldCount = int(fields.size());
    std::vector<const InventoryField *> winds;
    for (const InventoryField &field : fields) {
        addOnce(s.editions, field.edition);
        if (field.droppedFor) {
            ++s.droppedFields;
            continue; // another field of its time replaces it in the table
        }
        if (isWind(field))
            winds.push_back(&field);
        else
            addOnce(s.otherElements, field.element);
    }
    if (fields.empty())
        return s;
    // The probe table holds the wind in valid-time order, U before V, from
    // however many files in whatever order they were given.
    std::stable_sort(winds.begin(), winds.end(), [](const InventoryField *a, const InventoryField *b) {
        return std::make_pair(a->valid, a->element != "UGRD") < std::make_pair(b->valid, b->element != "UGRD");
    });

    const InventoryField &first = winds.empty() ? fields.front() : *winds.front();
    s.reference = first.ref;
    s.centre = first.centre == "-" ? std::string() : first.centre;
    s.process = first.process;
    s.gridType = first.grid;
    s.ni = first.ni;
    s.nj = first.nj;
    s.di = first.di;
    s.dj = first.dj;
    s.area = areaOf(first);
    for (const InventoryField *wind : winds)
        if (const std::optional<GribArea> area = areaOf(*wind))
            addOnce(s.windAreas, *area);

    s.referencesAt00or12 = true;
    const auto judgeReference = [&s](const InventoryField &field) {
        const std::string clock = field.ref.substr(8);
        if (clock != "0000" && clock != "1200")
            s.referencesAt00or12 = false;
    };
    if (winds.empty())
        std::for_each(fields.begin(), fields.end(), judgeReference);
    for (const InventoryField *wind : winds) {
        judgeReference(*wind);
        if (wind->ref != s.reference)
            addOnce(s.otherReferences, wind->ref);
        if (wind->element == "UGRD" && std::find(s.windTimes.begin(), s.windTimes.end(), wind->valid) == s.windTimes.end()) {
            s.windTimes.push_back(wind->valid);
            s.windHours.push_back(hoursBetween(s.reference, wind->valid));
        }
    }

    s.ownTimes = planSlots(winds, FillTimes::Off);
    s.filledTimes = planSlots(winds, FillTimes::On);
    return s;
}

InventoryReport reportInventory(const InventorySummary &summary, const std::vector<GribFileOnDisk> &files,
                                const ReportContext &context)
{
    std::vector<std::string> editions;
    for (int edition : summary.editions)
        editions.push_back("GRIB" + std::to_string(edition));
    const auto compressed = [&summary](std::size_t k) {
        const std::string none = "none";
        const std::string &compression = k < summary.files.size() ? summary.files[k].compression : none;
        return compression == "none" || compression.empty() ? std::string() : compression + "-compressed, ";
    };
    InventoryReport report;
    std::uintmax_t size = 0;
    for (const GribFileOnDisk &file : files)
        size += file.size;
    const bool one = files.size() == 1;
    report.file = (one ? files.front().name : countText(files.size(), "file", "files")) + ": " + sizeText(size)
                + ", " + (one ? compressed(0) : "") + countText(std::size_t(summary.fieldCount), "field", "fields")
                + (editions.empty() ? "" : ", " + listText(editions));
    if (summary.droppedFields > 0)
        report.file += "; " + countText(std::size_t(summary.droppedFields), "wind field", "wind fields")
                     + " given twice left out (the newer run kept, for the same run the file given first)";
    for (std::size_t k = 0; k < files.size() && !one; ++k)
        report.files.push_back(files[k].name + ": " + sizeText(files[k].size) + ", " + compressed(k)
                               + countText(std::size_t(k < summary.files.size() ? summary.files[k].fieldCount : 0),
                                           "field", "fields"));
    report.run = runText(summary);
    if (const std::string age = ageText(summary, context); !age.empty())
        report.run += "; " + age;
    report.area = areaText(summary);
    report.slotLine = slotsText(summary, context.fill);
    report.requirements = requirements(summary, context.fill);
    return report;
}

namespace {

// The sides of the zone that lie outside the file's wind. Every wind field's
// area counts: the probe table holds every wind field at every point, and a
// point outside one of them stops Convert.
std::optional<std::string> zoneOutsideWarning(const InventorySummary &s, const std::optional<Zone> &zone)
{
    if (!zone)
        return std::nullopt;
    std::vector<GribArea> areas = s.windAreas;
    if (areas.empty() && s.area)
        areas.push_back(*s.area);
    std::vector<std::string> sides;
    bool wholly = false;
    std::size_t offEdge = 0; // points off the edge of any grid that has one
    for (const GribArea &area : areas) {
        wholly = wholly || !overlaps(area, *zone);
        for (const std::string &side : zoneOutside(area, *zone))
            addOnce(sides, side);
        if (!area.edge.empty())
            offEdge = std::max(offEdge, pointsOffGrid(area, *zone));
    }
    const std::size_t points = std::size_t(zone->north - zone->south + 1) * std::size_t(zone->east - zone->west + 1);
    wholly = wholly || offEdge == points;
    if (offEdge > 0 && !wholly)
        return std::to_string(offEdge) + " of " + std::to_string(points)
             + " points lie off the grid and will read 9999: Convert will stop at the first of them";
    if (wholly && sides.empty())
        return "the zone lies outside the file: none of its " + std::to_string(points)
             + " points lies on the grid: Convert will stop at its first point";
    if (sides.empty())
        return std::nullopt;
    std::string text;
    for (const std::string &side : sides)
        text += (text.empty() ? "" : "; ") + side;
    if (wholly)
        return "the zone lies outside the file: " + text + ": Convert will stop at its first point";
    return text + ": Convert will stop at the first point outside";
}

// The ring of `edge`'s longitudes unwrapped, so that no step between
// neighbours is more than half the globe.
std::vector<EdgePoint> unwrapped(const std::vector<EdgePoint> &edge)
{
    std::vector<EdgePoint> ring = edge;
    for (std::size_t k = 1; k < ring.size(); ++k)
        ring[k].lon = ring[k - 1].lon + std::remainder(edge[k].lon - edge[k - 1].lon, 360.0);
    return ring;
}

// Even-odd rule: a ray from the place towards the east.
bool insideRing(const std::vector<EdgePoint> &ring, double lon, double lat)
{
    bool inside = false;
    for (std::size_t k = 0, j = ring.size() - 1; k < ring.size(); j = k++) {
        const EdgePoint &a = ring[k];
        const EdgePoint &b = ring[j];
        if ((a.lat > lat) != (b.lat > lat) && lon < a.lon + (lat - a.lat) * (b.lon - a.lon) / (b.lat - a.lat))
            inside = !inside;
    }
    return inside;
}

// Convert takes the nearest grid point for each whole degree.
std::optional<std::string> coarseGridWarning(const InventorySummary &s)
{
    const auto spacing = gridSpacing(s);
    if (!spacing || *spacing <= 1 + edgeTolerance)
        return std::nullopt;
    return "the grid is coarser than 1° (about " + aboutDegrees(*spacing)
         + "° between points): neighbouring points of the zone repeat the same values";
}

std::string noSlotWarning(const InventorySummary &s, FillTimes fill)
{
    const std::size_t withFilling = s.filledTimes.times.size();
    return "the file holds " + noSlotText(s, fill) + ", so Convert will fill no slot and write no result file"
         + (fill == FillTimes::Off && withFilling > 0
                ? "; filled from the forecasts either side they give " + countText(withFilling, "slot", "slots")
                : "");
}

std::optional<std::string> brokenPairWarning(const SlotPlan &plan)
{
    if (plan.brokenPair.empty())
        return std::nullopt;
    return "at " + timeText(plan.brokenPair)
         + " UTC the 10 m wind is not a UGRD field followed by the VGRD field of the same time: "
           "Convert will stop there with an error";
}

std::optional<std::string> pastWarning(const InventorySummary &s, const SlotPlan &plan, const ReportContext &context)
{
    if (!context.now || plan.times.empty() || validTimeMinutes(plan.times.back()) >= *context.now)
        return std::nullopt;
    return "every slot lies in the past (" + ageText(s, context) + "): a newer forecast would tell what is to come";
}

// Why fewer than all slots are filled, when Convert gets that far.
std::optional<std::string> fewerSlotsWarning(const InventorySummary &s, const SlotPlan &plan, FillTimes fill)
{
    const std::size_t filled = plan.times.size();
    if (filled == std::size_t(WindGrid::slotCount) || !plan.brokenPair.empty())
        return std::nullopt;
    const std::string fewer = "only " + std::to_string(filled) + " of the " + std::to_string(WindGrid::slotCount)
                            + " slots are filled";
    // The slots end at a slot time the forecast passes over: with filling,
    // one whose forecasts either side lie more than 12 hours apart.
    const auto resumes = std::find_if(s.windTimes.begin(), s.windTimes.end(), [&plan](const std::string &time) {
        return time > plan.missing && WindGrid::isSlotTime(validTimeMinutes(time));
    });
    if (!plan.missing.empty() && fill == FillTimes::On)
        return "the forecasts either side of " + timeText(plan.missing) + " UTC lie more than 12 hours apart, so "
             + fewer;
    if (!plan.missing.empty() && resumes != s.windTimes.end())
        return "no forecast at 09:00 or 21:00 UTC between " + timeText(plan.times.back()) + " and "
             + timeText(*resumes) + ", so " + fewer;
    if (stepRuns(s.windHours).size() > 1)
        return "the forecast step changes (" + stepText(s.windHours) + "), so " + fewer;
    return "the forecast ends at " + timeText(s.windTimes.back()) + " UTC, so " + fewer;
}

} // namespace

std::vector<std::string> inventoryWarnings(const InventorySummary &s, const std::optional<Zone> &zone,
                                           const ReportContext &context)
{
    std::vector<std::string> warnings;
    const auto add = [&warnings](std::optional<std::string> warning) {
        if (warning)
            warnings.push_back(std::move(*warning));
    };
    add(zoneOutsideWarning(s, zone));
    add(coarseGridWarning(s));
    if (s.windTimes.empty()) {
        warnings.push_back("the file holds no 10 m wind (UGRD, VGRD): Convert will stop with an error");
        return warnings;
    }
    const SlotPlan &plan = s.slotPlan(context.fill);
    if (plan.times.empty() && plan.brokenPair.empty()) {
        warnings.push_back(noSlotWarning(s, context.fill));
        return warnings;
    }
    add(brokenPairWarning(plan));
    add(pastWarning(s, plan, context));
    add(fewerSlotsWarning(s, plan, context.fill));
    return warnings;
}

std::string zoneText(const Zone &zone)
{
    return latitudeText(zone.north) + " to " + latitudeText(zone.south) + ", " + longitudeText(zone.west) + " to "
         + longitudeText(zone.east);
}

std::optional<std::string> unpreparedZoneWarning(const std::optional<Zone> &drawn,
                                                 const std::optional<Zone> &prepared)
{
    if (!drawn || !prepared || *drawn == *prepared)
        return std::nullopt;
    return "the zone on the map, " + zoneText(*drawn) + ", is not the one OK prepared, " + zoneText(*prepared)
         + ": Convert converts that one until OK is pressed";
}

namespace {

// A grid's edge made ready for many places: unwrapped, and closed along the
// pole's line of latitude when it goes round that pole.
class EdgeRing {
public:
    explicit EdgeRing(const std::vector<EdgePoint> &edge) : ring_(unwrapped(edge))
    {
        const double winding = ring_.back().lon + std::remainder(ring_.front().lon - ring_.back().lon, 360.0)
                             - ring_.front().lon;
        if (std::fabs(winding) > 180) {
            double sum = 0;
            for (const EdgePoint &point : ring_)
                sum += point.lat;
            const double pole = sum >= 0 ? 90 : -90;
            const EdgePoint first = ring_.front();
            ring_.push_back({first.lon + winding, first.lat});
            ring_.push_back({first.lon + winding, pole});
            ring_.push_back({first.lon, pole});
            poleLow_ = std::min(first.lon, first.lon + winding);
        }
        for (const EdgePoint &point : ring_) {
            low_ = std::min(low_, point.lon);
            high_ = std::max(high_, point.lon);
        }
    }

    bool contains(double lat, double lon) const
    {
        if (poleLow_)
            return insideRing(ring_, *poleLow_ + std::fmod(std::fmod(lon - *poleLow_, 360.0) + 360.0, 360.0), lat);
        // The unwrapped ring may reach past -180 or 180.
        for (double turn : {0.0, 360.0, -360.0})
            if (lon + turn >= low_ && lon + turn <= high_ && insideRing(ring_, lon + turn, lat))
                return true;
        return false;
    }

private:
    std::vector<EdgePoint> ring_;
    std::optional<double> poleLow_;
    double low_ = 1e9;
    double high_ = -1e9;
};

} // namespace

bool insideEdge(const GribArea &area, double lat, double lon)
{
    if (area.edge.size() < 3) {
        if (lat > area.north + edgeTolerance || lat < area.south - edgeTolerance)
            return false;
        if (area.allRound())
            return true;
        return area.west <= area.east ? lon >= area.west - edgeTolerance && lon <= area.east + edgeTolerance
                                      : lon >= area.west - edgeTolerance || lon <= area.east + edgeTolerance;
    }
    return EdgeRing(area.edge).contains(lat, lon);
}

namespace {

// The edge points by latitude, to find the nearest one to a place among
// those near enough in latitude alone to be within any reach.
class EdgeReach {
public:
    explicit EdgeReach(const std::vector<EdgePoint> &edge) : byLat_(edge)
    {
        std::sort(byLat_.begin(), byLat_.end(), [](const EdgePoint &a, const EdgePoint &b) { return a.lat < b.lat; });
        for (const EdgePoint &point : edge)
            maxReachKm_ = std::max(maxReachKm_, point.reachKm);
    }

    // As the probe measures: the great circle on its sphere to the nearest
    // edge point, against that point's own reach.
    bool within(double lat, double lon) const
    {
        const double band = maxReachKm_ / kmPerDegree;
        const auto from = std::lower_bound(byLat_.begin(), byLat_.end(), lat - band,
                                           [](const EdgePoint &point, double value) { return point.lat < value; });
        const EdgePoint *nearest = nullptr;
        double nearestKm = 0;
        for (auto it = from; it != byLat_.end() && it->lat <= lat + band; ++it)
            if (const double d = km(*it, lat, lon); !nearest || d < nearestKm) {
                nearest = &*it;
                nearestKm = d;
            }
        return nearest && nearestKm <= nearest->reachKm;
    }

private:
    static constexpr double radians = 3.14159265358979323846 / 180;
    static constexpr double kmPerDegree = zef::earthRadiusKm * radians;

    static double km(const EdgePoint &point, double lat, double lon)
    {
        return zef::greatCircleKm(lat, lon, point.lat, point.lon);
    }

    std::vector<EdgePoint> byLat_;
    double maxReachKm_ = 0;
};

} // namespace

std::size_t pointsOffGrid(const GribArea &area, const Zone &zone)
{
    std::size_t off = 0;
    if (area.edge.size() < 3) {
        for (std::int32_t lat = zone.north; lat >= zone.south; --lat)
            for (std::int32_t lon = zone.west; lon <= zone.east; ++lon)
                off += insideEdge(area, lat, lon) ? 0 : 1;
        return off;
    }
    const EdgeRing ring(area.edge);
    const EdgeReach reach(area.edge);
    for (std::int32_t lat = zone.north; lat >= zone.south; --lat)
        for (std::int32_t lon = zone.west; lon <= zone.east; ++lon)
            if (!ring.contains(lat, lon) && !reach.within(lat, lon))
                ++off;
    return off;
}

} // namespace zef
