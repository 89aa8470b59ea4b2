#include "platform/commandline.h"

#include "platform/windowsapi.h"

#include <new>

namespace zef {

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

} // namespace zef
