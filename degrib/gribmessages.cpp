#include "gribmessages.h"

#include "error.h"
#include "paths.h"
#include "textfile.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace degrib {
namespace {

// Once an assertion has fired, ecCodes' own state can no longer be trusted:
// the wrappers then leave their objects alone while the error unwinds.
std::atomic<bool> codesBroken = false;

// ecCodes' last logged error on this thread since it took up its message.
thread_local std::string lastCodesLog;

// "<text>", or "<text> (<last ecCodes error>)".
std::string withCodesLog(std::string text)
{
    if (!lastCodesLog.empty()) {
        text += " (";
        text += lastCodesLog;
        text += ')';
        lastCodesLog.clear();
    }
    return text;
}

// Big-endian unsigned integer of `count` bytes.
std::uint64_t bigEndian(const unsigned char *at, int count)
{
    std::uint64_t value = 0;
    for (int k = 0; k < count; ++k)
        value = (value << 8) | at[k];
    return value;
}

bool isEnvelopeByte(unsigned char c)
{
    return c == 0x01 || c == 0x03 || c == '\r' || c == '\n' || c == ' ' || (c >= '0' && c <= '9')
           || (c >= 'A' && c <= 'Z');
}

// Where the bytes in [from, to) stop being padding or bulletin envelopes;
// `to` when they never do.
std::size_t endOfFiller(std::span<const unsigned char> file, std::size_t from, std::size_t to)
{
    constexpr std::size_t longestEnvelope = 256;
    std::size_t at = from;
    while (at < to) {
        if (file[at] == 0) {
            ++at;
            continue;
        }
        std::size_t end = at;
        bool marked = false;
        for (; end < to && end - at < longestEnvelope && isEnvelopeByte(file[end]); ++end)
            marked = marked || file[end] == 0x01 || file[end] == 0x03
                     || (file[end] == '\n' && end - at >= 2 && file[end - 1] == '\r'
                         && file[end - 2] == '\r');
        if (!marked)
            return at;
        at = end;
    }
    return to;
}

// The length section 0 gives, or nothing when it gives none that can hold
// the message's sections.
std::optional<std::uint64_t> codedLength(std::span<const unsigned char> file, std::size_t at)
{
    const std::size_t left = file.size() - at;
    if (left < 8)
        return std::nullopt;
    const unsigned char *message = file.data() + at;
    if (message[7] == 2)
        return left < 16 ? std::nullopt : std::optional(bigEndian(message + 8, 8));
    if (message[7] != 1)
        return std::nullopt;
    std::uint64_t length = bigEndian(message + 4, 3);
    if ((length & 0x800000) == 0)
        return length;
    // A GRIB1 message beyond 8 MB: the length counts in units of 120 bytes
    // and section 4's too-small length carries what the units overshoot.
    std::uint64_t section = 8;
    auto sectionLength = [&](std::uint64_t where) -> std::optional<std::uint64_t> {
        if (where + 3 > left)
            return std::nullopt;
        return bigEndian(message + where, 3);
    };
    auto section1 = sectionLength(section);
    if (!section1 || section + 8 > left)
        return std::nullopt;
    const unsigned flags = message[section + 7];
    section += *section1;
    for (unsigned flag : {0x80u, 0x40u}) {
        if ((flags & flag) == 0)
            continue;
        auto next = sectionLength(section);
        if (!next)
            return std::nullopt;
        section += *next;
    }
    auto section4 = sectionLength(section);
    if (!section4)
        return std::nullopt;
    if (*section4 >= 120)
        return length & 0x7fffff;
    return (length & 0x7fffff) * 120 - *section4 + 4;
}

std::string offsetText(std::size_t offset)
{
    return std::to_string(offset);
}

} // namespace

zef::Error inMessage(int number, std::size_t offset, const zef::Error &e)
{
    return zef::Error("GRIB message " + std::to_string(number) + " at offset " + offsetText(offset) + ": "
                          + e.what(),
                      e.path());
}

void HandleDeleter::operator()(codes_handle *handle) const noexcept
{
    if (!codesBroken)
        codes_handle_delete(handle);
}

void IteratorDeleter::operator()(codes_iterator *iterator) const noexcept
{
    if (!codesBroken)
        codes_grib_iterator_delete(iterator);
}

