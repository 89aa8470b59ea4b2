// Interruptions on POSIX: a signal handler that stores one number.

#include "platform/interruption.h"

#include "textfile.h"

#include <atomic>
#include <csignal>

#include <signal.h>
#include <unistd.h>

namespace zef {
namespace {

// Written from a signal handler, read by the thread that waits for the decoder.
std::atomic<int> requested{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler may only touch a lock-free atomic");

void noteSignal(int signal)
{
    requested.store(128 + signal, std::memory_order_relaxed);
}

// With the handler reset to the default (SA_RESETHAND) and the signal
// blocked until the handler returns, the signal raised again ends the
// program as it would have without the handler.
void removeTemporariesAndEnd(int signal)
{
    zef::visitOpenTemporaries([](const char *name) { ::unlink(name); });
    ::raise(signal);
}

} // namespace

void endOnStopRemovingTemporaries()
{
    struct sigaction action {};
    action.sa_handler = removeTemporariesAndEnd;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&action.sa_mask, signal);
    action.sa_flags = SA_RESETHAND;
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
}

void catchInterruptions()
{
    struct sigaction action {};
    action.sa_handler = noteSignal;
    sigemptyset(&action.sa_mask);
    // Reads and writes under way go on rather than fail with EINTR; the
    // waits of the process layer look at the note themselves.
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
}

int interruptionStatus()
{
    return requested.load(std::memory_order_relaxed);
}

} // namespace zef
