// degrib: probes the 10 m wind of a GRIB file at a list of points, or lists
// the file's fields (-I).
// Exit status: 0 done, 1 bad input (the table or inventory file is left as it
// was), 2 bad usage.

#include "degriboptions.h"
#include "definitions.h"
#include "error.h"
#include "inventory.h"
#include "platform/commandline.h"
#include "platform/interruption.h"
#include "probe.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#ifdef __linux__
#include <dlfcn.h>
#include <unistd.h>
#endif

constexpr const char *programName = "degrib";

#ifdef __linux__
// Debian's ecCodes guards its globals with OpenMP locks, and its OpenMP
// runtime spins on a lock for a while before it sleeps: with several threads
// decoding, most of the time went into spinning, and on a file of a few
// fields degrib took twice as long on 8 threads as on one. The runtime reads
// its wait policy once, as it is loaded, before main: so degrib starts itself
// once more with the passive policy, unless the caller chose one. On one
// thread there is nobody to spin against, and starting again would cost a
// few milliseconds of a run that may take 25: only a probe on several
// threads does it.
void waitPassivelyOnOpenMpLocks(char **argv)
{
    if (std::getenv("OMP_WAIT_POLICY") || !dlsym(RTLD_DEFAULT, "omp_set_nest_lock"))
        return;
    if (setenv("OMP_WAIT_POLICY", "passive", 1) == 0)
        execv("/proc/self/exe", argv);
    // Without a way to start again it runs as it is.
}
#endif

int main(int argc, char **argv)
{
    degrib::useOwnDefinitions();
    const std::vector<std::string> utf8 = zef::utf8Arguments(argc, argv);
    std::vector<std::string_view> args(utf8.begin(), utf8.end());
    const zef::StandardRequest request = args.size() == 1 ? zef::standardRequest(args[0]) : zef::StandardRequest::None;
    if (request == zef::StandardRequest::Help) {
        std::fputs(degrib::usageText().c_str(), stdout);
        return 0;
    }
    if (request == zef::StandardRequest::Version) {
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
#ifdef __linux__
    if (!arguments.inventory && degrib::decodingThreads(arguments.threads) > 1)
        waitPassivelyOnOpenMpLocks(argv);
#endif
    // Asked to stop (Convert cancelled, its program ended), degrib leaves no
    // half-written temporary behind in temp/.
    zef::endOnStopRemovingTemporaries();
    try {
        if (arguments.inventory)
            degrib::writeInventory(arguments.gribFiles, arguments.out);
        else
            degrib::runProbe(arguments);
    } catch (const std::bad_alloc &) {
        zef::printErrorLine(programName, zef::Error("not enough memory for this run"));
        return 1;
    } catch (const std::exception &e) {
        zef::printErrorLine(programName, e);
        return 1;
    }
    return 0;
}
