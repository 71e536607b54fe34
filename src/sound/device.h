// The audio device on SDL2 + SDL2_mixer, opened once, and the last stage of its mix.
#pragma once

#include "sound/format.h"
#include "sound/synthesizer.h"

#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace sound {

// Debian's General MIDI soundfonts, the one the game depends on first.
std::vector<std::filesystem::path> defaultSoundFonts();

class SdlAudio {
public:
    // Opens the audio device with a buffer of 1024 frames on a worker thread, which the first
    // use waits for. When it cannot, the reason is kept and every load fails with it; the game
    // runs on silently.
    explicit SdlAudio(std::filesystem::path folder,
                      const std::vector<std::filesystem::path>& soundFonts = defaultSoundFonts());
    // With a soundfont whose loading has begun already.
    SdlAudio(std::filesystem::path folder, std::shared_ptr<SoundFontLoad> soundFont);
    ~SdlAudio();
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    // Throws game::GameError when no sound can be played.
    void need() const;
    const std::filesystem::path& folder() const { return folder_; }
    SoundFontLoad& soundFont() const { return *soundFont_; }

    // Audio thread: an effect's frames as the mixer is about to add them, which it then adds as
    // silence. They join the music's in the mix's last stage, before its limiter.
    void holdEffect(std::int16_t* frames, int n);

    struct Mix; // the last stage of the mix, the mixer's post-mix hook

private:
    void open();

    std::filesystem::path folder_;
    std::shared_ptr<SoundFontLoad> soundFont_;
    std::future<void> opening_; // everything below is written by it
    std::string failure_;       // empty once the device is open
    std::unique_ptr<Mix> mix_;
};

} // namespace sound
