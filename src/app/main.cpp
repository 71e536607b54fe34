// Kvarnbol: builds the scene, the host and its windows, then runs the event loop.
#include "game/game.h"
#include "host/app_title.h"
#include "host/look.h"
#include "host/qt_host.h"
#include "host/silent_player.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

namespace {

// Without a display Qt gives up with a fatal message and aborts; say so in one line and
// leave without a core dump.
void messageHandler(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "kvarnbol: cannot start without a display: %s\n", qPrintable(message.section(u'\n', 0, 0)));
        std::fflush(stderr);
        std::_Exit(EXIT_FAILURE);
    }
    if (type != QtDebugMsg && type != QtInfoMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace

int main(int argc, char* argv[])
{
    qInstallMessageHandler(messageHandler);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const QString title = host::applicationTitle(QCoreApplication::applicationFilePath());
    QApplication::setApplicationName(title);
    // Lets a Wayland desktop find the desktop entry and with it the icon.
    QGuiApplication::setDesktopFileName(QStringLiteral(KVARNBOL_APP_ID));
    host::setUpLook();

    host::SilentPlayer effects;
    host::SilentPlayer music;
    host::QtHost host(title, effects, music);
    game::Game game(host);
    host.build(game);

    host.run([&] { game.scene.main.MainForm.on.OnCreate(game); });
    host.reporter().waitUntilClosed();
    if (host.stopRequested())
        return 0;

    game.scene.main.MainForm.Visible = true;
    host.sync();
    return QApplication::exec();
}
