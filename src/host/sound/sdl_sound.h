// The sound service on SDL2 + SDL2_mixer: the audio device, opened once at start-up, and
// the two outputs, wave files on a mixer channel and MIDI music through FluidSynth.
#pragma once

#include "host/sound/midi_render.h"
#include "host/sound/sound_file.h"
#include "host/sound/sound_output.h"

#include <atomic>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

struct Mix_Chunk;
struct _Mix_Music;

namespace host {

// Debian's General MIDI soundfonts, the one the game depends on first.
std::vector<std::filesystem::path> defaultSoundFonts();

// How many files this process has handed to the service's decoders: tests show with it
// that a file the checks refuse never reaches one.
std::uint64_t decoderCalls();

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
    // Throws game::GameError when no MIDI music can be played.
    void needMidi() const;
    const std::filesystem::path& folder() const { return folder_; }
    SoundFontLoad& soundFont() const { return *soundFont_; }

private:
    void open();

    std::filesystem::path folder_;
    std::shared_ptr<SoundFontLoad> soundFont_;
    std::future<void> opening_; // everything below is written by it
    std::string failure_;       // empty once the device is open
    std::string midiFailure_;   // empty while MIDI music can be played
};

// Wave files, decoded into memory, on the mixer's one channel.
class SdlEffects final : public SoundOutput {
public:
    static constexpr std::size_t FileCap = 4u << 20; // with MaxWaveSeconds, bounds the decoded size

    explicit SdlEffects(SdlAudio& audio);
    ~SdlEffects() override;

    void setEndHandler(EndHandler handler) override { handler_ = std::move(handler); }
    std::int64_t load(const std::string& name) override;
    void unload() override;
    void start(std::uint64_t token) override;
    void pause() override;
    void resume(std::uint64_t token) override;

    void finished(); // audio thread

private:
    SdlAudio& audio_;
    EndHandler handler_;
    Mix_Chunk* chunk_ = nullptr;
    std::atomic<std::uint64_t> armed_{0}; // token of the play whose end is reported
};

// A decoded MIDI file: rendered once into wave data that the mixer streams, or, for a tune too
// long to hold, synthesized while it plays. Its synthesizer is made on another thread from the
// start of the program.
struct PreparedMusic {
    static constexpr std::int64_t RenderedCapMs = 5 * 60 * 1000; // 26 MB of wave data

    Bytes data;                           // the decoder reads from it while the music plays
    std::shared_ptr<RenderedMidi> render; // outlives the music that reads it
    std::shared_ptr<_Mix_Music> music;
    std::int64_t lengthMs = 0;
};
PreparedMusic prepareMusic(const SdlAudio& audio, const std::string& name);

// MIDI music through FluidSynth, played once per start: never the mixer's endless loop.
class SdlMusic final : public SoundOutput {
public:
    static constexpr std::size_t FileCap = 1u << 20;

    explicit SdlMusic(SdlAudio& audio);
    ~SdlMusic() override;

    void setEndHandler(EndHandler handler) override { handler_ = std::move(handler); }
    std::int64_t load(const std::string& name) override;
    void unload() override;
    void start(std::uint64_t token) override;
    void pause() override;
    void resume(std::uint64_t token) override;

    void finished(); // audio thread

private:
    SdlAudio& audio_;
    EndHandler handler_;
    PreparedMusic loaded_;
    std::atomic<std::uint64_t> armed_{0};
};

} // namespace host
