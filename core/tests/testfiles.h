#pragma once

// Small helpers the core tests share: whole files as bytes, and the message
// of the zef::Error an action throws.

#include "error.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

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

inline std::string errorOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const zef::Error &e) {
        return e.what();
    }
    return "no error";
}
