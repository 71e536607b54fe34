// The game as the program runs it, reporting its main window's first paint and ending there,
// or with --keep-running going on (the music's start is measured after it).
#include "first_paint.h"
#include "host/program.h"
#include "host/startup.h"

#include <cstring>

int main(int argc, char* argv[])
{
    const bool keepRunning = argc > 1 && std::strcmp(argv[1], "--keep-running") == 0;
    const host::ProgramHooks hooks{
        .beforeMainWindowShows = [keepRunning](QWidget& window) { bench::reportFirstPaint(&window, keepRunning); }};
    return host::guardStartup([&] { return host::runProgram(argv, hooks); });
}
