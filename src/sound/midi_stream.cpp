#include "sound/midi_stream.h"

#include "game/error.h"
#include "sound/limiter.h"
#include "sound/tune_store.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fluidsynth.h>
#include <fstream>
#include <limits>
#include <malloc.h>
#include <new>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace sound {
namespace {

constexpr int Block = 1024;

std::string threadFailure(const std::system_error& e)
{
    return std::string("no thread could be created (") + std::strerror(e.code().value()) + ")";
}

// How much lower than Loudest each gain step plays.
const std::array<float, MidiStream::Steps> stepDown = [] {
    std::array<float, MidiStream::Steps> down{};
    for (int k = 0; k < MidiStream::Steps; ++k)
        down[std::size_t(k)] = std::pow(10.0f, -float(k) * MidiStream::StepDb / 20);
    return down;
}();

// The first step at which a tune of this peak (at FluidSynth's own gain) stays below the
// limiter's ceiling.
int stepFor(float peak)
{
    int k = 0;
    if (const float over = peak * MidiStream::Loudest / Limiter::Ceiling; over > 1)
        k = int(std::ceil(20 * std::log10(over) / MidiStream::StepDb));
    k = std::clamp(k, 0, MidiStream::Steps - 1);
    while (k + 1 < MidiStream::Steps && peak * MidiStream::Loudest * stepDown[std::size_t(k)] > Limiter::Ceiling)
        ++k; // the logarithm's rounding
    return k;
}

} // namespace

MidiStream::MidiStream(PendingSynth synth, std::vector<std::uint8_t> midi, std::int64_t midiFrames,
                       std::int64_t capacity, Failed failed, std::size_t storeBytes)
    : midiFrames_(midiFrames), bound_(midiFrames + TailMs * MixerRate / 1000), capacity_(std::min(capacity, bound_)),
      storeBytes_(storeBytes), frames_(bound_)
{
    for (auto& from : storedFrom_)
        from = std::numeric_limits<std::int64_t>::max();
    storedFrom_[0] = 0;
    samples_.reset(new (std::nothrow) std::int16_t[std::size_t(2 * capacity_)]);
    if (!samples_ || !roomForFluidSynth())
        throw game::GameError("MIDI music cannot be played: not enough memory for its " +
                              std::to_string(capacity_ * 4 >> 20) + " MiB of sound");
    try {
        thread_ = std::thread(&MidiStream::render, this, std::move(synth), std::move(midi), std::move(failed));
    } catch (const std::system_error& e) {
        throw game::GameError("MIDI music cannot be played: " + threadFailure(e));
    }
}

MidiStream::~MidiStream()
{
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    ring();
    thread_.join();
}

void MidiStream::ring()
{
    ++drained_;
    drained_.notify_all();
}

void MidiStream::rewind()
{
    {
        std::lock_guard lock(mutex_);
        consumed_ = 0;
        if (silent_ || written_ <= capacity_)
            return; // the beginning is still in the buffer
        ++pass_;
        written_ = 0;
        resting_ = false;
        // The next pass renders at the gain the tune has come to; one that decodes the store sets
        // the gains its frames were rendered at.
        for (int k = 0; k < Steps; ++k)
            storedFrom_[std::size_t(k)] = k <= step_ ? 0 : std::numeric_limits<std::int64_t>::max();
    }
    changed_.notify_all();
    ring();
}

bool MidiStream::stored() const
{
    std::lock_guard lock(mutex_);
    return stored_;
}

void MidiStream::waitUntilRendered()
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return resting_; });
}

bool MidiStream::waitUntilRendered(std::chrono::milliseconds limit)
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return resting_; });
}

void MidiStream::rest()
{
    std::lock_guard lock(mutex_);
    resting_ = true;
    changed_.notify_all();
}

bool MidiStream::nextPass(unsigned pass)
{
    std::unique_lock lock(mutex_);
    if (stop_ || pass_ != pass)
        return !stop_; // rewound during the pass or after its last frame: again from the beginning
    if (written_ <= capacity_)
        return false; // whole: it needs no synthesizer any more
    resting_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return stop_ || pass_ != pass; });
    return !stop_;
}