void throwCodesError(int err, std::string_view context, const std::string &path)
{
    std::string message(context);
    message += ": ";
    message += codes_get_error_message(err);
    throw zef::Error(withCodesLog(std::move(message)), path);
}

long requireLong(const codes_handle *handle, const char *key, const std::string &path)
{
    long value = 0;
    checkCodes(codes_get_long(handle, key, &value), std::string("key ") + key, path);
    return value;
}

double requireDouble(const codes_handle *handle, const char *key, const std::string &path)
{
    double value = 0;
    checkCodes(codes_get_double(handle, key, &value), std::string("key ") + key, path);
    return value;
}

std::string requireString(const codes_handle *handle, const char *key, const std::string &path)
{
    char text[256];
    std::size_t length = sizeof text;
    checkCodes(codes_get_string(handle, key, text, &length), std::string("key ") + key, path);
    return text;
}

std::optional<long> findLong(const codes_handle *handle, const char *key)
{
    long value = 0;
    if (codes_get_long(handle, key, &value) != CODES_SUCCESS || value == CODES_MISSING_LONG)
        return std::nullopt;
    return value;
}

bool codesAssertionFired()
{
    return codesBroken;
}

void onCodesAssertion(const char *message)
{
    codesBroken = true;
    throw zef::Error(withCodesLog(std::string("ecCodes assertion failed: ") + (message ? message : "")));
}

namespace {

void onCodesLog(const codes_context *, int level, const char *message)
{
    if (level != CODES_LOG_ERROR && level != CODES_LOG_FATAL)
        return;
    std::string_view text = message ? message : "";
    // Kept on one line, without ecCodes' padding.
    lastCodesLog.clear();
    for (char c : text)
        lastCodesLog += c == '\n' || c == '\r' ? ' ' : c;
    while (!lastCodesLog.empty() && lastCodesLog.back() == ' ')
        lastCodesLog.pop_back();
}

} // namespace

void clearCodesLog()
{
    lastCodesLog.clear();
}

void installCodesHandlers()
{
    codes_set_codes_assertion_failed_proc(&onCodesAssertion);
    codes_context_set_logging_proc(codes_context_get_default(), &onCodesLog);
}

std::optional<int> fieldCount(const unsigned char *message, std::size_t length)
{
    auto bytes = [message](std::size_t at, int count) {
        std::size_t value = 0;
        for (int k = 0; k < count; ++k)
            value = (value << 8) | message[at + std::size_t(k)];
        return value;
    };
    if (length < 12)
        return std::nullopt;
    const std::size_t end = length - 4; // where "7777" starts
    if (std::memcmp(message + end, "7777", 4) != 0)
        return std::nullopt;
    if (message[7] == 1) {
        // Sections 1 to 4 with 3-byte lengths; 2 and 3 as section 1's flags say.
        std::size_t at = 8;
        if (at + 8 > end)
            return std::nullopt;
        const unsigned flags = message[at + 7];
        const bool large = (bytes(4, 3) & 0x800000) != 0; // section 4's length is coded apart
        for (bool present : {true, (flags & 0x80) != 0, (flags & 0x40) != 0, !large}) {
            if (!present)
                continue;
            if (at + 3 > end)
                return std::nullopt;
            std::size_t sectionLength = bytes(at, 3);
            if (sectionLength < 4 || sectionLength > end - at)
                return std::nullopt;
            at += sectionLength;
        }
        if (!large && at != end)
            return std::nullopt;
        return 1;
    }
    if (message[7] != 2)
        return 1;
    int products = 0;
    std::size_t at = 16;
    while (at != end) {
        if (at + 5 > end)
            return std::nullopt;
        std::size_t sectionLength = bytes(at, 4);
        const unsigned char number = message[at + 4];
        if (sectionLength < 5 || sectionLength > end - at || number < 1 || number > 7)
            return std::nullopt;
        if (number == 4)
            ++products;
        at += sectionLength;
    }
    return std::max(products, 1);
}

bool sectionFollows(unsigned last, unsigned number)
{
    return last == 0   ? number == 1
           : last == 1 ? number == 2 || number == 3
           : last == 7 ? number >= 2 && number <= 4
                       : number == last + 1;
}

