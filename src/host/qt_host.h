// The host of the game on Qt: runs every handler, keeps the widgets in step with the
// scene, gives the main window its drawing surface and reports failures.
#pragma once

#include "game/game.h"
#include "host/commentary.h"
#include "host/container_widget.h"
#include "host/destroyed_windows.h"
#include "host/error_report.h"
#include "host/window_view.h"

#include <QString>
#include <memory>

namespace host {

class KeyRouter;
class UnheldKeys;

class QtHost final : public game::Host {
public:
    // The sound players are the host's collaborators; they must outlive it.
    QtHost(QString title, game::SoundPlayer& effects, game::SoundPlayer& music);
    ~QtHost() override;

    // Builds the scene's windows, the main window first, and starts the timers.
    void build(game::Game& game);
    // Runs one handler: a failure ends it and is reported; the widgets follow the scene.
    template <class F> void run(F&& handler)
    {
        try {
            handler();
        } catch (const std::exception& e) {
            reportFailure(e);
        }
        sync();
        if (commentary_)
            commentary_->update();
    }
    void sync();
    // The end of start-up: shows the main window, or the result window when the game
    // ended while a start-up report was open.
    void showAtStart();
    // An end notice of a player: runs the notice handler the layout binds to it, if any.
    void notify(game::PlayerId id);

    WindowView& mainView() { return *main_; }
    WindowView& resultView() { return *result_; }
    ErrorReporter& reporter() { return reporter_; }
    const Surface& surface() const { return surface_; }
    bool stopRequested() const { return stopRequested_; }

    void refreshMainWindow() override;
    void setPenColor(game::Color color) override;
    void polyline(std::span<const game::Point> points) override;
    void closeMainWindow() override;
    game::SoundPlayer& player(game::PlayerId id) override;

private:
    // What a screen reader reads that the layout does not say: the result window is a
    // dialog, the clock counts the game, "Очки" names the score field, and the scene's
    // ships, marker and torpedo are named things with their places.
    void describeForScreenReaders(game::Game& game);
    void reportFailure(const std::exception& e);

    ErrorReporter reporter_;
    game::SoundPlayer& effects_;
    game::SoundPlayer& music_;
    game::Game* game_ = nullptr;
    std::unique_ptr<WindowView> main_;
    std::unique_ptr<WindowView> result_;
    std::unique_ptr<KeyRouter> mainKeys_;
    std::unique_ptr<KeyRouter> resultKeys_;
    std::unique_ptr<Commentary> commentary_;
    std::unique_ptr<UnheldKeys> unheldKeys_;
    Surface surface_;
    QColor pen_ = Qt::black;
    bool stopRequested_ = false;
    // Last: it stops watching before the windows go.
    DestroyedWindows destroyed_;
};

} // namespace host
