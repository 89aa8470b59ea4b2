#pragma once

#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>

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

// A command line that cannot be run; the message says which argument and why.
// A program prints it with a pointer to its usage and ends with status 2.
class UsageError : public Error {
public:
    using Error::Error;
};

// "program: message: path", or "program: message" for an error without a
// path: how a command-line program of ours reports the error that ends it.
std::string errorLine(std::string_view program, const std::exception &error);

// errorLine() and a line end, on standard error.
void printErrorLine(std::string_view program, const std::exception &error);

} // namespace zef
