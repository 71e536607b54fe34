// Start-up guards: what the game needs before it can show a window, and one clear line on
// stderr when it cannot have it, never an abort, a core dump or a wait without end.
#pragma once

#include <exception>
#include <functional>
#include <string>

namespace host {

// Qt's messages: a fatal one while Qt connects to the display says there is no display; a
// thread that cannot be made before the event loop runs ends start-up. Warnings that Qt
// gives while it connects are held back and name the cause of a fatal one.
void installStartupMessages();
// Qt is connected: its warnings go to stderr as they come, and the display's probe is closed.
void displayConnected();
// The event loop runs (the first time is start-up's end, also when it waits behind a report):
// failures are reported in the game from here on, and a crash is a crash again (the
// signals' and the alternate stack's settings from before come back).
void startupDone();

// Waits for the X display that Qt is about to use to answer one round trip, up to
// `DisplayWaitSeconds`. One that takes the connection and never answers (a stopped or hung
// server) ends the program with one line and exit code 1; a slow one only takes longer.
inline constexpr unsigned DisplayWaitSeconds = 10;
void waitForDisplay();

// The accessibility bus that the X display's root window names (its AT_SPI_BUS property,
// which Qt's X platform reads); empty when it names none or no X display is waited for.
std::string rootWindowAccessibilityBus();

// Qt and GLib need file handles before the game can say anything: with fewer than
// `FileHandlesNeeded` the program ends with one line and exit code 1. Measured on an X
// server with a session and an accessibility bus: the game starts whole with 12 (its highest
// handle is 11); the rest is room for a sound server's and an input method's.
inline constexpr unsigned long FileHandlesNeeded = 32;
void checkFileHandles();

// Whether an environment variable's value is set and not empty.
bool nonEmpty(const char* s);

// What failed, in words, for memory and threads; other failures keep their own message.
std::string failureText(const std::exception& e);

// Runs the program: memory or a thread that cannot be had ends it with one line naming
// what failed and exit code 1.
int guardStartup(const std::function<int()>& program);

} // namespace host
