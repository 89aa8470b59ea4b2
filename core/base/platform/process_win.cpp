// The process layer on Windows: CreateProcessW with the program's full path,
// in a process group of its own, suspended until it is in a job object, stderr through an anonymous pipe
// read only as far as it holds, ShellExecuteW for a detached start.

#include "platform/process.h"

#include "error.h"
#include "paths.h"
#include "platform/process_p.h"
#include "platform/windowsapi.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>

namespace zef {

using namespace processdetail;

namespace processdetail {

const int notFoundError = ERROR_FILE_NOT_FOUND;

std::vector<fs::path> pathEntries()
{
    const wchar_t *value = _wgetenv(L"PATH");
    std::vector<fs::path> entries;
    for (NativeString entry : splitList(value ? value : L"", L';')) {
        if (entry.size() >= 2 && entry.front() == L'"' && entry.back() == L'"')
            entry = entry.substr(1, entry.size() - 2);
        entries.emplace_back(entry);
    }
    return entries;
}

bool isExecutableFile(const fs::path &path)
{
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

fs::path withProgramExtension(fs::path name)
{
    if (!name.has_extension())
        name += L".exe";
    return name;
}

} // namespace processdetail

namespace {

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

int lastError()
{
    return static_cast<int>(GetLastError());
}

} // namespace

fs::path ownProgramFolder()
{
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            throw Error(std::system_category().message(lastError()));
        if (length < buffer.size()) {
            buffer.resize(length);
            return fs::path(buffer).parent_path();
        }
        buffer.resize(buffer.size() * 2);
    }
}

struct ChildProcess::State {
    Handle process;
    DWORD processId = 0; // and its process group's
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

    // An exit code that cannot be read is an error, not a success: the
    // handle is kept, so that every later look fails the same way.
    void finish()
    {
        drain();
        readEnd.reset();
        DWORD exitCode = 0;
        if (!GetExitCodeProcess(process.get(), &exitCode))
            throw Error(std::system_category().message(lastError()));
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
};

ChildProcess::ChildProcess(const std::vector<std::string> &argv, const std::string &commandLineText)
    : state_(new State)
{
    const fs::path program = toPath(argv.at(0));
    const fs::path resolved = resolveProgram(program, commandLineText);
    std::wstring commandLine = windowsapi::wide(windowsCommandLine(argv.front(), {argv.begin() + 1, argv.end()}));

    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    Handle writeEnd;
    if (!CreatePipe(state_->readEnd.out(), writeEnd.out(), &inheritable, 0))
        failedToExecute(commandLineText, lastError(), program);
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
    // suspended, so that it is in the job before it can start anything. In a
    // process group of its own the console's Ctrl-C does not reach it: this
    // program decides when it stops, and end() asks it with a Ctrl-Break.
    if (!CreateProcessW(resolved.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                        CREATE_SUSPENDED | CREATE_NEW_PROCESS_GROUP, nullptr, nullptr, &startup, &info))
        failedToExecute(commandLineText, lastError(), program);
    *state_->process.out() = info.hProcess;
    state_->processId = info.dwProcessId;
    Handle thread(info.hThread);
    writeEnd.reset();

    // A program that has not run yet is ended without a trace.
    auto abandon = [&](int error) {
        TerminateProcess(state_->process.get(), 1);
        failedToExecute(commandLineText, error, program);
    };
    // The job also ends the child should this program itself end first: one
    // that cannot be made, or not told so, fails the start rather than leave
    // a decoder running on behind a closed window.
    *state_->job.out() = CreateJobObjectW(nullptr, nullptr);
    if (!state_->job.get())
        abandon(lastError());
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(state_->job.get(), JobObjectExtendedLimitInformation, &limits, sizeof(limits)))
        abandon(lastError());
    // A program already in a job that allows no other (before Windows 8) runs
    // without one; end() then reaches the program alone.
    if (!AssignProcessToJobObject(state_->job.get(), state_->process.get()))
        state_->job.reset();
    if (ResumeThread(thread.get()) == static_cast<DWORD>(-1))
        abandon(lastError());
}

void ChildProcess::StateDeleter::operator()(State *state) const noexcept
{
    delete state;
}

std::optional<ProcessResult> ChildProcess::poll()
{
    if (!state_->result) {
        state_->drain();
        if (state_->waitForProcess(0))
            state_->finish();
    }
    return state_->result;
}

void ChildProcess::pause(int milliseconds)
{
    state_->waitForProcess(static_cast<DWORD>(milliseconds));
}

void ChildProcess::end()
{
    if (state_->result)
        return;
    // Asked first where it shares this program's console; a window program
    // has none, and its child is ended at once.
    if (GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, state_->processId))
        state_->waitForProcess(static_cast<DWORD>(stopGrace.count()));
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

} // namespace zef
