// MIDI music through FluidSynth, as 16-bit stereo frames at the mixer's rate that the audio
// thread takes without waiting: rendered once by a thread of its own, ahead of the play, or
// for a tune too long to hold, synthesized as it plays.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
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

// A synthesizer on its way; get() throws game::GameError when none can be had.
using PendingSynth = std::future<std::unique_ptr<MidiSynth>>;

// A synthesizer made already, as one on its way.
PendingSynth readySynth(std::unique_ptr<MidiSynth> synth);
// The synthesizer, waited for; running short of memory is a game::GameError too.
std::unique_ptr<MidiSynth> waitFor(PendingSynth& synth);

// The first soundfont of a list that exists, and a synthesizer with it loaded, made on a worker
// thread from construction on. Loading the soundfont costs 10 to 20 ms of CPU: the worker runs at
// a low priority, and nothing the windows need waits for it, so on a busy machine it takes no
// time from the start-up.
class SoundFontLoad {
public:
    explicit SoundFontLoad(const std::vector<std::filesystem::path>& soundFonts);
    ~SoundFontLoad();
    SoundFontLoad(const SoundFontLoad&) = delete;
    SoundFontLoad& operator=(const SoundFontLoad&) = delete;

    // Throws game::GameError when no soundfont is installed, when the file is not a soundfont,
    // or when the worker has failed to load it already; does not wait.
    void need();
    // The worker's synthesizer, not waited for; a later call gets one that the thread waiting
    // for it makes. Throws as need() does.
    PendingSynth take();

private:
    std::filesystem::path font_;
    std::string failure_;
    PendingSynth pending_;
    std::unique_ptr<MidiSynth> made_; // the worker's, once need() found it done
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
    // Called on the rendering thread with the description of a synthesizer that could not be
    // had; the tune is silence then.
    using Failed = std::function<void(const std::string& message)>;

    // Starts rendering as soon as the synthesizer is there. Throws game::GameError when the
    // memory or the thread cannot be had.
    RenderedMidi(PendingSynth synth, std::vector<std::uint8_t> midi, std::int64_t frames, Failed failed = {});
    ~RenderedMidi() override; // stops the rendering first

    int read(std::int64_t at, std::int16_t* to, int n) override;
    void waitUntilRendered();
    std::int64_t rendered() const { return ready_.load(); }

private:
    void render(PendingSynth pending, std::vector<std::uint8_t> midi, Failed failed);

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
