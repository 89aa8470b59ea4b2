#pragma once

// A whole file mapped into memory for reading, opened through the file layer's
// checks: a failure throws zef::Error with the runtime's text ("File not
// found", "Invalid filename", "Access denied") and the path.

#include <cstddef>
#include <filesystem>
#include <span>

namespace zef {

class MappedFile {
public:
    explicit MappedFile(const std::filesystem::path &path);
    ~MappedFile();
    MappedFile(const MappedFile &) = delete;
    MappedFile &operator=(const MappedFile &) = delete;

    // The file's bytes; empty for an empty file. The mapping is private
    // copy-on-write, so a library that writes into a message it was given
    // changes only this process's view, never the file.
    std::span<unsigned char> bytes() const { return {data_, size_}; }

    // Hands the memory of the pages wholly inside [offset, offset + length)
    // back to the system; the bytes stay readable and are read again from
    // the file when touched. Keeps a pass over a large file small in memory.
    void release(std::size_t offset, std::size_t length) const noexcept;

    const std::filesystem::path &path() const { return path_; }

private:
    std::filesystem::path path_;
    unsigned char *data_ = nullptr;
    std::size_t size_ = 0;
#ifdef _WIN32
    void *mapping_ = nullptr;
#endif
};

} // namespace zef
