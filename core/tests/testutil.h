#pragma once

// Small helpers shared by the core tests: whole files as bytes, and the
// message of the error an action raises.

#include "error.h"
#include "paths.h"
#include "textfile.h"

#include <QByteArray>
#include <QString>

#ifdef __linux__
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>

namespace testutil {

// The separator of PATH's folders, and the extension a program's file has.
#ifdef _WIN32
inline constexpr char pathListSeparator = ';';
inline const std::string programExtension = ".exe";
#else
inline constexpr char pathListSeparator = ':';
inline const std::string programExtension;
#endif

// A path as the programs hold it: UTF-8, with the platform's own separators.
inline QString shown(const std::filesystem::path &path)
{
    return QString::fromStdString(zef::displayPath(path));
}

// PATH with `folder` first, before `rest`. The folder is made absolute as
// the platform reads it: a build folder compiled in as /work/build/bin is,
// for Windows, on no drive (wine puts it on the current one).
inline QByteArray pathWithFirst(const QString &folder, const QByteArray &rest)
{
    return shown(std::filesystem::absolute(zef::toPath(folder.toStdString()))).toLocal8Bit()
           + pathListSeparator + rest;
}

inline std::string slurp(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

inline void spit(const std::filesystem::path &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// The zef::Error the action raises: its message ("no error" when it raises
// none) and the path it names.
struct Raised {
    QString message;
    std::string path;
};

inline Raised raisedBy(const std::function<void()> &action)
{
    try {
        action();
    } catch (const zef::Error &e) {
        return {QString::fromStdString(e.what()), e.path()};
    }
    return {QStringLiteral("no error"), {}};
}

inline QString errorOf(const std::function<void()> &action)
{
    return raisedBy(action).message;
}

// Lines joined with CR LF, each one ended by it, as the program writes them.
inline std::string crlf(std::initializer_list<std::string_view> lines)
{
    std::string text;
    for (std::string_view line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

inline std::size_t entriesIn(const std::filesystem::path &folder)
{
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder),
                                                  std::filesystem::directory_iterator()));
}

#ifdef __linux__
// The message of the error the action raises while no file may grow beyond
// `bytes`: a real "Disk full" half-way through a write, whoever runs the test.
inline QString errorWithFileSizeLimit(rlim_t bytes, const std::function<void()> &action)
{
    rlimit previous{};
    ::getrlimit(RLIMIT_FSIZE, &previous);
    rlimit small = previous;
    small.rlim_cur = bytes;
    auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    ::setrlimit(RLIMIT_FSIZE, &small);
    const QString error = errorOf(action);
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);
    return error;
}
#endif

#ifdef __linux__
// Gone, or a zombie waiting for whoever adopted it.
inline bool processGone(pid_t pid)
{
    if (::kill(pid, 0) != 0)
        return errno == ESRCH;
    std::string stat = slurp("/proc/" + std::to_string(pid) + "/stat");
    std::size_t end = stat.rfind(')');
    return end != std::string::npos && stat.compare(end, 3, ") Z") == 0;
}
#endif

} // namespace testutil
