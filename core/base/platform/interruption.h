#pragma once

// Requests from outside that a command-line program stop: Ctrl-C, SIGTERM
// and SIGHUP; on Windows Ctrl-C, Ctrl-Break and the console closing. Caught,
// they only note which came, so that the program can end what it runs (the
// decoder and everything it started), write nothing more and exit as a shell
// expects of a program stopped that way.

namespace zef {

// From here on every such request is caught; the note it leaves is all the
// handler does, which is safe at any moment (async-signal-safe).
void catchInterruptions();

// 0 while no request has come; then the exit status that tells a shell how
// the program was stopped: 128 + the signal's number (130 for SIGINT, 143
// for SIGTERM, 129 for SIGHUP); on Windows 130 for Ctrl-C and Ctrl-Break,
// 129 for the console closing, the user logging off or the system shutting
// down.
int interruptionStatus();

// For a program that writes result files and is started by another: from
// here on a request to stop ends it at once, as the request asks, after
// removing the atomic temporaries it has open (visitOpenTemporaries), which
// no one else knows of. On Windows a Ctrl-Break ends it as by default, and
// the program that started it removes them.
void endOnStopRemovingTemporaries();

} // namespace zef
