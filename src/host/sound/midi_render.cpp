#include "host/sound/midi_render.h"

#include "game/error.h"
#include "host/sound/sound_font_subset.h"

#include <SDL.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fluidsynth.h>
#include <malloc.h>
#include <new>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace host {
namespace {

constexpr std::size_t HeaderBytes = 44;
constexpr int Block = 1024;
// A mixer's read waits this long at most for the renderer, which runs a hundred times
// faster than the music plays unless the machine is starved.
constexpr auto ReadWait = std::chrono::milliseconds(50);

void put16(std::uint8_t* p, std::uint32_t v)
{
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}
void put32(std::uint8_t* p, std::uint32_t v)
{
    put16(p, v);
    put16(p + 2, v >> 16);
}

void writeHeader(std::uint8_t* p, std::uint32_t dataBytes)
{
    std::memcpy(p, "RIFF", 4);
    put32(p + 4, 36 + dataBytes);
    std::memcpy(p + 8, "WAVEfmt ", 8);
    put32(p + 16, 16);
    put16(p + 20, 1); // linear PCM
    put16(p + 22, 1); // mono: the music has no panning worth twice the memory
    put32(p + 24, MidiSynth::Rate);
    put32(p + 28, MidiSynth::Rate * 2);
    put16(p + 32, 2);
    put16(p + 34, 16);
    std::memcpy(p + 36, "data", 4);
    put32(p + 40, dataBytes);
}

struct Reader {
    RenderedMidi* midi;
    std::size_t at = 0;
};

Reader& readerOf(SDL_RWops* rw)
{
    return *static_cast<Reader*>(rw->hidden.unknown.data1);
}

} // namespace

// Synthesizer

MidiSynth::MidiSynth(std::filesystem::path soundFont, Load load) : font_(std::move(soundFont))
{
    settings_ = new_fluid_settings();
    if (!settings_)
        throw std::bad_alloc();
    fluid_settings_setnum(settings_, "synth.sample-rate", Rate);
    fluid_settings_setnum(settings_, "synth.gain", 1.2); // as loud as the mixer's own MIDI music
    fluid_settings_setint(settings_, "synth.polyphony", 64);
    fluid_settings_setint(settings_, "synth.dynamic-sample-loading", 1);
    synth_ = new_fluid_synth(settings_);
    if (!synth_) {
        release();
        throw std::bad_alloc();
    }
    if (load == Load::Whole)
        return;
    try {
        table_ = std::make_unique<SoundFontTable>(font_);
        addCutDownLoader(synth_, settings_);
    } catch (const game::GameError&) {
        table_.reset(); // FluidSynth may know better: the whole soundfont is given to it
    }
}

void MidiSynth::loadFor(std::span<const std::uint8_t> midi)
{
    const std::string name = table_ ? table_->cutDown(midiPresets(midi)) : font_.string();
    // Without selecting presets: their samples load as the rendering's reset selects them,
    // on its thread, not the caller's.
    if (fluid_synth_sfload(synth_, name.c_str(), 0) == FLUID_FAILED)
        throw game::GameError("MIDI music cannot be played: the soundfont " + font_.string() + " cannot be loaded");
}

MidiSynth::~MidiSynth()
{
    release();
}

void MidiSynth::release()
{
    if (synth_)
        delete_fluid_synth(synth_);
    if (settings_)
        delete_fluid_settings(settings_);
    synth_ = nullptr;
    settings_ = nullptr;
}

// Soundfont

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
    pending_ = std::async(std::launch::async, [font = font_] { return std::make_unique<MidiSynth>(font); });
}

SoundFontLoad::~SoundFontLoad()
{
    if (pending_.valid())
        pending_.wait();
}

void SoundFontLoad::need() const
{
    if (!failure_.empty())
        throw game::GameError(failure_);
}

std::unique_ptr<MidiSynth> SoundFontLoad::take()
{
    need();
    if (pending_.valid())
        return pending_.get();
    return std::make_unique<MidiSynth>(font_);
}

// Rendering

RenderedMidi::RenderedMidi(std::unique_ptr<MidiSynth> synth, std::span<const std::uint8_t> midi, std::int64_t lengthMs)
{
    const std::size_t frames = std::size_t(std::max<std::int64_t>(lengthMs, 0)) * MidiSynth::Rate / 1000;
    size_ = HeaderBytes + 2 * frames;
    image_.reset(new std::uint8_t[size_]);
    writeHeader(image_.get(), std::uint32_t(2 * frames));
    ready_ = HeaderBytes;
    thread_ = std::thread(&RenderedMidi::render, this, std::move(synth), std::vector(midi.begin(), midi.end()));
}