bool sectionsInOrder(const unsigned char *message, std::size_t length)
{
    if (message[7] != 2)
        return true;
    const std::size_t end = length - 4;
    unsigned last = 0;
    for (std::size_t at = 16; at < end;) {
        const std::size_t sectionLength = std::size_t(message[at]) << 24 | std::size_t(message[at + 1]) << 16
                                          | std::size_t(message[at + 2]) << 8 | message[at + 3];
        const unsigned number = message[at + 4];
        if (!sectionFollows(last, number))
            return false;
        last = number;
        at += sectionLength;
    }
    return last == 7;
}

bool bitmapsComplete(const unsigned char *message, std::size_t length)
{
    if (message[7] != 2)
        return true;
    const auto word = [message](std::size_t at) {
        return std::uint64_t(message[at]) << 24 | std::uint64_t(message[at + 1]) << 16
               | std::uint64_t(message[at + 2]) << 8 | message[at + 3];
    };
    const std::size_t end = length - 4;
    std::uint64_t points = 0; // of the grid of the latest section 3
    for (std::size_t at = 16; at < end;) {
        const std::uint64_t sectionLength = word(at);
        const unsigned number = message[at + 4];
        if (number == 3 && sectionLength >= 10)
            points = word(at + 6);
        const bool bitmapFollows = number == 6 && sectionLength >= 6 && message[at + 5] == 0;
        if (bitmapFollows && sectionLength - 6 < (points + 7) / 8)
            return false;
        at += std::size_t(sectionLength);
    }
    return true;
}

std::optional<MessageSpan> nextMessage(std::span<const unsigned char> file, std::size_t from,
                                       int before)
{
    constexpr unsigned char marker[] = {'G', 'R', 'I', 'B'};
    const auto found = std::search(file.begin() + std::ptrdiff_t(from), file.end(),
                                   std::begin(marker), std::end(marker));
    const std::size_t start = std::size_t(found - file.begin());
    if (found == file.end() && before == 0)
        throw zef::Error("Not a GRIB file");
    const std::size_t filler = endOfFiller(file, from, start);
    if (filler != start)
        throw zef::Error("damaged data at offset " + offsetText(filler)
                         + (before == 0 ? std::string(", before the first GRIB message")
                                        : ", after GRIB message " + std::to_string(before)));
    if (found == file.end())
        return std::nullopt;

    const std::string which = "GRIB message " + std::to_string(before + 1) + " at offset "
                              + offsetText(start) + ": ";
    const unsigned char edition = file.size() - start > 7 ? file[start + 7] : 0;
    if (edition != 1 && edition != 2)
        throw zef::Error(which + "GRIB edition " + std::to_string(edition)
                         + " is not supported (damaged?)");
    std::optional<std::uint64_t> length = codedLength(file, start);
    if (!length || *length > file.size() - start)
        throw zef::Error(which + "its length runs past the end of the file (truncated or damaged)");
    if (*length < 16
        || std::memcmp(file.data() + start + *length - 4, "7777", 4) != 0)
        throw zef::Error(which + "it does not end in 7777 where its length says (damaged)");
    return MessageSpan{start, std::size_t(*length)};
}

GribReader::GribReader(const std::string &path) : path_(path), input_(path) {}

GribReader::~GribReader()
{
    if (fields_ && !codesBroken)
        codes_grib_multi_support_off(nullptr);
}

void GribReader::fail(int err) const
{
    throwCodesError(err,
                    "GRIB message " + std::to_string(messages_) + " at offset "
                        + offsetText(current_.offset),
                    path_);
}

