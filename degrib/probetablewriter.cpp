#include "probetablewriter.h"

#include "fatalexit.h"

#include "error.h"
#include "numbers.h"
#include "probetableformat.h"
#include "wind.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace degrib {

namespace {

[[noreturn]] void refuseValue(double value, const std::string &label)
{
    throw zef::Error("value " + zef::generalText(value) + " at point " + label
                     + " is no 10 m wind (more than " + std::to_string(int(zef::windComponentLimit))
                     + " m/s)");
}

} // namespace

char *formatValue(char *out, double value, int decimals)
{
    return zef::putFixed(out, std::isnan(value) ? zef::probetable::missingValue : value, decimals);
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
    for (std::string_view field : zef::probetable::headerFields) {
        if (!header.empty())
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
    // formatValue stores whole blocks past the last value's end.
    Row row = rowOf(longest + maxValueText);
    char *at = std::copy(element.begin(), element.end(), row.text_.get());
    for (std::string_view field : {unit, refTime, validTime}) {
        at = std::copy(separator_.begin(), separator_.end(), at);
        at = std::copy(field.begin(), field.end(), at);
    }
    // Checked, missing ones made 9999, then formatted straight into place
    // all in one go: one append per value costs more than the digits. The
    // copies pass from row to row.
    const zef::Shelf<std::vector<double>>::Taken taken = shownValues_.take();
    std::vector<double> &shown = *taken;
    shown.resize(values.size());
    for (std::size_t p = 0; p < values.size(); ++p) {
        const double value = values[p];
        if (!(std::fabs(value) <= double(zef::windComponentLimit)) && !std::isnan(value))
            refuseValue(value, p < labels_.size() ? labels_[p] : std::string("?"));
        shown[p] = std::isnan(value) ? zef::probetable::missingValue : value;
    }
    at = zef::putFixedEach(at, shown, decimals_, separator_);
    row.size_ = std::size_t(at - row.text_.get());
    return row;
}

zef::FileWriter &ProbeTableWriter::file()
{
    if (!file_) {
        file_.emplace(path_, zef::FileWriter::Mode::Atomic);
        removeOnFatalExit(file_->writtenPath());
        file_->writeLine(header_);
    }
    return *file_;
}

ProbeTableWriter::Row ProbeTableWriter::rowOf(std::size_t size) const
{
    {
        std::lock_guard lock(spareMutex_);
        if (!spare_.empty() && spare_.back().capacity_ >= size) {
            Row row = std::move(spare_.back());
            spare_.pop_back();
            return row;
        }
    }
    Row row;
    row.text_ = std::make_unique_for_overwrite<char[]>(size);
    row.capacity_ = size;
    return row;
}

void ProbeTableWriter::addRow(Row &&row)
{
    file().writeLine(row.text());
    row.size_ = 0;
    std::lock_guard lock(spareMutex_);
    spare_.push_back(std::move(row));
}

void ProbeTableWriter::writeRow(std::string_view element, std::string_view unit,
                                std::string_view refTime, std::string_view validTime,
                                std::span<const double> values)
{
    addRow(formatRow(element, unit, refTime, validTime, values));
}

void ProbeTableWriter::commit()
{
    file().commit();
    keepOnFatalExit();
}

} // namespace degrib
