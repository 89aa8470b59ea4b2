/*
 * Returns the program's arguments as UTF-8 without the program name: Windows splits the process's
 * own wide command line and ignores the parameters, other systems copy argv bytes unchanged.
 */
#include "platform/commandline.h"

#include <new>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <shellapi.h>
#endif

namespace zef {

#ifdef _WIN32

namespace {

std::string utf8(const wchar_t *text)
{
    // Length -1 makes the size include the terminating NUL: "abc" gives 4, an empty string 1, a
    // failed conversion 0.
    int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1)
        return {};
    std::string result(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, result.data(), size, nullptr, nullptr);
    result.pop_back(); // the terminating NUL
    return result;
}

} // namespace

std::vector<std::string> utf8Arguments(int, char **)
{
    std::vector<std::string> arguments;
    int count = 0;
    wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide)
        throw std::bad_alloc(); // its only failure
    for (int i = 1; i < count; ++i)
        arguments.push_back(utf8(wide[i]));
    LocalFree(wide);
    return arguments;
}

#else

std::vector<std::string> utf8Arguments(int argc, char **argv)
{
    // With argc 0 there is no name to skip, and starting at argv + 1 would put the range's begin
    // past its end.
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

#endif

} // namespace zef
