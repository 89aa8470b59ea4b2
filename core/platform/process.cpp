#include "platform/process.h"

#include "error.h"
#include "paths.h"
#include "textfile.h"

#include <algorithm>
#include <cstdlib>
#include <thread>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <shellapi.h>
#else
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;
#endif

namespace zef {
namespace {

namespace fs = std::filesystem;
using NativeString = fs::path::string_type;

#ifdef _WIN32
constexpr int notFoundError = ERROR_FILE_NOT_FOUND;
constexpr fs::path::value_type pathListSeparator = L';';
#else
constexpr int notFoundError = ENOENT;
constexpr fs::path::value_type pathListSeparator = ':';
#endif

[[noreturn]] void failedToExecute(const std::string &commandLineText, int error, const fs::path &program)
{
    throw Error("Failed to execute " + commandLineText + " : " + std::to_string(error),
                displayPath(program));
}

NativeString pathVariable()
{
#ifdef _WIN32
    const wchar_t *value = _wgetenv(L"PATH");
#else
    const char *value = std::getenv("PATH");
#endif
    return value ? NativeString(value) : NativeString();
}

// The folders on PATH. Empty and relative entries would mean the current
// folder or a folder below it, which is never searched.
std::vector<fs::path> pathFolders()
{
    std::vector<fs::path> folders;
    NativeString list = pathVariable();
    std::size_t begin = 0;
    while (begin <= list.size()) {
        std::size_t end = list.find(pathListSeparator, begin);
        if (end == NativeString::npos)
            end = list.size();
        NativeString entry = list.substr(begin, end - begin);
#ifdef _WIN32
        if (entry.size() >= 2 && entry.front() == L'"' && entry.back() == L'"')
            entry = entry.substr(1, entry.size() - 2);
#endif
        fs::path folder(entry);
        if (folder.is_absolute())
            folders.push_back(folder);
        begin = end + 1;
    }
    return folders;
}

bool isExecutableFile(const fs::path &path)
{
    std::error_code ec;
    if (!fs::is_regular_file(path, ec))
        return false;
#ifdef _WIN32
    return true;
#else
    return ::access(path.c_str(), X_OK) == 0;
#endif
}

// The last lines a program writes on stderr, however much it writes.
class StderrTail {
public:
    void append(const char *data, std::size_t size)
    {
        // Twice the tail's size is kept, so that it stays whole once the CRs
        // of CR LF line ends are dropped.
        kept_.append(data, size);
        if (kept_.size() > 4 * stderrTailBytes)
            kept_.erase(0, kept_.size() - 2 * stderrTailBytes);
    }

    // Line ends come back as LF alone: a Windows program's stderr in text
    // mode ends its lines with CR LF, and the tail reads the same from both.
    std::string text() const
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

private:
    std::string kept_;
};

std::optional<fs::path> findProgramFile(fs::path file)
{
    if (file.empty())
        return std::nullopt;
    if (file.has_parent_path())
        return isExecutableFile(file) ? std::optional<fs::path>(file) : std::nullopt;
#ifdef _WIN32
    if (!file.has_extension())
        file += L".exe";
#endif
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

// A program named without a folder is looked for; any other is used as given.
fs::path resolveProgram(const fs::path &program, const std::string &commandLineText)
{
    if (program.has_parent_path())
        return program;
    std::optional<fs::path> found = findProgramFile(program);
    if (!found)
        failedToExecute(commandLineText, notFoundError, program);
    return *found;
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

#ifdef _WIN32

std::wstring wide(const std::string &utf8)
{
    if (utf8.empty())
        return {};
    int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring result(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), result.data(), size);
    return result;
}

class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() { reset(); }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;

    HANDLE get() const { return handle_; }
    HANDLE *out() { return &handle_; }
    void reset()
    {
        if (handle_)
            CloseHandle(handle_);
        handle_ = nullptr;
    }

private:
    HANDLE handle_ = nullptr;
};

#else

class Descriptor {
public:
    Descriptor() = default;
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;

