#pragma once

// The one place that knows how to find, run and start another program.
// Programs are always started with an argument list, never through a shell,
// so no argument can change what is run.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zef {

// The folder this program's own executable lies in.
std::filesystem::path ownProgramFolder();

// A program named without a path, looked for in this program's own folder,
// then in the absolute folders on PATH; the current folder is never searched.
// On Windows a name without an extension is looked for with ".exe". A name
// with a folder part is taken as it is, if it names an executable file.
std::optional<std::filesystem::path> findProgram(std::string_view name);

struct ProcessResult {
    bool exitedNormally = false; // false: ended by a signal (an exception on Windows)
    int status = 0;              // the exit status, or the signal number (exception code)
    std::string stderrTail;      // the last lines the program wrote on stderr, ended by LF

    friend bool operator==(const ProcessResult &, const ProcessResult &) = default;
};

// How much of the program's stderr ProcessResult keeps.
inline constexpr std::size_t stderrTailLines = 20;
inline constexpr std::size_t stderrTailBytes = 4096;

// Runs `program` with `arguments` as its argv[1..] and waits for it, however
// long it takes. The current folder, the environment, stdin and stdout are
// this program's own; stderr is captured. A program named without a path is
// found by findProgram. A program that cannot be started throws zef::Error
// "Failed to execute <commandLineText> : <error number>", a program that is
// not found giving error number 2.
ProcessResult runAndWait(const std::filesystem::path &program,
                         const std::vector<std::string> &arguments,
                         const std::string &commandLineText);

// Starts `program` with no arguments and does not wait for it. On Windows it
// is opened through the shell, maximised, with `owner` (a window handle) as
// the owner window; elsewhere it runs in a session of its own with stdin from
// /dev/null. As with the shell, a program that cannot be started is not
// reported.
void launchDetached(const std::filesystem::path &program, void *owner = nullptr);

// The Windows command line for a program and its arguments, each quoted so
// that the C runtime's parser gives back exactly the same argument list.
std::string windowsCommandLine(const std::string &program, const std::vector<std::string> &arguments);

} // namespace zef
