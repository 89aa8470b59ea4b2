#include "numbers.h"

#include "error.h"

#include <algorithm>
#include <bit>
#include <iterator>
#include <span>
#include <charconv>
#include <cmath>
#include <cstring>

namespace zef {
namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

[[noreturn]] void invalid(std::string_view text, const char *what)
{
    std::string message;
    message.reserve(text.size() + 24);
    message += '"';
    message += text;
    message += "\" is an invalid ";
    message += what;
    throw Error(message);
}

// The decoder's own form, an optional "-", one to five digits, "." and two
// digits: the hundredths are exact in a double and so is their quotient by
// 100 up to one rounding. That double lies far closer to the text's value
// (|error| <= 2^-53 relative) than any midpoint between two floats can
// (at least 1 / (100 * 2^25) relative, and none is of this form), so rounding
// it to float gives the float nearest to the text, as from_chars does.
bool parseHundredths(std::string_view text, float &value)
{
    const std::size_t size = text.size();
    const std::size_t first = !text.empty() && text[0] == '-' ? 1 : 0;
    if (size < first + 4 || size > first + 8 || text[size - 3] != '.')
        return false;
    std::int64_t hundredths = 0;
    for (std::size_t i = first; i < size; ++i) {
        if (i == size - 3)
            continue;
        const unsigned digit = static_cast<unsigned>(text[i]) - '0';
        if (digit > 9)
            return false;
        hundredths = hundredths * 10 + digit;
    }
    const double magnitude = static_cast<double>(hundredths) / 100.0;
    value = static_cast<float>(first ? -magnitude : magnitude);
    return true;
}

constexpr double powersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                  1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

constexpr std::uint64_t wholePowersOfTen[] = {1u,
                                             10u,
                                             100u,
                                             1000u,
                                             10000u,
                                             100000u,
                                             1000000u,
                                             10000000u,
                                             100000000u,
                                             1000000000u,
                                             10000000000u,
                                             100000000000u,
                                             1000000000000u,
                                             10000000000000u,
                                             100000000000000u,
                                             1000000000000000u,
                                             10000000000000000u};

// Below this a scaled value and its integer part are exact in a double.
constexpr double largestScaled = 1e15;

// The nearest integer to `scaled`, the product of a magnitude and an exact
// power of ten, when that product decides it: its one rounding is at most
// scaled × 2^-53 off, so a fraction farther than twice that from a half
// rounds as the exact product does. Integer part and fraction are exact.
bool roundsClearly(double scaled, std::uint64_t &units)
{
    if (!(scaled < largestScaled))
        return false; // NaN, infinite or too large
    const auto whole = static_cast<std::uint64_t>(scaled);
    const double fraction = scaled - static_cast<double>(whole);
    if (!(std::fabs(fraction - 0.5) > scaled * 0x1p-52))
        return false;
    units = whole + (fraction > 0.5 ? 1 : 0);
    return true;
}

// How many decimal digits `units` has; 0 has one.
unsigned digitCount(std::uint64_t units)
{
    // log10(2) is about 1233 / 4096; the table says on which side of the
    // power of ten it lies.
    const unsigned guess = static_cast<unsigned>(std::bit_width(units | 1) * 1233) >> 12;
    return guess + ((units | 1) >= wholePowersOfTen[guess] ? 1 : 0);
}

constexpr char digitPairs[] = "00010203040506070809101112131415161718192021222324"
                              "25262728293031323334353637383940414243444546474849"
                              "50515253545556575859606162636465666768697071727374"
                              "75767778798081828384858687888990919293949596979899";

// The last `count` digits of `units`, written back from `end`, two at a
// time; `units` keeps what is left.
template<class Unsigned>
void putDigitsBack(char *end, unsigned count, Unsigned &units)
{
    for (; count >= 2; count -= 2) {
        const auto pair = static_cast<std::size_t>(units % 100);
        units /= 100;
        end -= 2;
        end[0] = digitPairs[2 * pair];
        end[1] = digitPairs[2 * pair + 1];
    }
    if (count) {
        *--end = static_cast<char>('0' + units % 10);
        units /= 10;
    }
}

// `units` with a "." before its last `decimals` digits, and at least one
// digit before it: "-", "0.05" for 5 and two decimals. 32-bit arithmetic
// where the value fits, as a wind with few decimals does.
char *putUnits(char *out, std::uint64_t units, unsigned decimals, bool negative)
{
    const unsigned digits = digitCount(units);
    const unsigned whole = digits > decimals ? digits - decimals : 1;
    if (negative)
        *out++ = '-';
    char *end = out + whole + (decimals ? decimals + 1 : 0);
    char *point = decimals ? end - decimals - 1 : end;
    if (units <= 0xffffffffu) {
        auto small = static_cast<std::uint32_t>(units);
        putDigitsBack(end, decimals, small);
        putDigitsBack(point, whole, small);
    } else {
        putDigitsBack(end, decimals, units);
        putDigitsBack(point, whole, units);
    }
    if (decimals)
        *point = '.';
    return end;
}

// putUnits for the usual table of winds: a few decimals and a whole part
// below a million. Random signs and lengths of values side by side cost a
// mispredicted branch each, so this takes none: the sign is written always
// and counted only when there is one, and the whole part is made as six
// digits in one word (first digit in the lowest byte) of which the leading
// zeros are shifted out. It stores 8 bytes at the whole part, whatever its
// length.
template<unsigned Decimals>
[[gnu::always_inline]] inline char *putFewDecimals(char *out, std::uint32_t units, bool negative)
{
    static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big);
    constexpr auto scale = static_cast<std::uint32_t>(wholePowersOfTen[Decimals]);
    const std::uint32_t whole = units / scale;
    std::uint32_t fraction = units % scale;
    *out = '-';
    out += negative ? 1 : 0;
    if constexpr (std::endian::native == std::endian::little && (Decimals == 1 || Decimals == 2)) {
        // A wind's whole part has one digit or two: the text is made in one
        // word, whose leading zero is shifted out, and stored at once.
        if (whole < 100) {
            std::uint16_t wholeChars = 0;
            std::memcpy(&wholeChars, digitPairs + 2 * whole, 2);
            std::uint64_t fractionChars = '0' + fraction;
            if constexpr (Decimals == 2) {
                std::uint16_t chars = 0;
                std::memcpy(&chars, digitPairs + 2 * fraction, 2);
                fractionChars = chars;
            }
            const unsigned lead = whole < 10 ? 1u : 0u;
            const std::uint64_t text =
                (std::uint64_t(wholeChars) | std::uint64_t('.') << 16 | fractionChars << 24) >> (8 * lead);
            std::memcpy(out, &text, 8);
            return out + (3 - lead) + Decimals;
        }
    }
    // Independent comparisons: a shorter wait than digitCount's chain.
    const unsigned count = 1u + (whole >= 10 ? 1u : 0u) + (whole >= 100 ? 1u : 0u) + (whole >= 1000 ? 1u : 0u)
                           + (whole >= 10000 ? 1u : 0u) + (whole >= 100000 ? 1u : 0u);
    if constexpr (std::endian::native == std::endian::little) {
        const auto pair = [](std::uint32_t twoDigits) {
            std::uint16_t chars = 0;
            std::memcpy(&chars, digitPairs + 2 * twoDigits, 2);
            return std::uint64_t(chars);
        };
        const std::uint64_t six = pair(whole / 10000) | pair(whole / 100 % 100) << 16 | pair(whole % 100) << 32;
        const std::uint64_t significant = six >> (8 * (6 - count));
        std::memcpy(out, &significant, 8);
    } else {
        std::uint32_t rest = whole;
        putDigitsBack(out + count, count, rest);
    }
    out += count;
    if constexpr (Decimals > 0) {
        *out++ = '.';
        putDigitsBack(out + Decimals, Decimals, fraction);
    }
    return out + Decimals;
}

