#include "platform/laterfreeing.h"

#include "textfile.h"

#include <fcntl.h>
#include <unistd.h>

namespace zef {

namespace {

void closeAll(const std::vector<int> &descriptors)
{
    for (const int descriptor : descriptors)
        ::close(descriptor);
}

} // namespace

LaterFreeing::~LaterFreeing()
{
    closeAll(held_);
    if (freeing_.joinable())
        freeing_.join();
}

void LaterFreeing::remove(const std::filesystem::path &path)
{
    // Closed on exec: a process started meanwhile holds it only until then.
    const int held = fileExists(path) ? ::open(path.c_str(), O_RDONLY | O_CLOEXEC) : -1;
    try {
        removeExisting(path);
        if (held >= 0)
            held_.push_back(held);
    } catch (...) {
        if (held >= 0)
            ::close(held);
        throw;
    }
}

void LaterFreeing::startFreeing()
{
    if (held_.empty() || freeing_.joinable())
        return;
    std::vector<int> held = std::move(held_);
    held_.clear();
    try {
        freeing_ = std::thread([held] { closeAll(held); });
    } catch (...) {
        closeAll(held); // no thread: freed here after all
    }
}

} // namespace zef
