#include "numbers.h"

#include "error.h"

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

} // namespace zef
