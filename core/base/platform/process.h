#pragma once

// The one place that knows how to find, run and start another program.
// Programs are always started with an argument list, never through a shell,
// so no argument can change what is run.

#include <chrono>
#include <filesystem>
#include <memory>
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

// How long end() gives a program asked to stop before it is ended.
inline constexpr std::chrono::milliseconds stopGrace{1000};

// A program running as a child of this one, started with `argv`: the program
// first, then its arguments, as UTF-8 text. The current folder, the
// environment, stdin and stdout are this program's own; stderr is captured.
// The child runs in a process group of its own (on Windows in one and in a
// job object), so that end() reaches every process it has started as well.
// It ends with this program: on Linux it gets SIGTERM when this program's
// thread that started it ends (PR_SET_PDEATHSIG: start children from the
// main thread), on Windows its job ends it. A program named
// without a path is found by findProgram.
//
// Nothing here blocks except wait() and waitFor(): a caller that must stay
// responsive polls, or waits in short slices.
class ChildProcess {
public:
    // Starts the program. One that cannot be started throws zef::Error
    // "Failed to execute <command line> : <error number>", a program that is
    // not found giving error number 2; the command line is argv as
    // windowsCommandLine() writes it.
    explicit ChildProcess(const std::vector<std::string> &argv);
    // As above, with `commandLineText` standing for the command line in that
    // message.
    ChildProcess(const std::vector<std::string> &argv, const std::string &commandLineText);
    // A program still running is ended, as by end().
    ~ChildProcess();
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    // The result once the program has ended; empty while it runs. Reads what
    // it has written on stderr meanwhile, so that it never blocks on a full pipe.
    std::optional<ProcessResult> poll();
    // As poll(), waiting at most `timeout` for the end.
    std::optional<ProcessResult> waitFor(std::chrono::milliseconds timeout);
    // Waits for the end, however long it takes.
    ProcessResult wait();
    // Ends the program and the processes it started, and waits until the
    // program is gone: it is asked to stop first (SIGTERM to its process
    // group; on Windows a Ctrl-Break to its process group, where it shares
    // this program's console), and ended without asking (SIGKILL; on Windows
    // through its job) once it has ended or stopGrace has passed, so that a
    // hung one takes no longer. The result then says how it ended (the
    // signal; on Windows exit status 1 or the Ctrl-Break's code). Does
    // nothing once it has ended by itself.
    void end();

private:
    // Sleeps until the program writes on stderr or ends, or `milliseconds` pass.
    void pause(int milliseconds);

    struct State; // the platform's handles, the stderr read so far, the result
    // Defined beside State, in the platform's own file.
    struct StateDeleter {
        void operator()(State *state) const noexcept;
    };
    std::unique_ptr<State, StateDeleter> state_;
};

// Runs argv[0] and waits for it, however long it takes: a ChildProcess
// waited for at once.
ProcessResult runAndWait(const std::vector<std::string> &argv);
ProcessResult runAndWait(const std::vector<std::string> &argv, const std::string &commandLineText);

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
