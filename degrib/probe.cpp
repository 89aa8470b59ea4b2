#include "probe.h"

#include "error.h"
#include "fieldheader.h"
#include "gribmessages.h"
#include "gridlocator.h"
#include "paths.h"
#include "pointfile.h"
#include "probetablewriter.h"
#include "shelf.h"
#include "simplepacking.h"
#include "straightreadings.h"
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
#include <new>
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
    // Read straight while that scaling was still on trial: the outcome holds
    // only if the trial proves it.
    std::optional<SimplePacking::Scaling> onTrial;
    int message = 0;
    std::size_t offset = 0;
    const std::string *path = nullptr; // of the file it came from
};

// Takes the fields' outcomes in table order and passes their rows on in that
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
    void finish() const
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
                                   *alone.path));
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

bool sameBits(const std::vector<double> &a, const std::vector<double> &b)
{
    return a.size() == b.size()
           && std::equal(a.begin(), a.end(), b.begin(), [](double x, double y) {
                  return std::bit_cast<std::uint64_t>(x) == std::bit_cast<std::uint64_t>(y);
              });
}

// The trial of a scaling without unpacking the whole field: the values the
// points read, cut out of the message (withValuesAt), are unpacked by
// ecCodes, which scales each value by itself, and compared to the bit with
// the same values read straight; the points' values then go to `probed`
// from the straight reading. For a one-point run that unpacked three whole
// fields of a million values for three scalings, it was 30 % of the work.
// Nothing when the message cannot be cut or ecCodes does not take the cut:
// the whole field is unpacked then, and its errors are the field's.
std::optional<bool> trialOnCut(std::span<const unsigned char> bytes, const SimplePacking &packing,
                               const GridLocator &locator, std::vector<double> &probed, const std::string &path)
{
    std::vector<std::uint32_t> indices;
    locator.sampleWith(
        [&](std::uint32_t index) {
            indices.push_back(index);
            return packing.value(index);
        },
        std::nullopt, probed, path);
    const std::optional<std::vector<unsigned char>> cut = withValuesAt(bytes, indices);
    if (!cut)
        return std::nullopt;
    FieldValues unpacked;
    try {
        Handle handle(codes_handle_new_from_message(nullptr, cut->data(), cut->size()));
        if (!handle)
            return std::nullopt;
        if (readValues(handle.get(), unpacked, path))
            return std::nullopt;
    } catch (const zef::Error &) {
        clearCodesLog();
        return std::nullopt;
    }
    // A log line of the cut message is not the field's.
    clearCodesLog();
    if (unpacked.size() != indices.size())
        return std::nullopt;
    for (std::size_t k = 0; k < indices.size(); ++k)
        if (std::bit_cast<std::uint64_t>(unpacked[k]) != std::bit_cast<std::uint64_t>(packing.value(indices[k])))
            return false;
    return true;
}

// How a field's values may be read.
enum class Reading { StraightWhenTrusted, InFull };

// What the decoding of the fields of every file shares: the point locations
// of each grid, which scalings read straight give what ecCodes gives, and
// the buffers of the values.
struct Shared {
    Shared(const Arguments &arguments, const std::vector<ProbePoint> &points)
        : locators(points, arguments.interpolation)
    {
    }
    GridLocators locators;
    StraightReadings straight;
    // A field of the 0.25-degree grid is 8 MB of doubles: the tasks pass
    // their buffers on from field to field.
    zef::Shelf<FieldValues> fieldValues;
    zef::Shelf<std::vector<double>> probedValues;
};

