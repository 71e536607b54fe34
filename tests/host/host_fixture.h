// The real windows on the offscreen platform, with silent sound players.
#pragma once

#include "game/game.h"
#include "host/game_windows.h"
#include "silent_player.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QImage>
#include <QScreen>
#include <QWidget>
#include <QWindow>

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

// What a shown window holds after the event loop has handled its expose and painted its
// pending updates: its backing store, read by the offscreen platform's screen. An area
// that was never repainted still shows what it showed before (QWidget::grab() would paint
// the whole widget afresh). No timer runs meanwhile: no tick lands between change and look.
inline QImage painted(QWidget* window)
{
    const auto paintOnly = QEventLoop::X11ExcludeTimers;
    const QDeadlineTimer guard(60'000);
    QCoreApplication::processEvents(paintOnly);
    while (!window->windowHandle()->isExposed() && !guard.hasExpired())
        QCoreApplication::processEvents(paintOnly, 10);
    QCoreApplication::processEvents(paintOnly);
    return window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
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
    // The main window's client area as it shows now.
    QImage grabMain() { return painted(mainWindow()); }
};

} // namespace testing_support
