// The probe table reader on any table, and the result files written from the
// grid it accepts. Only zef::Error may end a call; anything else escaping
// (std::bad_alloc included) or a sanitizer report is a finding.

#include "fuzzfolder.h"

#include "error.h"
#include "outputs.h"
#include "paths.h"
#include "probetablereader.h"
#include "workfiles.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string &S = fuzz::workFolder();
    fuzz::writeInput(zef::workfile::probeTable(S), data, size);
    try {
        std::int32_t LATLON = 0;
        const zef::WindGrid grid = zef::readProbeTable(S, LATLON);
        zef::outputBaseName(grid);
        // Fixed names: the base name comes from the table and may hold anything.
        zef::writeNavFile(zef::toPath(zef::under(S, {"temp", "out.nav"})), grid);
        zef::writeXmlFile(zef::toPath(zef::under(S, {"temp", "out.XML"})), grid);
    } catch (const zef::Error &) {
    }
    // Filling reads every row pair and interpolates between them.
    try {
        std::int32_t LATLON = 0;
        zef::readProbeTable(S, LATLON, zef::FillTimes::On);
    } catch (const zef::Error &) {
    }
    return 0;
}
