// What the loading fuzz targets and the differential test share: the real sound service on
// SDL's disk driver into /dev/null with no delay, so that sound plays as fast as the machine
// mixes it; a private sound folder; and a count of the frames mixed, the clock by which a
// play must end.
#pragma once

#include "game/error.h"
#include "sound/outputs.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

namespace testing_support {

class SoundHarness {
public:
    SoundHarness()
    {
        ::setenv("SDL_AUDIODRIVER", "disk", 1);
        ::setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
        ::setenv("SDL_DISKAUDIODELAY", "0", 1);
        std::string dir = (std::filesystem::temp_directory_path() / "kvarnbol-fuzz-XXXXXX").string();
        if (!::mkdtemp(dir.data()))
            std::abort();
        folder_ = dir;
        audio_.emplace(folder_);
        audio_->need();
        Mix_RegisterEffect(MIX_CHANNEL_POST, &SoundHarness::mixed, nullptr, this);
        // The mixer's device is the only one open, so SDL numbers it 2. Paused between
        // inputs, the mixing thread does not spin.
        if (SDL_GetAudioDeviceStatus(Device) != SDL_AUDIO_PLAYING)
            std::abort();
        SDL_PauseAudioDevice(Device, 1);
    }

    ~SoundHarness()
    {
        audio_.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    SoundHarness(const SoundHarness&) = delete;
    SoundHarness& operator=(const SoundHarness&) = delete;

    sound::SdlAudio& audio() { return *audio_; }

    void write(const std::string& name, const std::uint8_t* data, std::size_t size)
    {
        std::ofstream(folder_ / name, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }

    // Plays until `ended` or until `limitMs` of sound has been mixed; gives whether it ended.
    bool playUntil(const std::atomic<bool>& ended, std::int64_t limitMs)
    {
        frames_ = 0;
        SDL_PauseAudioDevice(Device, 0);
        while (!ended && frames_ < limitMs * 44100 / 1000)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        SDL_PauseAudioDevice(Device, 1);
        return ended;
    }
    // Plays until `ended`, for at most a minute; gives whether it ended. For music fed as it
    // plays, which this mixer outruns: meanwhile it takes silence, and counts none.
    bool playUntilEnded(const std::atomic<bool>& ended)
    {
        frames_ = 0;
        SDL_PauseAudioDevice(Device, 0);
        for (const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
             !ended && std::chrono::steady_clock::now() < until;)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        SDL_PauseAudioDevice(Device, 1);
        return ended;
    }
    std::int64_t mixedMs() const { return frames_ * 1000 / 44100; }

    // This mixer runs far faster than the music is rendered; a real one, far slower. Music
    // is played here once it is rendered, as it would be heard.
    static void rendered(sound::SdlMusic& music)
    {
        if (auto* tune = music.tune())
            tune->waitUntilRendered();
    }

private:
    static constexpr SDL_AudioDeviceID Device = 2;
    static void SDLCALL mixed(int, void*, int bytes, void* self)
    {
        static_cast<SoundHarness*>(self)->frames_ += bytes / 4;
    }

    std::filesystem::path folder_;
    std::optional<sound::SdlAudio> audio_;
    std::atomic<std::int64_t> frames_{0};
};

} // namespace testing_support
