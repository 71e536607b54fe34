// Kvarnbol: builds the scene, the host and its windows, then runs the event loop.
#include "game/game.h"
#include "host/app_title.h"
#include "host/event_loop_post.h"
#include "host/look.h"
#include "host/qt_host.h"
#include "host/sound/sdl_players.h"
#include "host/sound_folder.h"
#include "host/startup.h"

#ifdef KVARNBOL_FIRST_PAINT_BENCH
#include "first_paint.h"
#endif

#include <QApplication>

namespace {

int play(char* argv[])
{
    host::installStartupMessages();
    host::waitForDisplay();
    host::avoidSilentSessionBus();
    // The music's synthesizer and its soundfont are made on a worker while Qt starts; the
    // music's open waits for them.
    auto soundFont = std::make_shared<host::SoundFontLoad>(host::defaultSoundFonts());
    // The game takes no command line, Qt's own options included.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    host::displayConnected();
    QApplication::setQuitOnLastWindowClosed(false);
    // From the path's bytes: a folder name that is not in the locale's encoding costs nothing.
    const QString title = host::applicationTitle(host::executablePath(argv[0]));
    QApplication::setApplicationName(title);
    // Lets a Wayland desktop find the desktop entry and with it the icon.
    QGuiApplication::setDesktopFileName(QStringLiteral(KVARNBOL_APP_ID));
    host::setUpLook();

    // Sounds come from the program's own folder only, wherever it is started.
    host::SdlPlayers sound(host::soundFolder(host::executableDir(argv[0])), std::move(soundFont),
                           host::postToEventLoop());
    host::QtHost host(title, sound.effects, sound.music);
    game::Game game(host);
    host.build(game);
    sound.notifyTo([&host](game::PlayerId id) { host.notify(id); });

    host.run([&] { game.scene.main.MainForm.on.OnCreate(game); });
    host.reporter().waitUntilClosed();
    if (host.stopRequested())
        return 0;

#ifdef KVARNBOL_FIRST_PAINT_BENCH
    bench::reportFirstPaint(host.mainView().window()); // a bench build only, never the game
#endif
    host.showAtStart();
    host::startupDone();
    return QApplication::exec();
}

} // namespace

int main(int, char* argv[])
{
    return host::guardStartup([&] { return play(argv); });
}
