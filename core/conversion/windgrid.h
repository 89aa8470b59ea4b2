#pragma once

// The wind grid of one conversion: speed and direction for up to fifteen
// forecast times at every whole-degree point between the bounds, and the
// slot rule that chooses those times.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace zef {

// Whether a slot time without a forecast of its own is filled from the
// forecasts either side of it.
enum class FillTimes { Off, On };

// Memory for a grid's cells that comes zeroed from the system, as calloc
// gives a large block: a grid starts all zero without being written whole
// first (some 8 ms for the 6 MB of the largest zone), and its pages are
// first touched by the threads that fill its slots. Only for vectors made
// at their full size and never resized: a cell made again after a shrink
// would keep what it held.
template<class T>
struct ZeroedCells {
    static_assert(std::is_trivial_v<T>);
    using value_type = T;

    ZeroedCells() = default;
    template<class U>
    ZeroedCells(const ZeroedCells<U> &) noexcept
    {
    }
    T *allocate(std::size_t n)
    {
        void *cells = std::calloc(n, sizeof(T));
        if (!cells)
            throw std::bad_alloc();
        return static_cast<T *>(cells);
    }
    void deallocate(T *cells, std::size_t) noexcept { std::free(cells); }
    // A cell made without a value is the zero calloc left there.
    template<class U>
    void construct(U *) noexcept
    {
    }
    template<class U, class... Value>
    void construct(U *cell, Value &&...value)
    {
        ::new (static_cast<void *>(cell)) U(std::forward<Value>(value)...);
    }
    friend bool operator==(const ZeroedCells &, const ZeroedCells &) = default;
};
template<class T>
using Cells = std::vector<T, ZeroedCells<T>>;

// A valid time YYYYMMDDHHMM (UTC) as minutes since 1970-01-01 00:00; throws
// zef::Error for a text that is no date and time of the calendar.
std::int64_t validTimeMinutes(std::string_view YYYYMMDDHHMM);
// The same minutes as YYYYMMDDHHMM.
std::string validTimeText(std::int64_t minutes);
// YYYYMMDDHHMM as the user reads it: "2026-12-29 09:00".
std::string timeText(const std::string &YYYYMMDDHHMM);

// A valid time as the window names it, in English whatever the locale:
// "Thu 9 Dec 2004 12:00", or without the year "Tue 29 Dec 09:00".
enum class WithYear { No, Yes };
std::string dayTimeText(std::int64_t minutes, WithYear year);

// What the pairs of a probe table held, for the message when they fill no
// slot.
struct TableTimes {
    std::string first; // valid time of the first pair, YYYYMMDDHHMM as the table gives it
    std::string last;  // of the last pair
    // With filling off, the slots that filling would fill.
    std::int32_t slotsWhenFilled = 0;
    friend bool operator==(const TableTimes &, const TableTimes &) = default;
};

struct WindGrid {
    static constexpr int slotCount = 15;
    static constexpr int slotSpacingHours = 12;
    // Slot times lie at 09:00 UTC and every slotSpacingHours from there: 09:00 and 21:00.
    static constexpr int firstSlotHour = 9;
    static constexpr bool isSlotHour(std::int32_t hour)
    {
        return hour >= 0 && hour < 24 && hour % slotSpacingHours == firstSlotHour;
    }
    // Exactly 09:00 or 21:00 (minutes as validTimeMinutes gives them): a
    // forecast at 09:30 is no slot time, though its hour is 09.
    static constexpr bool isSlotTime(std::int64_t minutes)
    {
        constexpr std::int64_t spacing = slotSpacingHours * 60;
        const std::int64_t sinceSlotHour = minutes - firstSlotHour * 60;
        return (sinceSlotHour % spacing + spacing) % spacing == 0;
    }
    // How many slot times lie from `first` to `last` (minutes), both included.
    static std::int64_t slotTimesWithin(std::int64_t first, std::int64_t last);

    // The slot rule. The slots are forecast times at exactly 09:00 and 21:00
    // UTC, 12 hours apart, at most fifteen, so that slot d lies d × 12 hours
    // after slot 0, as the XML's TM says. Slot 0 is the first forecast time
    // at 09:00 or 21:00 (not 09:30); each further slot is the time 12 hours after the one
    // before, and the slots end at the first such time the table does not
    // have. With FillTimes::On a slot time without a forecast of its own,
    // lying between two forecast times at most 12 hours apart, is filled from
    // them, and slot 0 is the first slot time that can be had, exact or
    // filled. Times before the one due (a time had twice) are passed over.
    struct SlotProgress {
        explicit SlotProgress(FillTimes fillTimes) : fill(fillTimes) {}
        FillTimes fill;
        std::int32_t filled = 0;
        bool ended = false;                    // fifteen slots, or a slot time not had
        std::optional<std::int64_t> due;       // minutes of the next slot's time, after slot 0
        std::optional<std::int64_t> previous;  // minutes of the forecast time before, when filling
    };
    struct NewSlot {
        std::string time;   // YYYYMMDDHHMM
        bool filled = false; // from the forecast time before and this one
        double weight = 0;   // of this one: (slot time - time before) / (this time - time before)
        friend bool operator==(const NewSlot &, const NewSlot &) = default;
    };
    // Takes the next forecast time in table order, with `hour` its hour as
    // the table gives it: the slot it brings, if any (at most one).
    static std::optional<NewSlot> nextSlot(SlotProgress &progress, std::int32_t hour, std::string_view validTime);

