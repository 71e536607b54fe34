/*
 * Serves four timers from a simulated clock: advance jumps from one due tick to the next, and each
 * handler goes through run, which stores a GameError's text and then calls observe, so that timers
 * switched on or off count before the next tick is picked.
 */
#include "virtual_time.h"

#include "game/error.h"

namespace testing_support {

VirtualTime::VirtualTime(game::Game& game)
    : game_(game), slots_{Slot{&game.scene.main.Timer1}, Slot{&game.scene.main.Timer2}, Slot{&game.scene.main.Timer3},
                          Slot{&game.scene.main.Timer4}}
{
    observe();
}

void VirtualTime::observe()
{
    for (Slot& s : slots_) {
        const bool running = s.timer->Enabled && s.timer->Interval > 0;
        if (running && !s.enabled)
            s.due = now_ + s.timer->Interval; // a newly enabled timer starts a full period
        s.enabled = running;
    }
}

void VirtualTime::run(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const game::GameError& e) {
        errors.emplace_back(e.what());
    }
    observe();
    if (afterEach)
        afterEach();
}

void VirtualTime::tick(game::SceneElement& timer)
{
    if (timer.Enabled)
        run([&] { timer.on.OnTimer(game_); });
}

void VirtualTime::advance(std::int64_t ms)
{
    const std::int64_t end = now_ + ms;
    for (;;) {
        Slot* next = nullptr;
        for (int index : order) {
            Slot& s = slots_[static_cast<std::size_t>(index)];
            // Strict < leaves a tie with the timer that comes first in `order`.
            if (s.enabled && s.due <= end && (!next || s.due < next->due))
                next = &s;
        }
        if (!next)
            break;
        now_ = next->due;
        // Moved on before the handler can change Interval: at 100 ms from 0, advance(250) serves
        // 100 and 200 and leaves 300 due.
        next->due += next->timer->Interval;
        run([&] { next->timer->on.OnTimer(game_); });
    }
    now_ = end;
}

} // namespace testing_support