// The probed values of one field into `probed`; the scaling on trial when
// they were read straight before its verdict.
std::optional<SimplePacking::Scaling> probeValues(const GribReader &reader, const GribField &field,
                                                  const codes_handle *message, const GridLocator &locator,
                                                  Shared &shared, Reading reading, std::vector<double> &probed,
                                                  const std::string &path)
{
    StraightReadings &straight = shared.straight;
    std::optional<SimplePacking> packing;
    if (!field.sharesItsMessage && reading == Reading::StraightWhenTrusted)
        packing = SimplePacking::of(message, reader.bytes(field));
    if (packing && packing->count() != locator.valueCount())
        packing.reset();
    const auto trust = packing ? straight.trust(packing->scaling()) : StraightReadings::Trust::Refuted;
    const auto readStraight = [&packing](std::uint32_t index) { return packing->value(index); };
    if (trust == StraightReadings::Trust::Proven || trust == StraightReadings::Trust::Testing) {
        locator.sampleWith(readStraight, std::nullopt, probed, path);
        if (trust == StraightReadings::Trust::Testing)
            return packing->scaling();
        return std::nullopt;
    }
    const zef::Shelf<FieldValues>::Taken taken = shared.fieldValues.take();
    FieldValues &values = *taken;
    if (trust != StraightReadings::Trust::Untested) {
        std::optional<double> missing = readValues(message, values, path);
        locator.sample(values, missing, probed, path);
        return std::nullopt;
    }
    // The verdict comes even when this field fails: the rows of the others
    // await it.
    bool same = false;
    try {
        const std::optional<bool> cutSame = trialOnCut(reader.bytes(field), *packing, locator, probed, path);
        same = cutSame.value_or(false);
        if (!same) {
            // Refuted on the cut, this field takes its values from a full
            // unpack; untried, that unpack is the trial.
            std::optional<double> missing = readValues(message, values, path);
            locator.sample(values, missing, probed, path);
            if (!cutSame) {
                std::vector<double> straightProbed;
                locator.sampleWith(readStraight, std::nullopt, straightProbed, path);
                same = sameBits(probed, straightProbed);
            }
        }
    } catch (...) {
        straight.settle(packing->scaling(), false);
        throw;
    }
    straight.settle(packing->scaling(), same);
    return std::nullopt;
}

// Decodes one wind field that its headers named and formats its row; runs
// on any thread.
Probed probeField(const GribReader &reader, GribField field, const WindFieldKey &planned, Shared &shared,
                  Reading reading, const ProbeTableWriter &table)
{
    const std::string &path = reader.path();
    clearCodesLog();
    const CodesWork work(path, field.message, field.span.offset);
    Handle message = reader.open(field);
    Probed outcome;
    outcome.message = field.message;
    outcome.offset = field.span.offset;
    outcome.path = &path;
    try {
        // The table's order was made from the section headers alone.
        requireSameWind(planned, windKeyOf(message.get(), path), path);
        std::shared_ptr<const GridLocator> locator = shared.locators.of(message.get(), path);
        const zef::Shelf<std::vector<double>>::Taken taken = shared.probedValues.take();
        std::vector<double> &probed = *taken;
        outcome.onTrial = probeValues(reader, field, message.get(), *locator, shared, reading, probed, path);
        if (locator->turnsWinds()) {
            outcome.alongAxes = Probed::AlongAxes{planned, std::move(locator), probed};
        } else {
            ProbeTableWriter::Row text =
                table.formatRow(elementName(planned.component), "[m/s]", planned.ref, planned.valid, probed);
            outcome.row = ProbedRow{planned, std::move(text)};
        }
        raiseCodesFailure(path);
    } catch (const zef::Error &e) {
        throw inMessage(field.message, field.span.offset, e);
    } catch (const std::bad_alloc &) {
        throw inMessage(field.message, field.span.offset,
                        zef::Error("not enough memory for the field's values and grid points", path));
    }
    message.reset();
    reader.release(field);
    return outcome;
}

// One GRIB file.
struct Source {
    Source(const std::string &path, DecompressionBudget &budget) : reader(path, &budget) {}
    GribReader reader;
};

// Where a field lies: the file, as given, and the field's place in it.
struct Place {
    std::size_t file = 0;
    int field = 0;
    friend auto operator<=>(const Place &, const Place &) = default;
};

struct WindField {
    Place place;
    GribField field;
    WindFieldKey key;
};

// The error reported is that of the first faulty field in the files' order,
// whichever fails first on whichever thread.
struct Fault {
    Place place;
    zef::Error error;
};

zef::Error withPath(const zef::Error &e, const std::string &path)
{
    // An ecCodes assertion and a refused value know no file.
    return e.path().empty() ? zef::Error(e.what(), path) : e;
}

