// Fuzz target: the effects' loading path on any file content: libsndfile, the fold to stereo,
// libsoxr, SDL's converter and the mixer. A file either is refused with the game's error or
// loads within the reader's bound and plays to its end within its own length.
#include "sound/wave_file.h"
#include "sound_harness.h"

#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static testing_support::SoundHarness harness;
    static std::atomic<bool> ended{false};
    static sound::SdlEffects effects(harness.audio());
    static const bool wired = (effects.setEndHandler([](std::uint64_t) { ended = true; }), true);
    (void)wired;

    const std::string name = "Fire5c.wav";
    harness.write(name, data, size);
    std::int64_t ms = 0;
    try {
        ms = effects.load(name);
    } catch (const game::GameError&) {
        return 0;
    }
    if (ms < 0 || ms > std::int64_t(sound::MaxEffectBytes / sound::MixerFrameBytes) * 1000 / sound::MixerRate) {
        std::fprintf(stderr, "loaded %lld ms\n", static_cast<long long>(ms));
        std::abort();
    }
    ended = false;
    effects.start(1);
    // Two mixer buffers (46 ms) of slack: the end is seen at a buffer's end.
    if (!harness.playUntil(ended, ms + 100)) {
        std::fprintf(stderr, "a sound of %lld ms did not end after %lld ms\n", static_cast<long long>(ms),
                     static_cast<long long>(harness.mixedMs()));
        std::abort();
    }
    effects.unload();
    return 0;
}
