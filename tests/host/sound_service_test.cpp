// The sound service alone, without the Qt host, so that ThreadSanitizer can watch its threads:
// the soundfont's worker and the device's opening at once, the rendering thread against the
// reader, and the mix of an effect over the music as SDL's disk driver records it.
#include "malformed_sounds.h"
#include "sound/midi_reader.h"
#include "sound/midi_stream.h"
#include "sound/players.h"
#include "within.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fluidsynth.h>
#include <fstream>
#include <gtest/gtest.h>
#include <numbers>
#include <sndfile.h>
#include <thread>

namespace {

namespace fs = std::filesystem;
using testing_support::Bytes;
using Clock = std::chrono::steady_clock;

using testing_support::within;
using testing_support::writeFile;

// The rendering thread's end of a pass, held while `holdPasses` is set: the test rewinds the
// tune in the moment between its last frame and the rendering's look at what comes next.
std::atomic<bool> holdPasses{false}, passHeld{false}, letGo{false};

} // namespace

extern "C" void __real_delete_fluid_player(fluid_player_t* player);
extern "C" void __wrap_delete_fluid_player(fluid_player_t* player)
{
    __real_delete_fluid_player(player);
    if (!holdPasses)
        return;
    passHeld = true;
    for (const auto until = Clock::now() + std::chrono::minutes(1); !letGo && Clock::now() < until;)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    passHeld = letGo = false;
}

