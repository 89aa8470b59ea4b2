#pragma once

// Removing a large file without waiting while the system frees its
// content: on ext4 that takes some 20 ms for a table of 35 MB written out
// to the disk, which the decoder's run can overlap.

#include <filesystem>
#include <thread>
#include <vector>

namespace zef {

class LaterFreeing {
public:
    LaterFreeing() = default;
    // Frees what is still held, and waits until what is being freed is.
    ~LaterFreeing();
    LaterFreeing(const LaterFreeing &) = delete;
    LaterFreeing &operator=(const LaterFreeing &) = delete;

    // Removes the file of that name if there is one, as removeExisting
    // does (a file that stays is an error, "Access denied" and its path).
    // Where a file can be removed while it is open (not on Windows), it is
    // held open, so that its content is freed only when it is let go: by
    // startFreeing(), or by the system if this program ends first.
    void remove(const std::filesystem::path &path);
    // Lets go of what remove() holds, on a thread of its own. After a
    // process is started, so that the last hold is this one.
    void startFreeing();

private:
    std::vector<int> held_;
    std::thread freeing_;
};

} // namespace zef
