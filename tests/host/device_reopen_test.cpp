// The real device kept through a loss, on SDL's dummy driver: the device stops asking for sound
// (its mix held up from here, as a back-end whose server has gone stops), the sound service
// opens a new one, the music plays on from where it was and an effect is heard again.
#include "malformed_sounds.h"
#include "sound/players.h"
#include "within.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <atomic>
#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

namespace {

namespace fs = std::filesystem;

using testing_support::within;
using testing_support::writeFile;
using namespace std::chrono_literals;

std::atomic<bool> stall{false};
std::atomic<int> mixes{0};

// Hooked into the mixer that is to be lost: its first call after `stall` is set holds the
// device for far longer than its keeper takes to give it up, then lets it close.
void SDLCALL holdUp(int, void*, int, void*)
{
    ++mixes;
    if (stall.exchange(false))
        std::this_thread::sleep_for(8s);
}

TEST(DeviceReopen, TheMusicPlaysOnAndEffectsAreHeardOnANewDevice)
{
    const fs::path folder = fs::current_path() / "device_reopen";
    fs::create_directories(folder);
    // One note of eight beats (4 s at 120 a minute), and a tenth of a second of a wave.
    const testing_support::Bytes note{0x00, 0xc0, 0, 0x00, 0x90, 60, 100, 0x9e, 0x00, 0x80, 60, 0};
    writeFile(folder / "Passport.mid", testing_support::midiFile(0, 480, {note}));
    writeFile(folder / "Fire5c.wav", testing_support::validWave());
    sound::SdlPlayers sound(folder, sound::defaultSoundFonts());
    sound.music.setFileName("Passport.mid");
    sound.music.open();
    sound.music.play();
    ASSERT_TRUE(within([&] { return sound.music.position() >= 300; })) << "no music in a minute";

    // The device stops asking for sound while SDL still says it plays.
    ASSERT_TRUE(Mix_RegisterEffect(MIX_CHANNEL_POST, holdUp, nullptr, nullptr)) << Mix_GetError();
    stall = true;
    ASSERT_TRUE(within([] { return !stall; })) << "the device never asked for sound";
    const std::int64_t stopped = sound.music.position();
    ASSERT_LT(stopped, sound.music.length()) << "the tune ended before the device went";
    ASSERT_TRUE(within([&] { return sound.music.position() > stopped + 200; }))
        << "no new device within a minute: the music stands at " << sound.music.position() << " ms";
    // Closing the old mixer took its hooks: the music now comes from a new one.
    const int mixed = mixes;
    ASSERT_TRUE(within([&] { return sound.music.position() > stopped + 500; }));
    EXPECT_EQ(mixes, mixed) << "the music played on the device that had stopped, never a new one";

    sound.effects.setFileName("Fire5c.wav");
    sound.effects.open();
    sound.effects.play();
    EXPECT_TRUE(within([&] { return sound.effects.position() >= sound.effects.length(); }))
        << "the effect was not heard on the new device";
    fs::remove_all(folder);
}

} // namespace
