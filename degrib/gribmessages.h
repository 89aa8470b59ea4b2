#pragma once

// GRIB messages through ecCodes: owning wrappers, reading a file message by
// message, and choosing the 10 m wind among the messages from their header
// keys alone.

#include "error.h"
#include "gribinput.h"

#include <eccodes.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace degrib {

struct HandleDeleter {
    void operator()(codes_handle *handle) const noexcept;
};
using Handle = std::unique_ptr<codes_handle, HandleDeleter>;

struct IteratorDeleter {
    void operator()(codes_iterator *iterator) const noexcept;
};
using Iterator = std::unique_ptr<codes_iterator, IteratorDeleter>;

// Throws zef::Error("<context>: <ecCodes' message>", path) for the ecCodes
// error err, with ecCodes' last logged error in brackets when there is one.
[[noreturn]] void throwCodesError(int err, std::string_view context, const std::string &path);
// The same unless err is 0.
inline void checkCodes(int err, std::string_view context, const std::string &path)
{
    if (err != CODES_SUCCESS)
        throwCodesError(err, context, path);
}

// A key the message must have; throws with the key's name.
long requireLong(const codes_handle *handle, const char *key, const std::string &path);
double requireDouble(const codes_handle *handle, const char *key, const std::string &path);
std::string requireString(const codes_handle *handle, const char *key, const std::string &path);
// A key the message may lack, or may hold as "missing".
std::optional<long> findLong(const codes_handle *handle, const char *key);

// An ecCodes assertion becomes a zef::Error thrown from the failing call, so
// that it ends the run like any bad input and no half-written table stays.
// ecCodes' own error log is kept instead of printed, and its last line joins
// the message of the error that follows it, which stays one line.
void installCodesHandlers();
// Forgets this thread's last ecCodes log line, as a new message is taken up.
void clearCodesLog();
// Whether an assertion has fired: ecCodes can no longer be trusted, and an
// error caught since must end the run after all.
bool codesAssertionFired();
// The assertion handler itself, for tests.
[[noreturn]] void onCodesAssertion(const char *message);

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
    // Throws the file layer's "File not found", "Invalid filename", "Access
    // denied", and GribInput's errors for a compressed file.
    explicit GribReader(const std::string &path);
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
// The same order one section at a time: whether GRIB2 section `number` may
// come after section `last` (0 before the first).
bool sectionFollows(unsigned last, unsigned number);

enum class WindComponent { U, V };

// U or V of the wind at 10 m above ground, from the parameter and level keys;
// nullopt for every other message. Reads no values.
std::optional<WindComponent> windComponent(const codes_handle *handle);

// "UGRD" or "VGRD".
std::string_view elementName(WindComponent component);

// A date YYYYMMDD and a time HHMM as twelve digits YYYYMMDDHHMM; nothing
// unless they name a day of the calendar and a time of that day.
std::optional<std::string> dateTimeText(long date, long time);

// Reference and valid time, UTC, as twelve digits YYYYMMDDHHMM; throws for a
// date or time that is none.
std::string referenceTime(const codes_handle *handle, const std::string &path);
std::string validTime(const codes_handle *handle, const std::string &path);

// The field's values into `values`, a buffer reused from message to message,
// and the value that marks a missing point when the field has any.
std::optional<double> readValues(const codes_handle *handle, std::vector<double> &values,
                                 const std::string &path);

// A field whose values lie in its message as plain bit strings: simple
// packing, no bitmap, no unit conversion. A value is then one small integer
// X, scaled as ecCodes scales it: (X * 2^E + R) * 10^-D, with the powers
// built step by step as ecCodes builds them. Reading the points' values
// this way spares unpacking the whole field, but it copies ecCodes' own
// arithmetic, so it is only trusted once it has given a full unpack's values
// (see probe.cpp).
class SimplePacking {
public:
    // Nothing for any other packing, or when the message is too short for
    // the values its keys promise.
    static std::optional<SimplePacking> of(const codes_handle *handle,
                                           std::span<const unsigned char> message);

    double value(std::size_t index) const
    {
        const std::uint64_t bit = std::uint64_t(index) * std::uint64_t(bits_);
        const unsigned char *at = data_ + bit / 8;
        const unsigned shift = unsigned(bit % 8);
        const unsigned bytes = (shift + unsigned(bits_) + 7) / 8;
        std::uint64_t word = 0;
        for (unsigned k = 0; k < bytes; ++k)
            word = (word << 8) | at[k];
        word >>= bytes * 8 - shift - unsigned(bits_);
        word &= (std::uint64_t(1) << bits_) - 1;
        return ((double(word) * binaryScale_) + reference_) * decimalScale_;
    }

    std::size_t count() const { return count_; }

    // Fields that share these scale the same way.
    struct Scaling {
        long edition = 0;
        long bits = 0;
        long binaryScaleFactor = 0;
        long decimalScaleFactor = 0;
        friend auto operator<=>(const Scaling &, const Scaling &) = default;
    };
    const Scaling &scaling() const { return scaling_; }

private:
    const unsigned char *data_ = nullptr;
    std::size_t count_ = 0;
    long bits_ = 0;
    double reference_ = 0;
    double binaryScale_ = 1;
    double decimalScale_ = 1;
    Scaling scaling_;
};

} // namespace degrib
