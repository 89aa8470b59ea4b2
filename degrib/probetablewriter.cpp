#include "probetablewriter.h"

#include "error.h"
#include "numbers.h"
#include "wind.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>

namespace degrib {

namespace {

constexpr double powersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7,
                                  1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// The value scaled to whole units of the last decimal, when that integer is
// certainly the one exact rounding gives: the scaled value lies well clear of
// a half way, where the product's own rounding error cannot tip it.
bool scaledExactly(double value, int decimals, std::uint64_t &units)
{
    if (decimals >= int(std::size(powersOfTen)))
        return false;
    double scaled = std::fabs(value) * powersOfTen[decimals];
    if (!(scaled < 1e12))
        return false;
    double whole = std::floor(scaled);
    double fraction = scaled - whole;
    if (std::fabs(fraction - 0.5) < 1e-3)
        return false;
    units = std::uint64_t(whole) + (fraction > 0.5 ? 1 : 0);
    return true;
}

constexpr std::uint64_t wholePowersOfTen[] = {1,          10,          100,         1000,
                                             10000,      100000,      1000000,     10000000,
                                             100000000,  1000000000,  10000000000, 100000000000,
                                             1000000000000};

constexpr char digitPairs[] = "00010203040506070809101112131415161718192021222324"
                              "25262728293031323334353637383940414243444546474849"
                              "50515253545556575859606162636465666768697071727374"
                              "75767778798081828384858687888990919293949596979899";

// The last `count` digits of `units` written back from `end`, two at a time;
// `units` keeps what is left.
template <class Unsigned>
void writeDigitsBack(char *end, std::size_t count, Unsigned &units)
{
    for (; count >= 2; count -= 2) {
        const auto pair = static_cast<std::size_t>(units % 100);
        units /= 100;
        end -= 2;
        end[0] = digitPairs[2 * pair];
        end[1] = digitPairs[2 * pair + 1];
    }
    if (count) {
        *--end = char('0' + units % 10);
        units /= 10;
    }
}

[[noreturn]] void refuseValue(double value, const std::string &label)
{
    throw zef::Error("value " + zef::generalText(value) + " at point " + label
                     + " is no 10 m wind (more than " + std::to_string(int(zef::windComponentLimit))
                     + " m/s)");
}

} // namespace

char *formatValue(char *out, double value, int decimals)
{
    if (std::isnan(value))
        value = 9999;
    std::uint64_t units = 0;
    // Millions of values per table: plain integer digits where they give
    // the same text as std::to_chars, which does the rest.
    if (scaledExactly(value, decimals, units)) {
        const std::size_t fractionDigits = std::size_t(decimals);
        std::size_t digits = 1;
        while (digits < std::size(wholePowersOfTen) && units >= wholePowersOfTen[digits])
            ++digits;
        const std::size_t integerDigits = digits > fractionDigits ? digits - fractionDigits : 1;
        const bool negative = std::signbit(value);
        char *end = out + (negative ? 1 : 0) + integerDigits + (fractionDigits ? fractionDigits + 1 : 0);
        // Written from the last digit back, straight into place; 32-bit
        // arithmetic where the value fits, as winds with few decimals do.
        char *at = fractionDigits ? end - fractionDigits - 1 : end;
        if (units <= 0xffffffffu) {
            auto small = static_cast<std::uint32_t>(units);
            writeDigitsBack(end, fractionDigits, small);
            writeDigitsBack(at, integerDigits, small);
        } else {
            writeDigitsBack(end, fractionDigits, units);
            writeDigitsBack(at, integerDigits, units);
        }
        if (fractionDigits)
            *at = '.';
        if (negative)
            *out = '-';
        return end;
    }
    auto result = std::to_chars(out, out + maxValueText, value, std::chars_format::fixed, decimals);
    if (result.ec == std::errc())
        return result.ptr;
    // Beyond any wind; keep the row readable.
    return std::to_chars(out, out + maxValueText, value, std::chars_format::scientific, decimals).ptr;
}

void appendValue(std::string &line, double value, int decimals)
{
    char text[maxValueText];
    line.append(text, formatValue(text, value, decimals));
}

ProbeTableWriter::ProbeTableWriter(const zef::Path &path, std::string separator, int decimals,
                                   std::vector<std::string> labels)
    : path_(path), separator_(std::move(separator)), decimals_(decimals), labels_(std::move(labels))
{
    for (const std::string &label : labels_)
        if (label.find(separator_) != std::string::npos)
            throw zef::Error("point label \"" + label + "\" holds the separator \"" + separator_
                             + "\"");
    std::string &header = header_;
    header = "element";
    for (std::string_view field : {"unit", "refTime", "validTime"}) {
        header += separator_;
        header += field;
    }
    for (const std::string &label : labels_) {
        header += separator_;
        header += label;
    }
}

ProbeTableWriter::Row ProbeTableWriter::formatRow(std::string_view element, std::string_view unit,
                                                 std::string_view refTime,
                                                 std::string_view validTime,
                                                 std::span<const double> values) const
{
    // Every value that passes the check below is at most "-9999." and the
    // decimals long, so the row is sized once.
    std::size_t longest = element.size();
    for (std::string_view field : {unit, refTime, validTime})
        longest += separator_.size() + field.size();
    longest += values.size() * (separator_.size() + 6 + std::size_t(decimals_));
    Row row;
    row.text_ = std::make_unique_for_overwrite<char[]>(longest);
    char *at = std::copy(element.begin(), element.end(), row.text_.get());
    for (std::string_view field : {unit, refTime, validTime}) {
        at = std::copy(separator_.begin(), separator_.end(), at);
        at = std::copy(field.begin(), field.end(), at);
    }
    // Formatted straight into place: one append per value costs more than
    // the digits.
    for (std::size_t p = 0; p < values.size(); ++p) {
        const double value = values[p];
        if (!(std::fabs(value) <= double(zef::windComponentLimit)) && !std::isnan(value))
            refuseValue(value, p < labels_.size() ? labels_[p] : std::string("?"));
        at = std::copy(separator_.begin(), separator_.end(), at);
        at = formatValue(at, value, decimals_);
    }
    row.size_ = std::size_t(at - row.text_.get());
    return row;
}

void ProbeTableWriter::addRow(Row row)
{
    rows_.push_back(std::move(row));
}

void ProbeTableWriter::writeRow(std::string_view element, std::string_view unit,
                                std::string_view refTime, std::string_view validTime,
                                std::span<const double> values)
{
    addRow(formatRow(element, unit, refTime, validTime, values));
}

void ProbeTableWriter::commit()
{
    zef::FileWriter writer(path_, zef::FileWriter::Mode::Atomic);
    writer.writeLine(header_);
    for (const Row &row : rows_)
        writer.writeLine(row.text());
    writer.commit();
}

} // namespace degrib
