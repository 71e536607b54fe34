// Whatever the sound file readers accept, the sound service loads and plays to its end:
// every wave encoding, rate and size, the valid rows of the malformed-file matrix, and the
// game's own files; and the music restarts after its last sample whatever the pace of the
// output. Sound plays as fast as it mixes; its clock is the count of frames mixed, so
// nothing here waits on the wall clock.
#include "malformed_sounds.h"
#include "sound/media_player.h"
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
    struct File {
        std::string label;
        Bytes bytes;
        std::int64_t ms = -1; // when known
    };
    std::vector<File> files;
    for (auto& w : testing_support::waveFormats())
        files.push_back({w.label, std::move(w.bytes), w.ms});
    for (std::uint16_t channels : {1, 2})
        for (std::uint16_t bits : {8, 16, 24, 32})
            for (std::uint32_t rate : {8000, 11025, 22050, 44100, 48000, 96000, 192000})
                files.push_back({std::to_string(channels) + " ch, " + std::to_string(bits) + " bits, " +
                                     std::to_string(rate) + " Hz",
                                 pcmWave(channels, bits, rate, 300), 300});
    for (const auto& c : testing_support::malformedWaves())
        if (c.why.empty())
            files.push_back({"matrix: " + c.label, c.bytes});
    for (const char* name : {"Fire5c.wav", "Hit6a.wav"})
        files.push_back({name, load(std::filesystem::path(KVARNBOL_SOUNDS) / name)});

    std::atomic<bool> ended{false};
    sound::SdlEffects effects(harness().audio());
    effects.setEndHandler([&](std::uint64_t) { ended = true; });
    for (const auto& [label, bytes, length] : files) {
        SCOPED_TRACE(label);
        harness().write("Fire5c.wav", bytes.data(), bytes.size());
        std::int64_t ms = -1;
        ASSERT_NO_THROW(ms = effects.load("Fire5c.wav"));
        EXPECT_GT(ms, 0);
        if (length >= 0) {
            EXPECT_NEAR(ms, length, 1);
        }
        ended = false;
        effects.start(1);
        // The end is seen at the end of a mixer buffer of 23 ms.
        EXPECT_TRUE(harness().playUntil(ended, ms + 100)) << "did not end after " << harness().mixedMs() << " ms";
        EXPECT_GE(harness().mixedMs(), ms - 25) << "ended early";
        EXPECT_EQ(effects.playedMs(), ms) << "the mixer took the whole sound";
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
    sound::SdlMusic music(harness().audio());
    music.setEndHandler([&](std::uint64_t) { ended = true; });
    for (const auto& [label, bytes] : files) {
        SCOPED_TRACE(label);
        harness().write("Passport.mid", bytes.data(), bytes.size());
        std::int64_t ms = -1;
        ASSERT_NO_THROW(ms = music.load("Passport.mid"));
        ended = false;
        harness().rendered(music);
        music.start(1);
        // The music is fed to the mixer ahead of the play: this mixer, far faster than a real
        // one, may take silence meanwhile, and counts none.
        EXPECT_TRUE(harness().playUntilEnded(ended))
            << ms << " ms of music did not end in a minute, after " << harness().mixedMs() << " ms";
        EXPECT_GE(harness().mixedMs(), music.currentLengthMs(ms)) << "ended before its tail";
        EXPECT_EQ(music.playedMs(), music.currentLengthMs(ms)) << "the length is what was played";
        EXPECT_LE(music.currentLengthMs(ms), ms) << "the length at the open bounds it";
        music.unload();
    }
}

// The mixer reports to one output of each kind: a second one would take the first one's
// end notices and frame counts without a word.
TEST_F(Differential, ASecondOutputOfAKindIsRefused)
{
    sound::SdlEffects effects(harness().audio());
    EXPECT_THROW(sound::SdlEffects(harness().audio()), std::logic_error);
    sound::SdlMusic music(harness().audio());
    EXPECT_THROW(sound::SdlMusic(harness().audio()), std::logic_error);
}

// The music loop check, once a tick, on an output that takes 2 % fewer or more frames in a
// tick than the tick's second: the restart comes after the tune's last sample, and within a
// tick of it. The test is the mixer's clock: it hands the music hook one buffer after another.
TEST_F(Differential, MusicRestartsAfterItsLastSampleOnASlowOrAFastOutput)
{
    // One note of 1990 ms (a tick is a millisecond) and its release: a slow output has not
    // played it all after two seconds of ticks.
    const Bytes tune{'M',  'T',  'h',  'd', 0,   0,    0,    6,    0,    0,    0,    1,    0x03, 0xe8,
                     'M',  'T',  'r',  'k', 0,   0,    0,    20,   0x00, 0xff, 0x51, 0x03, 0x0f, 0x42,
                     0x40, 0x00, 0x90, 60,  100, 0x8f, 0x46, 0x80, 60,   0,    0x00, 0xff, 0x2f, 0x00};
    harness().write("Passport.mid", tune.data(), tune.size());
    for (const double pace : {0.98, 1.02}) {
        SCOPED_TRACE(pace);
        sound::SdlMusic output(harness().audio());
        sound::MediaPlayer music(output, [] {});
        music.setFileName("Passport.mid");
        music.open();
        music.play();
        harness().rendered(output);
        ASSERT_GT(music.length(), 1990) << "with its release tail";
        const std::int64_t lastSample = output.tune()->frames(), tickFrames = std::int64_t(44100 * pace);
        std::vector<std::uint8_t> buffer(1024 * 4);
        std::int64_t mixed = 0, restart = -1;
        for (int tick = 1; tick <= 8 && restart < 0; ++tick) {
            for (std::int64_t end = tick * tickFrames; mixed < end;) {
                const int n = int(std::min<std::int64_t>(1024, end - mixed));
                output.mix(buffer.data(), n * 4);
                mixed += n;
            }
            music.deliver();
            // The loop check of the surface tick.
            if (music.position() >= music.length()) {
                music.back();
                music.play();
                restart = mixed;
            }
        }
        EXPECT_GE(restart, lastSample) << "cut before its end";
        EXPECT_LE(restart - lastSample, tickFrames) << "more than a tick of silence";
        EXPECT_EQ(music.position(), 0) << "played again from its beginning";
    }
}

} // namespace
