// The rules in virtual time: a whole game, and single ticks.
#include "fake_host.h"
#include "game/game.h"
#include "virtual_time.h"

#include <benchmark/benchmark.h>

namespace {

// A 100-second game with a launch every 13 ticks, all four timers running.
void BM_WholeGame(benchmark::State& state)
{
    for (auto _ : state) {
        testing_support::FakeHost host;
        game::Game g(host);
        testing_support::VirtualTime time(g);
        for (int second = 0; second < 100; ++second) {
            if (second % 13 == 0)
                time.click(g.scene.main.Button3);
            time.advance(1000);
        }
        benchmark::DoNotOptimize(g.scene.main.Edit2.Text);
    }
}
BENCHMARK(BM_WholeGame)->Unit(benchmark::kMicrosecond);

void BM_FlightTick(benchmark::State& state)
{
    testing_support::FakeHost host;
    game::Game g(host);
    for (auto _ : state) {
        if (!g.scene.main.Timer1.Enabled)
            game::Button3Click(g);
        game::Timer1Timer(g);
        host.log.clear();
        host.polylines.clear();
    }
}
BENCHMARK(BM_FlightTick);

} // namespace

BENCHMARK_MAIN();
