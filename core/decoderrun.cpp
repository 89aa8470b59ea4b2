#include "decoderrun.h"

#include "paths.h"

namespace zef {

std::vector<std::string> decoderArguments(const std::string &FILENAME, const std::string &S)
{
    return {
        "degrib",
        FILENAME,
        "-P",
        "-pntFile",
        under(S, {"temp", "pntfile.txt"}),
        "-Separator",
        ";",
        "-Decimal",
        "2",
        "-out",
        under(S, {"temp", "test.txt"}),
    };
}

std::string commandLineText(const std::vector<std::string> &args)
{
    std::string CDLI;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i > 0)
            CDLI += ' ';
        // Arguments 2, 5 and 11 are the paths.
        const bool path = i == 1 || i == 4 || i == 10;
        if (path)
            CDLI += '"';
        CDLI += args[i];
        if (path)
            CDLI += '"';
    }
    return CDLI;
}

} // namespace zef