    // The slot the wind is first shown at, against the clock `now` (minutes
    // since 1970 UTC): while the run is current, that is while `now` lies
    // within 12 hours of a filled slot, the slot nearest to it (the earlier
    // of two as near); otherwise slot 0.
    std::int32_t slotNearest(std::int64_t now) const;

    // Lowest and highest latitude and longitude, whole degrees, north and
    // east positive; VLAT_B <= VLAT_H and VLON_B <= VLON_H.
    std::int32_t VLAT_B = 0;
    std::int32_t VLAT_H = 0;
    std::int32_t VLON_B = 0;
    std::int32_t VLON_H = 0;
    // slots × nLat × nLon cells, indexed [d][b][a]: forecast slot d, the point
    // at latitude VLAT_H - b and longitude VLON_H - a (b = 0 is the northern
    // edge, a = 0 the eastern edge).
    Cells<float> WIND_VAL_KNOTS;
    Cells<std::int32_t> WIND_DIR_DEG;
    // The valid time (YYYYMMDDHHMM) of each filled slot, and how many are filled.
    std::array<std::string, slotCount> DATE_REF;
    std::int32_t INIDATE = 0;
    // The reference time (YYYYMMDDHHMM) of the run each filled slot comes
    // from: its U row's, for a filled slot the later forecast's.
    std::array<std::string, slotCount> RUN_REF;
    // The slots filled from the forecasts either side, not from their own.
    std::array<bool, slotCount> interpolated{};
    // The times of all the pairs read, filling a slot or not.
    TableTimes tableTimes;

    // An all-zero grid between ordered bounds; by default the single point 0/0.
    WindGrid() : WindGrid(0, 0, 0, 0) {}
    WindGrid(std::int32_t latB, std::int32_t latH, std::int32_t lonB, std::int32_t lonH)
        : VLAT_B(latB), VLAT_H(latH), VLON_B(lonB), VLON_H(lonH)
    {
        const std::size_t cells = pointCount();
        if (cells > std::numeric_limits<std::size_t>::max() / slotCount)
            throw std::bad_alloc();
        WIND_VAL_KNOTS = Cells<float>(slotCount * cells);
        WIND_DIR_DEG = Cells<std::int32_t>(slotCount * cells);
    }

    std::size_t nLat() const { return std::size_t(std::int64_t(VLAT_H) - VLAT_B + 1); }
    std::size_t nLon() const { return std::size_t(std::int64_t(VLON_H) - VLON_B + 1); }
    std::size_t pointCount() const
    {
        if (nLon() != 0 && nLat() > std::numeric_limits<std::size_t>::max() / nLon())
            throw std::bad_alloc();
        return nLat() * nLon();
    }

    std::size_t index(std::size_t d, std::size_t b, std::size_t a) const
    {
        return (d * nLat() + b) * nLon() + a;
    }
    float &knots(std::size_t d, std::size_t b, std::size_t a) { return WIND_VAL_KNOTS[index(d, b, a)]; }
    float knots(std::size_t d, std::size_t b, std::size_t a) const { return WIND_VAL_KNOTS[index(d, b, a)]; }
    std::int32_t &direction(std::size_t d, std::size_t b, std::size_t a) { return WIND_DIR_DEG[index(d, b, a)]; }
    std::int32_t direction(std::size_t d, std::size_t b, std::size_t a) const { return WIND_DIR_DEG[index(d, b, a)]; }
};

// Told of each slot as the value pass fills it, for files made of the slots
// (the result files), so that they are written while the table is read.
class SlotOutput {
public:
    virtual ~SlotOutput() = default;
    // Slot d's cells are complete: called slot by slot in order, right after
    // the slot's check lines. Until finish(), only the cells of slots up to
    // d, the bounds and their times are to be read, as the value pass fills
    // the slots after them meanwhile.
    virtual void slotFilled(const WindGrid &grid, std::size_t d) = 0;
    // The value pass is over, `whole` when it read the table to its end
    // without an error: nothing of the grid is read once this returns.
    virtual void finish(bool whole) = 0;
};

} // namespace zef
