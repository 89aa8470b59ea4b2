#include "probe.h"

#include "error.h"
#include "gribmessages.h"
#include "gridlocator.h"
#include "paths.h"
#include "pointfile.h"
#include "probetablewriter.h"
#include "windselection.h"
#include "workerpool.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace degrib {
namespace {

// One wind field's row, with what decides its place in the table.
struct ProbedRow {
    WindFieldKey key;
    ProbeTableWriter::Row row;
};

// One field's outcome: its row; or its probed values, for a wind along its
// grid's axes that waits for its other component; or nothing for a field
// that is no 10 m wind.
struct Probed {
    struct AlongAxes {
        WindFieldKey key;
        std::shared_ptr<const GridLocator> locator;
        std::vector<double> values;
    };
    std::optional<ProbedRow> row;
    std::optional<AlongAxes> alongAxes;
    int message = 0;
    std::size_t offset = 0;
};

// Takes the fields' outcomes in file order and passes their rows on in that
// order. A wind along its grid's axes holds back the rows after it until
// the other component of the same time on the same grid has come: then
// both are turned to east and north and formatted.
class RowsInOrder {
public:
    RowsInOrder(const ProbeTableWriter &table, std::vector<ProbedRow> &rows) : table_(table), rows_(rows) {}

    void add(Probed probed)
    {
        if (probed.alongAxes) {
            if (Probed *partner = partnerOf(*probed.alongAxes)) {
                Probed::AlongAxes &other = *partner->alongAxes;
                Probed::AlongAxes &self = *probed.alongAxes;
                const bool selfIsU = self.key.component == WindComponent::U;
                self.locator->turnToEastNorth(selfIsU ? self.values : other.values,
                                              selfIsU ? other.values : self.values);
                format(*partner);
                format(probed);
            }
        }
        waiting_.push_back(std::move(probed));
        while (!waiting_.empty() && !waiting_.front().alongAxes) {
            if (waiting_.front().row)
                rows_.push_back(std::move(*waiting_.front().row));
            waiting_.pop_front();
        }
    }

    // Throws for a wind along its grid's axes left without its other component.
    void finish(const std::string &path) const
    {
        if (waiting_.empty())
            return;
        const Probed &alone = waiting_.front();
        const WindComponent component = alone.alongAxes->key.component;
        const WindComponent other = component == WindComponent::U ? WindComponent::V : WindComponent::U;
        throw inMessage(alone.message, alone.offset,
                        zef::Error(std::string(elementName(component)) + " along the grid's axes has no "
                                       + std::string(elementName(other))
                                       + " of the same time on the same grid to turn it to east and north",
                                   path));
    }

private:
    Probed *partnerOf(const Probed::AlongAxes &wind)
    {
        for (Probed &waiting : waiting_) {
            const auto &other = waiting.alongAxes;
            if (other && other->key.component != wind.key.component && other->key.ref == wind.key.ref
                && other->key.valid == wind.key.valid && other->locator->sameGrid(*wind.locator))
                return &waiting;
        }
        return nullptr;
    }

    void format(Probed &probed) const
    {
        Probed::AlongAxes &wind = *probed.alongAxes;
        try {
            ProbeTableWriter::Row text = table_.formatRow(elementName(wind.key.component), "[m/s]", wind.key.ref,
                                                          wind.key.valid, wind.values);
            probed.row = ProbedRow{std::move(wind.key), std::move(text)};
        } catch (const zef::Error &e) {
            throw inMessage(probed.message, probed.offset, e);
        }
        probed.alongAxes.reset();
    }

    const ProbeTableWriter &table_;
    std::vector<ProbedRow> &rows_;
    std::deque<Probed> waiting_;
};

// Whether reading the points' values straight from simple-packed messages
// gives what a full unpack gives, for each way of scaling them. The first
// field of a scaling is unpacked in full and read straight as well; only if
// every probed value is the same to the bit are the later fields of that
// scaling read straight. A difference keeps that scaling on full unpacks.
class StraightReadings {
public:
    enum class Trust { Untested, Proven, Refuted };

    Trust trust(const SimplePacking::Scaling &scaling)
    {
        std::lock_guard lock(mutex_);
        auto found = trust_.find(scaling);
        return found == trust_.end() ? Trust::Untested : found->second;
    }