// Every field of one file from its section headers: the 10 m winds into
// `winds`, the others passed over without an ecCodes handle. A damaged file
// gives its fault, after the winds before the damage.
std::optional<Fault> scanFile(std::size_t file, const std::string &path, DecompressionBudget &budget,
                              std::vector<std::unique_ptr<Source>> &sources, std::vector<WindField> &winds)
{
    try {
        sources.push_back(std::make_unique<Source>(path, budget));
    } catch (const zef::Error &e) {
        return Fault{{file, 0}, withPath(e, path)};
    }
    GribReader &reader = sources.back()->reader;
    for (;;) {
        std::optional<GribField> field;
        try {
            field = reader.nextField();
        } catch (const zef::Error &e) {
            return Fault{{file, reader.count() + 1}, withPath(e, path)};
        }
        if (!field)
            break;
        const Place place{file, reader.count()};
        try {
            // The headers' pages go back at once, a wind's too: in large
            // page-cache blocks they would bring much of the message with
            // them, and keep it until the field is probed.
            const CodesWork work(path, field->message, field->span.offset);
            std::optional<WindFieldKey> key = windKeyOf(reader, *field);
            raiseCodesFailure(path);
            reader.release(*field);
            if (key)
                winds.push_back({place, std::move(*field), std::move(*key)});
        } catch (const zef::Error &e) {
            return Fault{place, withPath(inMessage(field->message, field->span.offset, e), path)};
        }
    }
    if (reader.count() == 0)
        return Fault{{file, 0}, zef::Error("Not a GRIB file", path)};
    return std::nullopt;
}

// The files' fields from their section headers, and the table's order of
// their winds: all that needs no point. A damaged file gives its fault,
// after the winds before the damage.
struct Scan {
    explicit Scan(const Arguments &arguments)
    {
        for (std::size_t file = 0; file < arguments.gribFiles.size() && !fault; ++file)
            fault = scanFile(file, arguments.gribFiles[file], budget, sources, winds);
        std::vector<WindFieldKey> keys;
        keys.reserve(winds.size());
        for (const WindField &wind : winds)
            keys.push_back(wind.key);
        plan = selectWindFields(keys).order;
        if (!plan.empty())
            openFirst();
    }

    // ecCodes reads its definitions with the first message it opens, some
    // 13 ms of a run of 80 on 8 cores; opening the first field's message
    // here lets that overlap the reading of the point file. The field's
    // task takes the handle; a message that cannot be opened is that
    // field's fault, as its task would have found. What ecCodes logged
    // on the way belongs in the field's error, which its task raises on
    // another thread: such a message is left for the task to open again.
    void openFirst()
    {
        WindField &first = winds[plan.front()];
        if (first.field.handle)
            return;
        const GribReader &reader = sources[first.place.file]->reader;
        clearCodesLog();
        try {
            const CodesWork work(reader.path(), first.field.message, first.field.span.offset);
            Handle handle = reader.open(first.field);
            if (!codesLogged())
                first.field.handle = std::move(handle);
        } catch (const zef::Error &e) {
            if (!fault || first.place < fault->place)
                fault = Fault{first.place, withPath(e, reader.path())};
        }
        clearCodesLog();
    }

    // Every file's decompressed bytes are held until the table is made.
    DecompressionBudget budget;
    std::vector<std::unique_ptr<Source>> sources;
    std::vector<WindField> winds;
    std::vector<std::size_t> plan; // indices into `winds`, in table order
    std::optional<Fault> fault;
};

