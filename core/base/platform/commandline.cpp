#include "platform/commandline.h"

#include <new>

#ifdef _WIN32
#include "platform/windowsapi.h"
#endif

namespace zef {

#ifdef _WIN32

std::vector<std::string> utf8Arguments(int, char **)
{
    std::vector<std::string> arguments;
    int count = 0;
    wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide)
        throw std::bad_alloc(); // its only failure
    for (int i = 1; i < count; ++i)
        arguments.push_back(windowsapi::utf8(wide[i]));
    LocalFree(wide);
    return arguments;
}

#else

std::vector<std::string> utf8Arguments(int argc, char **argv)
{
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

#endif

} // namespace zef
