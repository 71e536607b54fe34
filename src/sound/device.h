// The audio device on SDL2 + SDL2_mixer, opened once, and the last stage of its mix.
#pragma once

#include "sound/device_keeper.h"
#include "sound/format.h"
#include "sound/synthesizer.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sound {

// Debian's General MIDI soundfonts, the one the game depends on first.
std::vector<std::filesystem::path> defaultSoundFonts();

class SdlAudio final : private DeviceKeeper::Device {
public:
    // Opens the default audio device with a buffer of 1024 frames on a thread of its own, which
    // the first use waits for, and keeps it open: a device that is lost is closed and the
    // default one tried again each second. While none can be had, every load fails with the
    // reason; the game runs on silently.
    explicit SdlAudio(std::filesystem::path folder,
                      const std::vector<std::filesystem::path>& soundFonts = defaultSoundFonts());
    // With a soundfont whose loading has begun already.
    SdlAudio(std::filesystem::path folder, std::shared_ptr<SoundFontLoad> soundFont);
    ~SdlAudio() override;
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    // Throws game::GameError when no sound can be played.
    void need() const;
    // Every use of the mixer but the audio thread's: with whether the device is open, and only
    // while it is (as DeviceKeeper's).
    void withMixer(const std::function<void(bool open)>& use);
    bool whileOpen(const std::function<void()>& use);
    void whenSettled(std::function<void()> use);
    // What the music output hooks into a device opened anew (the mixer's own lock held); null
    // for nothing.
    void onReopen(std::function<void()> hook);
    const std::filesystem::path& folder() const { return folder_; }
    SoundFontLoad& soundFont() const { return *soundFont_; }

    // Audio thread: an effect's frames as the mixer is about to add them, which it then adds as
    // silence. They join the music's in the mix's last stage, before its limiter.
    void holdEffect(std::int16_t* frames, int n);

    struct Mix; // the last stage of the mix, the mixer's post-mix hook

private:
    std::string open() override;
    void opened() override;
    void close() override;
    bool gone() override;
    std::uint64_t calls() override;
    bool paused() override;

    std::filesystem::path folder_;
    std::shared_ptr<SoundFontLoad> soundFont_;
    std::unique_ptr<Mix> mix_; // kept from one device to the next: its limiter goes on
    int device_ = 0;           // SDL's number of the mixer's device, while open
    std::function<void()> reopened_;
    std::string startFailure_;             // the keeper could not start
    std::unique_ptr<DeviceKeeper> keeper_; // made last, ended first: its thread uses the rest
};

} // namespace sound
