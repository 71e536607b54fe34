// Kvarnbol: builds the scene, the host and its windows, then runs the event loop.
#include "game/game.h"
#include "host/app_title.h"
#include "host/qt_host.h"
#include "host/sound/sdl_players.h"

#include <QApplication>
#include <QFile>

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

    // Sounds come from the program's own folder only, wherever it is started.
    const std::filesystem::path dir = QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString();
    host::SdlPlayers sound(host::soundFolder(dir));
    host::QtHost host(title, sound.effects, sound.music);
    game::Game game(host);
    host.build(game);
    sound.notifyTo(host);

    host.run([&] { game.scene.main.MainForm.on.OnCreate(game); });
    host.reporter().waitUntilClosed();
    if (host.stopRequested())
        return 0;

    game.scene.main.MainForm.Visible = true;
    host.sync();
    return QApplication::exec();
}
