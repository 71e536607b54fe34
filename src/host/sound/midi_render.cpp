#include "host/sound/midi_render.h"

#include "game/error.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fluidsynth.h>
#include <malloc.h>
#include <mutex>
#include <new>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <system_error>
#include <unistd.h>

namespace host {
namespace {

constexpr int Block = 1024;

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

std::string threadFailure(const std::system_error& e)
{
    return std::string("no thread could be created (") + std::strerror(e.code().value()) + ")";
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

// Synthesizer

MidiSynth::MidiSynth(const std::filesystem::path& soundFont)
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
    settings_ = new_fluid_settings();
    if (!settings_)
        fail("the synthesizer cannot be made");
    fluid_settings_setnum(settings_, "synth.sample-rate", Rate);
    fluid_settings_setnum(settings_, "synth.gain", 1.2); // as loud as the mixer's own MIDI music
    fluid_settings_setint(settings_, "synth.polyphony", 64);
    // The samples of the presets a tune selects load as it selects them, not the whole 6 MB.
    fluid_settings_setint(settings_, "synth.dynamic-sample-loading", 1);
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
        pending_ = std::async(std::launch::async, [font = font_] {
            setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), 10); // after the windows' start-up
            auto synth = std::make_unique<MidiSynth>(font);
            malloc_trim(0); // the 2.7 MB the soundfont's parsing left free, before the rendering grows
            return synth;
        });
    } catch (const std::system_error&) {
        // No worker: the thread that waits for the synthesizer makes it.
    }
}

SoundFontLoad::~SoundFontLoad()
{
    if (pending_.valid())
        pending_.wait();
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

// Rendering

RenderedMidi::RenderedMidi(PendingSynth synth, std::vector<std::uint8_t> midi, std::int64_t frames, Failed failed)
    : Tune(frames), finished_(done_.get_future().share())
{
    samples_.reset(new (std::nothrow) std::int16_t[std::size_t(std::max<std::int64_t>(frames, 1))]);
    if (!samples_ || !addressSpaceLeft(FluidSynthHeadroom))
        throw game::GameError("MIDI music cannot be played: not enough memory for its " +
                              std::to_string(frames * 2 >> 20) + " MiB of sound");
    try {
        thread_ = std::thread(&RenderedMidi::render, this, std::move(synth), std::move(midi), std::move(failed));
    } catch (const std::system_error& e) {
        throw game::GameError("MIDI music cannot be played: " + threadFailure(e));
    }
}

RenderedMidi::~RenderedMidi()
{
    stop_ = true;
    thread_.join();
}

void RenderedMidi::waitUntilRendered()
{
    finished_.wait();
}

void RenderedMidi::render(PendingSynth pending, std::vector<std::uint8_t> midi, Failed failed)
{
    std::unique_ptr<MidiSynth> synth;
    try {
        synth = waitFor(pending);
    } catch (const game::GameError& e) {
        if (failed)
            failed(e.what());
    }
    fluid_player_t* player = nullptr;
    bool playing = false;
    if (synth) {
        fluid_synth_program_reset(synth->get()); // the General MIDI defaults, which the load left unselected
        player = new_fluid_player(synth->get());
        playing = player && fluid_player_add_mem(player, midi.data(), midi.size()) == FLUID_OK &&
                  fluid_player_play(player) == FLUID_OK;
    }
    std::vector<float> left(Block), right(Block);
    std::int64_t at = 0;
    bool lowered = false;
    while (playing && at < frames_ && !stop_) {
        const int n = int(std::min<std::int64_t>(Block, frames_ - at));
        fluid_synth_write_float(synth->get(), n, left.data(), 0, 1, right.data(), 0, 1);
        for (int i = 0; i < n; ++i)
            samples_[std::size_t(at + i)] =
                std::int16_t(std::lround(std::clamp((left[i] + right[i]) * 0.5f * 32767.0f, -32768.0f, 32767.0f)));
        at += n;
        ready_ = at;
        // The first second is rendered at once; the rest yields to the start-up of the windows.
        if (!lowered && at >= MidiSynth::Rate) {
            setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), 10);
            lowered = true;
        }
    }
    // A failure or a stop leaves silence.
    std::fill(samples_.get() + at, samples_.get() + frames_, std::int16_t(0));
    if (player) {
        fluid_player_stop(player);
        delete_fluid_player(player);
    }
    synth.reset();
    malloc_trim(0); // the soundfont's many small blocks go back to the system
    ready_ = frames_;
    done_.set_value();
}

int RenderedMidi::read(std::int64_t at, std::int16_t* to, int n)
{
    n = int(std::clamp<std::int64_t>(ready_.load() - at, 0, n));
    for (int i = 0; i < n; ++i)
        to[2 * i] = to[2 * i + 1] = samples_[std::size_t(at + i)];
    return n;
}

// Synthesis as it plays

LiveMidi::LiveMidi(std::unique_ptr<MidiSynth> synth, std::vector<std::uint8_t> midi, std::int64_t frames)
    : Tune(frames), synth_(std::move(synth)), midi_(std::move(midi))
{
    fluid_synth_program_reset(synth_->get());
    rewind();
}

LiveMidi::~LiveMidi()
{
    if (player_)
        delete_fluid_player(player_);
}

void LiveMidi::rewind()
{
    if (player_)
        delete_fluid_player(player_);
    fluid_synth_all_sounds_off(synth_->get(), -1);
    player_ = new_fluid_player(synth_->get());
    if (!player_ || fluid_player_add_mem(player_, midi_.data(), midi_.size()) != FLUID_OK ||
        fluid_player_play(player_) != FLUID_OK)
        throw game::GameError("MIDI music cannot be played: the synthesizer refuses the tune");
}

int LiveMidi::read(std::int64_t at, std::int16_t* to, int n)
{
    n = int(std::clamp<std::int64_t>(frames_ - at, 0, n));
    fluid_synth_write_s16(synth_->get(), n, to, 0, 2, to, 1, 2);
    return n;
}

} // namespace host
