#pragma once

// The command line of the probe program:
//   degrib FILE... -P -pntFile PNTFILE -Separator SEP -Decimal N -out OUT [-Interp [MODE]]
//   degrib FILE... -I [-out OUT]

#include "commandoptions.h"
#include "error.h"

#include <string>
#include <string_view>
#include <vector>

namespace degrib {

enum class Interpolation { Nearest, Bilinear };

struct Arguments {
    std::vector<std::string> gribFiles; // at least one, in the order given
    std::string pointFile;
    std::string separator = ", ";
    int decimals = 3;
    std::string out;
    Interpolation interpolation = Interpolation::Nearest;
    bool inventory = false; // -I: list the fields (into out, if given) instead of probing
    int threads = 0; // -Threads: decoding threads; 0 as many as help

    friend bool operator==(const Arguments &, const Arguments &) = default;
};

inline constexpr int maxDecimals = 15;
inline constexpr int maxThreads = 64;

// The options, as the parser reads them and --help lists them.
const zef::OptionTable &options();

// Options may come in any order; the GRIB files are the arguments that are
// no option.
// Throws zef::UsageError.
Arguments parseArguments(const std::vector<std::string_view> &args);

std::string usageText();

// OUT with its last three characters replaced by "prb": "temp/test.txt"
// gives "temp/test.prb".
std::string probeTablePath(std::string_view out);

} // namespace degrib
