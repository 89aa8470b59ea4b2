// degrib's point file, read from disk as the probe program reads it.

#include "fuzzfolder.h"

#include "error.h"
#include "paths.h"
#include "pointfile.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string path = zef::under(fuzz::workFolder(), {"temp", "pntfile.txt"});
    fuzz::writeInput(path, data, size);
    try {
        for (const degrib::ProbePoint &point : degrib::readPointFile(path)) {
            // What the locator relies on.
            if (point.label.empty() || !std::isfinite(point.lon) || !(std::fabs(point.lat) <= 90))
                std::abort();
        }
    } catch (const zef::Error &) {
    }
    return 0;
}