// Hands the frames, which the rendering has at `at`, to the audio thread, waiting for room in
// the ring if asked to. A louder step met in them is noted at `at`, for the audio thread and for
// the store, before any of them can be read.
MidiStream::Handed MidiStream::publish(const std::int16_t* frames, int n, unsigned pass, int step, std::int64_t at,
                                       bool wait)
{
    std::unique_lock lock(mutex_);
    const auto room = [&] { return stop_ || pass_ != pass || written_ - consumed_ + n <= capacity_; };
    while (wait) {
        const std::uint32_t seen = drained_.load();
        hungry_ = true; // before the look: a drain after it rings
        if (room())
            break;
        resting_ = true;
        changed_.notify_all();
        // Until the audio thread has played the buffer down to where it is filled again in one
        // go, or a rewind or the end rings.
        lock.unlock();
        drained_.wait(seen);
        lock.lock();
    }
    hungry_ = false;
    resting_ = false;
    const bool current = !stop_ && pass_ == pass;
    for (int k = step_ + 1; k <= step; ++k) {
        passFrom_[std::size_t(k)] = at;
        if (current)
            storedFrom_[std::size_t(k)] = at;
    }
    if (step > step_)
        step_ = step;
    if (!current)
        return stop_ ? Handed::Stopped : Handed::Useless;
    if (!room())
        return Handed::Full;
    const std::int64_t to = written_.load();
    // To the ring's end, and the rest from its start.
    const auto place = std::size_t(to % capacity_), first = std::min(std::size_t(n), std::size_t(capacity_) - place);
    std::memcpy(&samples_[2 * place], frames, first * 4);
    std::memcpy(&samples_[0], frames + 2 * first, (std::size_t(n) - first) * 4);
    written_ = to + n;
    return Handed::Taken;
}

namespace {

// The process's resident memory, or 0 when it cannot be read.
std::int64_t residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    std::int64_t size = 0, resident = 0;
    return statm >> size >> resident ? resident * sysconf(_SC_PAGESIZE) : 0;
}

std::int16_t sample(float v)
{
    return std::int16_t(std::lround(std::clamp(v * 32768.0f, -32768.0f, 32767.0f)));
}

// After the last event: the tune ends with the first block whose sound is below -60 dB, or at
// the bound, faded out over its last 50 ms. Gives the tune's end as known after this block.
std::int64_t endOfTail(float* left, float* right, int n, std::int64_t at, std::int64_t end, std::int64_t bound,
                       bool learnt)
{
    constexpr float Quiet = 0.001f;
    constexpr std::int64_t Fade = MixerRate / 20;
    float peak = 0;
    for (int i = 0; i < n; ++i) {
        const auto k = std::size_t(i);
        peak = std::max({peak, std::abs(left[k]), std::abs(right[k])});
        if (const std::int64_t rest = bound - (at + i); rest < Fade) {
            left[k] *= float(rest) / Fade;
            right[k] *= float(rest) / Fade;
        }
    }
    return !learnt && peak < Quiet ? at + n : end;
}

// The end of the tune: every note goes into its release, pedals up.
void releaseAll(fluid_synth_t* synth)
{
    for (int channel = 0; channel < fluid_synth_count_midi_channels(synth); ++channel)
        fluid_synth_cc(synth, channel, 64, 0);
    fluid_synth_all_notes_off(synth, -1);
}

// Scales a block by the tune's gain, lowered for a louder peak met in it; gives the step.
int applyGain(float* left, float* right, int n, float& peak, int step)
{
    for (int i = 0; i < n; ++i)
        peak = std::max({peak, std::abs(left[i]), std::abs(right[i])});
    step = std::max(step, stepFor(peak));
    const float gain = MidiStream::Loudest * stepDown[std::size_t(step)];
    for (int i = 0; i < n; ++i)
        left[i] *= gain, right[i] *= gain;
    return step;
}

