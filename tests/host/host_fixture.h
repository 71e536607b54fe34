// The real windows on the offscreen platform, with silent sound players.
#pragma once

#include "game/game.h"
#include "host/game_windows.h"
#include "silent_player.h"

#include <QImage>
#include <QWidget>

namespace testing_support {

// Pixels of `colour` in `area` of a grabbed image.
inline int countColour(const QImage& shot, const QRect& area, QRgb colour)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += shot.pixel(x, y) == colour;
    return n;
}

struct HostFixture {
    SilentPlayer effects;
    SilentPlayer music;
    host::GameWindows windows{"Kvarnbol", effects, music};
    host::QtHost& host = windows.host;
    game::Game& game = windows.game;

    // Shows the main window as start-up does.
    void showMain()
    {
        game.scene.main.MainForm.Visible = true;
        host.sync();
    }
    QWidget* mainWindow() { return host.mainView().window(); }
    QWidget* widget(const game::SceneElement& e) { return host.mainView().widget(e); }
    // The main window's client area as painted now.
    QImage grabMain() { return mainWindow()->grab().toImage().convertToFormat(QImage::Format_RGB32); }
};

} // namespace testing_support
