#pragma once

// The decoder's command: its arguments, and the command line shown when it
// cannot be started. The decoder is always run with the argument list, never
// through a shell, so the display text is never parsed.

#include "platform/process.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zef {

// The GRIB files of one conversion: FILENAME, the file Choose took, first,
// then the files added to it, in the order they were given.
using GribFiles = std::vector<std::string>;

// "degrib" FILENAME -P -pntFile S/temp/pntfile.txt -Separator ; -Decimal 2
// -out S/temp/test.txt: eleven arguments, the program name first, for one
// GRIB file; each further file follows FILENAME, before "-P".
std::vector<std::string> decoderArguments(const GribFiles &files, const std::string &S);

// CDLI: the arguments joined by single blanks, the paths (the GRIB files,
// the point list and the output file) in double quotes. For "Failed to
// execute %s : %d" only.
std::string commandLineText(const std::vector<std::string> &args);

// What the decoder said when it failed: the end of its error output without
// the line ends after it. degrib ends with the line "degrib: MESSAGE: PATH";
// when PATH is one of `paths` (the files it was given), it stands apart, so
// that the error box can show the message on its own line and the path whole.
struct DecoderComplaint {
    std::string text;
    std::string path;
    friend bool operator==(const DecoderComplaint &, const DecoderComplaint &) = default;
};
DecoderComplaint decoderComplaint(std::string_view stderrTail, const std::vector<std::string> &paths);

// How a decoder run ended, when it did not fail.
enum class DecoderRun { Finished, Cancelled };

// Called every decoderPollInterval while the decoder runs; returning false
// ends the decoder and every process it started.
using KeepDecoding = std::function<bool()>;
inline constexpr std::chrono::milliseconds decoderPollInterval{25};

// Runs the decoder over the GRIB files at the points of S/temp/pntfile.txt and
// waits for it, however long it takes, calling `keepDecoding` meanwhile. The
// old S/temp/test.prb is removed first, so a decoder that fails can never
// leave an earlier table to be converted as if it were new; one that cannot
// be removed is an error. A decoder that cannot be started gives "Failed to
// execute CDLI : error number"; one that crashes or exits with a failure
// status gives an error naming the status and the end of its error output,
// with the file that output names as the error's path.
// A cancelled run leaves no table behind.
DecoderRun runDecoder(const GribFiles &files, const std::string &S,
                      const KeepDecoding &keepDecoding = {});

// Waits for `child` to end, however long it takes, calling `keepDecoding`
// (when given) every decoderPollInterval; when it returns false, the child
// and every process it started are ended and nothing is returned.
std::optional<ProcessResult> waitWhile(ChildProcess &child, const KeepDecoding &keepDecoding);

// Exit status 0.
bool succeeded(const ProcessResult &result);

// Nothing when the run succeeded; a run that crashed or failed is a
// zef::Error with the end of its error output, and a path among `paths` that
// its last line ends with becomes the error's path.
void requireSuccess(const ProcessResult &result, const std::vector<std::string> &paths);

} // namespace zef