void toSamples(const float* left, const float* right, int n, std::int16_t* out)
{
    for (int i = 0; i < n; ++i) {
        out[2 * i] = sample(left[i]);
        out[2 * i + 1] = sample(right[i]);
    }
}

} // namespace

// What the rendering thread carries from block to block and from pass to pass.
struct MidiStream::Render {
    std::unique_ptr<MidiSynth> synth;
    std::vector<std::uint8_t> midi;
    std::vector<float> left = std::vector<float>(Block), right = std::vector<float>(Block);
    std::vector<std::int16_t> out = std::vector<std::int16_t>(2 * Block);
    std::unique_ptr<TuneStore> store; // the tune as rendered, compressed
    bool lowered = false, learnt = false;
    bool storing = false;   // the store is still worth filling
    bool ahead = false;     // the rendering is past what the ring took: into the store only
    bool again = false;     // the store ran full while ahead: the pass is rendered again
    bool widen = false;     // the synthesizer ran out of voices: the pass is rendered again with more
    std::int64_t skip = 0;  // frames at the pass's start the ring has already
    std::int64_t spent = 0; // frames the synthesizer has rendered
    float peak = 0;         // of the tune at FluidSynth's own gain, over every pass
    int step = 0;
    float passPeak = 0; // the two as the pass began
    int passStep = 0;
};

void MidiStream::render(PendingSynth pending, std::vector<std::uint8_t> midi, Failed failed)
{
    Render r;
    r.midi = std::move(midi);
    try {
        r.synth = waitFor(pending);
    } catch (const game::GameError& e) {
        if (failed)
            failed(e.what());
    }
    r.storing = storeBytes_ > 0 && !whole();
    for (bool more = r.synth != nullptr; more;) {
        const unsigned pass = currentPass();
        const bool decoding = !r.synth;
        if (decoding ? !decodePass(r, pass) : !renderPass(r, pass)) {
            if (decoding)
                silent_ = true; // the rest of the tune, as long as it was
            else
                r.learnt = false;
            break;
        }
        // A pass whose rendering ran ahead goes on: decoded, or rendered again.
        more = (!decoding && (r.widen || keepStored(r) || r.again)) || nextPass(pass);
    }
    if (!r.learnt) {
        // A failure leaves silence, as long as the tune to its last event.
        frames_ = midiFrames_;
        silent_ = true;
    }
    r.synth.reset();
    malloc_trim(0); // the soundfont's many small blocks go back to the system
    rest();
}

unsigned MidiStream::currentPass()
{
    std::lock_guard lock(mutex_);
    return pass_;
}

bool MidiStream::renderPass(Render& r, unsigned pass)
{
    // The pass, up to where its synthesizer ran out of voices, is the one a synthesizer of
    // FluidSynth's own voices renders: it is rendered again by one, from the same gain, leaving
    // out what the ring has, with the steps it has met already noted where they were met.
    const bool wider = std::exchange(r.widen, false);
    if (wider) {
        if (!r.synth->widen())
            return false;
        r.spent = 0;
    }
    fluid_synth_t* s = r.synth->get();
    // FluidSynth renders in blocks of 64 frames and plays events at their starts: every pass
    // begins at one, so that it sounds as the one before.
    if (const int odd = int(r.spent % 64))
        fluid_synth_write_float(s, 64 - odd, r.left.data(), 0, 1, r.right.data(), 0, 1);
    r.spent = 0;
    r.synth->watch();
    fluid_synth_system_reset(s); // the General MIDI defaults, no sound left of a pass before
    fluid_player_t* player = new_fluid_player(s);
    if (!player || fluid_player_add_mem(player, r.midi.data(), r.midi.size()) != FLUID_OK ||
        fluid_player_play(player) != FLUID_OK) {
        if (player)
            delete_fluid_player(player);
        return false;
    }
    bool again = false;
    {
        std::lock_guard lock(mutex_);
        r.skip = pass_ == pass ? written_.load() : 0; // rendered again: what was played is not handed twice
        again = wider && pass_ == pass;
        if (!again)
            for (int k = 0; k < Steps; ++k)
                passFrom_[std::size_t(k)] = k <= step_ ? 0 : std::numeric_limits<std::int64_t>::max();
    }
    if (again) { // the same gains again, frame for frame
        r.peak = r.passPeak;
        r.step = r.passStep;
    } else {
        r.passPeak = r.peak;
        r.passStep = r.step;
    }
    r.store.reset();
    r.ahead = r.again = false;
    std::int64_t at = 0, end = frames_;
    while (at < end && renderBlock(r, pass, at, end)) {
    }
    if (at < end)
        r.store.reset(); // cut short: the store is not the whole tune
    fluid_player_stop(player);
    delete_fluid_player(player);
    return true;
}

