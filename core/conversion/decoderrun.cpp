#include "decoderrun.h"

#include "error.h"
#include "paths.h"
#include "platform/laterfreeing.h"
#include "platform/process.h"
#include "probetableformat.h"
#include "textfile.h"
#include "workfiles.h"

#include <algorithm>
#include <iterator>
#include <cstdio>

namespace zef {

namespace {

// The arguments after the GRIB files: "-P" to the output file.
constexpr std::size_t optionArguments = 9;

} // namespace

std::vector<std::string> decoderArguments(const GribFiles &files, const std::string &S)
{
    std::vector<std::string> args{"degrib"};
    std::transform(files.begin(), files.end(), std::back_inserter(args), fileOperand);
    args.insert(args.end(), {
        "-P",
        "-pntFile",
        workfile::pointList(S),
        "-Separator",
        std::string(1, probetable::separator),
        "-Decimal",
        std::to_string(probetable::decimals),
        "-out",
        workfile::decoderOut(S),
    });
    return args;
}

std::string commandLineText(const std::vector<std::string> &args)
{
    // The GRIB files, then the point list (the third option argument) and
    // the output file (the last): arguments 2, 5 and 11 for one file.
    const std::size_t options = args.size() - std::min(args.size(), optionArguments);
    std::string CDLI;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i > 0)
            CDLI += ' ';
        const bool path = (i >= 1 && i < options) || i == options + 2 || i + 1 == args.size();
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

DecoderComplaint decoderComplaint(std::string_view stderrTail, const std::vector<std::string> &paths)
{
    while (!stderrTail.empty() && (stderrTail.back() == '\n' || stderrTail.back() == '\r'))
        stderrTail.remove_suffix(1);
    const std::size_t lastLine = stderrTail.rfind('\n') + 1; // 0 when there is one line only
    for (const std::string &path : paths) {
        const std::string suffix = ": " + path;
        if (!path.empty() && stderrTail.size() - lastLine > suffix.size() && stderrTail.ends_with(suffix))
            return {std::string(stderrTail.substr(0, stderrTail.size() - suffix.size())), path};
    }
    return {std::string(stderrTail), {}};
}

std::optional<ProcessResult> waitWhile(ChildProcess &child, const KeepDecoding &keepDecoding)
{
    if (!keepDecoding)
        return child.wait();
    while (true) {
        if (std::optional<ProcessResult> ended = child.waitFor(decoderPollInterval))
            return ended;
        if (!keepDecoding()) {
            child.end();
            return std::nullopt;
        }
    }
}

bool succeeded(const ProcessResult &result)
{
    return result.exitedNormally && result.status == 0;
}

void requireSuccess(const ProcessResult &result, const std::vector<std::string> &paths)
{
    if (succeeded(result))
        return;
    std::string message = result.exitedNormally
                              ? "The decoder failed with exit status " + std::to_string(result.status)
                              : "The decoder crashed (" + crashText(result.status) + ")";
    DecoderComplaint complaint = decoderComplaint(result.stderrTail, paths);
    if (!complaint.text.empty())
        message += ":\n" + complaint.text;
    throw Error(message, std::move(complaint.path));
}

DecoderRun runDecoder(const GribFiles &files, const std::string &S, const KeepDecoding &keepDecoding)
{
    const std::vector<std::string> args = decoderArguments(files, S);
    const Path table = toPath(workfile::probeTable(S));
    // Its content is freed while the decoder runs.
    LaterFreeing oldTable;
    oldTable.remove(table);

    const NewTemporaries halfWritten(table.parent_path());
    ChildProcess decoder(args, commandLineText(args));
    oldTable.startFreeing();
    const std::optional<ProcessResult> ended = waitWhile(decoder, keepDecoding);
    if (!ended || !succeeded(*ended))
        halfWritten.remove();
    if (!ended) {
        // A table the decoder had begun is no table of this run.
        removeExisting(table);
        return DecoderRun::Cancelled;
    }
    std::vector<std::string> paths = files;
    paths.push_back(workfile::pointList(S));
    paths.push_back(workfile::decoderOut(S));
    requireSuccess(*ended, paths);
    return DecoderRun::Finished;
}

} // namespace zef
