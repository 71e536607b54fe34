#include "sound/synthesizer.h"

#include "game/error.h"
#include "sound/format.h"
#include "sound/soundfont_cut.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <fluidsynth.h>
#include <malloc.h>
#include <map>
#include <new>
#include <sys/mman.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace sound {
namespace {

// FluidSynth 2.3 does not check every allocation: short of memory (a tight `ulimit -v`) it
// dies by SIGSEGV in fluid_synth_sfload and in the rendering. It is called only with this
// much address space left over, which covers what it takes for TimGM6mb and a tune.
constexpr std::size_t FluidSynthHeadroom = 128u << 20;

bool addressSpaceLeft(std::size_t bytes)
{
    void* p = ::mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED)
        return false;
    ::munmap(p, bytes);
    return true;
}

// The voices a synthesizer starts with. A synthesizer of fewer voices than FluidSynth's 256
// renders the very same frames for as long as it never has all of them busy: voices are taken
// in the same order, and its queues are only ever as full as its voices make them. 64 take
// 2.0 MB less than 256; "Passport.mid" keeps 18 busy at most, the benchmarks' tunes 37.
constexpr int FirstVoices = 64;

// What FluidSynth has had to say on this thread: a warning (its event queue full, a voice it
// could not have), or that it took a voice from a note still playing.
thread_local unsigned complaints = 0;

void heard(int level, const char* message, void*)
{
    if (level != FLUID_DBG || std::strncmp(message, "Polyphony exceeded", 18) == 0)
        ++complaints;
}

// FluidSynth writes its errors and warnings to the standard error; the game reports a
// failure in its own box and logs nothing. What it says is only counted.
void quietFluidSynth()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (const int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
            fluid_set_log_function(level, level == FLUID_INFO ? nullptr : heard, nullptr);
    });
}

// The cuts FluidSynth may open, by the name it was given: it opens one again to load samples
// for as long as the synthesizer lives.
std::mutex cutsLock;
std::map<std::string, std::shared_ptr<const SoundFontCut>> cuts;

std::string rememberCut(SoundFontCut cut)
{
    static std::atomic<unsigned> made = 0;
    std::string name = cut.file.string() + "#presets-" + std::to_string(++made);
    std::lock_guard lock(cutsLock);
    cuts[name] = std::make_shared<const SoundFontCut>(std::move(cut));
    return name;
}

void forgetCut(const std::string& name)
{
    std::lock_guard lock(cutsLock);
    cuts.erase(name);
}

struct CutFile {
    std::shared_ptr<const SoundFontCut> cut;
    int fd = -1;
    std::uint64_t at = 0;
};

void* openCut(const char* name)
{
    std::shared_ptr<const SoundFontCut> cut;
    {
        std::lock_guard lock(cutsLock);
        if (const auto found = cuts.find(name); found != cuts.end())
            cut = found->second;
    }
    const int fd = cut ? ::open(cut->file.c_str(), O_RDONLY | O_CLOEXEC) : -1;
    struct stat st {};
    // A file changed since it was read is not the one the cut was made of.
    if (fd < 0 || ::fstat(fd, &st) != 0 || std::uint64_t(st.st_size) != cut->fileSize) {
        if (fd >= 0)
            ::close(fd);
        return nullptr;
    }
    auto* file = new (std::nothrow) CutFile{std::move(cut), fd};
    if (!file)
        ::close(fd);
    return file;
}

int readCut(void* buffer, fluid_long_long_t count, void* handle)
{
    auto* file = static_cast<CutFile*>(handle);
    if (count < 0 || !file->cut->read(file->at, static_cast<std::uint8_t*>(buffer), std::uint64_t(count), file->fd))
        return FLUID_FAILED;
    file->at += std::uint64_t(count);
    return FLUID_OK;
}

int seekCut(void* handle, fluid_long_long_t offset, int origin)
{
    auto* file = static_cast<CutFile*>(handle);
    const auto size = fluid_long_long_t(file->cut->size());
    const fluid_long_long_t from = origin == SEEK_SET ? 0 : origin == SEEK_CUR ? fluid_long_long_t(file->at) : size;
    if ((origin != SEEK_SET && origin != SEEK_CUR && origin != SEEK_END) || offset < -from || offset > size - from)
        return FLUID_FAILED;
    file->at = std::uint64_t(from + offset);
    return FLUID_OK;
}

fluid_long_long_t tellCut(void* handle)
{
    return fluid_long_long_t(static_cast<CutFile*>(handle)->at);
}

int closeCut(void* handle)
{
    auto* file = static_cast<CutFile*>(handle);
    ::close(file->fd);
    delete file;
    return FLUID_OK;
}

} // namespace

