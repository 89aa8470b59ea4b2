/*
 * Decides from a message's keys whether its values can be read straight from the packed bits, and
 * gathers what value() needs to do so. of() turns away other packings, then keys that are absent
 * or out of range, then a message too short for its values, and only after that points into the
 * data. The object borrows the message's bytes, so these must outlive it.
 */
#include "simplepacking.h"

#include "gribkeys.h"

#include <cmath>
#include <string_view>

namespace degrib {

namespace {

// ecCodes' own power: repeated multiplication or division, whose rounding
// the values carry.
double stepwisePower(long exponent, long base)
{
    // An exponent of -3 with base 2 gives 1 / 2 / 2 / 2 = 0.125; zero leaves 1.
    double power = 1.0;
    for (; exponent < 0; ++exponent)
        power /= double(base);
    for (; exponent > 0; --exponent)
        power *= double(base);
    return power;
}

} // namespace

std::optional<SimplePacking> SimplePacking::of(const codes_handle *handle,
                                               std::span<const unsigned char> message)
{
    char type[64];
    std::size_t length = sizeof type;
    // A key that cannot be read counts as a bitmap or as missing values, but as no unit
    // conversion.
    if (codes_get_string(handle, "packingType", type, &length) != CODES_SUCCESS
        || std::string_view(type) != "grid_simple" || findLong(handle, "bitmapPresent").value_or(1) != 0
        || findLong(handle, "numberOfMissing").value_or(1) != 0
        || findDouble(handle, "unitsFactor").value_or(1) != 1
        || findDouble(handle, "unitsBias").value_or(0) != 0)
        return std::nullopt;
    auto edition = findLong(handle, "edition");
    auto bits = findLong(handle, "bitsPerValue");
    auto binary = findLong(handle, "binaryScaleFactor");
    auto decimal = findLong(handle, "decimalScaleFactor");
    auto offset = findLong(handle, "offsetBeforeData");
    auto count = findLong(handle, "numberOfValues");
    auto points = findLong(handle, "numberOfDataPoints");
    auto reference = findDouble(handle, "referenceValue");
    if (!edition || !bits || !binary || !decimal || !offset || !count || !points || !reference
        || *bits < 1 || *bits > 32 || *count != *points || *offset < 0 || *count < 0
        || std::abs(*binary) > 1000 || std::abs(*decimal) > 1000 || !std::isfinite(*reference))
        return std::nullopt;
    // Rounded up to whole bytes: 3 values of 12 bits are 36 bits, so (36 + 7) / 8 = 5.
    const std::uint64_t bytes = (std::uint64_t(*count) * std::uint64_t(*bits) + 7) / 8;
    // The last four bytes are the end marker, not data.
    if (message.size() < 4 || std::uint64_t(*offset) + bytes > message.size() - 4)
        return std::nullopt;
    SimplePacking packing;
    packing.data_ = message.data() + *offset;
    packing.readable_ = message.size() - std::size_t(*offset);
    packing.count_ = std::size_t(*count);
    packing.bits_ = *bits;
    packing.reference_ = *reference;
    packing.binaryScale_ = stepwisePower(*binary, 2);
    packing.decimalScale_ = stepwisePower(-*decimal, 10);
    packing.scaling_ = {*edition, *bits, *binary, *decimal};
    return packing;
}

} // namespace degrib
