#pragma once

// What the two halves of the process layer share: process.cpp holds the part
// common to every platform, process_posix.cpp and process_win.cpp each the
// platform's own. Private to platform/.

#include "platform/process.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace zef::processdetail {

namespace fs = std::filesystem;
using NativeString = fs::path::string_type;

// The last lines a program writes on stderr, however much it writes.
class StderrTail {
public:
    void append(const char *data, std::size_t size);
    // Line ends come back as LF alone: a Windows program's stderr in text
    // mode ends its lines with CR LF, and the tail reads the same from both.
    std::string text() const;

private:
    std::string kept_;
};

[[noreturn]] void failedToExecute(const std::string &commandLineText, int error, const fs::path &program);

// A program named without a folder is looked for as findProgram() does; any
// other is used as given. One not found fails as failedToExecute().
fs::path resolveProgram(const fs::path &program, const std::string &commandLineText);

// `list` cut at every `separator`; empty pieces are kept.
std::vector<NativeString> splitList(const NativeString &list, fs::path::value_type separator);

// The platform's part of finding a program.
extern const int notFoundError; // the error number of a program that is not there
std::vector<fs::path> pathEntries(); // the entries of PATH, relative ones too
bool isExecutableFile(const fs::path &path);
fs::path withProgramExtension(fs::path name); // a name as the platform runs it

} // namespace zef::processdetail
