// Handlers as the host runs them: the handler, then the sync of every widget.
#include "game/game.h"
#include "host/qt_host.h"
#include "host/silent_player.h"

#include <QApplication>

#include <benchmark/benchmark.h>

namespace {

struct Rig {
    host::SilentPlayer effects, music;
    host::QtHost host{"Kvarnbol", effects, music};
    game::Game game{host};
    Rig()
    {
        host.build(game);
        game.scene.main.MainForm.Visible = true;
        host.sync();
    }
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
