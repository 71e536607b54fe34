// Costs of the sound service: opening the device, preparing the music (its soundfont, its
// rendering), decoding an effect, and the two handlers that open an effect, as the host runs
// them with the real players.
#include "game/game.h"
#include "host/qt_host.h"
#include "host/sound/sdl_players.h"
#include "host/sound/sdl_sound.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <cstdlib>

namespace {

const std::filesystem::path Sounds = KVARNBOL_SOUNDS;

// Runs first: FluidSynth's first synth in a process costs far more than later ones. The
// soundfont loads on its worker meanwhile; the music's open waits for it.
void FirstMusicDecodeInProcess(benchmark::State& state)
{
    host::SdlAudio audio(Sounds);
    for (auto _ : state)
        benchmark::DoNotOptimize(host::prepareMusic(audio, "Passport.mid"));
}
BENCHMARK(FirstMusicDecodeInProcess)->Iterations(1)->Unit(benchmark::kMillisecond);

// The synthesizer and the soundfont's preset table, as the worker makes them at start-up.
void MakeSynth(benchmark::State& state)
{
    for (auto _ : state)
        host::MidiSynth synth(host::defaultSoundFonts().front());
}
BENCHMARK(MakeSynth)->Unit(benchmark::kMillisecond);

// What the music's open adds: the presets of the tune, or the whole soundfont.
void LoadSoundFont(benchmark::State& state)
{
    const auto load = state.range(0) ? host::MidiSynth::Load::Whole : host::MidiSynth::Load::CutDown;
    const host::Bytes midi = host::readSoundFile(Sounds, "Passport.mid", host::SdlMusic::FileCap);
    for (auto _ : state) {
        state.PauseTiming();
        host::MidiSynth synth(host::defaultSoundFonts().front(), load);
        state.ResumeTiming();
        synth.loadFor(midi);
    }
}
BENCHMARK(LoadSoundFont)->ArgName("whole")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The whole tune into wave data, once the soundfont is loaded.
void RenderMusic(benchmark::State& state)
{
    const host::Bytes midi = host::readSoundFile(Sounds, "Passport.mid", host::SdlMusic::FileCap);
    const auto length = host::midiLengthMs(midi, "Passport.mid");
    for (auto _ : state) {
        state.PauseTiming();
        auto synth = std::make_unique<host::MidiSynth>(host::defaultSoundFonts().front());
        synth->loadFor(midi);
        state.ResumeTiming();
        host::RenderedMidi render(std::move(synth), midi, length);
        render.waitUntilRendered();
    }
}
BENCHMARK(RenderMusic)->Unit(benchmark::kMillisecond);

void OpenAudioDevice(benchmark::State& state)
{
    for (auto _ : state)
        host::SdlAudio audio(Sounds);
}
BENCHMARK(OpenAudioDevice)->Unit(benchmark::kMillisecond);

void DecodeMusicWithSoundfont(benchmark::State& state)
{
    host::SdlAudio audio(Sounds);
    for (auto _ : state)
        benchmark::DoNotOptimize(host::prepareMusic(audio, "Passport.mid"));
}
BENCHMARK(DecodeMusicWithSoundfont)->Unit(benchmark::kMillisecond);

void DecodeEffect(benchmark::State& state)
{
    host::SdlAudio audio(Sounds);
    host::SdlEffects effects(audio);
    for (auto _ : state)
        benchmark::DoNotOptimize(effects.load("Hit6a.wav"));
}
BENCHMARK(DecodeEffect)->Unit(benchmark::kMillisecond);

struct Rig {
    host::SdlPlayers sound{Sounds};
    host::QtHost host{"Kvarnbol", sound.effects, sound.music};
    game::Game game{host};
    Rig()
    {
        host.build(game);
        game.scene.main.MainForm.Visible = true;
        host.sync();
    }
};

// The launch: its steps, the open of "Fire5c.wav" afresh and its play, then the sync.
void LaunchWithSoundAndSync(benchmark::State& state)
{
    Rig rig;
    for (auto _ : state) {
        rig.host.run([&] { game::Button3Click(rig.game); });
        state.PauseTiming();
        while (rig.game.scene.main.Timer1.Enabled)
            rig.host.run([&] { game::Timer1Timer(rig.game); });
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    if (rig.host.reporter().isOpen())
        state.SkipWithError(rig.host.reporter().openMessage().toStdString().c_str());
}
BENCHMARK(LaunchWithSoundAndSync)->Unit(benchmark::kMicrosecond);

// A surface tick that hits: the explosion, the score, "Hit6a.wav" afresh, then the sync.
void HitTickWithSoundAndSync(benchmark::State& state)
{
    Rig rig;
    auto& m = rig.game.scene.main;
    auto& t = rig.game.scene.torpedo;
    for (auto _ : state) {
        state.PauseTiming();
        t.TorpedoX = m.Image1.Left + 25; // a head inside the ship's hit box
        t.TorpedoY = 187;
        state.ResumeTiming();
        rig.host.run([&] { game::Timer2Timer(rig.game); });
    }
    if (rig.host.reporter().isOpen())
        state.SkipWithError(rig.host.reporter().openMessage().toStdString().c_str());
}
BENCHMARK(HitTickWithSoundAndSync)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    setenv("SDL_AUDIODRIVER", "dummy", 0); // no sound card needed to measure
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
