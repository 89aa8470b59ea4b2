#include "gribmessages.h"

#include "error.h"
#include "simplepacking.h"

#include <algorithm>
#include <cstring>

namespace degrib {
namespace {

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

// Where the first section numbered `stop` or higher starts in a GRIB2
// message, and where its section 3 does (0 for none before it); nothing when
// the lengths up to there do not add up.
struct SectionsBefore {
    std::size_t end = 0;
    std::size_t grid = 0;
};

std::optional<SectionsBefore> sectionsBefore(std::span<const unsigned char> message, unsigned stop)
{
    if (message.size() < 16 + 4 || message[7] != 2)
        return std::nullopt;
    SectionsBefore found{16, 0};
    const std::size_t end = message.size() - 4;
    while (found.end + 5 <= end && message[found.end + 4] != stop) {
        const std::size_t at = found.end;
        const std::size_t length = std::size_t(message[at]) << 24 | std::size_t(message[at + 1]) << 16
                                   | std::size_t(message[at + 2]) << 8 | message[at + 3];
        if (length < 5 || length > end - at)
            return std::nullopt;
        if (message[at + 4] == 3)
            found.grid = at;
        found.end += length;
    }
    return found;
}

// The first `length` bytes of `message`, then `tail`, with the total length
// written into section 0.
std::vector<unsigned char> withTail(std::span<const unsigned char> message, std::size_t length,
                                    std::span<const unsigned char> tail)
{
    std::vector<unsigned char> bytes(message.begin(), message.begin() + std::ptrdiff_t(length));
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    for (int k = 0; k < 8; ++k)
        bytes[8 + std::size_t(k)] = static_cast<unsigned char>(bytes.size() >> (56 - 8 * k));
    return bytes;
}

} // namespace

zef::Error inMessage(int number, std::size_t offset, const zef::Error &e)
{
    return zef::Error("GRIB message " + std::to_string(number) + " at offset " + offsetText(offset) + ": "
                          + e.what(),
                      e.path());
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

GribReader::GribReader(const std::string &path, DecompressionBudget *budget) : path_(path), input_(path, budget) {}

GribReader::~GribReader()
{
    if (fields_ && !codesAssertionFired())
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
            const CodesWork work(path_, messages_, current_.offset);
            Handle field(codes_grib_handle_new_from_multi_message(nullptr, &fields_, &fieldsLeft_, &err));
            if (codesFailurePending())
                fail(err);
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
    if (!handle || codesFailurePending())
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

std::optional<std::vector<unsigned char>> withoutValues(std::span<const unsigned char> message)
{
    const std::optional<SectionsBefore> sections = sectionsBefore(message, 7);
    if (!sections)
        return std::nullopt;
    constexpr unsigned char emptyData[] = {0, 0, 0, 5, 7, '7', '7', '7', '7'};
    return withTail(message, sections->end, emptyData);
}

std::optional<std::vector<unsigned char>> withConstantValues(std::span<const unsigned char> message)
{
    if (fieldCount(message.data(), message.size()) != 1)
        return std::nullopt;
    const std::optional<SectionsBefore> sections = sectionsBefore(message, 5);
    if (!sections || sections->grid == 0 || sections->grid + 10 > sections->end)
        return std::nullopt;
    // Section 5, template 5.0: the count of values (section 3's count of
    // points), reference 0, scale factors 0, 0 bits a value; section 6: no
    // bitmap; section 7: no data.
    const unsigned char *points = message.data() + sections->grid + 6;
    const unsigned char constant[] = {0, 0, 0, 21, 5, points[0], points[1], points[2], points[3], 0, 0,
                                      0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                      0, 0, 0, 6, 6, 255,
                                      0, 0, 0, 5, 7, '7', '7', '7', '7'};
    return withTail(message, sections->end, constant);
}

std::optional<std::vector<unsigned char>> withValuesAt(std::span<const unsigned char> message,
                                                       std::span<const std::uint32_t> indices)
{
    if (fieldCount(message.data(), message.size()) != 1)
        return std::nullopt;
    const std::optional<SectionsBefore> sections = sectionsBefore(message, 5);
    if (!sections)
        return std::nullopt;
    // Sections 5, 6 and 7 in turn, each whole within the message.
    std::size_t at = sections->end;
    std::span<const unsigned char> found[3];
    for (unsigned number = 5; number <= 7; ++number) {
        if (message.size() - 4 - at < 5 || message[at + 4] != number)
            return std::nullopt;
        const std::size_t length = std::size_t(bigEndian(message.data() + at, 4));
        if (length < 5 || length > message.size() - 4 - at)
            return std::nullopt;
        found[number - 5] = message.subspan(at, length);
        at += length;
    }
    const std::span<const unsigned char> packing = found[0], bitmap = found[1], data = found[2];
    // Template 5.0: the values' count, then R, E, D and the bits a value.
    if (packing.size() < 21 || bigEndian(packing.data() + 9, 2) != 0 || bitmap.size() < 6 || bitmap[5] != 255)
        return std::nullopt;
    const std::uint64_t count = bigEndian(packing.data() + 5, 4);
    const unsigned bits = packing[19];
    if (bits < 1 || bits > 32 || (count * bits + 7) / 8 > data.size() - 5)
        return std::nullopt;
    for (const std::uint32_t index : indices)
        if (index >= count)
            return std::nullopt;

    std::vector<unsigned char> cut(message.begin(), message.begin() + std::ptrdiff_t(sections->end));
    cut.insert(cut.end(), packing.begin(), packing.end());
    for (int k = 0; k < 4; ++k)
        cut[sections->end + 5 + std::size_t(k)] = static_cast<unsigned char>(indices.size() >> (24 - 8 * k));
    const unsigned char noBitmap[] = {0, 0, 0, 6, 6, 255};
    cut.insert(cut.end(), std::begin(noBitmap), std::end(noBitmap));
    const std::size_t dataBytes = (indices.size() * bits + 7) / 8;
    const std::size_t section7 = 5 + dataBytes;
    const unsigned char header[] = {static_cast<unsigned char>(section7 >> 24), static_cast<unsigned char>(section7 >> 16),
                                    static_cast<unsigned char>(section7 >> 8), static_cast<unsigned char>(section7), 7};
    cut.insert(cut.end(), std::begin(header), std::end(header));
    const std::size_t start = cut.size();
    cut.resize(start + dataBytes, 0);
    // The values' bits one after the other, as many as a value has.
    const unsigned char *from = data.data() + 5;
    std::size_t out = start;
    std::uint64_t pending = 0; // its last `held` bits are still to be written
    unsigned held = 0;
    for (const std::uint32_t index : indices) {
        pending = (pending << bits) | SimplePacking::packedValue(from, index, bits);
        for (held += bits; held >= 8; held -= 8)
            cut[out++] = static_cast<unsigned char>(pending >> (held - 8));
    }
    if (held > 0)
        cut[out] = static_cast<unsigned char>(pending << (8 - held));
    const unsigned char end[] = {'7', '7', '7', '7'};
    cut.insert(cut.end(), std::begin(end), std::end(end));
    for (int k = 0; k < 8; ++k)
        cut[8 + std::size_t(k)] = static_cast<unsigned char>(cut.size() >> (56 - 8 * k));
    return cut;
}

} // namespace degrib
