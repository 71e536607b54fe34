/*
 * Joins the host to the game's rules and runs start-up in order: creation handler, reports
 * answered, stop check, the caller's hook, then the first window.
 */
#include "host/game_windows.h"

namespace host {

GameWindows::GameWindows(QString title, game::SoundPlayer& effects, game::SoundPlayer& music)
    : host(std::move(title), effects, music), game(host)
{
    host.build(game);
}

bool GameWindows::start(const std::function<void()>& beforeShow)
{
    host.run([&] { game.scene.main.MainForm.on.OnCreate(game); });
    host.reporter().waitUntilClosed();
    if (host.stopRequested())
        return false;
    if (beforeShow)
        beforeShow();
    host.showAtStart();
    return true;
}

} // namespace host