bool MidiStream::keepStored(Render& r)
{
    if (!r.store || !r.store->finish()) {
        r.store.reset();
        return false;
    }
    {
        std::lock_guard lock(mutex_);
        stored_ = true;
    }
    const std::int64_t before = residentBytes();
    r.synth.reset();
    malloc_trim(0); // the soundfont's many small blocks go back to the system
    // Where the room the synthesizer gave back holds the tune as frames, plays copy them and
    // decode nothing, and the memory stays below where it just was.
    constexpr std::int64_t Slack = 512 * 1024; // the chunks not yet given back as it expands
    const std::int64_t given = before - residentBytes(),
                       more = std::int64_t(r.store->frameBytes()) - std::int64_t(r.store->bytes());
    if (before > 0 && more + Slack <= given)
        r.store->expand();
    return true;
}

bool MidiStream::decodePass(Render& r, unsigned pass)
{
    std::int64_t at = 0;
    {
        std::lock_guard lock(mutex_);
        if (pass_ != pass)
            return true; // rewound again already
        at = written_.load();
        if (at == 0) // before any frame of the pass can be read
            for (int k = 0; k < Steps; ++k)
                storedFrom_[std::size_t(k)] = passFrom_[std::size_t(k)];
    }
    if (!r.store->seek(at))
        return false;
    for (const std::int64_t end = frames_; at < end;) {
        const int n = r.store->read(r.out.data(), int(std::min<std::int64_t>(Block, end - at)));
        if (n <= 0)
            return false;
        if (publish(r.out.data(), n, pass, r.step, at, true) != Handed::Taken)
            return true;
        at += n;
    }
    return true;
}

bool MidiStream::renderBlock(Render& r, unsigned pass, std::int64_t& at, std::int64_t& end)
{
    fluid_synth_t* s = r.synth->get();
    // The notes are released at the last event, exactly.
    const std::int64_t until = at < midiFrames_ ? std::min(end, midiFrames_) : end;
    const int n = int(std::min<std::int64_t>(Block, until - at));
    fluid_synth_write_float(s, n, r.left.data(), 0, 1, r.right.data(), 0, 1);
    r.spent += n;
    if (r.synth->crowded()) { // the block is not handed on: the pass is rendered again with more voices
        r.widen = true;
        return false;
    }
    r.step = applyGain(r.left.data(), r.right.data(), n, r.peak, r.step);
    if (at >= midiFrames_)
        end = endOfTail(r.left.data(), r.right.data(), n, at, end, bound_, r.learnt);
    toSamples(r.left.data(), r.right.data(), n, r.out.data());
    const std::int64_t from = at;
    at += n;
    if (at == midiFrames_)
        releaseAll(s);
    if (at >= end && !r.learnt) {
        frames_ = end; // before its last frames can be read
        r.learnt = true;
    }
    // The first second is rendered at once; the rest yields to the start-up of the windows.
    if (!r.lowered && at >= MixerRate) {
        setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), 10);
        r.lowered = true;
    }
    return handBlock(r, pass, from, n);
}

