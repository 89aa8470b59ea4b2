#include "degriboptions.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>

namespace degrib {

using zef::OptionValue;
using zef::UsageError;

namespace {

bool isInterpolationMode(std::string_view text)
{
    return text == "1" || text == "2" || text == "nearest" || text == "bilinear";
}

bool looksNumeric(std::string_view text)
{
    return !text.empty() && text.find_first_not_of("0123456789+-") == std::string_view::npos;
}

int wholeNumberFrom(std::string_view option, std::string_view text, int highest)
{
    int value = -1;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < 0 || value > highest)
        throw UsageError(std::string(option) + " needs a whole number from 0 to "
                         + std::to_string(highest) + ", not \"" + std::string(text) + "\"");
    return value;
}

// The table's reader splits its lines at the separator: one that can occur
// in a number, a time, the unit "[m/s]" or a line end would split them too.
std::string separatorFrom(std::string_view text)
{
    auto breaksRows = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || std::strchr(".+-[]/\r\n", c);
    };
    if (text.empty() || std::any_of(text.begin(), text.end(), breaksRows))
        throw UsageError("-Separator may be neither empty nor hold letters, digits, line ends or"
                         " any of . + - [ ] /, not \"" + std::string(text) + "\"");
    return std::string(text);
}

} // namespace

const zef::OptionTable &options()
{
    static const zef::OptionTable table{
        {"-P", OptionValue::None, {}, {}},
        {"-I", OptionValue::None, {}, {}},
        {"-pntFile", OptionValue::Required, "PNTFILE", {}},
        {"-out", OptionValue::Required, "OUT", {}},
        {"-Separator", OptionValue::Required, "SEP", "field separator (default \", \")"},
        {"-Decimal", OptionValue::Required, "N", "decimals of every value, 0 to 15 (default 3)"},
        {"-Interp", OptionValue::Optional, "[MODE]",
         "1 or nearest: the nearest grid point (the default);\n"
         "2 or bilinear, or -Interp alone: bilinear between the four\n"
         "surrounding points on regular lat/lon grids; other grids\n"
         "always use the nearest point by great circle"},
        {"-Threads", OptionValue::Required, "N", "threads that decode, 1 to 64; 0 or none: as many as help"},
    };
    return table;
}

Arguments parseArguments(const std::vector<std::string_view> &args)
{
    Arguments parsed;
    bool probe = false;
    bool havePoints = false;
    bool haveOut = false;
    std::string probeOption; // the first option that only the probe mode takes

    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        const zef::CommandOption *option = findOption(options(), arg);
        if (!option) {
            if (arg.size() > 1 && arg.front() == '-')
                throw UsageError("unknown option " + std::string(arg));
            parsed.gribFiles.emplace_back(arg);
            continue;
        }
        std::string_view value;
        if (option->value == OptionValue::Required) {
            if (i + 1 >= args.size())
                throw UsageError(std::string(arg) + " needs a value");
            value = args[++i];
        }
        if (arg != "-I" && arg != "-out" && probeOption.empty())
            probeOption = arg;
        if (arg == "-P") {
            probe = true;
        } else if (arg == "-I") {
            parsed.inventory = true;
        } else if (arg == "-pntFile") {
            parsed.pointFile = value;
            havePoints = true;
        } else if (arg == "-Separator") {
            parsed.separator = separatorFrom(value);
        } else if (arg == "-Decimal") {
            parsed.decimals = wholeNumberFrom(arg, value, maxDecimals);
        } else if (arg == "-Threads") {
            parsed.threads = wholeNumberFrom(arg, value, maxThreads);
        } else if (arg == "-out") {
            parsed.out = value;
            haveOut = true;
        } else if (arg == "-Interp") {
            // The mode is optional: "-Interp" alone asks for bilinear.
            parsed.interpolation = Interpolation::Bilinear;
            if (i + 1 < args.size() && isInterpolationMode(args[i + 1])) {
                std::string_view mode = args[++i];
                if (mode == "1" || mode == "nearest")
                    parsed.interpolation = Interpolation::Nearest;
            } else if (i + 1 < args.size() && looksNumeric(args[i + 1])) {
                throw UsageError("-Interp takes 1, 2, nearest or bilinear, not \""
                                 + std::string(args[i + 1]) + "\"");
            }
        }
    }

    if (parsed.gribFiles.empty())
        throw UsageError("no GRIB file given");
    if (parsed.inventory) {
        if (!probeOption.empty())
            throw UsageError("-I takes no " + probeOption);
        return parsed;
    }
    if (!probe)
        throw UsageError("-P (probe) or -I (inventory) is required");
    if (!havePoints)
        throw UsageError("-pntFile is required");
    if (!haveOut)
        throw UsageError("-out is required");
    if (parsed.out.size() < 3)
        throw UsageError("-out needs a name of at least three characters");
    return parsed;
}

