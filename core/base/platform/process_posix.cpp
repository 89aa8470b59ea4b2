// The process layer on POSIX systems: fork and exec into a process group of
// the child's own (on Linux tied to this program's life), stderr through a
// non-blocking pipe, waitpid.

#include "platform/process.h"

#include "error.h"
#include "paths.h"
#include "platform/process_p.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#ifdef __linux__
#include <sys/prctl.h>
#endif

extern char **environ;

namespace zef {

using namespace processdetail;

namespace processdetail {

const int notFoundError = ENOENT;

std::vector<fs::path> pathEntries()
{
    const char *value = std::getenv("PATH");
    std::vector<fs::path> entries;
    for (const NativeString &entry : splitList(value ? value : "", ':'))
        entries.emplace_back(entry);
    return entries;
}

bool isExecutableFile(const fs::path &path)
{
    std::error_code ec;
    return fs::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

fs::path withProgramExtension(fs::path name)
{
    return name;
}

} // namespace processdetail

namespace {

class Descriptor {
public:
    Descriptor() = default;
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    Descriptor(Descriptor &&other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor &operator=(Descriptor &&other) noexcept
    {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }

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

std::vector<char *> argumentVector(std::vector<std::string> &argv)
{
    std::vector<char *> pointers;
    pointers.reserve(argv.size() + 1);
    for (std::string &argument : argv)
        pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

fs::path ownProgramFolder()
{
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        throw Error(ec.message(), "/proc/self/exe");
    return self.parent_path();
}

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
};

namespace {

// Between fork and exec the child calls only what is safe there
// (async-signal-safe): its own process group; on Linux its end with this
// program (SIGTERM, which degrib answers by removing its temporaries), unless
// this program has ended already; stderr into the pipe; the program. An exec
// that fails sends its errno through `failure`, closed on exec otherwise.
[[noreturn]] void execChild(const char *program, char *const *argv, int stderrEnd, int failure, pid_t parent)
{
    ::setpgid(0, 0);
#ifdef __linux__
    if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != parent)
        ::_exit(127);
#else
    (void)parent;
#endif
    if (::dup2(stderrEnd, STDERR_FILENO) >= 0)
        ::execve(program, argv, environ);
    const int error = errno;
    while (::write(failure, &error, sizeof error) < 0 && errno == EINTR) {
    }
    ::_exit(127);
}

} // namespace

ChildProcess::ChildProcess(const std::vector<std::string> &argv, const std::string &commandLineText)
    : state_(new State)
{
    const fs::path program = toPath(argv.at(0));
    const fs::path resolved = resolveProgram(program, commandLineText);
    std::vector<std::string> argvCopy = argv;
    std::vector<char *> pointers = argumentVector(argvCopy);

    Descriptor writeEnd;
    Descriptor failureRead;
    Descriptor failureWrite;
    if (!makePipe(state_->readEnd, writeEnd) || !makePipe(failureRead, failureWrite))
        failedToExecute(commandLineText, errno, program);
    ::fcntl(state_->readEnd.get(), F_SETFL, ::fcntl(state_->readEnd.get(), F_GETFL) | O_NONBLOCK);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0)
        execChild(resolved.c_str(), pointers.data(), writeEnd.get(), failureWrite.get(), parent);
    if (pid < 0)
        failedToExecute(commandLineText, errno, program);
    state_->pid = pid;
    // The group is made on both sides, so that it exists whichever runs first.
    ::setpgid(pid, pid);
    writeEnd.reset();
    failureWrite.reset();
    int error = 0;
    ssize_t got = 0;
    while ((got = ::read(failureRead.get(), &error, sizeof error)) < 0 && errno == EINTR) {
    }
    if (got == static_cast<ssize_t>(sizeof error)) {
        state_->reap(0);
        failedToExecute(commandLineText, error, program);
    }
}

void ChildProcess::StateDeleter::operator()(State *state) const noexcept
{
    delete state;
}

std::optional<ProcessResult> ChildProcess::poll()
{
    if (!state_->result) {
        state_->drain();
        state_->reap(WNOHANG);
    }
    return state_->result;
}

void ChildProcess::pause(int milliseconds)
{
    // Once the pipe is closed the program is mostly on its way out, so the
    // sleep is short, to notice its end soon.
    if (state_->readEnd.get() < 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(milliseconds, 1)));
        return;
    }
    pollfd watched{state_->readEnd.get(), POLLIN, 0};
    ::poll(&watched, 1, milliseconds);
}

void ChildProcess::end()
{
    if (state_->result)
        return;
    // Asked first, so that it can remove what it has half written. The child
    // is not reaped until its group has been ended too, so neither its id
    // nor its group's can have been given to anyone else meanwhile.
    const pid_t pid = state_->pid;
    ::kill(-pid, SIGTERM);
    ::kill(pid, SIGTERM);
    const auto exited = [pid] {
        siginfo_t info{};
        return ::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
    };
    const auto deadline = std::chrono::steady_clock::now() + stopGrace;
    while (!exited() && std::chrono::steady_clock::now() < deadline) {
        state_->drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    state_->reap(0);
}

void launchDetached(const fs::path &program, void *)
{
    // Everything the children need is made before fork, so that they call
    // only what is safe between fork and exec.
    std::vector<std::string> argv{program.string()};
    std::vector<char *> pointers = argumentVector(argv);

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
            ::execve(pointers[0], pointers.data(), environ);
            ::_exit(127);
        }
        ::_exit(0);
    }
    if (middle > 0) {
        while (::waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
}

} // namespace zef
