#pragma once

// The two failures that cannot travel as an error end degrib at once, from
// the thread where they happen: memory running out inside ecCodes, which
// uses what its allocations return unchecked, and a mapped GRIB file cut
// short under the reader (SIGBUS). Both end as an error ends a run: the
// error line on standard error, status 1, the table as it was and its
// temporary file removed.

#include <filesystem>

namespace degrib {

// The file that a fatal exit removes, the table's temporary; one at a time.
void removeOnFatalExit(const std::filesystem::path &path);
void keepOnFatalExit();

// Writes `line` (ended by a line end) to standard error, removes the file
// named above and ends the process with status 1. Allocates nothing: safe
// in a signal handler and with the memory exhausted.
[[noreturn]] void fatalExit(const char *line) noexcept;

} // namespace degrib
