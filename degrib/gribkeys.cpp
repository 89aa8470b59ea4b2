#include "gribkeys.h"

#include "error.h"
#include "fatalexit.h"
#include "largememory.h"
#include "probetableformat.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>

namespace degrib {
namespace {

// Once an assertion has fired, ecCodes' own state can no longer be trusted:
// the wrappers then leave their objects alone while the error unwinds.
std::atomic<bool> codesBroken = false;

// Text kept by the callbacks, which may neither throw nor allocate: ecCodes
// calls them when its own memory has run out too.
struct NotedText {
    char text[512] = {};
    std::size_t length = 0;

    void set(std::string_view from) noexcept
    {
        length = 0;
        for (char c : from.substr(0, sizeof text))
            text[length++] = c == '\n' || c == '\r' ? ' ' : c; // kept on one line
        // Without ecCodes' padding.
        while (length > 0 && text[length - 1] == ' ')
            --length;
    }
    std::string_view view() const noexcept { return {text, length}; }
};

// ecCodes' last logged error on this thread since it took up its message.
thread_local NotedText lastCodesLog;
// An assertion on this thread not raised yet, and whether ecCodes' last
// log line before it was a failed allocation.
thread_local NotedText pendingAssertion;
thread_local bool assertionPending = false;
thread_local bool allocationFailed = false;

// "<text>", or "<text> (<last ecCodes error>)".
std::string withCodesLog(std::string text)
{
    if (lastCodesLog.length != 0) {
        text += " (";
        text += lastCodesLog.view();
        text += ')';
        lastCodesLog.length = 0;
    }
    return text;
}

// The bytes of ecCodes' "... error allocating N bytes", or nothing.
std::string_view allocationSize(std::string_view log)
{
    constexpr std::string_view marker = "error allocating ";
    const std::size_t at = log.find(marker);
    if (at == std::string_view::npos)
        return {};
    std::string_view rest = log.substr(at + marker.size());
    return rest.substr(0, rest.find(' '));
}

} // namespace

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

bool codesFailurePending()
{
    return assertionPending;
}

namespace {

// The message of the failure noted on this thread, which is then forgotten.
std::optional<std::string> takeCodesFailure()
{
    if (!assertionPending)
        return std::nullopt;
    assertionPending = false;
    if (allocationFailed) {
        allocationFailed = false;
        const std::string_view bytes = allocationSize(lastCodesLog.view());
        std::string message = "not enough memory for ecCodes to read the message";
        if (!bytes.empty())
            message += " (" + std::string(bytes) + " bytes)";
        lastCodesLog.length = 0;
        return message;
    }
    return withCodesLog("ecCodes assertion failed: " + std::string(pendingAssertion.view()));
}

} // namespace

void raiseCodesFailure(const std::string &path)
{
    if (std::optional<std::string> failure = takeCodesFailure())
        throw zef::Error(*failure, path);
}

void throwCodesError(int err, std::string_view context, const std::string &path)
{
    std::string message(context);
    message += ": ";
    if (std::optional<std::string> failure = takeCodesFailure())
        throw zef::Error(message + *failure, path);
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

namespace {

// The message this thread reads, for the line of an allocation that failed.
thread_local const std::string *workPath = nullptr;
thread_local int workMessage = 0;
thread_local std::size_t workOffset = 0;

[[noreturn]] void outOfMemory(std::size_t size) noexcept
{
    // The error line of zef::errorLine, made without allocating.
    char line[1536];
    char where[96] = "";
    if (workMessage > 0)
        std::snprintf(where, sizeof where, "GRIB message %d at offset %zu: ", workMessage, workOffset);
    std::snprintf(line, sizeof line, "degrib: %snot enough memory for ecCodes to read the message (%zu bytes)%s%s\n",
                  where, size, workPath ? ": " : "", workPath ? workPath->c_str() : "");
    fatalExit(line);
}

void *codesMalloc(const codes_context *, std::size_t size) noexcept
{
    if (void *memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    outOfMemory(size);
}

void *codesRealloc(const codes_context *, void *memory, std::size_t size) noexcept
{
    if (void *moved = std::realloc(memory, size == 0 ? 1 : size))
        return moved;
    outOfMemory(size);
}

void codesFree(const codes_context *, void *memory) noexcept
{
    std::free(memory);
}

// ecCodes' definitions, some 6.5 MB in 7000 pieces read with the first
// message, stay until its context goes, which lives as long as degrib: they
// are laid end to end in large pages, a few page faults where there were
// 1600 on the way to the first field.
class PersistentMemory {
public:
    void *allocate(std::size_t size)
    {
        size = (size + alignment - 1) / alignment * alignment;
        std::lock_guard lock(mutex_);
        if (size > left_) {
            const std::size_t chunk = std::max(size, chunkSize);
            next_ = static_cast<char *>(zef::allocateLarge(chunk));
            left_ = chunk;
        }
        void *memory = next_;
        next_ += size;
        left_ -= size;
        return memory;
    }

private:
    static constexpr std::size_t alignment = alignof(std::max_align_t);
    static constexpr std::size_t chunkSize = std::size_t(4) << 20;
    std::mutex mutex_;
    char *next_ = nullptr;
    std::size_t left_ = 0;
};

PersistentMemory persistentMemory;

void *codesPersistentMalloc(const codes_context *, std::size_t size) noexcept
{
    try {
        return persistentMemory.allocate(size == 0 ? 1 : size);
    } catch (const std::bad_alloc &) {
        outOfMemory(size);
    }
}

// What ecCodes gives back stays with the rest until the end.
void codesPersistentFree(const codes_context *, void *) noexcept {}

} // namespace

CodesWork::CodesWork(const std::string &path, int message, std::size_t offset) noexcept
    : path_(workPath), message_(workMessage), offset_(workOffset)
{
    workPath = &path;
    workMessage = message;
    workOffset = offset;
}

CodesWork::~CodesWork()
{
    workPath = path_;
    workMessage = message_;
    workOffset = offset_;
}

bool codesAssertionFired()
{
    return codesBroken;
}

void onCodesAssertion(const char *message) noexcept
{
    codesBroken = true;
    // The first one counts: what follows it may be its consequence.
    if (assertionPending)
        return;
    std::string_view text = message ? message : "";
    // ecCodes hands over its own "ecCodes assertion failed: `...' in file:line".
    constexpr std::string_view prefix = "ecCodes assertion failed: ";
    if (text.substr(0, prefix.size()) == prefix)
        text.remove_prefix(prefix.size());
    pendingAssertion.set(text);
    allocationFailed = !allocationSize(lastCodesLog.view()).empty();
    assertionPending = true;
}

void onCodesLog(const codes_context *, int level, const char *message) noexcept
{
    if (level != CODES_LOG_ERROR && level != CODES_LOG_FATAL)
        return;
    // An allocation that failed stays the reason until it is raised.
    if (assertionPending && allocationFailed)
        return;
    lastCodesLog.set(message ? message : "");
}

void clearCodesLog()
{
    lastCodesLog.length = 0;
}

bool codesLogged()
{
    return lastCodesLog.length != 0;
}

void installCodesHandlers()
{
    codes_set_codes_assertion_failed_proc(&onCodesAssertion);
    codes_context *context = codes_context_get_default();
    codes_context_set_logging_proc(context, &onCodesLog);
    codes_context_set_memory_proc(context, &codesMalloc, &codesFree, &codesRealloc);
    codes_context_set_persistent_memory_proc(context, &codesPersistentMalloc, &codesPersistentFree);
    codes_context_set_buffer_memory_proc(context, &codesMalloc, &codesFree, &codesRealloc);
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
    return component == WindComponent::U ? zef::probetable::eastwardWind : zef::probetable::northwardWind;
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

std::optional<double> readValues(const codes_handle *handle, FieldValues &values, const std::string &path)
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

std::optional<double> findDouble(const codes_handle *handle, const char *key)
{
    double value = 0;
    if (codes_get_double(handle, key, &value) != CODES_SUCCESS)
        return std::nullopt;
    return value;
}


} // namespace degrib
