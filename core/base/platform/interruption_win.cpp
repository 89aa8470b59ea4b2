// Interruptions on Windows: a console control handler, which the system
// runs on a thread of its own.

#include "platform/interruption.h"
#include "platform/windowsapi.h"

#include <atomic>

namespace zef {
namespace {

std::atomic<int> requested{0};

BOOL WINAPI noteControlEvent(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        requested.store(130);
        return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        requested.store(129);
        // The system ends the program as soon as this returns: the main
        // thread gets the few seconds it is given to end the decoder, and
        // ends the program itself. Should it not, the decoder's job object
        // ends the decoder with the program.
        Sleep(INFINITE);
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

void endOnStopRemovingTemporaries()
{
    // Ctrl-Break's default handler ends the program. A file open here cannot
    // be removed from another thread, so the starter removes the temporaries.
}

void catchInterruptions()
{
    SetConsoleCtrlHandler(noteControlEvent, TRUE);
}

int interruptionStatus()
{
    return requested.load();
}

} // namespace zef