namespace {

// A tune longer than its buffer, rewound just after its last frame was read, as the rendering
// finishes its pass: each play is heard whole.
TEST(SoundService, ARewindJustAfterTheLastFrameIsReadPlaysTheTuneAgain)
{
    const Bytes note{0x00, 0xc0, 0, 0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0};
    const sound::MidiFile midi = sound::readMidi(testing_support::midiFile(0, 480, {note}), "m.mid");
    sound::MidiStream tune(sound::readySynth(std::make_unique<sound::MidiSynth>(sound::defaultSoundFonts().front())),
                           midi.bytes, midi.lengthMs * sound::MixerRate / 1000, sound::MixerRate / 20);
    ASSERT_FALSE(tune.whole());
    std::vector<std::int16_t> buffer(2 * 1024);
    struct Hold {
        Hold() { holdPasses = true; }
        ~Hold() { holdPasses = false, letGo = true; } // also when the test fails: the tune's end is not held
    } hold;
    for (int play = 0; play < 3; ++play) {
        SCOPED_TRACE(play);
        std::int64_t at = 0;
        auto lastFrame = Clock::now();
        while (at < tune.frames()) {
            const int n = tune.read(at, buffer.data(), 1024);
            at += n;
            if (n > 0)
                lastFrame = Clock::now();
            else if (Clock::now() - lastFrame > std::chrono::seconds(30))
                FAIL() << "no frame after frame " << at << " for 30 s: the rendering stopped";
            else
                std::this_thread::yield();
        }
        EXPECT_TRUE(within([] { return passHeld.load(); })) << "the pass did not end";
        tune.rewind();
        letGo = true;
    }
}

// A tune kept compressed, read by a thread of its own as the audio thread reads it: the
// rendering runs ahead into the store, the buffer is filled from it as it is read, and every
// play after a rewind is the first one's frames.
TEST(SoundService, AStoredTuneIsDecodedAsItIsRead)
{
    const Bytes notes{0x00, 0xc0, 0,    0x00, 0x90, 60,   100,  0x60, 0x80, 60,   0,    0x00, 0x90, 64,
                      100,  0x60, 0x80, 64,   0,    0x00, 0x90, 67,   100,  0x60, 0x80, 67,   0};
    const sound::MidiFile midi = sound::readMidi(testing_support::midiFile(0, 480, {notes}), "m.mid");
    sound::MidiStream tune(sound::readySynth(std::make_unique<sound::MidiSynth>(sound::defaultSoundFonts().front())),
                           midi.bytes, midi.lengthMs * sound::MixerRate / 1000, sound::MixerRate / 10, {}, 1u << 20);
    ASSERT_FALSE(tune.whole());
    std::vector<std::vector<std::int16_t>> plays(3);
    std::thread audio([&] {
        std::int16_t buffer[2 * 512];
        for (auto& heard : plays) {
            tune.rewind(); // between plays the audio thread does not read
            auto lastFrame = Clock::now();
            for (std::int64_t at = 0; at < tune.frames() && Clock::now() - lastFrame < std::chrono::seconds(30);) {
                const int n = tune.read(at, buffer, 512);
                heard.insert(heard.end(), buffer, buffer + 2 * n);
                at += n;
                if (n > 0)
                    lastFrame = Clock::now();
                else
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    });
    audio.join();
    EXPECT_TRUE(tune.stored());
    EXPECT_EQ(plays[0].size(), std::size_t(2 * tune.frames())) << "the first play stopped short";
    EXPECT_TRUE(plays[1] == plays[0]) << "the second play is not the first one's frames";
    EXPECT_TRUE(plays[2] == plays[0]) << "the third play is not the first one's frames";
}

// The soundfont's worker and the device's worker start together, as the program starts them,
// and the music is heard: again and again, for the start-ups to meet in every order.
TEST(SoundService, StartsUpAgainAndAgain)
{
    const char* recording = std::getenv("SDL_DISKAUDIOFILE");
    ASSERT_NE(recording, nullptr) << "run with SDL's disk driver";
    const fs::path folder = fs::path(recording).parent_path() / "sound_service_start";
    fs::create_directories(folder);
    writeFile(folder / "Passport.mid", testing_support::validMidi());
    for (int run = 0; run < 8; ++run) {
        SCOPED_TRACE(run);
        sound::SdlPlayers sound(folder, sound::defaultSoundFonts());
        sound.music.setFileName("Passport.mid");
        sound.music.open();
        sound.music.play();
        ASSERT_TRUE(within([&] { return sound.music.position() > 0; })) << "no music in a minute";
    }
    fs::remove_all(folder);
}

// The dense tune of 16 channels at full velocity as "Passport.mid", and a sine at full scale
// as "Fire5c.wav" started over it, through the players as the program makes them. The
// recording holds both, and no sample at full scale.
TEST(SoundService, AFullScaleEffectOverADenseTuneIsNotClipped)
{
    const char* recording = std::getenv("SDL_DISKAUDIOFILE");
    ASSERT_NE(recording, nullptr) << "run with SDL's disk driver";
    const fs::path folder = fs::path(recording).parent_path() / "sound_service";
    fs::remove_all(folder);
    fs::create_directories(folder);

    Bytes loud;
    for (std::uint8_t ch = 0; ch < 16; ++ch)
        loud.insert(loud.end(), {0x00, std::uint8_t(0xb0 | ch), 7, 127, 0x00, std::uint8_t(0xb0 | ch), 11, 127});
    for (std::uint8_t ch = 0; ch < 16; ++ch)
        for (std::uint8_t key : {36, 38, 48, 52, 55, 60})
            loud.insert(loud.end(), {0x00, std::uint8_t(0x90 | ch), std::uint8_t(key + ch % 5), 127});
    loud.insert(loud.end(), {0x8f, 0x00, 0xb0, 123, 0}); // 2 s at 120 beats a minute
    writeFile(folder / "Passport.mid", testing_support::midiFile(0, 480, {loud}));
    const int rate = sound::MixerRate; // the mixer's: nothing is resampled
    constexpr double EffectHz = 3000;  // 60 cycles in 20 ms
    std::vector<float> sine(std::size_t(rate) * 3 / 2);
    for (std::size_t i = 0; i < sine.size(); ++i)
        sine[i] = float(std::sin(2 * std::numbers::pi * EffectHz * double(i) / rate));
    writeFile(folder / "Fire5c.wav", testing_support::sndfileWave(SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, rate, sine));
    {
        sound::SdlPlayers sound(folder, sound::defaultSoundFonts());
        sound.music.setFileName("Passport.mid");
        sound.music.open();
        sound.music.play();
        ASSERT_TRUE(within([&] { return sound.music.position() >= 500; })) << "no music in a minute";
        sound.effects.setFileName("Fire5c.wav");
        sound.effects.open();
        sound.effects.play();
        ASSERT_TRUE(within([&] { return sound.effects.position() >= sound.effects.length(); }))
            << "the effect did not end in a minute";
    }
    std::ifstream f(recording, std::ios::binary);
    std::vector<std::int16_t> pcm;
    for (std::int16_t s; f.read(reinterpret_cast<char*>(&s), sizeof s);)
        pcm.push_back(s);
    ASSERT_GT(pcm.size(), std::size_t(2 * rate)) << "less than a second recorded";
    int peak = 0, atPeak = 0;
    for (std::size_t i = 0; i < pcm.size(); ++i)
        if (std::abs(int(pcm[i])) > peak)
            peak = std::abs(int(pcm[i])), atPeak = int(i);
    EXPECT_LT(peak, 32767) << "clipped at frame " << atPeak / 2;
    EXPECT_GT(peak, 28000) << "not at -1 dBFS where both play";
    double effect = 0; // the loudest 20 ms of its pitch, on the left (Goertzel)
    const std::size_t n = std::size_t(rate) / 50;
    for (std::size_t at = 0; at + 2 * n <= pcm.size(); at += 2 * n) {
        const double k = 2 * std::cos(2 * std::numbers::pi * EffectHz / rate);
        double s1 = 0, s2 = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const double v = pcm[at + 2 * i] / 32768.0 + k * s1 - s2;
            s2 = s1, s1 = v;
        }
        effect = std::max(effect, 2 * std::sqrt(std::max(s1 * s1 + s2 * s2 - k * s1 * s2, 0.0)) / double(n));
    }
    EXPECT_GT(effect, 0.25) << "the effect is not heard";
    fs::remove_all(folder);
}

} // namespace
