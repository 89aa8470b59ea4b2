// The part of the process layer that every platform shares: finding a
// program, the Windows command line, the stderr tail and waiting in slices.
// Starting, watching and ending a program are in process_posix.cpp and
// process_win.cpp.

#include "platform/process.h"

#include "error.h"
#include "paths.h"
#include "platform/process_p.h"
#include "textfile.h"

#include <algorithm>

namespace zef {

namespace processdetail {

void StderrTail::append(const char *data, std::size_t size)
{
    // Twice the tail's size is kept, so that it stays whole once the CRs of
    // CR LF line ends are dropped.
    kept_.append(data, size);
    if (kept_.size() > 4 * stderrTailBytes)
        kept_.erase(0, kept_.size() - 2 * stderrTailBytes);
}

std::string StderrTail::text() const
{
    std::string lines;
    lines.reserve(kept_.size());
    for (std::size_t i = 0; i < kept_.size(); ++i) {
        if (!(kept_[i] == '\r' && i + 1 < kept_.size() && kept_[i + 1] == '\n'))
            lines += kept_[i];
    }
    std::size_t end = lines.size();
    if (end > 0 && lines[end - 1] == '\n')
        --end;
    std::size_t start = 0;
    std::size_t lineBreaks = 0;
    for (std::size_t i = end; i > 0; --i) {
        if (lines[i - 1] == '\n' && ++lineBreaks == stderrTailLines) {
            start = i;
            break;
        }
    }
    if (lines.size() - start > stderrTailBytes)
        start = lines.size() - stderrTailBytes;
    return lines.substr(start);
}

void failedToExecute(const std::string &commandLineText, int error, const fs::path &program)
{
    throw Error("Failed to execute " + commandLineText + " : " + std::to_string(error), displayPath(program));
}

std::vector<NativeString> splitList(const NativeString &list, fs::path::value_type separator)
{
    std::vector<NativeString> pieces;
    std::size_t begin = 0;
    while (begin <= list.size()) {
        std::size_t end = list.find(separator, begin);
        if (end == NativeString::npos)
            end = list.size();
        pieces.push_back(list.substr(begin, end - begin));
        begin = end + 1;
    }
    return pieces;
}

namespace {

// The folders on PATH. Empty and relative entries would mean the current
// folder or a folder below it, which is never searched.
std::vector<fs::path> pathFolders()
{
    std::vector<fs::path> folders = pathEntries();
    std::erase_if(folders, [](const fs::path &folder) { return !folder.is_absolute(); });
    return folders;
}

std::optional<fs::path> findProgramFile(fs::path file)
{
    if (file.empty())
        return std::nullopt;
    if (file.has_parent_path())
        return isExecutableFile(file) ? std::optional<fs::path>(file) : std::nullopt;
    file = withProgramExtension(std::move(file));
    std::vector<fs::path> folders{ownProgramFolder()};
    std::vector<fs::path> onPath = pathFolders();
    folders.insert(folders.end(), onPath.begin(), onPath.end());
    for (const fs::path &folder : folders) {
        fs::path candidate = folder / file;
        if (isExecutableFile(candidate))
            return candidate;
    }
    return std::nullopt;
}

void appendQuoted(std::string &out, const std::string &argument)
{
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos) {
        out += argument;
        return;
    }
    // Backslashes are literal unless they stand before a double quote, so
    // only those runs are doubled (and the one before the closing quote).
    out += '"';
    std::size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        out.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    out.append(2 * backslashes, '\\');
    out += '"';
}

} // namespace

fs::path resolveProgram(const fs::path &program, const std::string &commandLineText)
{
    if (program.has_parent_path())
        return program;
    std::optional<fs::path> found = findProgramFile(program);
    if (!found)
        failedToExecute(commandLineText, notFoundError, program);
    return *found;
}

} // namespace processdetail

namespace {

std::string windowsCommandLineOf(const std::vector<std::string> &argv)
{
    return windowsCommandLine(argv.at(0), {argv.begin() + 1, argv.end()});
}

} // namespace

std::string windowsCommandLine(const std::string &program, const std::vector<std::string> &arguments)
{
    std::string line;
    processdetail::appendQuoted(line, program);
    for (const std::string &argument : arguments) {
        line += ' ';
        processdetail::appendQuoted(line, argument);
    }
    return line;
}

std::optional<std::filesystem::path> findProgram(std::string_view name)
{
    return processdetail::findProgramFile(toPath(std::string(name)));
}

ChildProcess::ChildProcess(const std::vector<std::string> &argv)
    : ChildProcess(argv, windowsCommandLineOf(argv))
{
}

ChildProcess::~ChildProcess()
{
    try {
        end();
    } catch (const Error &) {
        // Nothing is left to wait for.
    }
}

// Short slices, so that the pipe is read while the program writes.
constexpr int waitSliceMilliseconds = 10;

std::optional<ProcessResult> ChildProcess::waitFor(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (std::optional<ProcessResult> result = poll())
            return result;
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero())
            return std::nullopt;
        pause(static_cast<int>(std::min<long long>(std::chrono::ceil<std::chrono::milliseconds>(left).count(),
                                                   waitSliceMilliseconds)));
    }
}

ProcessResult ChildProcess::wait()
{
    for (;;) {
        if (std::optional<ProcessResult> result = poll())
            return *result;
        pause(waitSliceMilliseconds);
    }
}

ProcessResult runAndWait(const std::vector<std::string> &argv)
{
    return ChildProcess(argv).wait();
}

ProcessResult runAndWait(const std::vector<std::string> &argv, const std::string &commandLineText)
{
    return ChildProcess(argv, commandLineText).wait();
}

} // namespace zef
