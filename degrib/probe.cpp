#include "probe.h"

#include "error.h"
#include "gribmessages.h"
#include "gridlocator.h"
#include "paths.h"
#include "pointfile.h"
#include "probetable.h"

#include <array>
#include <future>
#include <optional>
#include <string>
#include <vector>

namespace degrib {
namespace {

void probeMessages(const Arguments &arguments, const std::vector<ProbePoint> &points)
{
    const std::string &path = arguments.gribFile;
    GribReader reader(path);

    std::vector<std::string> labels;
    labels.reserve(points.size());
    for (const ProbePoint &point : points)
        labels.push_back(point.label);
    ProbeTableWriter table(zef::toPath(probeTablePath(arguments.out)), arguments.separator,
                           arguments.decimals, labels);

    std::optional<GridLocator> locator;
    std::vector<double> values;
    // Rows are formatted on a second thread while the next field decodes;
    // the two row buffers take turns.
    std::array<std::vector<double>, 2> probed;
    std::size_t slot = 0;
    std::future<void> writing;
    int rows = 0;
    while (Handle message = reader.next()) {
        auto component = windComponent(message.get());
        if (!component)
            continue;
        requireEarthRelativeWind(message.get(), path);
        if (!locator || !locator->fits(message.get(), path))
            locator.emplace(message.get(), points, arguments.interpolation, path);
        std::optional<double> missing = readValues(message.get(), values, path);
        locator->sample(values, missing, probed[slot], path);
        std::string refTime = referenceTime(message.get(), path);
        std::string valid = validTime(message.get(), path);
        if (writing.valid())
            writing.get();
        writing = std::async(std::launch::async, [&table, &row = probed[slot], component,
                                                  refTime = std::move(refTime),
                                                  valid = std::move(valid)] {
            table.writeRow(elementName(*component), "[m/s]", refTime, valid, row);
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
    installCodesHandlers();
    try {
        probeMessages(arguments, points);
    } catch (const zef::Error &e) {
        // An ecCodes assertion knows no file.
        if (!e.path().empty())
            throw;
        throw zef::Error(e.what(), arguments.gribFile);
    }
}

} // namespace degrib