bool roomForFluidSynth()
{
    return addressSpaceLeft(FluidSynthHeadroom);
}

std::mutex& sdlStartUpLock()
{
    static std::mutex lock;
    return lock;
}

SynthSettings synthSettings()
{
    quietFluidSynth(); // they warn when SDL's audio is not up
    SynthSettings settings(nullptr, delete_fluid_settings);
    {
        // FluidSynth's settings ask SDL whether its audio is up, and which devices it has.
        std::lock_guard lock(sdlStartUpLock());
        settings.reset(new_fluid_settings());
    }
    if (!settings)
        return settings;
    // Everything else is FluidSynth's own default: its gain, reverb and chorus, and the polyphony
    // the synthesizer takes as soon as it needs more voices than it starts with. The tune's level
    // is set after the synthesizer, from its own peak.
    fluid_settings_setint(settings.get(), "synth.polyphony", FirstVoices);
    // The mixer's rate, named rather than left to the default: nothing resamples the music.
    fluid_settings_setnum(settings.get(), "synth.sample-rate", MixerRate);
    // The samples of the presets a tune selects load as it selects them, not the whole 6 MB.
    fluid_settings_setint(settings.get(), "synth.dynamic-sample-loading", 1);
    return settings;
}

MidiSynth::MidiSynth(const std::filesystem::path& soundFont) : MidiSynth(soundFont, synthSettings()) {}

MidiSynth::MidiSynth(const std::filesystem::path& soundFont, SynthSettings settings)
    : MidiSynth(soundFont, std::move(settings), Unloaded{})
{
    loadWhole();
}

MidiSynth::MidiSynth(const std::filesystem::path& soundFont, SynthSettings settings, Unloaded)
    : font_(soundFont), settings_(settings.release())
{
    const auto fail = [&](const std::string& why) {
        if (settings_)
            delete_fluid_settings(settings_);
        throw game::GameError("MIDI music cannot be played: " + why);
    };
    quietFluidSynth();
    if (!addressSpaceLeft(FluidSynthHeadroom))
        fail("not enough memory for the synthesizer");
    if (!settings_)
        fail("the synthesizer cannot be made");
    // From the synthesizer's own settings: new ones would look at SDL's audio unlocked.
    fluid_settings_getint_default(settings_, "synth.polyphony", &fullVoices_);
}

std::unique_ptr<MidiSynth> MidiSynth::prepared(const std::filesystem::path& soundFont, SynthSettings settings)
{
    std::unique_ptr<MidiSynth> synth(new MidiSynth(soundFont, std::move(settings), Unloaded{}));
    synth->index_ = readSoundFontIndex(soundFont);
    if (!synth->index_)
        synth->loadWhole(); // FluidSynth's to load, or to refuse, as it is
    return synth;
}

MidiSynth::~MidiSynth()
{
    if (synth_)
        delete_fluid_synth(synth_); // closes what it had open of the cut
    delete_fluid_settings(settings_);
    if (!cutName_.empty())
        forgetCut(cutName_);
}

bool MidiSynth::crowded() const
{
    return voices_ < fullVoices_ &&
           (fluid_synth_get_active_voice_count(synth_) >= voices_ || complaints != complaintsBefore_);
}

void MidiSynth::watch()
{
    complaintsBefore_ = complaints;
}

bool MidiSynth::widen()
{
    if (voices_ >= fullVoices_)
        return true;
    // A synthesizer made again: its queues are sized by the voices it is made with.
    delete_fluid_synth(std::exchange(synth_, nullptr));
    fluid_settings_setint(settings_, "synth.polyphony", fullVoices_);
    loaded_ = false;
    try {
        makeSynth();
        if (cutName_.empty())
            loadWhole();
        else
            loadRemembered();
    } catch (const game::GameError&) {
        return false;
    }
    return loaded_;
}

void MidiSynth::load(const TunePresets& tune)
{
    if (loaded_)
        return;
    if (!loadCut(tune))
        loadWhole();
    // What the parsing left free, given back before the rendering fills the store.
    malloc_trim(0);
}

// Made by the thread that loads the soundfont: a cut's synthesizer by the rendering's, whose
// heap then holds the store above it, so that its pages go back to the system once it is freed.
// Freed on top of a thread's heap of its own, they would stay.
void MidiSynth::makeSynth()
{
    if (synth_)
        return;
    synth_ = new_fluid_synth(settings_);
    if (!synth_)
        throw game::GameError("MIDI music cannot be played: the synthesizer cannot be made");
    voices_ = fluid_synth_get_polyphony(synth_);
}

