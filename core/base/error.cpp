#include "error.h"

#include <cstdio>

namespace zef {

std::string errorLine(std::string_view program, const std::exception &error)
{
    std::string line(program);
    line += ": ";
    line += error.what();
    if (const auto *withPath = dynamic_cast<const Error *>(&error); withPath && !withPath->path().empty()) {
        line += ": ";
        line += withPath->path();
    }
    return line;
}

void printErrorLine(std::string_view program, const std::exception &error)
{
    const std::string line = errorLine(program, error) + '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
}

} // namespace zef
