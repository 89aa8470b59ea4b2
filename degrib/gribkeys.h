#pragma once

// ecCodes' handles owned, its errors and assertions made zef::Errors, and
// the keys of a message read: the 10 m wind, its times and its values.

#include "largememory.h"

#include <eccodes.h>

#include <memory>
#include <optional>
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
// error err, with ecCodes' last logged error in brackets when there is one;
// an assertion or a failed allocation that ecCodes reported on this thread
// since takes its place.
[[noreturn]] void throwCodesError(int err, std::string_view context, const std::string &path);
// Whether ecCodes reported an assertion or a failed allocation on this
// thread that no error has raised yet.
bool codesFailurePending();
// The same as throwCodesError unless err is 0 and nothing is pending.
inline void checkCodes(int err, std::string_view context, const std::string &path)
{
    if (err != CODES_SUCCESS || codesFailurePending())
        throwCodesError(err, context, path);
}
// Raises what ecCodes reported on this thread, if anything: called once
// ecCodes has returned from the work on a message.
void raiseCodesFailure(const std::string &path);

// A key the message must have; throws with the key's name.
long requireLong(const codes_handle *handle, const char *key, const std::string &path);
double requireDouble(const codes_handle *handle, const char *key, const std::string &path);
std::string requireString(const codes_handle *handle, const char *key, const std::string &path);
// A key the message may lack, or may hold as "missing".
std::optional<long> findLong(const codes_handle *handle, const char *key);
// A key the message may lack.
std::optional<double> findDouble(const codes_handle *handle, const char *key);

// ecCodes' assertions and its error log are noted, never thrown: an
// exception through ecCodes' C frames would leave its global lock held, and
// every other thread would wait on it for ever. ecCodes goes on after an
// assertion, as it does with its own no-abort setting, and the wrappers
// above raise the noted failure as a zef::Error once it has returned, so
// that it ends the run like any bad input and no half-written table stays.
// ecCodes' own error log is kept instead of printed, and its last line joins
// the message of the error that follows it, which stays one line. Out of
// memory inside ecCodes becomes "not enough memory ...".
void installCodesHandlers();
// What this thread asks of ecCodes, named by the one failure that cannot
// travel as an error: ecCodes uses what its allocations return unchecked,
// so when memory runs out inside it, degrib ends at once with the error
// line for that message and status 1, as an error would end it, and
// nothing is written. Set while one message is read.
class CodesWork {
public:
    CodesWork(const std::string &path, int message, std::size_t offset) noexcept;
    ~CodesWork();
    CodesWork(const CodesWork &) = delete;
    CodesWork &operator=(const CodesWork &) = delete;

private:
    const std::string *path_;
    int message_;
    std::size_t offset_;
};

// Forgets this thread's last ecCodes log line, as a new message is taken up.
void clearCodesLog();
// Whether ecCodes logged an error on this thread since.
bool codesLogged();
// Whether an assertion has fired: ecCodes can no longer be trusted, and an
// error caught since must end the run after all.
bool codesAssertionFired();
// The callbacks themselves, for tests; they never throw.
void onCodesAssertion(const char *message) noexcept;
void onCodesLog(const codes_context *context, int level, const char *message) noexcept;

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

// A whole field's values: megabytes that ecCodes fills at once.
using FieldValues = std::vector<double, zef::LargeMemoryAllocator<double>>;

// The field's values into `values`, a buffer reused from message to message,
// and the value that marks a missing point when the field has any.
std::optional<double> readValues(const codes_handle *handle, FieldValues &values, const std::string &path);

} // namespace degrib
