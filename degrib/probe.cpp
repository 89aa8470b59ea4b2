#include "probe.h"

#include "error.h"
#include "gribmessages.h"
#include "gridlocator.h"
#include "paths.h"
#include "pointfile.h"
#include "probetablewriter.h"
#include "workerpool.h"

#include <algorithm>
#include <deque>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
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

// One field's outcome: its row, or nothing for a field that is no 10 m wind.
using Row = std::optional<std::string>;

// Decodes one field and formats its row; runs on any thread.
Row probeField(GribReader &reader, GribField field, GridLocators &locators,
               const ProbeTableWriter &table, const std::string &path)
{
    clearCodesLog();
    Handle message = reader.open(field);
    Row row;
    try {
        std::optional<WindComponent> component = windComponent(message.get());
        if (component) {
            requireEarthRelativeWind(message.get(), path);
            std::shared_ptr<const GridLocator> locator = locators.of(message.get());
            // A field of the 0.25-degree grid is 8 MB of doubles: each thread
            // keeps its buffers from field to field.
            thread_local std::vector<double> values;
            thread_local std::vector<double> probed;
            std::optional<double> missing = readValues(message.get(), values, path);
            locator->sample(values, missing, probed, path);
            row.emplace();
            table.formatRow(elementName(*component), "[m/s]", referenceTime(message.get(), path),
                            validTime(message.get(), path), probed, *row);
        }
    } catch (const zef::Error &e) {
        throw inMessage(field.message, field.span.offset, e);
    }
    message.reset();
    reader.release(field);
    return row;
}

void probeMessages(const Arguments &arguments, const std::vector<ProbePoint> &points,
                   ProbeTableWriter &table)
{
    const std::string &path = arguments.gribFile;
    GribReader reader(path);
    GridLocators locators(points, arguments.interpolation, path);

    // Fields decode on the workers while this thread reads the file's
    // messages ahead and takes the rows back in file order. The fields in
    // flight are bounded, and with them the memory.
    const unsigned threads = decodingThreads(arguments.threads);
    WorkerPool pool(threads == 1 ? 0 : threads);
    const std::size_t inFlight = 2 * std::size_t(threads);
    std::deque<std::future<Row>> pending;
    int rows = 0;
    auto takeOldest = [&] {
        Row row = pending.front().get();
        pending.pop_front();
        if (row) {
            table.addRow(std::move(*row));
            ++rows;
        }
    };
    for (;;) {
        std::optional<GribField> field;
        try {
            field = reader.nextField();
        } catch (const zef::Error &) {
            // A field before the damage may have failed first.
            while (!pending.empty())
                takeOldest();
            throw;
        }
        if (!field)
            break;
        if (pending.size() >= inFlight)
            takeOldest();
        pending.push_back(pool.submit(
            [&reader, &locators, &table, &path, field = std::make_shared<GribField>(std::move(*field))] {
                return probeField(reader, std::move(*field), locators, table, path);
            }));
    }
    while (!pending.empty())
        takeOldest();
    if (reader.count() == 0)
        throw zef::Error("Not a GRIB file", path);
    if (rows == 0)
        throw zef::Error("No 10 m wind (U and V at 10 m above ground) in the file", path);
    table.commit();
}

} // namespace

unsigned decodingThreads(int requested)
{
    if (requested > 0)
        return unsigned(requested);
    // Beyond about eight threads ecCodes' own locks cost more than the
    // threads bring.
    constexpr unsigned helpful = 8;
    return std::clamp(std::thread::hardware_concurrency(), 1u, helpful);
}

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
