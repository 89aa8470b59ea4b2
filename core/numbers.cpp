#include "numbers.h"

#include "error.h"

#include <algorithm>
#include <charconv>
#include <cmath>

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

} // namespace zef
