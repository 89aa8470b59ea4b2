// The strict number conversions, and what the wind and result files do with
// a value they accept. An accepted number must read back from its own text.

#include "error.h"
#include "numbers.h"
#include "outputs.h"
#include "wind.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    try {
        const std::int32_t value = zef::toInt32(text);
        if (zef::toInt32(zef::intText(value)) != value)
            std::abort();
    } catch (const zef::Error &) {
    }
    try {
        const float value = zef::toFloat(text);
        if (!std::isfinite(value))
            std::abort();
        char shortest[64];
        const auto written = std::to_chars(shortest, shortest + sizeof shortest, value);
        const float again = zef::toFloat(std::string_view(shortest, written.ptr - shortest));
        if (again != value || std::signbit(again) != std::signbit(value))
            std::abort();
        zef::speedText(zef::windSpeedKnots(value, -value));
        zef::windDirection(value, -value);
        zef::speedText(value);
    } catch (const zef::Error &) {
    }
    return 0;
}
