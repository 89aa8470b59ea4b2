#include "probe.h"

#include "error.h"
#include "gribmessages.h"
#include "gridlocator.h"
#include "paths.h"
#include "pointfile.h"
#include "probetablewriter.h"

#include <array>
#include <future>
#include <optional>
#include <string>
#include <vector>

namespace degrib {
namespace {

// Errors that concern one message say which, and where it lies.
zef::Error inMessage(int number, std::size_t offset, const zef::Error &e)
{
    return zef::Error("GRIB message " + std::to_string(number) + " at offset "
                          + std::to_string(offset) + ": " + e.what(),
                      e.path());
}

void probeMessages(const Arguments &arguments, const std::vector<ProbePoint> &points,
                   ProbeTableWriter &table)
{
    const std::string &path = arguments.gribFile;
    GribReader reader(path);

    std::optional<GridLocator> locator;
    std::vector<double> values;
    // Rows are formatted on a second thread while the next field decodes;
    // the two row buffers take turns.
    std::array<std::vector<double>, 2> probed;
    std::size_t slot = 0;
    std::future<void> writing;
    int rows = 0;
    while (Handle message = reader.next()) {
        const int number = reader.messageNumber();
        const std::size_t offset = reader.messageOffset();
        std::string refTime, valid;
        std::optional<WindComponent> component;
        try {
            component = windComponent(message.get());
            if (!component)
                continue;
            requireEarthRelativeWind(message.get(), path);
            if (!locator || !locator->fits(message.get(), path))
                locator.emplace(message.get(), points, arguments.interpolation, path);
            std::optional<double> missing = readValues(message.get(), values, path);
            locator->sample(values, missing, probed[slot], path);
            refTime = referenceTime(message.get(), path);
            valid = validTime(message.get(), path);
        } catch (const zef::Error &e) {
            throw inMessage(number, offset, e);
        }
        if (writing.valid())
            writing.get();
        writing = std::async(std::launch::async, [&table, &row = probed[slot], component, number, offset,
                                                  refTime = std::move(refTime),
                                                  valid = std::move(valid)] {
            try {
                table.writeRow(elementName(*component), "[m/s]", refTime, valid, row);
            } catch (const zef::Error &e) {
                throw inMessage(number, offset, e);
            }
        });
        slot ^= 1;
        ++rows;
    }
    if (writing.valid())
        writing.get();
    if (reader.count() == 0)
        throw zef::Error("Not a GRIB file", path);
    if (rows == 0)
        throw zef::Error("No 10 m wind (U and V at 10 m above ground) in the file", path);
    table.commit();
}

} // namespace

void runProbe(const Arguments &arguments)
{
    std::vector<ProbePoint> points = readPointFile(arguments.pointFile);
    std::vector<std::string> labels;
    labels.reserve(points.size());
    for (const ProbePoint &point : points)
        labels.push_back(point.label);
    std::optional<ProbeTableWriter> table;
    try {
        table.emplace(zef::toPath(probeTablePath(arguments.out)), arguments.separator,
                      arguments.decimals, std::move(labels));
    } catch (const zef::Error &e) {
        throw zef::Error(e.what(), zef::displayPath(zef::toPath(arguments.pointFile)));
    }
    installCodesHandlers();
    try {
        probeMessages(arguments, points, *table);
    } catch (const zef::Error &e) {
        // An ecCodes assertion and a refused value know no file.
        if (!e.path().empty())
            throw;
        throw zef::Error(e.what(), arguments.gribFile);
    }
}

} // namespace degrib
