// The decoder's stand-in on Windows, which has no shell for
// data/fake-degrib.sh: like the script, it records its arguments one per line
// in FAKE_DEGRIB_RECORD, copies FAKE_DEGRIB_TABLE to the probe table, writes
// FAKE_DEGRIB_STDERR on stderr and exits with FAKE_DEGRIB_STATUS ("crash" ends
// it by writing through a null pointer). The script's inventory and "hang"
// modes serve tests that do not run on Windows.

#include "paths.h"
#include "platform/commandline.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/resource.h>
#endif

namespace {

std::string variable(const char *name)
{
    const char *value = std::getenv(name);
    return value ? value : "";
}

} // namespace

int main(int argc, char **argv)
{
    const std::vector<std::string> arguments = zef::utf8Arguments(argc, argv);
    std::ofstream record(zef::toPath(variable("FAKE_DEGRIB_RECORD")), std::ios::binary);
    std::string out;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        record << arguments[i] << '\n';
        if (i > 0 && arguments[i - 1] == "-out")
            out = arguments[i];
    }
    record.close();

    if (const std::string table = variable("FAKE_DEGRIB_TABLE"); !table.empty() && out.size() >= 3) {
        std::error_code ec;
        std::filesystem::copy_file(zef::toPath(table), zef::toPath(out.substr(0, out.size() - 3) + "prb"),
                                   std::filesystem::copy_options::overwrite_existing, ec);
        if (ec)
            return 100;
    }
    if (const std::string text = variable("FAKE_DEGRIB_STDERR"); !text.empty())
        std::fprintf(stderr, "%s\n", text.c_str());

    const std::string status = variable("FAKE_DEGRIB_STATUS");
    if (status == "crash") {
#ifndef _WIN32
        struct rlimit noCore {0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
#endif
        volatile int *nowhere = nullptr;
        *nowhere = 1;
    }
    return status.empty() ? 0 : std::atoi(status.c_str());
}
