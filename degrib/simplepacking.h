#pragma once

#include <eccodes.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

namespace degrib {

// A field whose values lie in its message as plain bit strings: simple
// packing, no bitmap, no unit conversion. A value is then one small integer
// X, scaled as ecCodes scales it: (X * 2^E + R) * 10^-D, with the powers
// built step by step as ecCodes builds them. Reading the points' values
// this way spares unpacking the whole field, but it copies ecCodes' own
// arithmetic, so it is only trusted once it has given a full unpack's values
// (see probe.cpp).
class SimplePacking {
public:
    // Nothing for any other packing, or when the message is too short for
    // the values its keys promise.
    static std::optional<SimplePacking> of(const codes_handle *handle,
                                           std::span<const unsigned char> message);

    double value(std::size_t index) const
    {
        // Eight bytes at once where the message has them: the value's bits
        // then lie at the top once the bits before them are shifted out.
        const std::uint64_t bit = std::uint64_t(index) * std::uint64_t(bits_);
        std::uint64_t word = 0;
        if (bit / 8 + 8 <= readable_) {
            std::memcpy(&word, data_ + bit / 8, 8);
            if constexpr (std::endian::native == std::endian::little)
                word = __builtin_bswap64(word);
            word = (word << (bit % 8)) >> (64 - bits_);
        } else {
            word = packedValue(data_, index, unsigned(bits_));
        }
        return ((double(word) * binaryScale_) + reference_) * decimalScale_;
    }

    // The integer X of value `index` in bit strings of `bits` bits (1 to 32).
    static std::uint64_t packedValue(const unsigned char *data, std::size_t index, unsigned bits)
    {
        const std::uint64_t bit = std::uint64_t(index) * bits;
        const unsigned char *at = data + bit / 8;
        const unsigned shift = unsigned(bit % 8);
        const unsigned bytes = (shift + bits + 7) / 8;
        std::uint64_t word = 0;
        for (unsigned k = 0; k < bytes; ++k)
            word = (word << 8) | at[k];
        word >>= bytes * 8 - shift - bits;
        return word & ((std::uint64_t(1) << bits) - 1);
    }

    std::size_t count() const { return count_; }

    // Fields that share these scale the same way.
    struct Scaling {
        long edition = 0;
        long bits = 0;
        long binaryScaleFactor = 0;
        long decimalScaleFactor = 0;
        friend auto operator<=>(const Scaling &, const Scaling &) = default;
    };
    const Scaling &scaling() const { return scaling_; }

private:
    const unsigned char *data_ = nullptr;
    std::size_t readable_ = 0; // bytes from data_ to the message's end
    std::size_t count_ = 0;
    long bits_ = 0;
    double reference_ = 0;
    double binaryScale_ = 1;
    double decimalScale_ = 1;
    Scaling scaling_;
};

} // namespace degrib
