#pragma once

// Strict text-to-number conversions and the rounding rule shared by the whole
// program. A failed conversion throws zef::Error with the message
// "\"TEXT\" is an invalid integer" or "\"TEXT\" is an invalid float".

#include <cstddef>
#include <cstdint>
#include <span>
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

// The hot writers' forms, written at `out` with their end returned, without
// allocating: the same text to the byte as std::to_chars gives, through
// integer digits wherever the value scaled by a power of ten decides its own
// rounding, and to_chars itself for the rest (a half way, a huge value).
//
// std::to_chars(value, fixed, decimals): at most maxFixedText characters,
// and `out` must have room for that many whatever the text's length (the
// fast digits are stored a block at a time).
inline constexpr std::size_t maxFixedText = 360;
char *putFixed(char *out, double value, int decimals);
// putFixed of each value, each after `before` (a separator), at the speed
// of a row of them: `out` must have room for that many texts, and for
// maxFixedText characters after the last.
char *putFixedEach(char *out, std::span<const double> values, int decimals, std::string_view before);
// std::to_chars(value, scientific, decimals) with "E" for "e" (NaN and
// infinities as to_chars writes them): at most maxScientificText characters.
inline constexpr std::size_t maxScientificText = 64;
char *putScientific(char *out, double value, int decimals);

} // namespace zef
