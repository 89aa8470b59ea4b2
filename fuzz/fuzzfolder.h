#pragma once

// A working folder of the fuzzing process's own, with its temp folder, for
// the readers that take their input from a file. It is made once, the input
// is written into it before each call, and it is removed when the process
// ends.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

namespace fuzz {

struct WorkFolder {
    std::string path;
    WorkFolder()
    {
        const std::filesystem::path folder = std::filesystem::temp_directory_path()
            / ("zeferon-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder / "temp");
        path = folder.string();
    }
    ~WorkFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

inline const std::string &workFolder()
{
    static const WorkFolder folder;
    return folder.path;
}

// Writes the input as it is; a failure here is the harness's, not the code's.
inline void writeInput(const std::string &path, const std::uint8_t *data, std::size_t size)
{
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (!file || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) {
        std::perror(path.c_str());
        std::abort();
    }
}

} // namespace fuzz