std::string usageText()
{
    return "Usage: degrib FILE... -P -pntFile PNTFILE -out OUT [-Separator SEP] [-Decimal N]"
           " [-Interp [MODE]] [-Threads N]\n"
           "  or:  degrib FILE... -I [-out OUT]\n"
           "  or:  degrib --help | --version\n"
           "Probes the 10 m wind (U and V) of the GRIB files at the points of PNTFILE, whose lines\n"
           "read \"label,lat,lon\", and writes the table to OUT with its last three characters\n"
           "replaced by \"prb\".\n"
           + zef::optionsHelp(options(), 18) +
           "A point outside the grid, or a missing value, is written as 9999. Outside is\n"
           "beyond the first or last row or column of a regular lat/lon grid; on any other\n"
           "grid (Gaussian, reduced, rotated, projected), farther from the nearest grid\n"
           "point than the grid's spacing there. Winds given along a projected or rotated\n"
           "grid's axes are turned to east and north at each point's grid point. Several\n"
           "files are read as one, their forecasts in valid-time order, U before V; of a\n"
           "valid time given by several runs, U and V are kept as a pair from the newest\n"
           "run that gives both, or for the same run from the file given first. A file\n"
           "compressed with gzip, bzip2 or xz is read as the plain file. Grids of more than\n"
           "16777216 points and Gaussian grids beyond N 4000 are refused, and the\n"
           "compressed files of one run may take 256 times their size in memory when\n"
           "decompressed, at least 256 MB and at most 4096 MB together.\n"
           "\n"
           "-I lists the fields instead, read from the message headers, on standard\n"
           "output or, with -out, into OUT itself (CR LF line ends). The first line is\n"
           "\"# degrib inventory 2\"; then one line per file in the order given,\n"
           "  file=N compression=none|gzip|bzip2|xz path=PATH (the path runs to the line end)\n"
           "then one line per field of blank-separated key=value pairs, always in this order:\n"
           "  msg=N         the field's place in its file, from 1\n"
           "  file=N        its file\n"
           "  edition=E     GRIB edition, 1 or 2\n"
           "  element=NAME  UGRD or VGRD for the 10 m wind that -P probes, else ecCodes'\n"
           "                short name\n"
           "  level=TYPE:N  ecCodes' level type and level (heightAboveGround:10)\n"
           "  ref=, valid=  reference and valid time, YYYYMMDDHHMM UTC\n"
           "  grid=TYPE     ecCodes' grid type (regular_ll, reduced_gg, lambert, ...)\n"
           "  ni=, nj=      points along a row and along a column\n"
           "  north=, south=, west=, east=\n"
           "                outermost grid points in degrees, longitudes -180..180;\n"
           "                west > east: across the date line; west=-180 east=180:\n"
           "                all the way round\n"
           "  di=, dj=      increments in degrees\n"
           "  packing=NAME  ecCodes' packing type\n"
           "  centre=NAME   ecCodes' abbreviation of the originating centre (kwbc, ecmf, ...)\n"
           "  process=N     the centre's number of the generating process (its model)\n"
           "  droppedfor=F:M  the field (file F, msg M) that replaces this 10 m wind in the\n"
           "                table, given twice for one valid time; - for a field kept\n"
           "A value the field does not have is written as \"-\".\n";
}

std::string probeTablePath(std::string_view out)
{
    std::string path(out.substr(0, out.size() >= 3 ? out.size() - 3 : 0));
    path += "prb";
    return path;
}

} // namespace degrib
