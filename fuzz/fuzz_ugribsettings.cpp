// The Ugrib settings template: read from the working folder, rewritten for a
// zone and written to the Ugrib folder. The first four bytes choose the zone.

#include "fuzzfolder.h"

#include "error.h"
#include "paths.h"
#include "ugribsettings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 4)
        return 0;
    // Any zone the map can give: latitudes -70..70, longitudes -180..180.
    zef::Zone zone;
    zone.north = data[0] % 141 - 70;
    zone.south = data[1] % 141 - 70;
    zone.west = (data[2] * 361 / 256) - 180;
    zone.east = (data[3] * 361 / 256) - 180;
    if (zone.south > zone.north)
        std::swap(zone.south, zone.north);
    if (zone.west > zone.east)
        std::swap(zone.west, zone.east);

    const std::string &S = fuzz::workFolder();
    fuzz::writeInput(zef::under(S, {"settings.xml"}), data + 4, size - 4);
    try {
        const auto settings = zef::rewriteSettings(zef::readSettingsTemplate(S), S, zone);
        zef::writeUgribSettings(zef::under(S, {"temp"}), settings);
    } catch (const zef::Error &) {
    }
    return 0;
}
