// The sound service on SDL2 + SDL2_mixer: the audio device, opened once at start-up, and
// the two outputs, wave files on a mixer channel and MIDI music through FluidSynth.
#pragma once

#include "sound/midi_render.h"
#include "sound/sound_output.h"
#include "sound/wave_file.h"

#include <atomic>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

struct Mix_Chunk;
struct soxr;

namespace sound {

// Debian's General MIDI soundfonts, the one the game depends on first.
std::vector<std::filesystem::path> defaultSoundFonts();

class SdlAudio {
public:
    static constexpr int Rate = MixerRate; // the mixer's: 16-bit stereo frames at this rate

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

// What both outputs keep of a play: the token whose end is reported, and the frames the
// mixer has taken of it.
class SdlOutput : public SoundOutput {
public:
    SdlOutput() = default;
    SdlOutput(const SdlOutput&) = delete;
    SdlOutput& operator=(const SdlOutput&) = delete;

    void setEndHandler(EndHandler handler) override { handler_ = std::move(handler); }
    std::int64_t playedMs() const override { return frames_.load() * 1000 / SdlAudio::Rate; }

    void finished(); // audio thread: the armed play ran to its end

protected:
    EndHandler handler_;
    std::atomic<std::uint64_t> armed_{0}; // token of the play whose end is reported
    std::atomic<std::int64_t> frames_{0}; // of the play, as the mixer took them
};

// Wave files, decoded into memory, on the mixer's one channel.
class SdlEffects final : public SdlOutput {
public:
    // A file alone past the bound of a load cannot fit: it is not read.
    static constexpr std::size_t FileCap = MaxEffectBytes;

    // One at a time: the mixer reports the channel's end to one output.
    explicit SdlEffects(SdlAudio& audio);
    ~SdlEffects() override;

    std::int64_t load(const std::string& name) override;
    void unload() override;
    void start(std::uint64_t token) override;
    void pause() override;
    void resume(std::uint64_t token) override;

    // Audio thread: `n` frames of the play are about to be mixed.
    void mixed(std::int16_t* frames, int n)
    {
        audio_.holdEffect(frames, n);
        frames_ += n;
    }

    // A resampler to the mixer's rate from `rate`, fresh for a new sound.
    soxr* resamplerFrom(int rate);

private:
    SdlAudio& audio_;
    Mix_Chunk* chunk_ = nullptr;
    // The last resampler, kept with its filters for the next load at its rate: the cues open
    // the same files again and again, and designing the filters costs more than the sound.
    std::unique_ptr<soxr, void (*)(soxr*)> resampler_{nullptr, nullptr};
    int resamplerRate_ = 0;
};

// MIDI music through FluidSynth, fed to the mixer by its music hook, played once per start:
// never the mixer's endless loop.
class SdlMusic final : public SdlOutput {
public:
    static constexpr std::size_t FileCap = 1u << 20;
    // A tune this long with its tail stays whole in memory (32 MB); a longer one is rendered
    // into a buffer this far ahead of the play (3.5 MB), again at every play.
    static constexpr std::int64_t WholeCapMs = 3 * 60 * 1000;
    static constexpr std::int64_t AheadMs = 20 * 1000;

    // One at a time, as the mixer has one music hook.
    explicit SdlMusic(SdlAudio& audio);
    ~SdlMusic() override;

    std::int64_t load(const std::string& name) override;
    void unload() override;
    void start(std::uint64_t token) override;
    void pause() override;
    void resume(std::uint64_t token) override;
    std::int64_t currentLengthMs(std::int64_t loadedMs) const override;

    // What the mixer's music hook does with a buffer of `bytes` (audio thread, or a test
    // that drives the mixer's clock itself).
    void mix(std::uint8_t* stream, int bytes);
    MidiStream* tune() const { return tune_.get(); }
    void setFailureHandler(FailureHandler handler) override { failed_ = std::move(handler); }

private:
    template <class F> void withMixerHeld(F change);

    SdlAudio& audio_;
    FailureHandler failed_;
    std::unique_ptr<MidiStream> tune_;
    bool hooked_ = false;
    bool playing_ = false; // read by the audio thread; changed only while it is held off
};

} // namespace sound