    int get() const { return fd_; }
    int *out() { return &fd_; }
    void reset()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

class SpawnActions {
public:
    SpawnActions() { posix_spawn_file_actions_init(&actions_); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
    SpawnActions(const SpawnActions &) = delete;
    SpawnActions &operator=(const SpawnActions &) = delete;

    posix_spawn_file_actions_t *get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

bool makePipe(Descriptor &readEnd, Descriptor &writeEnd)
{
    int fds[2];
#ifdef __linux__
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
#else
    if (::pipe(fds) != 0)
        return false;
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
#endif
    *readEnd.out() = fds[0];
    *writeEnd.out() = fds[1];
    return true;
}

class SpawnAttributes {
public:
    SpawnAttributes() { posix_spawnattr_init(&attributes_); }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
    SpawnAttributes(const SpawnAttributes &) = delete;
    SpawnAttributes &operator=(const SpawnAttributes &) = delete;

    posix_spawnattr_t *get() { return &attributes_; }

private:
    posix_spawnattr_t attributes_;
};

std::vector<char *> argumentVector(std::string &programText, std::vector<std::string> &arguments)
{
    std::vector<char *> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(programText.data());
    for (std::string &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    return argv;
}

#endif

} // namespace

std::string windowsCommandLine(const std::string &program, const std::vector<std::string> &arguments)
{
    std::string line;
    appendQuoted(line, program);
    for (const std::string &argument : arguments) {
        line += ' ';
        appendQuoted(line, argument);
    }
    return line;
}

fs::path ownProgramFolder()
{
#ifdef _WIN32
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            throw Error(std::system_category().message(static_cast<int>(GetLastError())));
        if (length < buffer.size()) {
            buffer.resize(length);
            return fs::path(buffer).parent_path();
        }
        buffer.resize(buffer.size() * 2);
    }
#else
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        throw Error(ec.message(), "/proc/self/exe");
    return self.parent_path();
#endif
}

std::optional<fs::path> findProgram(std::string_view name)
{
    return findProgramFile(toPath(std::string(name)));
}

#ifdef _WIN32

struct ChildProcess::State {
    Handle process;
    Handle job; // empty when the child could not be put into one
    Handle readEnd;
    StderrTail tail;
    std::optional<ProcessResult> result;

    // Reads what the pipe holds without blocking; a broken pipe means that
    // every writer has closed it.
    void drain()
    {
        char buffer[4096];
        while (readEnd.get()) {
            DWORD available = 0;
            if (!PeekNamedPipe(readEnd.get(), nullptr, 0, nullptr, &available, nullptr)) {
                readEnd.reset();
                return;
            }
            if (available == 0)
                return;
            DWORD got = 0;
            if (!ReadFile(readEnd.get(), buffer, std::min<DWORD>(available, sizeof(buffer)), &got, nullptr)
                || got == 0) {
                readEnd.reset();
                return;
            }
            tail.append(buffer, got);
        }
    }

    void finish()
    {
        drain();
        readEnd.reset();
        DWORD exitCode = 0;
        GetExitCodeProcess(process.get(), &exitCode);
        // A program ended by an exception (an access violation, say) exits
        // with its NTSTATUS error code, 0xC0000000 and above: that is a crash.
        result = ProcessResult{exitCode < 0xC0000000u, static_cast<int>(exitCode), tail.text()};
        process.reset();
        job.reset();
    }

    bool waitForProcess(DWORD milliseconds)
    {
        return WaitForSingleObject(process.get(), milliseconds) == WAIT_OBJECT_0;
    }

    void check()
    {
        drain();
        if (waitForProcess(0))
            finish();
    }

    // Sleeps until the program ends or `milliseconds` pass.
    void pause(int milliseconds) { waitForProcess(static_cast<DWORD>(milliseconds)); }
};

ChildProcess::ChildProcess(const fs::path &program, const std::vector<std::string> &arguments,
                           const std::string &commandLineText)
    : state_(std::make_unique<State>())
{
    fs::path resolved = resolveProgram(program, commandLineText);
    std::wstring commandLine = wide(windowsCommandLine(fromPath(program), arguments));

    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    Handle writeEnd;
    if (!CreatePipe(state_->readEnd.out(), writeEnd.out(), &inheritable, 0))
        failedToExecute(commandLineText, static_cast<int>(GetLastError()), program);
    SetHandleInformation(state_->readEnd.get(), HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = writeEnd.get();
    PROCESS_INFORMATION info{};
    // The program's full path is given, so that CreateProcessW does not look
    // for it itself (its own search starts in the current folder). It starts
    // suspended, so that it is in the job before it can start anything.
    if (!CreateProcessW(resolved.c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED,
                        nullptr, nullptr, &startup, &info))
        failedToExecute(commandLineText, static_cast<int>(GetLastError()), program);
    *state_->process.out() = info.hProcess;
    Handle thread(info.hThread);
    writeEnd.reset();

    // The job also ends the child should this program itself end first.
    *state_->job.out() = CreateJobObjectW(nullptr, nullptr);
    if (state_->job.get()) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(state_->job.get(), JobObjectExtendedLimitInformation, &limits,
                                sizeof(limits));
        if (!AssignProcessToJobObject(state_->job.get(), state_->process.get()))
            state_->job.reset();
    }
    ResumeThread(thread.get());
}

void ChildProcess::end()
{
    if (state_->result)
        return;
    if (state_->job.get())
        TerminateJobObject(state_->job.get(), 1);
    TerminateProcess(state_->process.get(), 1);
    state_->waitForProcess(INFINITE);
    state_->finish();
}

void launchDetached(const fs::path &program, void *owner)
{
    ShellExecuteW(static_cast<HWND>(owner), L"open", program.c_str(), nullptr, nullptr, SW_SHOWMAXIMIZED);
}

#else

struct ChildProcess::State {
    pid_t pid = 0;
    Descriptor readEnd;
    StderrTail tail;
    std::optional<ProcessResult> result;

