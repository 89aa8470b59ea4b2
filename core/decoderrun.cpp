#include "decoderrun.h"

#include "error.h"
#include "paths.h"
#include "platform/process.h"
#include "textfile.h"
#include "workfiles.h"

#include <cstdio>

namespace zef {

std::vector<std::string> decoderArguments(const std::string &FILENAME, const std::string &S)
{
    return {
        "degrib",
        FILENAME,
        "-P",
        "-pntFile",
        workfile::pointList(S),
        "-Separator",
        ";",
        "-Decimal",
        "2",
        "-out",
        workfile::decoderOut(S),
    };
}

std::string commandLineText(const std::vector<std::string> &args)
{
    std::string CDLI;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i > 0)
            CDLI += ' ';
        // Arguments 2, 5 and 11 are the paths.
        const bool path = i == 1 || i == 4 || i == 10;
        if (path)
            CDLI += '"';
        CDLI += args[i];
        if (path)
            CDLI += '"';
    }
    return CDLI;
}

namespace {

std::string crashText(int status)
{
#ifdef _WIN32
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(status));
    return std::string("exception ") + code;
#else
    return "signal " + std::to_string(status);
#endif
}

} // namespace

DecoderRun runDecoder(const std::string &FILENAME, const std::string &S, const KeepDecoding &keepDecoding)
{
    const std::vector<std::string> args = decoderArguments(FILENAME, S);
    const Path table = toPath(workfile::probeTable(S));
    removeExisting(table);

    ChildProcess decoder(args, commandLineText(args));
    std::optional<ProcessResult> ended;
    if (!keepDecoding)
        ended = decoder.wait();
    while (!ended) {
        ended = decoder.waitFor(decoderPollInterval);
        if (!ended && !keepDecoding()) {
            decoder.end();
            // A table the decoder had begun is no table of this run.
            removeExisting(table);
            return DecoderRun::Cancelled;
        }
    }
    const ProcessResult &result = *ended;
    if (result.exitedNormally && result.status == 0)
        return DecoderRun::Finished;
    std::string message = result.exitedNormally
                              ? "The decoder failed with exit status " + std::to_string(result.status)
                              : "The decoder crashed (" + crashText(result.status) + ")";
    std::string_view tail = result.stderrTail;
    while (!tail.empty() && (tail.back() == '\n' || tail.back() == '\r'))
        tail.remove_suffix(1);
    if (!tail.empty()) {
        message += ":\n";
        message += tail;
    }
    throw Error(message);
}

} // namespace zef
