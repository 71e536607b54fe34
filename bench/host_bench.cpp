// Handlers as the host runs them: the handler, then the sync of every widget.
#include "game/game.h"
#include "host/game_windows.h"
#include "silent_player.h"

#include <QApplication>
#include <benchmark/benchmark.h>

namespace {

struct Rig {
    testing_support::SilentPlayer effects, music;
    host::GameWindows windows{"kvarnbol", effects, music};
    host::QtHost& host = windows.host;
    game::Game& game = windows.game;
    Rig() { windows.start(); }
};

void BM_FlightTickWithSync(benchmark::State& state)
{
    Rig rig;
    auto& m = rig.game.scene.main;
    for (auto _ : state) {
        if (!m.Timer1.Enabled)
            rig.host.run([&] { game::Button3Click(rig.game); });
        rig.host.run([&] { game::Timer1Timer(rig.game); });
        QCoreApplication::processEvents(); // the paint the tick asked for
    }
}
BENCHMARK(BM_FlightTickWithSync)->Unit(benchmark::kMicrosecond);

void BM_TargetTicksWithSync(benchmark::State& state)
{
    Rig rig;
    for (auto _ : state) {
        rig.host.run([&] { game::Timer2Timer(rig.game); });
        rig.host.run([&] { game::Timer3Timer(rig.game); });
        rig.host.run([&] { game::Timer4Timer(rig.game); });
        if (!rig.game.scene.main.MainForm.Visible)
            rig.host.run([&] { game::Form1::Button1Click(rig.game); });
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_TargetTicksWithSync)->Unit(benchmark::kMicrosecond);

// The aim and key handlers, as the host runs them; the launch, the one that plays a sound,
// is measured with the real players in sound_bench.
void BM_AimInputWithSync(benchmark::State& state)
{
    Rig rig;
    int i = 0;
    for (auto _ : state) {
        switch (i++ % 4) {
        case 0:
            rig.host.run([&] { game::Button1Click(rig.game); });
            break;
        case 1:
            rig.host.run([&] { game::Button2Click(rig.game); });
            break;
        case 2:
            rig.host.run([&] { game::Edit2KeyPress(rig.game, U'4'); });
            break;
        default:
            rig.host.run([&] { game::FormKeyPress(rig.game, U'6'); });
        }
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_AimInputWithSync)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
