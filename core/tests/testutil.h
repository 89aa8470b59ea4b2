#pragma once

// Small helpers shared by the core tests: whole files as bytes, and the
// message of the error an action raises.

#include "error.h"

#include <QString>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace testutil {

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

} // namespace testutil
