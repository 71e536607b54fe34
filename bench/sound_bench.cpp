// Start-up costs of the sound service: opening the device, decoding the music (FluidSynth
// loads the whole soundfont for it) and decoding an effect.
#include "host/sound/sdl_sound.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

const std::filesystem::path Sounds = KVARNBOL_SOUNDS;

// Runs first: FluidSynth's first synth in a process costs far more than later ones.
void FirstMusicDecodeInProcess(benchmark::State& state)
{
    host::SdlAudio audio(Sounds);
    for (auto _ : state)
        benchmark::DoNotOptimize(host::prepareMusic(audio, "Passport.mid"));
}
BENCHMARK(FirstMusicDecodeInProcess)->Iterations(1)->Unit(benchmark::kMillisecond);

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

} // namespace

int main(int argc, char** argv)
{
    setenv("SDL_AUDIODRIVER", "dummy", 0); // no sound card needed to measure
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