std::optional<GribField> GribReader::nextField()
{
    for (;;) {
        if (fields_) {
            int err = CODES_SUCCESS;
            Handle field(codes_grib_handle_new_from_multi_message(nullptr, &fields_, &fieldsLeft_, &err));
            if (field) {
                ++count_;
                return GribField{messages_, current_, std::move(field), true};
            }
            fields_ = nullptr;
            codes_grib_multi_support_off(nullptr);
            if (err != CODES_SUCCESS)
                fail(err);
        }
        clearCodesLog();
        const std::size_t from = current_.offset + current_.length;
        std::optional<MessageSpan> found;
        try {
            found = nextMessage(input_.bytes(), from, messages_);
        } catch (const zef::Error &e) {
            throw zef::Error(e.what(), path_);
        }
        if (!found)
            return std::nullopt;
        current_ = *found;
        ++messages_;
        const unsigned char *message = input_.bytes().data() + current_.offset;
        std::optional<int> fields = fieldCount(message, current_.length);
        if (!fields)
            throw zef::Error("GRIB message " + std::to_string(messages_) + " at offset "
                                 + offsetText(current_.offset)
                                 + ": its sections do not add up to its length (damaged)",
                             path_);
        if (!sectionsInOrder(message, current_.length))
            throw zef::Error("GRIB message " + std::to_string(messages_) + " at offset "
                                 + offsetText(current_.offset) + ": its sections are out of order (damaged)",
                             path_);
        if (!bitmapsComplete(message, current_.length))
            throw zef::Error("GRIB message " + std::to_string(messages_) + " at offset "
                                 + offsetText(current_.offset)
                                 + ": its bitmap is shorter than its grid (damaged)",
                             path_);
        if (*fields > 1) {
            // ecCodes' multi-field reading is markedly slower, so it serves
            // only the messages that need it.
            codes_grib_multi_support_on(nullptr);
            fields_ = input_.bytes().data() + current_.offset;
            fieldsLeft_ = current_.length;
            continue;
        }
        ++count_;
        return GribField{messages_, current_, nullptr, false};
    }
}

Handle GribReader::open(GribField &field) const
{
    if (field.handle)
        return std::move(field.handle);
    Handle handle(codes_handle_new_from_message(
        nullptr, input_.bytes().data() + field.span.offset, field.span.length));
    if (!handle)
        throwCodesError(CODES_INVALID_MESSAGE,
                        "GRIB message " + std::to_string(field.message) + " at offset "
                            + offsetText(field.span.offset),
                        path_);
    return handle;
}

void GribReader::release(const GribField &field) const
{
    // The fields of one message share its pages.
    if (!field.sharesItsMessage)
        input_.release(field.span.offset, field.span.length);
}

Handle GribReader::next()
{
    if (last_)
        release(*last_);
    last_ = nextField();
    return last_ ? open(*last_) : nullptr;
}

std::optional<WindComponent> windComponent(const codes_handle *handle)
{
    auto edition = findLong(handle, "edition");
    if (edition == 2) {
        if (findLong(handle, "discipline") != 0 || findLong(handle, "parameterCategory") != 2
            || findLong(handle, "typeOfFirstFixedSurface") != 103)
            return std::nullopt;
        // A height whose scale factor is missing is no known height.
        auto scaled = findLong(handle, "scaledValueOfFirstFixedSurface");
        auto scale = findLong(handle, "scaleFactorOfFirstFixedSurface");
        if (!scaled || !scale
            || std::fabs(double(*scaled) * std::pow(10.0, double(-*scale)) - 10.0) > 1e-6)
            return std::nullopt;
        auto number = findLong(handle, "parameterNumber");
        if (number == 2)
            return WindComponent::U;
        if (number == 3)
            return WindComponent::V;
        return std::nullopt;
    }
    if (edition == 1) {
        auto table = findLong(handle, "table2Version");
        auto parameter = findLong(handle, "indicatorOfParameter");
        if (!table || !parameter)
            return std::nullopt;
        if (*table == 128) {
            // ECMWF's 10 m components are 10 m by definition, whatever level type they carry.
            if (*parameter == 165)
                return WindComponent::U;
            if (*parameter == 166)
                return WindComponent::V;
            return std::nullopt;
        }
        // WMO's international parameter tables are versions 1 to 3; under any
        // other version a parameter number means what its centre says.
        if (*table < 1 || *table > 3 || findLong(handle, "indicatorOfTypeOfLevel") != 105
            || findLong(handle, "level") != 10)
            return std::nullopt;
        if (*parameter == 33)
            return WindComponent::U;
        if (*parameter == 34)
            return WindComponent::V;
    }
    return std::nullopt;
}

std::string_view elementName(WindComponent component)
{
    return component == WindComponent::U ? "UGRD" : "VGRD";
}

