// degrib: probes the 10 m wind of a GRIB file at a list of points, or lists
// the file's fields (-I).
// Exit status: 0 done, 1 bad input (the table or inventory file is left as it
// was), 2 bad usage.

#include "arguments.h"
#include "error.h"
#include "inventory.h"
#include "platform/commandline.h"
#include "probe.h"

#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

constexpr const char *programName = "degrib";

int main(int argc, char **argv)
{
    const std::vector<std::string> utf8 = zef::utf8Arguments(argc, argv);
    std::vector<std::string_view> args(utf8.begin(), utf8.end());
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::fputs(degrib::usageText().c_str(), stdout);
        return 0;
    }
    if (args.size() == 1 && args[0] == "--version") {
        std::printf("%s %s\n", programName, ZEFERON_VERSION);
        return 0;
    }
    degrib::Arguments arguments;
    try {
        arguments = degrib::parseArguments(args);
    } catch (const zef::UsageError &e) {
        zef::printErrorLine(programName, e);
        std::fputs(degrib::usageText().c_str(), stderr);
        return 2;
    }
    try {
        if (arguments.inventory)
            degrib::writeInventory(arguments.gribFiles, arguments.out);
        else
            degrib::runProbe(arguments);
    } catch (const std::exception &e) {
        zef::printErrorLine(programName, e);
        return 1;
    }
    return 0;
}
