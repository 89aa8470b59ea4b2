#pragma once

// Builds the lines of a large file in one block of memory and hands the block
// to the file layer when it is full: no allocation and no copy per value.

#include "textfile.h"

#include <charconv>
#include <cstring>
#include <memory>
#include <string_view>

namespace zef {

class ChunkWriter {
public:
    // Room for the longest piece one put() may need (a speed text of a
    // nonsense float); pieces longer than that go through the writer whole.
    static constexpr std::size_t slack = 512;

    explicit ChunkWriter(TextWriter &writer)
        : writer_(writer), block_(std::make_unique<char[]>(blockSize + slack)), end_(block_.get())
    {
    }

    void put(std::string_view text)
    {
        if (text.size() > slack) {
            flush();
            writer_.write(text);
            return;
        }
        makeRoom();
        std::memcpy(end_, text.data(), text.size());
        end_ += text.size();
    }

    void putInt(long long value)
    {
        makeRoom();
        end_ = std::to_chars(end_, end_ + slack, value).ptr;
    }

    // Space for up to `slack` characters at cursor(); advance() says how many
    // were used.
    char *cursor()
    {
        makeRoom();
        return end_;
    }
    void advance(char *newEnd) { end_ = newEnd; }

    // Everything put so far to the writer; call before the writer's commit().
    void flush()
    {
        writer_.write(std::string_view(block_.get(), static_cast<std::size_t>(end_ - block_.get())));
        end_ = block_.get();
    }

private:
    // Past the writer's own buffer, so that a full block goes straight to disk.
    static constexpr std::size_t blockSize = (1 << 20) + 1;

    void makeRoom()
    {
        if (static_cast<std::size_t>(end_ - block_.get()) >= blockSize)
            flush();
    }

    TextWriter &writer_;
    std::unique_ptr<char[]> block_;
    char *end_;
};

} // namespace zef
