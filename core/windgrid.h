#pragma once

// The wind grid of one conversion: speed and direction for up to fifteen
// forecast times at every whole-degree point between the bounds.

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <string>
#include <vector>

namespace zef {

struct WindGrid {
    static constexpr int slotCount = 15;
    // A forecast time fills the next free slot when its hour is 09 or 21 UTC;
    // every other forecast time is passed over.
    static constexpr bool isSlotHour(std::int32_t hour) { return hour == 9 || hour == 21; }

    // Lowest and highest latitude and longitude, whole degrees, north and
    // east positive; VLAT_B <= VLAT_H and VLON_B <= VLON_H.
    std::int32_t VLAT_B = 0;
    std::int32_t VLAT_H = 0;
    std::int32_t VLON_B = 0;
    std::int32_t VLON_H = 0;
    // slots × nLat × nLon cells, indexed [d][b][a]: forecast slot d, the point
    // at latitude VLAT_H - b and longitude VLON_H - a (b = 0 is the northern
    // edge, a = 0 the eastern edge).
    std::vector<float> WIND_VAL_KNOTS;
    std::vector<std::int32_t> WIND_DIR_DEG;
    // The valid time (YYYYMMDDHHMM) of each filled slot, and how many are filled.
    std::array<std::string, slotCount> DATE_REF;
    std::int32_t INIDATE = 0;

    // An all-zero grid between ordered bounds; by default the single point 0/0.
    WindGrid() : WindGrid(0, 0, 0, 0) {}
    WindGrid(std::int32_t latB, std::int32_t latH, std::int32_t lonB, std::int32_t lonH)
        : VLAT_B(latB), VLAT_H(latH), VLON_B(lonB), VLON_H(lonH)
    {
        const std::size_t cells = pointCount();
        if (cells > std::numeric_limits<std::size_t>::max() / slotCount)
            throw std::bad_alloc();
        WIND_VAL_KNOTS.assign(slotCount * cells, 0.0f);
        WIND_DIR_DEG.assign(slotCount * cells, 0);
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

} // namespace zef
