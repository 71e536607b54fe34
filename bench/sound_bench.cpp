// Costs of the sound service: opening the device, preparing the music (its soundfont, its
// rendering), decoding an effect, and the two handlers that open an effect, as the host runs
// them with the real players.
#include "game/game.h"
#include "host/game_windows.h"
#include "host/sound_delivery.h"
#include "malformed_sounds.h"
#include "sound/midi_reader.h"
#include "sound/outputs.h"
#include "sound/players.h"
#include "sound/sound_file.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <fstream>
#include <sndfile.h>
#include <thread>

namespace {

const std::filesystem::path Sounds = KVARNBOL_SOUNDS;

// Runs first: FluidSynth's first synth in a process costs far more than later ones. The
// soundfont loads on its worker meanwhile; the music's open waits for it.
void FirstMusicDecodeInProcess(benchmark::State& state)
{
    sound::SdlAudio audio(Sounds);
    sound::SdlMusic music(audio);
    for (auto _ : state)
        benchmark::DoNotOptimize(music.load("Passport.mid"));
}
BENCHMARK(FirstMusicDecodeInProcess)->Iterations(1)->Unit(benchmark::kMillisecond);

// The synthesizer with the soundfont loaded by FluidSynth, as the worker makes it at start-up.
void MakeSynth(benchmark::State& state)
{
    for (auto _ : state)
        sound::MidiSynth synth(sound::defaultSoundFonts().front());
}
BENCHMARK(MakeSynth)->Unit(benchmark::kMillisecond);

// The music's rendering, once the soundfont is loaded: to the first mixer buffer (what a
// play that starts from rendered data waits for) and to the end of the tune (what a play
// after the whole rendering would wait for).
void RenderMusic(benchmark::State& state)
{
    const sound::Bytes file = sound::readSoundFile(Sounds, "Passport.mid", sound::SdlMusic::FileCap);
    const sound::MidiFile midi = sound::readMidi(file, "Passport.mid");
    const std::int64_t until = state.range(0) ? midi.lengthMs * sound::MixerRate / 1000 : 1024;
    for (auto _ : state) {
        state.PauseTiming();
        auto synth = std::make_unique<sound::MidiSynth>(sound::defaultSoundFonts().front());
        state.ResumeTiming();
        sound::MidiStream render(sound::readySynth(std::move(synth)), midi.bytes,
                                 midi.lengthMs * sound::MixerRate / 1000, std::int64_t(1) << 40);
        while (render.rendered() < until)
            std::this_thread::yield();
        state.PauseTiming();
        render.waitUntilRendered();
        state.ResumeTiming();
    }
}
BENCHMARK(RenderMusic)->ArgName("whole")->Arg(0)->Arg(1)->Iterations(5)->Unit(benchmark::kMillisecond);

void OpenAudioDevice(benchmark::State& state)
{
    for (auto _ : state)
        sound::SdlAudio audio(Sounds);
}
BENCHMARK(OpenAudioDevice)->Unit(benchmark::kMillisecond);

void DecodeMusicWithSoundfont(benchmark::State& state)
{
    sound::SdlAudio audio(Sounds);
    sound::SdlMusic music(audio);
    for (auto _ : state)
        benchmark::DoNotOptimize(music.load("Passport.mid"));
}
BENCHMARK(DecodeMusicWithSoundfont)->Unit(benchmark::kMillisecond);

void DecodeEffect(benchmark::State& state)
{
    sound::SdlAudio audio(Sounds);
    sound::SdlEffects effects(audio);
    for (auto _ : state)
        benchmark::DoNotOptimize(effects.load("Hit6a.wav"));
}
BENCHMARK(DecodeEffect)->Unit(benchmark::kMillisecond);

// An effect as sound editors write it, at another rate and wider than stereo: 10 s of 48 kHz,
// six channels of 16 bits, decoded, folded to stereo and resampled to the mixer's rate.
void DecodeWideEffectAt48k(benchmark::State& state)
{
    const QTemporaryDir folder;
    const std::filesystem::path dir = folder.path().toStdString();
    const auto bytes = testing_support::sndfileWave(SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 6, 48000,
                                                    testing_support::sine(0.5, 1000, 48000, 480000, 6));
    std::ofstream(dir / "Wide.wav", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    sound::SdlAudio audio(dir);
    sound::SdlEffects effects(audio);
    for (auto _ : state)
        benchmark::DoNotOptimize(effects.load("Wide.wav"));
}
BENCHMARK(DecodeWideEffectAt48k)->Unit(benchmark::kMillisecond);

struct Rig {
    sound::SdlPlayers sound{Sounds, sound::defaultSoundFonts()};
    host::SoundDelivery delivery{sound};
    host::GameWindows windows{"kvarnbol", sound.effects, sound.music};
    host::QtHost& host = windows.host;
    game::Game& game = windows.game;
    Rig()
    {
        sound.notifyTo(windows.notices());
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
