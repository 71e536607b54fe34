// Fuzz target: the music's loading path on any file content, rendered by FluidSynth. A file
// the reader refuses never reaches FluidSynth; one it accepts plays for its length and ends.
#include "sound/midi_reader.h"
#include "sound_harness.h"

#include <algorithm>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static testing_support::SoundHarness harness;
    static std::atomic<bool> ended{false};
    static sound::SdlMusic music(harness.audio());
    static const bool wired = (music.setEndHandler([](std::uint64_t) { ended = true; }), true);
    (void)wired;
    // Long music is played this far only, then halted: a fuzz input must stay quick.
    constexpr std::int64_t PlayedMs = 20'000, TailMs = 10'000;

    const std::string name = "Passport.mid";
    harness.write(name, data, size);
    bool accepted = true;
    try {
        sound::readMidi({data, size}, name);
    } catch (const game::GameError&) {
        accepted = false;
    }
    std::int64_t ms = 0;
    try {
        ms = music.load(name);
    } catch (const game::GameError& e) {
        if (accepted) {
            std::fprintf(stderr, "the reader accepts what the service refuses: %s\n", e.what());
            std::abort();
        }
        return 0;
    }
    ended = false;
    harness.rendered(music);
    music.start(1);
    const bool done = harness.playUntil(ended, std::min(ms, PlayedMs) + TailMs);
    // The open gives the most the tune can last; its tail's end is learned as it renders.
    const std::int64_t heard = music.playedMs(), length = music.currentLengthMs(ms);
    if ((done && heard < length - 1) || (!done && length <= PlayedMs)) {
        std::fprintf(stderr, "music of %lld ms %s after %lld ms\n", static_cast<long long>(length),
                     done ? "ended" : "did not end", static_cast<long long>(heard));
        std::abort();
    }
    music.unload();
    return 0;
}
