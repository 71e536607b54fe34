#include "sound/synthesizer.h"

#include "game/error.h"
#include "sound/format.h"

#include <chrono>
#include <fluidsynth.h>
#include <malloc.h>
#include <new>
#include <sys/mman.h>
#include <system_error>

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

// FluidSynth writes its errors and warnings to the standard error; the game reports a
// failure in its own box and logs nothing.
void quietFluidSynth()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (const int level : {FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
            fluid_set_log_function(level, nullptr, nullptr);
    });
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
    // Everything else is FluidSynth's own default: its polyphony, gain, reverb and chorus. The
    // tune's level is set after the synthesizer, from its own peak.
    // The mixer's rate, named rather than left to the default: nothing resamples the music.
    fluid_settings_setnum(settings.get(), "synth.sample-rate", MixerRate);
    // The samples of the presets a tune selects load as it selects them, not the whole 6 MB.
    fluid_settings_setint(settings.get(), "synth.dynamic-sample-loading", 1);
    return settings;
}

MidiSynth::MidiSynth(const std::filesystem::path& soundFont) : MidiSynth(soundFont, synthSettings()) {}

MidiSynth::MidiSynth(const std::filesystem::path& soundFont, SynthSettings settings) : settings_(settings.release())
{
    const auto fail = [&](const std::string& why) {
        if (synth_)
            delete_fluid_synth(synth_);
        if (settings_)
            delete_fluid_settings(settings_);
        throw game::GameError("MIDI music cannot be played: " + why);
    };
    quietFluidSynth();
    if (!addressSpaceLeft(FluidSynthHeadroom))
        fail("not enough memory for the synthesizer");
    if (!settings_)
        fail("the synthesizer cannot be made");
    synth_ = new_fluid_synth(settings_);
    if (!synth_)
        fail("the synthesizer cannot be made");
    // Without selecting presets: their samples load as the rendering's reset selects them,
    // on its thread, not the caller's.
    if (fluid_synth_sfload(synth_, soundFont.c_str(), 0) == FLUID_FAILED)
        fail("the soundfont " + soundFont.string() + " cannot be loaded");
}

MidiSynth::~MidiSynth()
{
    delete_fluid_synth(synth_);
    delete_fluid_settings(settings_);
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
                made.set_value(std::make_unique<MidiSynth>(font, std::move(settings)));
            } catch (...) {
                made.set_exception(std::current_exception());
                return;
            }
            // The 2.7 MB the soundfont's parsing left free, given back as the rendering starts:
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
    need();
    if (made_)
        return readySynth(std::move(made_));
    if (pending_.valid())
        return std::move(pending_);
    return std::async(std::launch::deferred, [font = font_] { return std::make_unique<MidiSynth>(font); });
}

} // namespace sound
