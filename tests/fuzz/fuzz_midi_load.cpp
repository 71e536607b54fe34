// Fuzz target: the music's loading wrapper on any file content, played through FluidSynth,
// which parses the file only as it plays. A file the checks refuse never reaches a
// decoder; one they accept plays for at least the checks' length and then ends, after at
// most FluidSynth's tail (it lets the last notes ring out and waits about 2 s more).
#include "sound_harness.h"

#include <algorithm>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static testing_support::SoundHarness harness;
    static std::atomic<bool> ended{false};
    static host::SdlMusic music(harness.audio());
    static const bool wired = (music.setEndHandler([](std::uint64_t) { ended = true; }), true);
    (void)wired;
    // Long music is played this far only, then halted: a fuzz input must stay quick.
    constexpr std::int64_t PlayedMs = 20'000, TailMs = 10'000;

    const std::string name = "Passport.mid";
    harness.write(name, data, size);
    const std::uint64_t decodes = host::decoderCalls();
    std::int64_t ms = 0;
    try {
        ms = music.load(name);
    } catch (const game::GameError& e) {
        if (host::decoderCalls() != decodes) {
            std::fprintf(stderr, "the checks accept what the service refuses: %s\n", e.what());
            std::abort();
        }
        return 0;
    }
    ended = false;
    music.start(1);
    const std::int64_t slack = std::max<std::int64_t>(100, ms / 50); // two buffers, or 2 %
    const bool done = harness.playUntil(ended, std::min(ms, PlayedMs) + TailMs);
    const std::int64_t heard = harness.mixedMs();
    if ((done && heard < ms - slack) || (!done && ms <= PlayedMs)) {
        std::fprintf(stderr, "music of %lld ms %s after %lld ms\n", static_cast<long long>(ms),
                     done ? "ended" : "did not end", static_cast<long long>(heard));
        std::abort();
    }
    music.unload();
    return 0;
}
