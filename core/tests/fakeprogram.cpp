// A program for the process tests. It is steered by environment variables, so
// that its arguments are only data:
//   FAKEPROGRAM_RECORD      file that receives argv[1..], each ended by a NUL
//   FAKEPROGRAM_STDERR_LINES  number of lines to write on stderr
//   FAKEPROGRAM_STDERR_WIDTH  length of each of those lines (default: short)
//   FAKEPROGRAM_STDERR_CRLF   set: end them by CR LF written as bytes (by LF otherwise,
//                           which a Windows text stream turns into CR LF itself)
//   FAKEPROGRAM_SLEEP_MS    pause before writing on stderr
//   FAKEPROGRAM_LINGER_MS   pause after closing stderr
//   FAKEPROGRAM_WAIT_FOR    file to wait for (30 s at most) before FAKEPROGRAM_MARKER
//   FAKEPROGRAM_MARKER      file that receives what the program found, see below
//   FAKEPROGRAM_SESSION     the session of the starting program, to compare with ours
//   FAKEPROGRAM_CHILD_PID   file that receives the id of a child this program
//                           starts first, which then sleeps for a minute (POSIX)
//   FAKEPROGRAM_DEAF        set: ignore SIGTERM, as a program stuck past answering (POSIX)
//   FAKEPROGRAM_ABORT       set: end by abort()
//   FAKEPROGRAM_CRASH       set: end by writing through a null pointer
//   FAKEPROGRAM_EXIT        exit status (default 0)

#include "platform/commandline.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

const char *variable(const char *name)
{
    const char *value = std::getenv(name);
    return value && *value ? value : nullptr;
}

long number(const char *name, long fallback)
{
    const char *value = variable(name);
    return value ? std::strtol(value, nullptr, 10) : fallback;
}

void writeFile(const char *path, const std::string &bytes)
{
    std::FILE *file = std::fopen(path, "wb");
    if (!file)
        std::exit(100);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

bool waitFor(const char *path)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!std::filesystem::exists(path)) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Whether the marker's program was left waiting by the one that started it,
// and how it was detached.
std::string markerText(bool released)
{
    std::string text = released ? "released\n" : "timed out\n";
#ifndef _WIN32
    const char *session = variable("FAKEPROGRAM_SESSION");
    bool sameSession = session && std::strtol(session, nullptr, 10) == static_cast<long>(::getsid(0));
    text += sameSession ? "session=same\n" : "session=own\n";
    std::error_code ec;
    text += "stdin=" + std::filesystem::read_symlink("/proc/self/fd/0", ec).string() + "\n";
#endif
    return text;
}

} // namespace

int main(int argc, char **argv)
{
#ifndef _WIN32
    if (variable("FAKEPROGRAM_DEAF"))
        std::signal(SIGTERM, SIG_IGN);
    if (const char *childPid = variable("FAKEPROGRAM_CHILD_PID")) {
        pid_t child = ::fork();
        if (child == 0) {
            std::this_thread::sleep_for(std::chrono::seconds(60));
            std::_Exit(0);
        }
        writeFile(childPid, std::to_string(child));
    }
#endif
    if (const char *record = variable("FAKEPROGRAM_RECORD")) {
        std::string bytes;
        for (const std::string &argument : zef::utf8Arguments(argc, argv)) {
            bytes += argument;
            bytes += '\0';
        }
        writeFile(record, bytes);
    }

    std::this_thread::sleep_for(std::chrono::milliseconds(number("FAKEPROGRAM_SLEEP_MS", 0)));

    long lines = number("FAKEPROGRAM_STDERR_LINES", 0);
    long width = number("FAKEPROGRAM_STDERR_WIDTH", 0);
    const bool crlf = variable("FAKEPROGRAM_STDERR_CRLF") != nullptr;
#ifdef _WIN32
    if (crlf)
        _setmode(_fileno(stderr), _O_BINARY);
#endif
    for (long i = 1; i <= lines; ++i) {
        std::string line = "stderr line " + std::to_string(i);
        if (static_cast<long>(line.size()) < width)
            line.append(static_cast<std::size_t>(width) - line.size(), 'x');
        line += crlf ? "\r\n" : "\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
    }
    if (long linger = number("FAKEPROGRAM_LINGER_MS", 0)) {
        std::fclose(stderr);
        std::this_thread::sleep_for(std::chrono::milliseconds(linger));
    }

    if (const char *marker = variable("FAKEPROGRAM_MARKER")) {
        const char *gate = variable("FAKEPROGRAM_WAIT_FOR");
        writeFile(marker, markerText(!gate || waitFor(gate)));
    }

    if (variable("FAKEPROGRAM_ABORT")) {
#ifndef _WIN32
        struct rlimit noCore {0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
#endif
        std::abort();
    }
    if (variable("FAKEPROGRAM_CRASH")) {
#ifndef _WIN32
        struct rlimit noCore {0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        // The fault ends the program by its signal even in a sanitized build,
        // whose own handler would report it and exit with status 1.
        std::signal(SIGSEGV, SIG_DFL);
#endif
        volatile int *nowhere = nullptr;
        *nowhere = 1;
    }
    return static_cast<int>(number("FAKEPROGRAM_EXIT", 0));
}