    // Reads what the pipe holds without blocking; end of file means that
    // every writer has closed it.
    void drain()
    {
        char buffer[4096];
        while (readEnd.get() >= 0) {
            ssize_t got = ::read(readEnd.get(), buffer, sizeof(buffer));
            if (got > 0)
                tail.append(buffer, static_cast<std::size_t>(got));
            else if (got < 0 && errno == EINTR)
                continue;
            else if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;
            else
                readEnd.reset();
        }
    }

    // What the program wrote before it ended is in the pipe by now; a
    // process it started may hold the pipe open, so its end is not awaited.
    void finish(int status)
    {
        drain();
        readEnd.reset();
        if (WIFSIGNALED(status))
            result = ProcessResult{false, WTERMSIG(status), tail.text()};
        else
            result = ProcessResult{true, WEXITSTATUS(status), tail.text()};
    }

    bool reap(int options)
    {
        int status = 0;
        for (;;) {
            pid_t got = ::waitpid(pid, &status, options);
            if (got == pid) {
                finish(status);
                return true;
            }
            if (got == 0)
                return false;
            if (errno != EINTR)
                throw Error(std::generic_category().message(errno), std::to_string(pid));
        }
    }

    void check()
    {
        drain();
        reap(WNOHANG);
    }

    // Sleeps until the pipe has something to read or `milliseconds` pass.
    // Once the pipe is closed the program is mostly on its way out, so the
    // sleep is short, to notice its end soon.
    void pause(int milliseconds)
    {
        if (readEnd.get() < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(milliseconds, 1)));
            return;
        }
        pollfd watched{readEnd.get(), POLLIN, 0};
        ::poll(&watched, 1, milliseconds);
    }
};

ChildProcess::ChildProcess(const fs::path &program, const std::vector<std::string> &arguments,
                           const std::string &commandLineText)
    : state_(std::make_unique<State>())
{
    fs::path resolved = resolveProgram(program, commandLineText);
    std::string programText = program.string();
    std::vector<std::string> argumentCopy = arguments;
    std::vector<char *> argv = argumentVector(programText, argumentCopy);

    Descriptor writeEnd;
    if (!makePipe(state_->readEnd, writeEnd))
        failedToExecute(commandLineText, errno, program);
    ::fcntl(state_->readEnd.get(), F_SETFL, ::fcntl(state_->readEnd.get(), F_GETFL) | O_NONBLOCK);
    SpawnActions actions;
    // dup2 clears close-on-exec on the copy, so only stderr reaches the child.
    posix_spawn_file_actions_adddup2(actions.get(), writeEnd.get(), STDERR_FILENO);
    SpawnAttributes attributes;
    // Process group 0: a group of its own, led by the child.
    posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(attributes.get(), 0);
    int error = posix_spawn(&state_->pid, resolved.c_str(), actions.get(), attributes.get(), argv.data(),
                            environ);
    writeEnd.reset();
    if (error != 0)
        failedToExecute(commandLineText, error, program);
}

void ChildProcess::end()
{
    if (state_->result)
        return;
    // The child is not reaped yet, so its id, and with it its group's, cannot
    // have been given to anyone else.
    ::kill(-state_->pid, SIGKILL);
    ::kill(state_->pid, SIGKILL);
    state_->reap(0);
}

void launchDetached(const fs::path &program, void *)
{
    // Everything the children need is made before fork, so that they call
    // only what is safe between fork and exec.
    std::string programText = program.string();
    std::vector<std::string> noArguments;
    std::vector<char *> argv = argumentVector(programText, noArguments);

    // The middle child starts a session, forks the program and ends at once;
    // the program is then nobody's child here and is never left a zombie.
    pid_t middle = ::fork();
    if (middle == 0) {
        ::setsid();
        if (::fork() == 0) {
            int input = ::open("/dev/null", O_RDONLY);
            if (input > STDIN_FILENO) {
                ::dup2(input, STDIN_FILENO);
                ::close(input);
            }
            ::execve(programText.c_str(), argv.data(), environ);
            ::_exit(127);
        }
        ::_exit(0);
    }
    if (middle > 0) {
        while (::waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
}

#endif

ChildProcess::~ChildProcess()
{
    try {
        end();
    } catch (const Error &) {
        // Nothing is left to wait for.
    }
}

std::optional<ProcessResult> ChildProcess::poll()
{
    if (!state_->result)
        state_->check();
    return state_->result;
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
        state_->pause(static_cast<int>(std::min<long long>(
            std::chrono::ceil<std::chrono::milliseconds>(left).count(), waitSliceMilliseconds)));
    }
}

ProcessResult ChildProcess::wait()
{
    for (;;) {
        if (std::optional<ProcessResult> result = poll())
            return *result;
        state_->pause(waitSliceMilliseconds);
    }
}

ProcessResult runAndWait(const fs::path &program, const std::vector<std::string> &arguments,
                         const std::string &commandLineText)
{
    return ChildProcess(program, arguments, commandLineText).wait();
}

} // namespace zef
