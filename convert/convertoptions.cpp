#include "convertoptions.h"

#include "windchart.h"
#include "windgrid.h"

#include <charconv>
#include <functional>
#include <map>
#include <string_view>

namespace zef::cli {

namespace {

const std::string lastSlot = std::to_string(WindGrid::slotCount - 1);
constexpr std::size_t helpColumn = 18;
// Below this the picture's legend and titles no longer fit.
const std::string smallestText = std::to_string(picture::WindChart::smallestSize.width()) + "x"
                               + std::to_string(picture::WindChart::smallestSize.height());

} // namespace

const OptionTable &options()
{
    static const OptionTable table{
        {"--zone", OptionValue::Required, "N,W,S,E",
         "the zone in whole degrees, north and east positive:\n"
         "latitudes -90..90, longitudes -180..180, N >= S, W <= E"},
        {"--folder", OptionValue::Required, "S",
         "the working folder, which must exist (default: the current\n"
         "folder); the point list, the probe table and the result\n"
         "files go to S/temp, which is created when missing"},
        {"--fill-times", OptionValue::None, {},
         "fill a 09:00 or 21:00 UTC slot that has no forecast of its\n"
         "own from the forecasts either side, when they are at most\n"
         "12 hours apart (U and V linear in time)"},
        {"--png", OptionValue::Required, "FILE", "also draw the wind picture of one forecast slot to FILE"},
        {"--slot", OptionValue::Required, "N", "the forecast slot to draw, 0 to " + lastSlot + " (default 0)"},
        {"--size", OptionValue::Required, "WxH",
         "the picture's size in pixels, at least " + smallestText + " (default\n1200x800)"},
        {"--time-limit", OptionValue::Required, "SECONDS",
         "end the decoder, and fail, when it runs longer than\n"
         "this (default: no limit)"},
        {"--download", OptionValue::Required, "gfs|ecmwf",
         "download the newest forecast for the zone widened by one\n"
         "degree, NOAA GFS 0.25 or ECMWF IFS 0.25 open data (CC BY\n"
         "4.0, ECMWF), into S/temp as gfs-YYYYMMDD-HHz.grb2 or\n"
         "ecmwf-YYYYMMDD-HHz.grb2, then convert it; the steps at\n"
         "09:00 and 21:00 UTC, every 3 hours with --fill-times"},
        {"--source-url", OptionValue::Required, "URL",
         "the download server's address in place of the real one\n"
         "(a mirror, or a test server)"},
        {"--request", OptionValue::None, {},
         "print the e-mail request for the same forecast (Saildocs)\n"
         "and exit"},
        helpOption(),
        versionOption(),
    };
    return table;
}

std::string usageText()
{
    // One line: the manual page takes its synopsis from it.
    return "Usage: zeferon-convert --zone NORTH,WEST,SOUTH,EAST [--folder S] [--fill-times] [--png FILE [--slot N] "
           "[--size WxH]] [--time-limit SECONDS] {GRIBFILE... | --download gfs|ecmwf [--source-url URL]}\n"
           "  or:  zeferon-convert --zone NORTH,WEST,SOUTH,EAST --request\n"
           "\n"
           "Converts the 10 m wind of the GRIB files at every whole-degree point of the\n"
           "zone into a wind forecast XML file and a .nav track file, as Zeferon's OK\n"
           "and Convert do, and prints the paths it wrote. Several files are taken as\n"
           "one, their forecasts in valid-time order; of a forecast given twice the\n"
           "newer run is kept, or for the same run the file given first. A file\n"
           "compressed with gzip, bzip2 or xz is read as the plain file.\n"
           "\n"
           + optionsHelp(options(), helpColumn) +
           "\n"
           "Exit status: 0 done, 1 failed (the message and the file it concerns on\n"
           "standard error), 2 a usage error; stopped by Ctrl-C (SIGINT), SIGTERM or\n"
           "SIGHUP, it ends the decoder, writes nothing more and exits with 130, 143\n"
           "or 129.\n";
}

namespace {

constexpr int largestPictureSide = 8000;

std::optional<int> wholeNumber(std::string_view text)
{
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

Zone parseZone(std::string_view text)
{
    std::vector<std::string_view> parts;
    for (std::size_t from = 0;;) {
        const std::size_t comma = text.find(',', from);
        parts.push_back(text.substr(from, comma == std::string_view::npos ? comma : comma - from));
        if (comma == std::string_view::npos)
            break;
        from = comma + 1;
    }
    // Blanks around the numbers, as in "50, -19, 40, 1", are no part of them.
    const auto trimmed = [](std::string_view part) {
        const std::size_t first = part.find_first_not_of(" \t");
        return first == std::string_view::npos ? std::string_view()
                                               : part.substr(first, part.find_last_not_of(" \t") - first + 1);
    };
    std::vector<int> values;
    for (std::string_view part : parts)
        if (const std::optional<int> value = wholeNumber(trimmed(part)))
            values.push_back(*value);
    if (parts.size() != 4 || values.size() != 4)
        throw UsageError("--zone wants four whole degrees NORTH,WEST,SOUTH,EAST, not \"" + std::string(text) + "\"");
    const Zone zone{.north = values[0], .south = values[2], .west = values[1], .east = values[3]};
    const auto within = [](int value, int limit) { return value >= -limit && value <= limit; };
    if (!within(zone.north, 90) || !within(zone.south, 90))
        throw UsageError("--zone: latitudes go from -90 to 90");
    if (!within(zone.west, 180) || !within(zone.east, 180))
        throw UsageError("--zone: longitudes go from -180 to 180");
    if (zone.north < zone.south)
        throw UsageError("--zone: north is below south");
    if (zone.west > zone.east)
        throw UsageError("--zone: west is east of east (a zone cannot cross the antimeridian)");
    return zone;
}

int parseSlot(std::string_view text)
{
    const std::optional<int> slot = wholeNumber(text);
    if (!slot || *slot < 0 || *slot >= WindGrid::slotCount)
        throw UsageError("--slot wants a forecast slot from 0 to " + lastSlot + ", not \"" + std::string(text) + "\"");
    return *slot;
}

QSize parseSize(std::string_view text)
{
    const std::size_t x = text.find('x');
    const std::optional<int> width = x == std::string_view::npos ? std::nullopt : wholeNumber(text.substr(0, x));
    const std::optional<int> height = x == std::string_view::npos ? std::nullopt : wholeNumber(text.substr(x + 1));
    const QSize smallest = picture::WindChart::smallestSize;
    if (!width || !height || *width < smallest.width() || *height < smallest.height() || *width > largestPictureSide
        || *height > largestPictureSide)
        throw UsageError("--size wants WIDTHxHEIGHT in pixels, from " + smallestText + " to "
                         + std::to_string(largestPictureSide) + "x"
                         + std::to_string(largestPictureSide) + ", not \"" + std::string(text) + "\"");
    return QSize(*width, *height);
}

download::Source parseSource(std::string_view text)
{
    if (text == "gfs")
        return download::Source::Gfs;
    if (text == "ecmwf")
        return download::Source::Ecmwf;
    throw UsageError("--download wants gfs or ecmwf, not \"" + std::string(text) + "\"");
}

std::chrono::seconds parseTimeLimit(std::string_view text)
{
    const std::optional<int> seconds = wholeNumber(text);
    if (!seconds || *seconds < 1)
        throw UsageError("--time-limit wants a whole number of seconds from 1 up, not \"" + std::string(text) + "\"");
    return std::chrono::seconds(*seconds);
}

} // namespace

Request parseArguments(const std::vector<std::string> &arguments)
{
    Request request;
    std::map<std::string, std::string, std::less<>> given; // by name, as typed
    std::vector<std::string> files;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string &argument = arguments[i];
        if (optionsEnded || argument.size() < 2 || argument.front() != '-') {
            files.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        switch (standardRequest(argument)) {
        case StandardRequest::Help:
            request.action = Request::Action::Help;
            return request;
        case StandardRequest::Version:
            request.action = Request::Action::Version;
            return request;
        case StandardRequest::None:
            break;
        }
        const std::size_t equals = argument.find('=');
        const std::string name = argument.substr(0, equals);
        const CommandOption *option = findOption(options(), name);
        if (!option)
            throw UsageError("unknown option " + name);
        if (given.contains(name))
            throw UsageError(name + " is given twice");
        if (option->value == OptionValue::None) {
            if (equals != std::string::npos)
                throw UsageError(name + " takes no value");
            given[name];
        } else if (equals != std::string::npos) {
            given[name] = argument.substr(equals + 1);
        } else if (i + 1 < arguments.size()) {
            given[name] = arguments[++i];
        } else {
            throw UsageError(name + " wants a value");
        }
    }
    const auto value = [&given](std::string_view name) -> std::optional<std::string> {
        const auto found = given.find(name);
        return found == given.end() ? std::nullopt : std::optional<std::string>(found->second);
    };
    const std::optional<std::string> zone = value("--zone"), png = value("--png"), slot = value("--slot"),
                                     size = value("--size"), timeLimit = value("--time-limit"),
                                     source = value("--download"), sourceUrl = value("--source-url");
    request.folder = value("--folder");
    if (given.contains("--fill-times"))
        request.fill = FillTimes::On;

    if (!zone)
        throw UsageError("--zone is missing");
    request.zone = parseZone(*zone);
    if (request.folder && request.folder->empty())
        throw UsageError("--folder wants a folder");
    if (png) {
        if (png->empty())
            throw UsageError("--png wants a file name");
        PictureRequest picture;
        picture.file = *png;
        if (slot)
            picture.slot = parseSlot(*slot);
        if (size)
            picture.size = parseSize(*size);
        request.picture = picture;
    } else if (slot || size) {
        throw UsageError(std::string(slot ? "--slot" : "--size") + " goes with --png");
    }
    if (timeLimit)
        request.timeLimit = parseTimeLimit(*timeLimit);
    if (given.contains("--request")) {
        if (source || sourceUrl || !files.empty() || png || request.fill == FillTimes::On || timeLimit)
            throw UsageError("--request takes only --zone (and --folder)");
        request.action = Request::Action::Request;
        return request;
    }
    if (source) {
        request.download = parseSource(*source);
        if (!files.empty())
            throw UsageError("--download takes the place of the GRIB files: give one or the other");
    } else if (sourceUrl) {
        throw UsageError("--source-url goes with --download");
    }
    if (sourceUrl)
        request.sourceUrl = download::parseSourceUrl(*sourceUrl).toString().toStdString();
    if (files.empty() && !source)
        throw UsageError("the GRIB file is missing");
    request.gribFiles = std::move(files);
    return request;
}

} // namespace zef::cli
