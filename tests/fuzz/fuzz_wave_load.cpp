// Fuzz target: the effects' loading wrapper on any file content. A file the checks refuse
// never reaches a decoder; one they accept loads, decodes to at most the checks' bound,
// and plays to its end within its own length.
#include "sound_harness.h"

#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static testing_support::SoundHarness harness;
    static std::atomic<bool> ended{false};
    static host::SdlEffects effects(harness.audio());
    static const bool wired = (effects.setEndHandler([](std::uint64_t) { ended = true; }), true);
    (void)wired;

    const std::string name = "Fire5c.wav";
    harness.write(name, data, size);
    bool accepted = true;
    try {
        host::checkWave({data, size}, name);
    } catch (const game::GameError&) {
        accepted = false;
    }
    const std::uint64_t decodes = host::decoderCalls();
    std::int64_t ms = 0;
    try {
        ms = effects.load(name);
    } catch (const game::GameError& e) {
        if (accepted) {
            std::fprintf(stderr, "the checks accept what the service refuses: %s\n", e.what());
            std::abort();
        }
        if (host::decoderCalls() != decodes) {
            std::fprintf(stderr, "a refused file reached a decoder: %s\n", e.what());
            std::abort();
        }
        return 0;
    }
    if (!accepted || ms < 0 || ms > host::MaxWaveSeconds * 1000 + 1) {
        std::fprintf(stderr, "loaded %lld ms of a file the checks %s\n", static_cast<long long>(ms),
                     accepted ? "accept" : "refuse");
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