RenderedMidi::~RenderedMidi()
{
    stop();
    thread_.join();
}

void RenderedMidi::stop()
{
    std::lock_guard lock(mutex_);
    stop_ = true;
}

void RenderedMidi::waitUntilRendered()
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return done_; });
}

void RenderedMidi::publish(std::size_t ready, bool done)
{
    {
        std::lock_guard lock(mutex_);
        ready_ = ready;
        done_ = done;
    }
    changed_.notify_all();
}

void RenderedMidi::render(std::unique_ptr<MidiSynth> synth, std::vector<std::uint8_t> midi)
{
    fluid_synth_program_reset(synth->get()); // the General MIDI defaults, which the open left unselected
    fluid_player_t* player = new_fluid_player(synth->get());
    bool playing = player && fluid_player_add_mem(player, midi.data(), midi.size()) == FLUID_OK &&
                   fluid_player_play(player) == FLUID_OK;
    std::vector<float> left(Block), right(Block);
    std::size_t at = HeaderBytes;
    bool lowered = false;
    while (playing && at < size_) {
        {
            std::lock_guard lock(mutex_);
            if (stop_)
                break;
        }
        const int n = int(std::min<std::size_t>(Block, (size_ - at) / 2));
        fluid_synth_write_float(synth->get(), n, left.data(), 0, 1, right.data(), 0, 1);
        for (int i = 0; i < n; ++i) {
            const float v = std::clamp((left[i] + right[i]) * 0.5f * 32767.0f, -32768.0f, 32767.0f);
            put16(image_.get() + at + 2 * i, std::uint16_t(std::int16_t(std::lround(v))));
        }
        at += 2 * std::size_t(n);
        publish(at, false);
        // The first second is rendered at once; the rest yields to the start-up of the windows.
        if (!lowered && at >= HeaderBytes + 2 * MidiSynth::Rate) {
            setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), 10);
            lowered = true;
        }
    }
    std::memset(image_.get() + at, 0, size_ - at); // a failure or a stop leaves silence
    if (player) {
        fluid_player_stop(player);
        delete_fluid_player(player);
    }
    synth.reset();
    malloc_trim(0); // the soundfont's many small blocks go back to the system
    publish(size_, true);
}

std::size_t RenderedMidi::read(std::size_t at, std::uint8_t* to, std::size_t n)
{
    if (at >= size_)
        return 0;
    n = std::min(n, size_ - at);
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, ReadWait, [&] { return done_ || ready_ >= at + n; });
    const std::size_t have = ready_ > at ? std::min(n, ready_ - at) : 0;
    std::memcpy(to, image_.get() + at, have);
    std::memset(to + have, 0, n - have);
    return n;
}

SDL_RWops* RenderedMidi::reader()
{
    SDL_RWops* rw = SDL_AllocRW();
    if (!rw)
        return nullptr;
    rw->type = SDL_RWOPS_UNKNOWN;
    rw->hidden.unknown.data1 = new Reader{this};
    rw->size = [](SDL_RWops* c) -> Sint64 { return Sint64(readerOf(c).midi->size()); };
    rw->seek = [](SDL_RWops* c, Sint64 offset, int whence) -> Sint64 {
        Reader& r = readerOf(c);
        const Sint64 base = whence == RW_SEEK_SET ? 0 : whence == RW_SEEK_CUR ? Sint64(r.at) : Sint64(r.midi->size());
        if (base + offset < 0)
            return SDL_SetError("Seek before the start");
        r.at = std::size_t(base + offset);
        return Sint64(r.at);
    };
    rw->read = [](SDL_RWops* c, void* to, size_t size, size_t count) -> size_t {
        Reader& r = readerOf(c);
        if (size == 0)
            return 0;
        const std::size_t items = r.midi->read(r.at, static_cast<std::uint8_t*>(to), size * count) / size;
        r.at += items * size;
        return items;
    };
    rw->write = [](SDL_RWops*, const void*, size_t, size_t) -> size_t { return 0; };
    rw->close = [](SDL_RWops* c) -> int {
        delete &readerOf(c);
        SDL_FreeRW(c);
        return 0;
    };
    return rw;
}

} // namespace host