bool MidiStream::handBlock(Render& r, unsigned pass, std::int64_t from, int n)
{
    if (r.storing && !r.store) {
        // Nothing is encoded while the tune fits the ring: many end there. Once the ring is
        // full, the rendering goes on without waiting for it, into the store, which starts with
        // what the ring holds; what the ring lacks is decoded once the tune is whole.
        if (from + n <= capacity_) { // the ring does not wrap before the store holds its start
            const std::int64_t skipped = std::clamp<std::int64_t>(r.skip - from, 0, n);
            const Handed handed = skipped == n ? Handed::Taken
                                               : publish(r.out.data() + 2 * skipped, n - int(skipped), pass, r.step,
                                                         from + skipped, false);
            if (handed == Handed::Taken || handed == Handed::Stopped)
                return handed == Handed::Taken;
        }
        r.ahead = true;
        r.store = storeFromRing(from);
    }
    // A tune that will not fit is dropped early: its store would sit beside the synthesizer,
    // which such a tune keeps, at the top of the memory.
    if (r.storing && (!r.store || !r.store->append(r.out.data(), n) ||
                      !TuneStore::mayFit(r.store->bytes(), r.store->frames(), midiFrames_, storeBytes_))) {
        r.store.reset(); // past its bound: the tune is rendered again at every play
        r.storing = false;
        malloc_trim(0);
        r.again = true; // the frames the ring has not taken are gone
        return false;
    }
    if (r.store)                                                                       // a rewind does not stop it
        return publish(r.out.data(), 0, pass, r.step, from, false) != Handed::Stopped; // a louder step

    const std::int64_t skipped = std::clamp<std::int64_t>(r.skip - from, 0, n);
    return skipped == n ||
           publish(r.out.data() + 2 * skipped, n - int(skipped), pass, r.step, from + skipped, true) == Handed::Taken;
}

std::unique_ptr<TuneStore> MidiStream::storeFromRing(std::int64_t frames)
{
    if (frames > capacity_)
        return nullptr; // the tune's start is played over already
    auto store = std::make_unique<TuneStore>(storeBytes_);
    for (std::int64_t at = 0; at < frames; at += Block)
        if (!store->append(&samples_[std::size_t(2 * at)], int(std::min<std::int64_t>(Block, frames - at))))
            return nullptr;
    return store;
}

int MidiStream::read(std::int64_t at, std::int16_t* to, int n)
{
    if (silent_) {
        n = int(std::clamp<std::int64_t>(frames_.load() - at, 0, n));
        std::fill(to, to + 2 * n, std::int16_t(0));
        return n;
    }
    n = int(std::clamp<std::int64_t>(written_.load() - at, 0, n));
    const auto from = std::size_t(at % capacity_), first = std::min(std::size_t(n), std::size_t(capacity_) - from);
    std::memcpy(to, &samples_[2 * from], first * 4);
    std::memcpy(to + 2 * first, &samples_[0], (std::size_t(n) - first) * 4);
    lower(at, to, n);
    consumed_ = at + n;
    // The rendering thread waits for room to fill: it is woken, without a lock, once there is
    // enough for a block and at most half the buffer is left.
    if (hungry_ && written_ - consumed_ <= std::min(capacity_ / 2, capacity_ - Block) && hungry_.exchange(false))
        ring();
    return n;
}

void MidiStream::lower(std::int64_t at, std::int16_t* to, int n)
{
    const int now = step_.load();
    int k = now; // the step frame `at` was rendered at
    while (k > 0 && storedFrom_[std::size_t(k)].load() > at)
        --k;
    if (k == now)
        return; // the common case: all at the gain of now
    for (int i = 0; i < n; ++i) {
        while (k < now && storedFrom_[std::size_t(k + 1)].load() <= at + i)
            ++k;
        const float down = stepDown[std::size_t(now - k)];
        to[2 * i] = std::int16_t(std::lround(float(to[2 * i]) * down));
        to[2 * i + 1] = std::int16_t(std::lround(float(to[2 * i + 1]) * down));
    }
}

} // namespace sound
