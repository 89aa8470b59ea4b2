#pragma once

// Strict text-to-number conversions and the rounding rule shared by the whole
// program. A failed conversion throws zef::Error with the message
// "\"TEXT\" is an invalid integer" or "\"TEXT\" is an invalid float".

#include <cstdint>
#include <string>
#include <string_view>

namespace zef {

// Leading blanks, an optional sign, decimal digits, nothing else; it must fit
// in 32 bits.
std::int32_t toInt32(std::string_view text);

// Blanks around the text are ignored; the rest is a decimal number with "."
// as the decimal point, an optional sign and an optional exponent. The value
// is rounded once, straight to the nearest 32-bit float; -0.00 stays -0.
float toFloat(std::string_view text);

// Nearest integer, an exact half going to the even neighbour.
std::int32_t roundHalfEven(long double value);

// Plain decimal: a minus sign when negative, no plus sign, no padding.
void appendInt(std::string &out, long long value);
std::string intText(long long value);

// Real numbers as printf writes them in the C locale, with "." whatever the
// user's locale: printf follows the locale that the window takes from the
// environment, and a German desktop would get "1,5".
// "%.*f": `decimals` digits after the point.
std::string fixedText(double value, int decimals);
// "%g": six significant digits, fixed or with an exponent.
std::string generalText(double value);

} // namespace zef