// Whether putFewDecimals takes these units.
constexpr std::uint64_t fewDecimalsLimit(unsigned decimals)
{
    return 1000000 * wholePowersOfTen[decimals];
}

// putFixedEach for a few decimals, a block of values at a time: first the
// digits of every value of the block, each on its own, then the texts one
// after the other. Where each text starts depends on the length of the one
// before it; done value by value, every value would wait for the whole
// rounding of the one before.
template<unsigned Decimals>
char *putFewDecimalsEach(char *out, std::span<const double> values, std::string_view before)
{
    constexpr std::size_t block = 256;
    std::uint32_t units[block];
    bool negative[block];
    bool fast[block];
    for (std::size_t start = 0; start < values.size(); start += block) {
        const std::size_t count = std::min(block, values.size() - start);
        for (std::size_t k = 0; k < count; ++k) {
            const double value = values[start + k];
            std::uint64_t rounded = 0;
            fast[k] = roundsClearly(std::fabs(value) * powersOfTen[Decimals], rounded)
                      && rounded < fewDecimalsLimit(Decimals);
            units[k] = static_cast<std::uint32_t>(rounded);
            negative[k] = std::signbit(value);
        }
        for (std::size_t k = 0; k < count; ++k) {
            if (before.size() == 1)
                *out++ = before.front();
            else
                out = std::copy(before.begin(), before.end(), out);
            out = fast[k] ? putFewDecimals<Decimals>(out, units[k], negative[k])
                          : putFixed(out, values[start + k], static_cast<int>(Decimals));
        }
    }
    return out;
}

