#include "mappingguard.h"

#include "error.h"
#include "fatalexit.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <mutex>

namespace degrib {
namespace {

// The guarded mappings, read by the signal handler without a lock: each
// slot's line is written before its bytes are published, and taken back
// before the line goes. A run beyond this many files at once is guarded by
// the check after the run alone (GribInput::checkUnchanged).
constexpr int slotCount = 4096;

struct Slot {
    std::atomic<const unsigned char *> begin = nullptr;
    std::atomic<std::size_t> size = 0;
    std::atomic<const char *> line = nullptr; // the whole error line
};
Slot slots[slotCount];
std::mutex registering;

void onBusError(int signal, siginfo_t *info, void *) noexcept
{
    const auto *address = static_cast<const unsigned char *>(info->si_addr);
    for (Slot &slot : slots) {
        const unsigned char *begin = slot.begin.load();
        if (begin && address >= begin && address < begin + slot.size.load())
            if (const char *line = slot.line.load())
                fatalExit(line);
    }
    // Not ours: the default action, as if no handler were there.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void installHandler()
{
    static const bool installed = [] {
        struct sigaction action {};
        action.sa_sigaction = &onBusError;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        return sigaction(SIGBUS, &action, nullptr) == 0;
    }();
    (void)installed;
}

} // namespace

MappingGuard::MappingGuard(std::span<const unsigned char> bytes, const std::string &path)
{
    if (bytes.empty())
        return;
    installHandler();
    const std::string text = zef::errorLine("degrib", zef::Error(fileChangedMessage, path)) + '\n';
    char *line = new char[text.size() + 1];
    std::memcpy(line, text.c_str(), text.size() + 1);
    std::lock_guard lock(registering);
    for (int k = 0; k < slotCount; ++k) {
        if (slots[k].line.load())
            continue;
        slots[k].line = line;
        slots[k].size = bytes.size();
        slots[k].begin = bytes.data();
        slot_ = k;
        return;
    }
    delete[] line;
}

MappingGuard::~MappingGuard()
{
    if (slot_ < 0)
        return;
    std::lock_guard lock(registering);
    Slot &slot = slots[slot_];
    slot.begin = nullptr;
    slot.size = 0;
    delete[] slot.line.exchange(nullptr);
}

} // namespace degrib
