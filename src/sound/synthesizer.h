// FluidSynth with the system's General MIDI soundfont, loaded on a worker of its own.
#pragma once

#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct _fluid_hashtable_t;
struct _fluid_synth_t;

namespace sound {

struct SoundFontIndex;
struct TunePresets;

// FluidSynth's settings for the game's synthesizer.
using SynthSettings = std::unique_ptr<_fluid_hashtable_t, void (*)(_fluid_hashtable_t*)>;
// Made under sdlStartUpLock; null when FluidSynth cannot make them.
SynthSettings synthSettings();

// FluidSynth with one General MIDI soundfont, its samples loaded only as the tune selects
// them: the whole soundfont, or only the presets a tune can select.
class MidiSynth {
public:
    // Throws game::GameError when the synthesizer cannot be made or the soundfont loaded.
    explicit MidiSynth(const std::filesystem::path& soundFont);
    // With its settings made already.
    MidiSynth(const std::filesystem::path& soundFont, SynthSettings settings);
    // The soundfont's preset data read, for load() to make the synthesizer and give it only
    // what a tune selects. A soundfont that cannot be cut is loaded whole at once. Throws as above.
    static std::unique_ptr<MidiSynth> prepared(const std::filesystem::path& soundFont, SynthSettings settings);
    ~MidiSynth();
    MidiSynth(const MidiSynth&) = delete;
    MidiSynth& operator=(const MidiSynth&) = delete;

    // Loads the presets the tune can select, or the whole soundfont when they cannot be told or
    // cut; nothing once a soundfont is loaded. Throws game::GameError when none can be loaded.
    void load(const TunePresets& tune);

    _fluid_synth_t* get() const { return synth_; }

    // The synthesizer starts with fewer voices than FluidSynth's default. Whether, since watch()
    // on this thread, it may have rendered otherwise than with them: FluidSynth said it took a
    // voice from a note still playing, or warned of anything (its event queue full), or all
    // its voices are busy. Then widen() makes it again with FluidSynth's own.
    bool crowded() const;
    void watch();
    // False when the synthesizer or its soundfont cannot be had again.
    bool widen();

private:
    struct Unloaded {};
    MidiSynth(const std::filesystem::path& soundFont, SynthSettings settings, Unloaded);
    void makeSynth();
    void loadWhole();
    bool loadCut(const TunePresets& tune);
    bool loadRemembered();

    std::filesystem::path font_;
    std::shared_ptr<const SoundFontIndex> index_; // till the soundfont is loaded
    std::string cutName_;                         // the name FluidSynth opens the cut by
    bool loaded_ = false;
    int voices_ = 0, fullVoices_ = 256; // made with, and FluidSynth's default
    unsigned complaintsBefore_ = 0;
    _fluid_hashtable_t* settings_ = nullptr;
    _fluid_synth_t* synth_ = nullptr;
};

// SDL's audio start-up and FluidSynth's settings, which look at SDL's audio state, may be made
// on threads of their own: each holds this lock, so that neither sees the other half done.
std::mutex& sdlStartUpLock();

// A synthesizer on its way; get() throws game::GameError when none can be had.
using PendingSynth = std::future<std::unique_ptr<MidiSynth>>;

// A synthesizer made already, as one on its way.
PendingSynth readySynth(std::unique_ptr<MidiSynth> synth);
// The synthesizer, waited for; running short of memory is a game::GameError too.
std::unique_ptr<MidiSynth> waitFor(PendingSynth& synth);

// The first soundfont of a list that exists, and a synthesizer for it, prepared on a worker
// thread from construction on: the soundfont's preset data read. Only once the tune is known are
// the synthesizer made and the tune's presets parsed, by the thread that waits for it (a few ms);
// a soundfont that cannot be cut is loaded whole on the worker. Loading the whole costs 10 to 20 ms of CPU,
// which the worker takes at the windows' own priority: at a lower one a busy machine starves it
// for a second and more, and the music starts long after the window shows. Nothing the windows
// need waits for it.
// The synthesizer's settings are made before the worker starts, so an audio device opened after
// this never holds it back: SDL's audio start can take tens of milliseconds (it connects to
// D-Bus, a sound server), all of them on the way to the first note.
class SoundFontLoad {
public:
    explicit SoundFontLoad(const std::vector<std::filesystem::path>& soundFonts);
    ~SoundFontLoad();
    SoundFontLoad(const SoundFontLoad&) = delete;
    SoundFontLoad& operator=(const SoundFontLoad&) = delete;

    // Throws game::GameError when no soundfont is installed, when the file is not a soundfont,
    // or when the worker has failed to load it already; does not wait.
    void need();
    // The worker's synthesizer, not waited for, with only the presets `tune` can select (by
    // default every one), loaded by the thread that waits for it; a later call gets one that
    // thread makes. Throws as need() does.
    PendingSynth take(const TunePresets& tune);
    PendingSynth take();

private:
    std::filesystem::path font_;
    std::string failure_;
    PendingSynth pending_;
    std::unique_ptr<MidiSynth> made_; // the worker's, once need() found it done
    std::thread worker_;
};

// FluidSynth 2.3 does not check every allocation: short of memory it dies by SIGSEGV.
// Whether there is room enough left for it, its soundfont and a tune.
bool roomForFluidSynth();

} // namespace sound