// A to_chars exponent ("e+05", "e-123") with "E".
char *withCapitalExponent(char *out, char *end)
{
    if (char *e = std::find(out, end, 'e'); e != end)
        *e = 'E';
    return end;
}

} // namespace

std::int32_t toInt32(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    const char *digits = text.data() + i;
    const char *end = text.data() + text.size();
    if (digits == end || *digits < '0' || *digits > '9')
        invalid(text, "integer");
    std::int64_t magnitude = 0;
    auto [stop, ec] = std::from_chars(digits, end, magnitude);
    if (ec != std::errc() || stop != end)
        invalid(text, "integer");
    std::int64_t value = negative ? -magnitude : magnitude;
    if (value < INT32_MIN || value > INT32_MAX)
        invalid(text, "integer");
    return static_cast<std::int32_t>(value);
}

float toFloat(std::string_view text)
{
    if (float value = 0; parseHundredths(text, value))
        return value;
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && isBlank(text[first]))
        ++first;
    while (last > first && isBlank(text[last - 1]))
        --last;
    std::string_view body = text.substr(first, last - first);
    // from_chars also takes "inf", "nan" and hexadecimal forms; only plain
    // decimal numbers are numbers here.
    std::size_t i = 0;
    bool negative = false;
    if (i < body.size() && (body[i] == '+' || body[i] == '-'))
        negative = body[i++] == '-';
    if (i == body.size() || !((body[i] >= '0' && body[i] <= '9') || body[i] == '.'))
        invalid(text, "float");
    float value = 0;
    auto [stop, ec] = std::from_chars(body.data() + i, body.data() + body.size(), value,
                                      std::chars_format::general);
    if (ec != std::errc() || stop != body.data() + body.size())
        invalid(text, "float");
    return negative ? -value : value;
}

std::int32_t roundHalfEven(long double value)
{
    // The default floating-point environment rounds to nearest, ties to even.
    // rint rather than nearbyint: the same result, without saving and
    // restoring the environment (a hundred nanoseconds a call for long double).
    return static_cast<std::int32_t>(std::rint(value));
}

void appendInt(std::string &out, long long value)
{
    char digits[24];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, end);
}

std::string intText(long long value)
{
    std::string text;
    appendInt(text, value);
    return text;
}

