// The decoder's stand-in on Windows, which has no shell for
// data/fake-degrib.sh: like the script, it records its arguments one per line
// in FAKE_DEGRIB_RECORD (and the GRIB file's first four bytes, when it opens,
// in FAKE_DEGRIB_RECORD.grib), copies FAKE_DEGRIB_TABLE to the probe table, writes
// FAKE_DEGRIB_STDERR on stderr and exits with FAKE_DEGRIB_STATUS ("crash" ends
// it by writing through a null pointer, "hang" waits a minute, its process id
// left in FAKE_DEGRIB_RECORD.pid, and a temporary "~halfway" beside the table). An inventory run (FILE... -I -out OUT)
// is recorded in FAKE_DEGRIB_RECORD.inventory and copies FAKE_DEGRIB_INVENTORY
// to OUT; without one the file is no GRIB file, and "hang" never answers (its
// process id is left in FAKE_DEGRIB_RECORD.inventory.pid). The script's
// hanging probe run also has a child of its own, for tests that do not run
// on Windows.

#include "paths.h"
#include "platform/commandline.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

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
    const std::string recordFile = variable("FAKE_DEGRIB_RECORD");
    const auto option = std::find(arguments.begin(), arguments.end(), "-I");
    if (option != arguments.end() && option + 2 < arguments.end()) {
        const std::string &out = *(option + 2); // FILE... -I -out OUT
        if (!recordFile.empty()) {
            std::ofstream inventoryRecord(zef::toPath(recordFile + ".inventory"), std::ios::binary);
            for (const std::string &argument : arguments)
                inventoryRecord << argument << '\n';
        }
        const std::string inventory = variable("FAKE_DEGRIB_INVENTORY");
        if (inventory == "hang") {
            if (!recordFile.empty())
                std::ofstream(zef::toPath(recordFile + ".inventory.pid"), std::ios::binary) << getpid() << '\n';
            std::this_thread::sleep_for(std::chrono::seconds(60));
            return 0;
        }
        if (inventory.empty()) {
            std::fprintf(stderr, "degrib: Not a GRIB file: %s\n", arguments[0].c_str());
            return 1;
        }
        std::error_code ec;
        std::filesystem::copy_file(zef::toPath(inventory), zef::toPath(out),
                                   std::filesystem::copy_options::overwrite_existing, ec);
        return ec ? 100 : 0;
    }

    std::ofstream record(zef::toPath(recordFile), std::ios::binary);
    std::string out;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        record << arguments[i] << '\n';
        if (i > 0 && arguments[i - 1] == "-out")
            out = arguments[i];
    }
    record.close();
    if (!arguments.empty()) {
        std::ifstream grib(zef::toPath(arguments[0]), std::ios::binary);
        char head[4];
        if (grib.read(head, sizeof head) || grib.gcount() > 0)
            std::ofstream(zef::toPath(recordFile + ".grib"), std::ios::binary).write(head, grib.gcount());
    }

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
    if (status == "hang") {
        std::ofstream(zef::toPath(recordFile + ".pid"), std::ios::binary) << getpid() << '\n';
        if (!out.empty())
            std::ofstream(zef::toPath(out).parent_path() / "~halfway", std::ios::binary);
        std::this_thread::sleep_for(std::chrono::seconds(60));
        return 0;
    }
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
