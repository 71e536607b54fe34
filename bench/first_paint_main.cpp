// The game as the program runs it, reporting its main window's first paint and ending there.
#include "first_paint.h"
#include "host/program.h"
#include "host/startup.h"

int main(int, char* argv[])
{
    const host::ProgramHooks hooks{.beforeMainWindowShows = [](QWidget& window) { bench::reportFirstPaint(&window); }};
    return host::guardStartup([&] { return host::runProgram(argv, hooks); });
}
