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

int main(int argc, char **argv)
{
    const std::vector<std::string> utf8 = zef::utf8Arguments(argc, argv);
    std::vector<std::string_view> args(utf8.begin(), utf8.end());
    degrib::Arguments arguments;
    try {
        arguments = degrib::parseArguments(args);
    } catch (const degrib::UsageError &e) {
        std::fprintf(stderr, "degrib: %s\n%s", e.what(), degrib::usageText().c_str());
        return 2;
    }
    try {
        if (arguments.inventory)
            degrib::writeInventory(arguments.gribFile, arguments.out);
        else
            degrib::runProbe(arguments);
    } catch (const zef::Error &e) {
        if (e.path().empty())
            std::fprintf(stderr, "degrib: %s\n", e.what());
        else
            std::fprintf(stderr, "degrib: %s: %s\n", e.what(), e.path().c_str());
        return 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "degrib: %s\n", e.what());
        return 1;
    }
    return 0;
}
