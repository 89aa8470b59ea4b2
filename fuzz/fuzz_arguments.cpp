// degrib's command line: the input is the arguments, each ended by a NUL byte.

#include "degriboptions.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::vector<std::string_view> args;
    const char *text = reinterpret_cast<const char *>(data);
    std::size_t start = 0;
    for (std::size_t i = 0; i <= size; ++i) {
        if (i == size || text[i] == '\0') {
            if (i > start || i < size)
                args.emplace_back(text + start, i - start);
            start = i + 1;
        }
    }
    try {
        const degrib::Arguments parsed = degrib::parseArguments(args);
        if (parsed.decimals < 0 || parsed.decimals > degrib::maxDecimals || parsed.threads < 0
            || parsed.threads > degrib::maxThreads)
            std::abort();
        // Probe mode writes its table beside OUT.
        if (!parsed.inventory
            && (parsed.out.size() < 3 || degrib::probeTablePath(parsed.out).size() != parsed.out.size()))
            std::abort();
    } catch (const zef::UsageError &) {
    }
    return 0;
}