// Without selecting presets: their samples load as the rendering's reset selects them, on its
// thread, not the caller's.
void MidiSynth::loadWhole()
{
    index_.reset();
    makeSynth();
    if (fluid_synth_sfload(synth_, font_.c_str(), 0) == FLUID_FAILED)
        throw game::GameError("MIDI music cannot be played: the soundfont " + font_.string() + " cannot be loaded");
    loaded_ = true;
}

// False when the tune keeps every preset, or FluidSynth refuses the cut: the whole file is
// then loaded as it is.
bool MidiSynth::loadCut(const TunePresets& tune)
{
    const std::shared_ptr<const SoundFontIndex> index = std::move(index_);
    std::optional<SoundFontCut> cut;
    if (index)
        cut = cutSoundFont(*index, tune);
    if (!cut)
        return false;
    makeSynth();
    cutName_ = rememberCut(std::move(*cut));
    return loadRemembered();
}

// The cut remembered by cutName_, into the synthesizer made.
bool MidiSynth::loadRemembered()
{
    fluid_sfloader_t* loader = new_fluid_defsfloader(settings_);
    if (!loader)
        return false;
    fluid_sfloader_set_callbacks(loader, openCut, readCut, seekCut, tellCut, closeCut);
    fluid_synth_add_sfloader(synth_, loader); // tried first, and only for the cut's name
    loaded_ = fluid_synth_sfload(synth_, cutName_.c_str(), 0) != FLUID_FAILED;
    return loaded_;
}

// Soundfont

PendingSynth readySynth(std::unique_ptr<MidiSynth> synth)
{
    std::promise<std::unique_ptr<MidiSynth>> made;
    made.set_value(std::move(synth));
    return made.get_future();
}

std::unique_ptr<MidiSynth> waitFor(PendingSynth& synth)
{
    try {
        return synth.get();
    } catch (const std::bad_alloc&) {
        throw game::GameError("MIDI music cannot be played: not enough memory for the synthesizer");
    }
}

SoundFontLoad::SoundFontLoad(const std::vector<std::filesystem::path>& soundFonts)
{
    for (const auto& font : soundFonts) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(font, ec)) {
            font_ = font; // exactly one: a list would load every one
            break;
        }
    }
    if (font_.empty()) {
        failure_ = "No General MIDI soundfont is installed";
        if (!soundFonts.empty())
            failure_ += " (" + soundFonts.front().string() + " is missing)";
        return;
    }
    quietFluidSynth();
    // FluidSynth's look at the file's header: a file that is no soundfont at all is reported
    // at the music's open, before anything waits for the worker.
    if (!fluid_is_soundfont(font_.c_str())) {
        failure_ = "MIDI music cannot be played: the soundfont " + font_.string() + " cannot be loaded";
        return;
    }
    try {
        std::promise<std::unique_ptr<MidiSynth>> made;
        pending_ = made.get_future();
        worker_ = std::thread([font = font_, settings = synthSettings(), made = std::move(made)]() mutable {
            try {
                made.set_value(MidiSynth::prepared(font, std::move(settings)));
            } catch (...) {
                made.set_exception(std::current_exception());
                return;
            }
            // What a whole soundfont's parsing left free, given back as the rendering starts:
            // on a busy machine the trim can wait long for the allocator's locks.
            malloc_trim(0);
        });
    } catch (const std::system_error&) {
        pending_ = {}; // no worker: the thread that waits for the synthesizer makes it
    }
}

SoundFontLoad::~SoundFontLoad()
{
    if (worker_.joinable())
        worker_.join();
}

void SoundFontLoad::need()
{
    if (!failure_.empty())
        throw game::GameError(failure_);
    if (pending_.valid() && pending_.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        auto done = std::move(pending_);
        made_ = waitFor(done); // a failure is the open's that finds it
    }
}

PendingSynth SoundFontLoad::take()
{
    return take(TunePresets{});
}

PendingSynth SoundFontLoad::take(const TunePresets& tune)
{
    need();
    PendingSynth synth;
    if (made_)
        synth = readySynth(std::move(made_));
    else if (pending_.valid())
        synth = std::move(pending_);
    else
        synth =
            std::async(std::launch::deferred, [font = font_] { return MidiSynth::prepared(font, synthSettings()); });
    // The tune's presets are parsed by the thread that waits for the synthesizer.
    return std::async(std::launch::deferred, [synth = std::move(synth), tune]() mutable {
        std::unique_ptr<MidiSynth> made = waitFor(synth);
        made->load(tune);
        return made;
    });
}

} // namespace sound