std::string fixedText(double value, int decimals)
{
    // 309 digits before the point at most, a sign, the point and 40 decimals.
    char digits[360];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed,
                                   std::clamp(decimals, 0, 40));
    return std::string(digits, end);
}

std::string generalText(double value)
{
    char digits[32];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::general, 6);
    return std::string(digits, end);
}

char *putFixed(char *out, double value, int decimals)
{
    std::uint64_t units = 0;
    if (decimals >= 0 && decimals < static_cast<int>(std::size(powersOfTen))
        && roundsClearly(std::fabs(value) * powersOfTen[decimals], units)) {
        const bool negative = std::signbit(value);
        const auto few = static_cast<std::uint32_t>(units);
        switch (units < fewDecimalsLimit(static_cast<unsigned>(decimals)) ? decimals : -1) {
        case 0: return putFewDecimals<0>(out, few, negative);
        case 1: return putFewDecimals<1>(out, few, negative);
        case 2: return putFewDecimals<2>(out, few, negative);
        case 3: return putFewDecimals<3>(out, few, negative);
        default: return putUnits(out, units, static_cast<unsigned>(decimals), negative);
        }
    }
    // 309 digits before the point at most, a sign and the point: the rest
    // of the room is for the decimals.
    decimals = std::clamp(decimals, 0, static_cast<int>(maxFixedText) - 320);
    return std::to_chars(out, out + maxFixedText, value, std::chars_format::fixed, decimals).ptr;
}

char *putFixedEach(char *out, std::span<const double> values, int decimals, std::string_view before)
{
    switch (decimals) {
    case 0: return putFewDecimalsEach<0>(out, values, before);
    case 1: return putFewDecimalsEach<1>(out, values, before);
    case 2: return putFewDecimalsEach<2>(out, values, before);
    case 3: return putFewDecimalsEach<3>(out, values, before);
    default:
        for (const double value : values) {
            out = std::copy(before.begin(), before.end(), out);
            out = putFixed(out, value, decimals);
        }
        return out;
    }
}

char *putScientific(char *out, double value, int decimals)
{
    const double magnitude = std::fabs(value);
    // Ten to the power of the first digit's place, from the binary exponent:
    // log10(2) is about 1233 / 4096, one off at most, which the scaled
    // value's size then mends.
    if (decimals >= 0 && decimals < 15 && magnitude > 1e-200 && magnitude < 1e200) {
        const double low = static_cast<double>(wholePowersOfTen[decimals]);
        const double high = low * 10;
        int exponent = (std::ilogb(magnitude) * 1233) >> 12;
        for (int tries = 0; tries < 3; ++tries) {
            const int k = decimals - exponent;
            // One rounding either way: the powers up to 1e22 are exact.
            if (k < -22 || k > 22)
                break;
            const double scaled = k >= 0 ? magnitude * powersOfTen[k] : magnitude / powersOfTen[-k];
            if (scaled >= high || scaled < low) {
                exponent += scaled >= high ? 1 : -1;
                continue;
            }
            std::uint64_t units = 0;
            if (!roundsClearly(scaled, units))
                break;
            if (units == wholePowersOfTen[decimals + 1]) { // 9.99...5 and up became 10.0...
                units = wholePowersOfTen[decimals];
                ++exponent;
            }
            char *end = putUnits(out, units, static_cast<unsigned>(decimals), std::signbit(value));
            *end++ = 'E';
            *end++ = exponent < 0 ? '-' : '+';
            auto magnitudeOfExponent = static_cast<std::uint32_t>(exponent < 0 ? -exponent : exponent);
            const unsigned exponentDigits = magnitudeOfExponent >= 100 ? 3 : 2;
            putDigitsBack(end + exponentDigits, exponentDigits, magnitudeOfExponent);
            return end + exponentDigits;
        }
    }
    decimals = std::clamp(decimals, 0, static_cast<int>(maxScientificText) - 10);
    char *end = std::to_chars(out, out + maxScientificText, value, std::chars_format::scientific, decimals).ptr;
    return withCapitalExponent(out, end);
}

} // namespace zef
