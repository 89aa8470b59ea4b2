#pragma once

#include <stdexcept>
#include <string>

namespace zef {

// The one error type of the program. The message is what the user reads in
// the error box ("File not found", "\"x\" is an invalid integer", ...); the
// path, when there is one, says which file it concerns.
class Error : public std::runtime_error {
public:
    explicit Error(const std::string &message, std::string path = {})
        : std::runtime_error(message), path_(std::move(path)) {}

    const std::string &path() const noexcept { return path_; }

private:
    std::string path_;
};

} // namespace zef
