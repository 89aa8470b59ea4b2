#pragma once

// Writing a file's bytes to the disk ahead of time. ext4 writes a file out
// when a rename replaces another with it (so that a crash leaves the old
// file or the new one, whole), and the rename waits while it starts that;
// begun while the file is still being written, that work is mostly done by
// then.

#include <cstdint>
#include <cstdio>

namespace zef {

// Starts writing bytes [offset, offset + length) of the open file to the
// disk and returns without waiting for them; errors are left to the flush
// that follows. Nothing where the system has no such call (on Windows a
// rename does not flush).
void startWriteback(std::FILE *file, std::uint64_t offset, std::uint64_t length) noexcept;

} // namespace zef