    void settle(const SimplePacking::Scaling &scaling, bool same)
    {
        std::lock_guard lock(mutex_);
        Trust &trust = trust_[scaling];
        if (trust != Trust::Refuted)
            trust = same ? Trust::Proven : Trust::Refuted;
    }

private:
    std::mutex mutex_;
    std::map<SimplePacking::Scaling, Trust> trust_;
};

bool sameBits(const std::vector<double> &a, const std::vector<double> &b)
{
    return a.size() == b.size()
           && std::equal(a.begin(), a.end(), b.begin(), [](double x, double y) {
                  return std::bit_cast<std::uint64_t>(x) == std::bit_cast<std::uint64_t>(y);
              });
}

// The probed values of one field into `probed`.
void probeValues(const GribReader &reader, const GribField &field, const codes_handle *message,
                 const GridLocator &locator, StraightReadings &straight,
                 std::vector<double> &probed, const std::string &path)
{
    std::optional<SimplePacking> packing;
    if (!field.sharesItsMessage)
        packing = SimplePacking::of(message, reader.bytes(field));
    if (packing && packing->count() != locator.valueCount())
        packing.reset();
    const auto trust = packing ? straight.trust(packing->scaling()) : StraightReadings::Trust::Refuted;
    const auto readStraight = [&packing](std::uint32_t index) { return packing->value(index); };
    if (trust == StraightReadings::Trust::Proven) {
        locator.sampleWith(readStraight, std::nullopt, probed, path);
        return;
    }
    // A field of the 0.25-degree grid is 8 MB of doubles: each thread keeps
    // its buffer from field to field.
    thread_local std::vector<double> values;
    std::optional<double> missing = readValues(message, values, path);
    locator.sample(values, missing, probed, path);
    if (trust == StraightReadings::Trust::Untested) {
        std::vector<double> straightProbed;
        locator.sampleWith(readStraight, std::nullopt, straightProbed, path);
        straight.settle(packing->scaling(), sameBits(probed, straightProbed));
    }
}

// Decodes one field and formats its row; runs on any thread.
Probed probeField(GribReader &reader, GribField field, GridLocators &locators,
                  StraightReadings &straight, const ProbeTableWriter &table, const std::string &path)
{
    clearCodesLog();
    Handle message = reader.open(field);
    Probed outcome;
    outcome.message = field.message;
    outcome.offset = field.span.offset;
    try {
        std::optional<WindComponent> component = windComponent(message.get());
        if (component) {
            std::shared_ptr<const GridLocator> locator = locators.of(message.get());
            thread_local std::vector<double> probed;
            probeValues(reader, field, message.get(), *locator, straight, probed, path);
            WindFieldKey key{*component, referenceTime(message.get(), path), validTime(message.get(), path)};
            if (locator->turnsWinds()) {
                outcome.alongAxes = Probed::AlongAxes{std::move(key), std::move(locator), probed};
            } else {
                ProbeTableWriter::Row text =
                    table.formatRow(elementName(*component), "[m/s]", key.ref, key.valid, probed);
                outcome.row = ProbedRow{std::move(key), std::move(text)};
            }
        }
    } catch (const zef::Error &e) {
        throw inMessage(field.message, field.span.offset, e);
    }
    message.reset();
    reader.release(field);
    return outcome;
}

// The wind rows of one GRIB file, in file order, into `rows`.
void probeFile(const std::string &path, const Arguments &arguments, const std::vector<ProbePoint> &points,
               const ProbeTableWriter &table, std::vector<ProbedRow> &rows)
{
    GribReader reader(path);
    GridLocators locators(points, arguments.interpolation, path);
    StraightReadings straight;

    // Fields decode on the workers while this thread reads the file's
    // messages ahead and takes the rows back in file order. The fields in
    // flight are bounded, and with them the memory. A worker never waits for
    // its turn: taking a row back is this thread's job.
    const unsigned threads = decodingThreads(arguments.threads);
    const std::size_t inFlight = 2 * std::size_t(threads);
    struct Pending {
        std::future<void> done;
        std::unique_ptr<Probed> row = std::make_unique<Probed>();
    };
    std::deque<Pending> pending;
    RowsInOrder inOrder(table, rows);
    // Declared after all that its tasks use (the reader, the locators, the
    // straight readings, the rows in `pending`): on an error it is destroyed
    // first, and its destructor waits for the tasks still running before
    // any of that goes.
    zef::WorkerPool pool(threads);
    auto takeOldest = [&] {
        Pending oldest = std::move(pending.front());
        pending.pop_front();
        oldest.done.get();
        inOrder.add(std::move(*oldest.row));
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
        Pending &next = pending.emplace_back();
        next.done = pool.run([&, row = next.row.get(),
                              field = std::make_shared<GribField>(std::move(*field))] {
            *row = probeField(reader, std::move(*field), locators, straight, table, path);
        });
    }
    while (!pending.empty())
        takeOldest();
    if (reader.count() == 0)
        throw zef::Error("Not a GRIB file", path);
    inOrder.finish(path);
}

void probeFiles(const Arguments &arguments, const std::vector<ProbePoint> &points, ProbeTableWriter &table)
{
    std::vector<ProbedRow> rows;
    for (const std::string &path : arguments.gribFiles) {
        try {
            probeFile(path, arguments, points, table, rows);
        } catch (const zef::Error &e) {
            // An ecCodes assertion and a refused value know no file.
            if (!e.path().empty())
                throw;
            throw zef::Error(e.what(), path);
        }
    }
    if (rows.empty())
        throw arguments.gribFiles.size() == 1
            ? zef::Error("No 10 m wind (U and V at 10 m above ground) in the file", arguments.gribFiles.front())
            : zef::Error("No 10 m wind (U and V at 10 m above ground) in any of the "
                         + std::to_string(arguments.gribFiles.size()) + " files");
    std::vector<WindFieldKey> keys;
    keys.reserve(rows.size());
    for (const ProbedRow &row : rows)
        keys.push_back(row.key);
    for (std::size_t kept : selectWindFields(keys).order)
        table.addRow(std::move(rows[kept].row));
    table.commit();
}

} // namespace

unsigned decodingThreads(int requested)
{
    return requested > 0 ? unsigned(requested) : zef::workerThreads(maxDecodingThreads);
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
    probeFiles(arguments, points, *table);
}

} // namespace degrib
