// The game as start-up composes it: the host over the given sound players, the rules, and
// both windows built with their timers running. The program, the host tests, the benches
// and the long soak all start the game through it.
#pragma once

#include "game/game.h"
#include "host/qt_host.h"

#include <QString>
#include <functional>
#include <string>

namespace host {

class GameWindows {
public:
    // The players must outlive the windows.
    GameWindows(QString title, game::SoundPlayer& effects, game::SoundPlayer& music);

    // Where the players' end notices go, on the event loop's thread.
    std::function<void(game::PlayerId)> notices()
    {
        return [this](game::PlayerId id) { host.notify(id); };
    }
    // Where the players' failures found after an open go, on the event loop's thread.
    std::function<void(const std::string&)> reports()
    {
        return [this](const std::string& message) { host.reporter().report(QString::fromStdString(message)); };
    }
    // Start-up's last steps: the creation handler starts the music; a report it made is
    // answered first; then the main window shows (or "Итог", when the game ended during the
    // report), `beforeShow` just before. False when the program was asked to end meanwhile.
    bool start(const std::function<void()>& beforeShow = {});

    QtHost host;
    game::Game game;
};

} // namespace host