void probeFiles(const Arguments &arguments, Scan &scan, const std::vector<ProbePoint> &points,
                ProbeTableWriter &table)
{
    std::vector<std::unique_ptr<Source>> &sources = scan.sources;
    std::vector<WindField> &winds = scan.winds;
    std::optional<Fault> &fault = scan.fault;
    Shared shared(arguments, points);
    if (winds.empty() && !fault)
        throw arguments.gribFiles.size() == 1
            ? zef::Error("No 10 m wind (U and V at 10 m above ground) in the file", arguments.gribFiles.front())
            : zef::Error("No 10 m wind (U and V at 10 m above ground) in any of the "
                         + std::to_string(arguments.gribFiles.size()) + " files");
    const std::vector<std::size_t> &plan = scan.plan;

    // The fields decode on the workers in table order while this thread
    // takes the rows back in that order. The fields in flight are bounded,
    // and with them the memory. A worker never waits for its turn: taking a
    // row back is this thread's job.
    const unsigned threads = decodingThreads(arguments.threads);
    const std::size_t inFlight = 2 * std::size_t(threads);
    struct Pending {
        Place place;
        const WindField *wind = nullptr;
        std::future<void> done;
        std::unique_ptr<Probed> row = std::make_unique<Probed>();
    };
    std::deque<Pending> pending;
    std::vector<ProbedRow> rows;
    RowsInOrder inOrder(table, rows);
    // Declared after all that its tasks use (the sources, the winds, the
    // rows in `pending`): on an error it is destroyed first, and its
    // destructor waits for the tasks still running before any of that goes.
    zef::WorkerPool pool(threads);
    auto takeOldest = [&] {
        Pending oldest = std::move(pending.front());
        pending.pop_front();
        try {
            oldest.done.get();
            if (oldest.row->onTrial && !shared.straight.proven(*oldest.row->onTrial)) {
                // Its task has let go of the field: only the message's place is left.
                const WindField &wind = *oldest.wind;
                *oldest.row = probeField(sources[wind.place.file]->reader,
                                         GribField{wind.field.message, wind.field.span, nullptr, false}, wind.key,
                                         shared, Reading::InFull, table);
            }
            inOrder.add(std::move(*oldest.row));
        } catch (const zef::Error &e) {
            if (!fault || oldest.place < fault->place)
                fault = Fault{oldest.place, withPath(e, arguments.gribFiles[oldest.place.file])};
        }
        // The rows ready go to the file while the workers decode; past a
        // fault nothing of the table is kept. An error of the file itself
        // ends the run at once.
        if (!fault)
            for (ProbedRow &row : rows)
                table.addRow(std::move(row.row));
        rows.clear();
    };
    for (const std::size_t planned : plan) {
        WindField &wind = winds[planned];
        // Past a fault nothing changes what is reported.
        if (fault && !(wind.place < fault->place))
            continue;
        if (pending.size() >= inFlight)
            takeOldest();
        Source &source = *sources[wind.place.file];
        Pending &next = pending.emplace_back();
        next.place = wind.place;
        next.wind = &wind;
        next.done = pool.run([&source, &shared, &table, &wind, row = next.row.get()] {
            *row = probeField(source.reader, std::move(wind.field), wind.key, shared, Reading::StraightWhenTrusted,
                              table);
        });
    }
    while (!pending.empty())
        takeOldest();
    if (fault)
        throw fault->error;
    inOrder.finish();
    for (const std::unique_ptr<Source> &source : sources)
        source->reader.checkUnchanged();
    table.commit();
}

} // namespace

unsigned decodingThreads(int requested)
{
    return requested > 0 ? unsigned(requested) : zef::workerThreads(maxDecodingThreads);
}

void runProbe(const Arguments &arguments)
{
    // The point file and the table's header are made on a thread of their
    // own while this one scans the GRIB files, unless the run has one core
    // only. Their errors come first all the same: a fault of the files waits
    // in the scan.
    struct Prepared {
        std::vector<ProbePoint> points;
        std::unique_ptr<ProbeTableWriter> table;
    };
    auto prepare = [&arguments] {
        Prepared prepared;
        prepared.points = readPointFile(arguments.pointFile);
        std::vector<std::string> labels;
        labels.reserve(prepared.points.size());
        // The locators need the places alone.
        for (ProbePoint &point : prepared.points)
            labels.push_back(std::move(point.label));
        try {
            prepared.table = std::make_unique<ProbeTableWriter>(zef::toPath(probeTablePath(arguments.out)),
                                                                arguments.separator, arguments.decimals,
                                                                std::move(labels));
        } catch (const zef::Error &e) {
            throw zef::Error(e.what(), zef::displayPath(zef::toPath(arguments.pointFile)));
        }
        return prepared;
    };
    std::future<Prepared> preparing = std::async(
        decodingThreads(arguments.threads) > 1 ? std::launch::async : std::launch::deferred, prepare);
    installCodesHandlers();
    Scan scan(arguments);
    Prepared prepared = preparing.get();
    probeFiles(arguments, scan, prepared.points, *prepared.table);
}

} // namespace degrib