namespace {

std::string timeText(const codes_handle *handle, const char *dateKey, const char *timeKey,
                     std::string_view what, const std::string &path)
{
    long date = requireLong(handle, dateKey, path);
    long time = requireLong(handle, timeKey, path);
    std::optional<std::string> text = dateTimeText(date, time);
    if (!text)
        throw zef::Error(std::string(what) + " is no date and time: " + dateKey + " "
                             + std::to_string(date) + ", " + timeKey + " " + std::to_string(time),
                         path);
    return *text;
}

} // namespace

std::optional<std::string> dateTimeText(long date, long time)
{
    const long year = date / 10000, month = date / 100 % 100, day = date % 100;
    const long hour = time / 100, minute = time % 100;
    if (date < 0 || year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || time < 0 || hour > 23
        || minute > 59)
        return std::nullopt;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (day > days[month - 1] + (month == 2 && leap ? 1 : 0))
        return std::nullopt;
    char text[16];
    std::snprintf(text, sizeof text, "%08ld%04ld", date, time);
    return text;
}

std::string referenceTime(const codes_handle *handle, const std::string &path)
{
    return timeText(handle, "dataDate", "dataTime", "reference time", path);
}

std::string validTime(const codes_handle *handle, const std::string &path)
{
    return timeText(handle, "validityDate", "validityTime", "valid time", path);
}

std::optional<double> readValues(const codes_handle *handle, std::vector<double> &values,
                                 const std::string &path)
{
    std::size_t size = 0;
    checkCodes(codes_get_size(handle, "values", &size), "values", path);
    values.resize(size);
    std::size_t length = size;
    checkCodes(codes_get_double_array(handle, "values", values.data(), &length), "values", path);
    values.resize(length);
    if (findLong(handle, "numberOfMissing").value_or(0) == 0)
        return std::nullopt;
    return requireDouble(handle, "missingValue", path);
}

namespace {

// ecCodes' own power: repeated multiplication or division, whose rounding
// the values carry.
double stepwisePower(long exponent, long base)
{
    double power = 1.0;
    for (; exponent < 0; ++exponent)
        power /= double(base);
    for (; exponent > 0; --exponent)
        power *= double(base);
    return power;
}

std::optional<double> findDouble(const codes_handle *handle, const char *key)
{
    double value = 0;
    if (codes_get_double(handle, key, &value) != CODES_SUCCESS)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<SimplePacking> SimplePacking::of(const codes_handle *handle,
                                               std::span<const unsigned char> message)
{
    char type[64];
    std::size_t length = sizeof type;
    if (codes_get_string(handle, "packingType", type, &length) != CODES_SUCCESS
        || std::string_view(type) != "grid_simple" || findLong(handle, "bitmapPresent").value_or(1) != 0
        || findLong(handle, "numberOfMissing").value_or(1) != 0
        || findDouble(handle, "unitsFactor").value_or(1) != 1
        || findDouble(handle, "unitsBias").value_or(0) != 0)
        return std::nullopt;
    auto edition = findLong(handle, "edition");
    auto bits = findLong(handle, "bitsPerValue");
    auto binary = findLong(handle, "binaryScaleFactor");
    auto decimal = findLong(handle, "decimalScaleFactor");
    auto offset = findLong(handle, "offsetBeforeData");
    auto count = findLong(handle, "numberOfValues");
    auto points = findLong(handle, "numberOfDataPoints");
    auto reference = findDouble(handle, "referenceValue");
    if (!edition || !bits || !binary || !decimal || !offset || !count || !points || !reference
        || *bits < 1 || *bits > 32 || *count != *points || *offset < 0 || *count < 0
        || std::abs(*binary) > 1000 || std::abs(*decimal) > 1000 || !std::isfinite(*reference))
        return std::nullopt;
    const std::uint64_t bytes = (std::uint64_t(*count) * std::uint64_t(*bits) + 7) / 8;
    if (message.size() < 4 || std::uint64_t(*offset) + bytes > message.size() - 4)
        return std::nullopt;
    SimplePacking packing;
    packing.data_ = message.data() + *offset;
    packing.count_ = std::size_t(*count);
    packing.bits_ = *bits;
    packing.reference_ = *reference;
    packing.binaryScale_ = stepwisePower(*binary, 2);
    packing.decimalScale_ = stepwisePower(-*decimal, 10);
    packing.scaling_ = {*edition, *bits, *binary, *decimal};
    return packing;
}

} // namespace degrib
