// A scheduler in virtual time: the four timers fall due as the host's timers would, and
// failures are collected as the host would report them.
#pragma once

#include "game/game.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace testing_support {

class VirtualTime {
public:
    explicit VirtualTime(game::Game& game);

    // Runs one handler now, as the host's dispatch does.
    void run(const std::function<void()>& handler);
    void click(game::SceneElement& button)
    {
        run([&] { button.on.OnClick(game_); });
    }
    // Advances the clock, serving every tick that falls due, earliest first; ticks due at
    // the same moment are served in `order` (indices 0..3 for Timer1..Timer4).
    void advance(std::int64_t ms);
    // One tick of one timer, served now if it is enabled.
    void tick(game::SceneElement& timer);

    std::int64_t now() const { return now_; }
    std::array<int, 4> order{0, 1, 2, 3};
    std::vector<std::string> errors;
    // Called after every handler, where the host would sync its widgets.
    std::function<void()> afterEach;

private:
    struct Slot {
        game::SceneElement* timer;
        bool enabled = false;
        std::int64_t due = 0;
    };
    void observe();

    game::Game& game_;
    std::array<Slot, 4> slots_;
    std::int64_t now_ = 0;
};

} // namespace testing_support
