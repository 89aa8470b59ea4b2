#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

namespace zef {

// The platform's own separator.
#ifdef _WIN32
inline constexpr char separator = '\\';
#else
inline constexpr char separator = '/';
#endif

// A folder followed by a literal that begins with a separator: "S\temp\x.txt"
// is under(S, {"temp", "x.txt"}). The folder is used as it comes, so an empty
// folder gives a path from the root, as plain concatenation does.
inline std::string under(std::string_view folder, std::initializer_list<std::string_view> parts)
{
    std::string path(folder);
    for (std::string_view part : parts) {
        path += separator;
        path += part;
    }
    return path;
}

inline std::filesystem::path toPath(const std::string &text)
{
#if defined(_WIN32)
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
#else
    return std::filesystem::path(text);
#endif
}

// A path as UTF-8 text, the form toPath() reads back.
inline std::string fromPath(const std::filesystem::path &path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// A file given to another program before its options: a relative path that
// begins with "-" is read there as an option ("-out" would even move its
// output), so it goes as the same file under "." instead.
inline std::string fileOperand(const std::string &path)
{
    if (path.starts_with('-'))
        return std::string(".") + separator + path;
    return path;
}

// The process's current folder as UTF-8 text.
inline std::string currentFolder()
{
    return fromPath(std::filesystem::current_path());
}

} // namespace zef
