// Kvarnbol: builds the scene, the host and its windows, then runs the event loop.
#include "game/game.h"
#include "host/app_title.h"
#include "host/look.h"
#include "host/qt_host.h"
#include "host/sound/sdl_players.h"
#include "host/sound_folder.h"

#ifdef KVARNBOL_FIRST_PAINT_BENCH
#include "first_paint.h"
#endif

#include <QApplication>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

bool starting = true;
QString startupWarning;

// Without a display Qt warns, then gives up with a fatal message and aborts. Say it in one
// line, with Qt's own reason, and leave without a core dump.
void messageHandler(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtFatalMsg) {
        const QString reason = startupWarning.isEmpty() ? message.section(u'\n', 0, 0) : startupWarning;
        std::fprintf(stderr, "kvarnbol: no display to show the game on (%s)\n", qPrintable(reason.trimmed()));
        std::fflush(stderr);
        std::_Exit(EXIT_FAILURE);
    }
    if (type == QtDebugMsg || type == QtInfoMsg)
        return;
    if (starting)
        startupWarning = message; // the last one before a fatal names the cause
    else
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

// A display that takes the connection but never answers (a stopped or hung server) would
// hold Qt's start for ever. Generous beside a normal start of some 50 ms, also under load.
constexpr unsigned DisplayWaitSeconds = 3;

void displayTimeout(int)
{
    static const char line[] = "kvarnbol: no display to show the game on (the display does not answer)\n";
    [[maybe_unused]] auto written = ::write(STDERR_FILENO, line, sizeof line - 1);
    std::_Exit(EXIT_FAILURE);
}

} // namespace

int main(int, char* argv[])
{
    // The music's synthesizer is made on a worker while Qt starts; the music's open waits for it.
    auto soundFont = std::make_shared<host::SoundFontLoad>(host::defaultSoundFonts());
    qInstallMessageHandler(messageHandler);
    std::signal(SIGALRM, displayTimeout);
    ::alarm(DisplayWaitSeconds);
    // The game takes no command line, Qt's own options included.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    ::alarm(0);
    std::signal(SIGALRM, SIG_DFL);
    starting = false;
    QApplication::setQuitOnLastWindowClosed(false);
    // From the path's bytes: a folder name that is not in the locale's encoding costs nothing.
    const std::string self = host::executablePath(argv[0]);
    const QString title = host::applicationTitle(self);
    QApplication::setApplicationName(title);
    // Lets a Wayland desktop find the desktop entry and with it the icon.
    QGuiApplication::setDesktopFileName(QStringLiteral(KVARNBOL_APP_ID));
    host::setUpLook();

    // Sounds come from the program's own folder only, wherever it is started.
    host::SdlPlayers sound(host::soundFolder(host::executableDir(argv[0])), std::move(soundFont));
    host::QtHost host(title, sound.effects, sound.music);
    game::Game game(host);
    host.build(game);
    sound.notifyTo(host);

    host.run([&] { game.scene.main.MainForm.on.OnCreate(game); });
    host.reporter().waitUntilClosed();
    if (host.stopRequested())
        return 0;

#ifdef KVARNBOL_FIRST_PAINT_BENCH
    bench::reportFirstPaint(host.mainView().window()); // a bench build only, never the game
#endif
    host.showAtStart();
    return QApplication::exec();
}
