// The whole program after its start-up guards: the application, the sound players, the
// game's windows and the event loop.
#pragma once

#include <QWidget>
#include <functional>

namespace host {

struct ProgramHooks {
    // Called just before the main window shows for the first time (the start-up bench).
    std::function<void(QWidget&)> beforeMainWindowShows;
};

// Runs the game and gives its exit code. Of the command line only the program's name is
// read: the game takes no arguments, Qt's own options included.
int runProgram(char* argv[], const ProgramHooks& hooks = {});

} // namespace host
