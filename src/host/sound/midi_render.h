// MIDI music through FluidSynth, as 16-bit stereo frames at the mixer's rate that the audio
// thread takes without waiting: rendered once by a thread of its own, ahead of the play, or
// for a tune too long to hold, synthesized as it plays.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

struct _fluid_hashtable_t;
struct _fluid_synth_t;
struct _fluid_player_t;

namespace host {

// FluidSynth with one General MIDI soundfont, which it loads itself, its samples only as
// the tune selects them.
class MidiSynth {
public:
    static constexpr int Rate = 44100;

    // Throws game::GameError when the synthesizer cannot be made or the soundfont loaded.
    explicit MidiSynth(const std::filesystem::path& soundFont);
    ~MidiSynth();
    MidiSynth(const MidiSynth&) = delete;
    MidiSynth& operator=(const MidiSynth&) = delete;

    _fluid_synth_t* get() const { return synth_; }

private:
    _fluid_hashtable_t* settings_ = nullptr;
    _fluid_synth_t* synth_ = nullptr;
};

// The first soundfont of a list that exists, and a synthesizer with it loaded, made on a worker
// thread from construction on: loading a soundfont takes tens of milliseconds that Qt's
// start-up can overlap.
class SoundFontLoad {
public:
    explicit SoundFontLoad(const std::vector<std::filesystem::path>& soundFonts);
    ~SoundFontLoad();
    SoundFontLoad(const SoundFontLoad&) = delete;
    SoundFontLoad& operator=(const SoundFontLoad&) = delete;

    // Throws game::GameError when no soundfont is installed; does not wait.
    void need() const;
    // The synthesizer made on the worker, waited for; a later call makes another one on the
    // calling thread. Throws game::GameError when no synthesizer can be had.
    std::unique_ptr<MidiSynth> take();

private:
    std::filesystem::path font_;
    std::string failure_;
    std::future<std::unique_ptr<MidiSynth>> pending_;
};

// Music the mixer's audio thread reads as stereo frames.
class Tune {
public:
    virtual ~Tune() = default;
    std::int64_t frames() const { return frames_; }
    // Writes the frames from `at` on, at most `n`, into `to`; gives how many it wrote, fewer
    // than asked only while the rendering has not got that far. Never waits.
    virtual int read(std::int64_t at, std::int16_t* to, int n) = 0;
    // Before a play from the beginning, while the audio thread does not read.
    virtual void rewind() {}

protected:
    explicit Tune(std::int64_t frames) : frames_(frames) {}
    std::int64_t frames_;
};

// A tune rendered once, mono, by a thread of its own that stays ahead of the play.
class RenderedMidi final : public Tune {
public:
    // Starts rendering at once. Throws game::GameError when the memory or the thread
    // cannot be had.
    RenderedMidi(std::unique_ptr<MidiSynth> synth, std::vector<std::uint8_t> midi, std::int64_t frames);
    ~RenderedMidi() override; // stops the rendering first

    int read(std::int64_t at, std::int16_t* to, int n) override;
    void waitUntilRendered();
    std::int64_t rendered() const { return ready_.load(); }

private:
    void render(std::unique_ptr<MidiSynth> synth, std::vector<std::uint8_t> midi);

    std::unique_ptr<std::int16_t[]> samples_; // pages are touched only as they are rendered
    std::atomic<std::int64_t> ready_{0};      // frames that may be read
    std::atomic<bool> stop_{false};
    std::promise<void> done_;
    std::shared_future<void> finished_;
    std::thread thread_;
};

// A tune too long to hold, synthesized by the audio thread as it plays.
class LiveMidi final : public Tune {
public:
    LiveMidi(std::unique_ptr<MidiSynth> synth, std::vector<std::uint8_t> midi, std::int64_t frames);
    ~LiveMidi() override;

    int read(std::int64_t at, std::int16_t* to, int n) override;
    void rewind() override;

private:
    std::unique_ptr<MidiSynth> synth_;
    std::vector<std::uint8_t> midi_; // the player reads from it
    _fluid_player_t* player_ = nullptr;
};

} // namespace host
