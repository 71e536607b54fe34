// Whatever the sound file checks accept, the sound service loads and plays to its end:
// every wave format the checks allow, the valid rows of the malformed-file matrix, MIDI
// forms the checks allow, and the game's own files. Sound plays as fast as it mixes; its
// clock is the count of frames mixed, so nothing here waits on the wall clock.
#include "malformed_sounds.h"
#include "sound_harness.h"

#include <gtest/gtest.h>

namespace {

using testing_support::Bytes;

Bytes load(const std::filesystem::path& path)
{
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

// A PCM wave file of any format the checks allow, `ms` long.
Bytes pcmWave(std::uint16_t channels, std::uint16_t bits, std::uint32_t rate, int ms)
{
    const std::uint32_t align = channels * bits / 8u, frames = rate * std::uint32_t(ms) / 1000;
    Bytes b;
    b.reserve(44 + frames * align);
    const auto text = [&](const char* t) {
        for (int i = 0; i < 4; ++i)
            b.push_back(std::uint8_t(t[i]));
    };
    const auto le = [&](std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            b.push_back(std::uint8_t(v >> (8 * i)));
    };
    text("RIFF");
    le(36 + frames * align, 4);
    text("WAVE");
    text("fmt ");
    le(16, 4);
    le(1, 2);
    le(channels, 2);
    le(rate, 4);
    le(rate * align, 4);
    le(align, 2);
    le(bits, 2);
    text("data");
    le(frames * align, 4);
    for (std::uint32_t i = 0; i < frames * align; ++i)
        b.push_back(std::uint8_t(i * 7));
    return b;
}

struct Differential : ::testing::Test {
    static testing_support::SoundHarness& harness()
    {
        static testing_support::SoundHarness h;
        return h;
    }
};

TEST_F(Differential, EveryAcceptedWavePlaysItsLength)
{
    std::vector<std::pair<std::string, Bytes>> files;
    for (std::uint16_t channels : {1, 2})
        for (std::uint16_t bits : {8, 16, 24, 32})
            for (std::uint32_t rate : {8000, 11025, 22050, 44100, 48000, 96000, 192000})
                files.emplace_back(std::to_string(channels) + " ch, " + std::to_string(bits) + " bits, " +
                                       std::to_string(rate) + " Hz",
                                   pcmWave(channels, bits, rate, 300));
    for (const auto& c : testing_support::malformedWaves())
        if (c.why.empty())
            files.emplace_back("matrix: " + c.label, c.bytes);
    for (const char* name : {"Fire5c.wav", "Hit6a.wav"})
        files.emplace_back(name, load(std::filesystem::path(KVARNBOL_SOUNDS) / name));

    std::atomic<bool> ended{false};
    host::SdlEffects effects(harness().audio());
    effects.setEndHandler([&](std::uint64_t) { ended = true; });
    for (const auto& [label, bytes] : files) {
        SCOPED_TRACE(label);
        harness().write("Fire5c.wav", bytes.data(), bytes.size());
        ASSERT_NO_THROW(host::checkWave(bytes, "Fire5c.wav"));
        std::int64_t ms = -1;
        ASSERT_NO_THROW(ms = effects.load("Fire5c.wav"));
        EXPECT_GT(ms, 0);
        ended = false;
        effects.start(1);
        // The end is seen at the end of a mixer buffer of 23 ms.
        EXPECT_TRUE(harness().playUntil(ended, ms + 100)) << "did not end after " << harness().mixedMs() << " ms";
        EXPECT_GE(harness().mixedMs(), ms - 25) << "ended early";
        effects.unload();
    }
}

TEST_F(Differential, EveryAcceptedMidiPlaysItsLengthAndEnds)
{
    std::vector<std::pair<std::string, Bytes>> files;
    for (const auto& c : testing_support::malformedMidis())
        if (c.why.empty())
            files.emplace_back("matrix: " + c.label, c.bytes);
    files.emplace_back("Passport.mid", load(std::filesystem::path(KVARNBOL_SOUNDS) / "Passport.mid"));

    std::atomic<bool> ended{false};
    host::SdlMusic music(harness().audio());
    music.setEndHandler([&](std::uint64_t) { ended = true; });
    for (const auto& [label, bytes] : files) {
        SCOPED_TRACE(label);
        harness().write("Passport.mid", bytes.data(), bytes.size());
        std::int64_t ms = -1;
        ASSERT_NO_THROW(ms = music.load("Passport.mid"));
        ended = false;
        music.start(1);
        // FluidSynth lets the last notes ring, then waits about 2 s before it ends.
        EXPECT_TRUE(harness().playUntil(ended, ms + 10'000))
            << ms << " ms of music did not end after " << harness().mixedMs() << " ms";
        EXPECT_GE(harness().mixedMs(), ms) << "ended before its last event";
        music.unload();
    }
}

} // namespace
