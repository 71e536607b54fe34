#include "host/program.h"

#include "host/app_title.h"
#include "host/game_windows.h"
#include "host/look.h"
#include "host/silent_bus.h"
#include "host/sound_delivery.h"
#include "host/sound_folder.h"
#include "host/startup.h"
#include "sound/players.h"

#include <QApplication>
#include <QTimer>

namespace host {

int runProgram(char* argv[], const ProgramHooks& hooks)
{
    installStartupMessages();
    checkFileHandles();
    waitForDisplay();
    avoidSilentBuses(rootWindowAccessibilityBus());
    // The music's synthesizer and its soundfont are made on a worker while Qt starts; the
    // music's rendering waits for them, the windows do not.
    auto soundFont = std::make_shared<sound::SoundFontLoad>(sound::defaultSoundFonts());
    // The game takes no command line, Qt's own options included.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    displayConnected();
    QApplication::setQuitOnLastWindowClosed(false);
    // From the path's bytes: a folder name that is not in the locale's encoding costs nothing.
    const std::filesystem::path self = executablePath(argv[0]);
    const QString title = applicationTitle(self.native());
    QApplication::setApplicationName(title);
    // Lets a Wayland desktop find the desktop entry and with it the icon.
    QGuiApplication::setDesktopFileName(QStringLiteral(KVARNBOL_APP_ID));
    setUpLook();

    // Sounds come from the program's own folder only, wherever it is started.
    sound::SdlPlayers sound(soundFolder(self.parent_path()), std::move(soundFont));
    SoundDelivery delivery(sound);
    GameWindows windows(title, sound.effects, sound.music);
    sound.notifyTo(windows.notices());
    sound.reportTo(windows.reports());
    // Start-up ends where an event loop first runs: behind a start-up report the game is on.
    QTimer::singleShot(0, [] { startupDone(); });
    const bool on = windows.start([&] {
        if (hooks.beforeMainWindowShows)
            hooks.beforeMainWindowShows(*windows.host.mainView().window());
    });
    if (!on)
        return 0;
    return QApplication::exec();
}

} // namespace host
