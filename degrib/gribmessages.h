#pragma once

// GRIB messages found in a file: where each lies and ends, whether its
// sections add up and come in order, and a reader that gives them field
// by field.

#include "error.h"
#include "gribinput.h"
#include "gribkeys.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace degrib {

// An error that concerns one message says which, and where it lies: "GRIB
// message 3 at offset 2048: <e's message>", with e's path.
zef::Error inMessage(int number, std::size_t offset, const zef::Error &e);

// Where one message lies in its file, "GRIB" to "7777".
struct MessageSpan {
    std::size_t offset = 0;
    std::size_t length = 0;

    friend bool operator==(const MessageSpan &, const MessageSpan &) = default;
};

// The next message of `file` at or after `from`, or nothing at the end of
// the file; `before` messages came before it. Between messages, and around
// the first and the last, a file may carry zero padding and the envelopes of
// WMO bulletins (runs of SOH, ETX, CR, LF, blanks, digits and capitals of
// up to 256 bytes, each with SOH, ETX or the line end CR CR LF). Anything
// else would be a message lost without a word: throws zef::Error, without a
// path, naming the offset, as for a message whose length runs past the file
// or does not end in "7777". A file without any message is "Not a GRIB file".
std::optional<MessageSpan> nextMessage(std::span<const unsigned char> file, std::size_t from,
                                       int before);

// One field of a GRIB file, not yet opened unless it came from a message of
// several fields, which ecCodes splits in file order.
struct GribField {
    int message = 0; // counted from 1
    MessageSpan span; // of the message
    Handle handle;
    bool sharesItsMessage = false; // one of several fields
};

// Reads the GRIB messages of one file, mapped or decompressed (GribInput),
// in file order, each field of a GRIB2 message with several fields as its
// own message.
class GribReader {
public:
    // Throws GribInput's errors; a compressed file takes its share of
    // `budget`, or of a budget of its own.
    explicit GribReader(const std::string &path, DecompressionBudget *budget = nullptr);
    ~GribReader();
    GribReader(const GribReader &) = delete;
    GribReader &operator=(const GribReader &) = delete;

    // The next field, or nothing at the end of the file. A damaged or
    // truncated message throws.
    std::optional<GribField> nextField();
    // The field's handle: ecCodes reads the message where it lies in
    // memory. Safe on any thread, one field each.
    Handle open(GribField &field) const;
    // The bytes of the field's message.
    std::span<const unsigned char> bytes(const GribField &field) const
    {
        return input_.bytes().subspan(field.span.offset, field.span.length);
    }
    // Done with the field: the system may drop its message's pages.
    void release(const GribField &field) const;

    // nextField() and open() in one: the next field, or null at the end. A
    // handle lives until the next call, which releases its message.
    Handle next();

    // GribInput::checkUnchanged(), once every field has been read.
    void checkUnchanged() const { input_.checkUnchanged(); }

    // Fields read so far.
    int count() const { return count_; }
    Compression compression() const { return input_.compression(); }
    const std::string &path() const { return path_; }
    // The message, counted from 1, that the last field came from, and where it lies.
    int messageNumber() const { return messages_; }
    std::size_t messageOffset() const { return current_.offset; }

private:
    [[noreturn]] void fail(int err) const;

    std::string path_;
    GribInput input_;
    MessageSpan current_;
    int messages_ = 0;
    int count_ = 0;
    // Within a message of several fields: what is left of it.
    void *fields_ = nullptr;
    std::size_t fieldsLeft_ = 0;
    std::optional<GribField> last_; // of next()
};

// How many fields a whole GRIB message (from "GRIB" to "7777") holds: its
// GRIB2 product sections (4), 1 for GRIB1; nothing when its section lengths
// do not add up to the message (ecCodes reads such a message without
// complaint and finds no wind in it).
std::optional<int> fieldCount(const unsigned char *message, std::size_t length);

// Whether a whole GRIB2 message whose section lengths add up has its
// sections in the order of the format: 1, then groups of 2 to 7, 3 to 7 or
// 4 to 7 each in turn, ending with 7. True for GRIB1.
bool sectionsInOrder(const unsigned char *message, std::size_t length);
// Whether every bitmap section of a whole GRIB2 message whose section lengths
// add up holds, when it says a bitmap follows, one bit for each point of its
// grid. ecCodes reads the bits a short one lacks from beyond the message: a
// crash, or values made of whatever lies there. True for GRIB1.
bool bitmapsComplete(const unsigned char *message, std::size_t length);
// A single-field GRIB2 message without its values: its sections up to 6,
// then an empty section 7. ecCodes then knows every key, the count of values
// among them, as in the whole message, without walking the packed values;
// nothing for GRIB1.
std::optional<std::vector<unsigned char>> withoutValues(std::span<const unsigned char> message);
// A single-field GRIB2 message whose field is made constant: its sections up
// to 4, then simple packing of 0 bits a value (all 0), no bitmap and an empty
// section 7. ecCodes' iterator gives the same grid points as on the whole
// message, without unpacking its values; nothing for GRIB1 and for a
// message of several fields or whose sections do not add up.
std::optional<std::vector<unsigned char>> withConstantValues(std::span<const unsigned char> message);
// A single-field GRIB2 message in simple packing without a bitmap, cut down
// to the values at `indices`, in that order: its sections up to 4, section 5
// with their count, no bitmap, and section 7 with their bits as they were.
// ecCodes unpacks it with the same arithmetic, value by value, as the whole
// message; nothing for GRIB1, another packing, a bitmap, an index beyond the
// values and a message whose sections do not add up.
std::optional<std::vector<unsigned char>> withValuesAt(std::span<const unsigned char> message,
                                                       std::span<const std::uint32_t> indices);
// The same order one section at a time: whether GRIB2 section `number` may
// come after section `last` (0 before the first).
bool sectionFollows(unsigned last, unsigned number);

} // namespace degrib
