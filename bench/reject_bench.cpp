// How long the sound service takes to refuse each broken or hostile file of the
// malformed-file matrix through the players' loading path (read, check, throw): the
// promise is well under 100 ms, as no decoder and no wait is involved.
#include "game/error.h"
#include "malformed_sounds.h"
#include "sound/outputs.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// One refusal to measure: `make` puts the broken file at the path it is given, and `midi` picks
// both the player and the file name used in Refuse.
struct Case {
    std::string label;
    bool midi;
    std::function<void(const fs::path&)> make;
};

void write(const fs::path& p, const testing_support::Bytes& b)
{
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

std::vector<Case> cases()
{
    std::vector<Case> all;
    // Entries with an empty `why` are left out, since Refuse reports a load that succeeds as an
    // error.
    for (const auto& c : testing_support::malformedWaves())
        if (!c.why.empty())
            all.push_back({"wave: " + c.label, false, [b = c.bytes](const fs::path& p) { write(p, b); }});
    for (const auto& c : testing_support::malformedMidis())
        if (!c.why.empty())
            all.push_back({"midi: " + c.label, true, [b = c.bytes](const fs::path& p) { write(p, b); }});
    // These three are made for both players: a FIFO and an endless device, where plain reading
    // could block or never end, and a file of 10,485,760 bytes.
    for (bool midi : {false, true}) {
        const std::string kind = midi ? "midi: " : "wave: ";
        all.push_back({kind + "FIFO", midi, [](const fs::path& p) { ::mkfifo(p.c_str(), 0600); }});
        all.push_back(
            {kind + "link to /dev/zero", midi, [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }});
        all.push_back(
            {kind + "10 MiB", midi, [](const fs::path& p) { write(p, testing_support::Bytes(10u << 20, 7)); }});
    }
    return all;
}

void Refuse(benchmark::State& state, const Case& c)
{
    // mkdtemp replaces the X's in place, so this must be a writable array, not a pointer to a
    // literal.
    char dir[] = "/tmp/kvarnbol-bench-XXXXXX";
    const fs::path folder = ::mkdtemp(dir);
    const std::string name = c.midi ? "Passport.mid" : "Fire5c.wav";
    c.make(folder / name);
    sound::SdlAudio audio(folder);
    sound::SdlEffects effects(audio);
    sound::SdlMusic music(audio);
    // The cast gives both branches the common base type; without it the conditional has two
    // unrelated classes and does not compile.
    sound::SoundOutput& output = c.midi ? static_cast<sound::SoundOutput&>(music) : effects;
    // The file and the players are made once outside the loop, so the figure covers the load and
    // the throw and catch of GameError, not the set-up. Another exception type is not taken for a
    // refusal.
    for (auto _ : state) {
        try {
            output.load(name);
            state.SkipWithError("accepted");
        } catch (const game::GameError&) {
        }
    }
    // Removes a symbolic link itself, not the device it points to.
    fs::remove_all(folder);
}

} // namespace

int main(int argc, char** argv)
{
    // The final 0 keeps a driver already set in the environment.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    // The lambda copies the case because the vector is gone by the time the benchmarks run.
    for (const Case& c : cases())
        benchmark::RegisterBenchmark(("Refuse/" + c.label).c_str(), [c](benchmark::State& s) {
            Refuse(s, c);
        })->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
