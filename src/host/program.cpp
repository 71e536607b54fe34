#include "host/program.h"

#include "host/app_title.h"
#include "host/game_windows.h"
#include "host/look.h"
#include "host/silent_bus.h"
#include "host/sound_delivery.h"
#include "host/sound_folder.h"
#include "host/startup.h"
#include "sound/mixer_names.h"
#include "sound/module_players.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>

namespace host {
namespace {

// Runs `then` on the loop once `window` has painted for the first time.
void afterFirstPaint(QWidget& window, std::function<void()> then)
{
    class Watch : public QObject {
    public:
        explicit Watch(std::function<void()> then) : then_(std::move(then)) {}
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Paint) {
                watched->removeEventFilter(this);
                QTimer::singleShot(0, this, [this] {
                    then_();
                    deleteLater();
                });
            }
            return false;
        }

    private:
        std::function<void()> then_;
    };
    window.installEventFilter(new Watch(std::move(then)));
}

} // namespace

int runProgram(char* argv[], const ProgramHooks& hooks)
{
    sound::nameIconForMixers(KVARNBOL_APP_ID); // while this is the only thread
    installStartupMessages();
    checkFileHandles();
    waitForDisplay();
    avoidSilentBuses(rootWindowAccessibilityBus());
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

    // Sounds come from the program's own folder only, wherever it is started. The sound
    // module is loaded once the main window has painted: until then the music's open only
    // checks its file.
    sound::ModulePlayers sound(soundModule(self.parent_path()), soundFolder(self.parent_path()));
    SoundDelivery delivery(sound);
    GameWindows windows(title, sound.effects, sound.music);
    sound.notifyTo(windows.notices());
    sound.reportTo(windows.reports());
    // Start-up ends where an event loop first runs: behind a start-up report the game is on.
    QTimer::singleShot(0, [] { startupDone(); });
    const bool on = windows.start([&] {
        QWidget& main = *windows.host.mainView().window();
        // What the first paint does not need comes after it.
        afterFirstPaint(main, [&sound] {
            sound.loadEngine();
            setUpIcon();
        });
        if (hooks.beforeMainWindowShows)
            hooks.beforeMainWindowShows(main);
    });
    if (!on)
        return 0;
    return QApplication::exec();
}

} // namespace host
