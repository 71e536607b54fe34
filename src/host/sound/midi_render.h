// MIDI music rendered once into wave data by FluidSynth, so that playing it, and every loop
// of it, costs no synthesis: the mixer streams it like a wave file. The synthesizer loads
// only the instruments the tune selects, and is freed once the tune is rendered.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

struct SDL_RWops;
struct _fluid_hashtable_t;
struct _fluid_synth_t;

namespace host {

class SoundFontTable;

// FluidSynth at the rate of the rendered music, for one General MIDI soundfont, which it loads
// for one tune: only the presets the tune selects when the soundfont's table can be read.
class MidiSynth {
public:
    static constexpr int Rate = 44100;

    enum class Load { CutDown, Whole };

    // Makes the synthesizer and reads the soundfont's preset table (for Load::CutDown).
    explicit MidiSynth(std::filesystem::path soundFont, Load load = Load::CutDown);
    ~MidiSynth();
    MidiSynth(const MidiSynth&) = delete;
    MidiSynth& operator=(const MidiSynth&) = delete;

    // Loads what the tune needs of the soundfont. Throws game::GameError when it cannot.
    void loadFor(std::span<const std::uint8_t> midi);
    _fluid_synth_t* get() const { return synth_; }

private:
    void release();

    std::filesystem::path font_;
    std::unique_ptr<SoundFontTable> table_; // null when the whole soundfont is loaded
    _fluid_hashtable_t* settings_ = nullptr;
    _fluid_synth_t* synth_ = nullptr;
};

// The first soundfont of a list that exists, and a synthesizer for it made on a worker thread
// from construction on, with the soundfont's preset table read: FluidSynth's first synthesizer
// of a process takes milliseconds that Qt's start-up can overlap.
class SoundFontLoad {
public:
    explicit SoundFontLoad(const std::vector<std::filesystem::path>& soundFonts);
    ~SoundFontLoad();
    SoundFontLoad(const SoundFontLoad&) = delete;
    SoundFontLoad& operator=(const SoundFontLoad&) = delete;

    // Empty when none of the list exists.
    const std::filesystem::path& font() const { return font_; }
    // Throws game::GameError when no soundfont is installed; does not wait.
    void need() const;
    // The synthesizer made on the worker, waited for; a later call makes another one on the
    // calling thread. Throws game::GameError when no soundfont is installed.
    std::unique_ptr<MidiSynth> take();

private:
    std::filesystem::path font_;
    std::string failure_;
    std::future<std::unique_ptr<MidiSynth>> pending_;
};

// A tune rendered by a thread of its own into the image of a wave file (mono, 16 bits, at
// the synthesizer's rate) of a length fixed in advance, ahead of the mixer that reads it.
class RenderedMidi {
public:
    // Starts rendering at once; frees the synthesizer when done.
    RenderedMidi(std::unique_ptr<MidiSynth> synth, std::span<const std::uint8_t> midi, std::int64_t lengthMs);
    ~RenderedMidi(); // stops the rendering first
    RenderedMidi(const RenderedMidi&) = delete;
    RenderedMidi& operator=(const RenderedMidi&) = delete;

    // A reader of the wave image; it must be closed before this object dies. A read of bytes
    // not rendered yet waits for them, but never long in the audio thread: past the wait it
    // reads silence in their place.
    SDL_RWops* reader();
    // Ends the rendering early; what is left reads as silence.
    void stop();
    void waitUntilRendered();
    std::size_t size() const { return size_; }

private:
    void render(std::unique_ptr<MidiSynth> synth, std::vector<std::uint8_t> midi);
    void publish(std::size_t ready, bool done);
    std::size_t read(std::size_t at, std::uint8_t* to, std::size_t n);

    std::size_t size_;
    std::unique_ptr<std::uint8_t[]> image_; // pages are touched only as they are rendered
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t ready_ = 0; // bytes of the image that may be read
    bool done_ = false;
    bool stop_ = false;
    std::thread thread_;
};

} // namespace host
