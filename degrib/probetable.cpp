#include "probetable.h"

#include <charconv>
#include <cmath>

namespace degrib {

void appendValue(std::string &line, double value, int decimals)
{
    if (std::isnan(value))
        value = 9999;
    char text[400];
    auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    if (ec != std::errc()) // beyond any wind; keep the row readable
        end = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, decimals).ptr;
    line.append(text, end);
}

ProbeTableWriter::ProbeTableWriter(const zef::Path &path, std::string separator, int decimals,
                                   const std::vector<std::string> &labels)
    : writer_(path, zef::TextWriter::Mode::Atomic), separator_(std::move(separator)),
      decimals_(decimals)
{
    line_ = "element";
    for (std::string_view field : {"unit", "refTime", "validTime"}) {
        line_ += separator_;
        line_ += field;
    }
    for (const std::string &label : labels) {
        line_ += separator_;
        line_ += label;
    }
    writer_.writeLine(line_);
}

void ProbeTableWriter::writeRow(std::string_view element, std::string_view unit,
                                std::string_view refTime, std::string_view validTime,
                                std::span<const double> values)
{
    line_.clear();
    line_ += element;
    for (std::string_view field : {unit, refTime, validTime}) {
        line_ += separator_;
        line_ += field;
    }
    for (double value : values) {
        line_ += separator_;
        appendValue(line_, value, decimals_);
    }
    writer_.writeLine(line_);
}

void ProbeTableWriter::commit()
{
    writer_.commit();
}

} // namespace degrib
