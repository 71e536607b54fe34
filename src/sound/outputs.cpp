#include "sound/outputs.h"

#include "game/error.h"
#include "sound/limiter.h"
#include "sound/midi_reader.h"
#include "sound/sound_file.h"
#include "sound/soundfont_cut.h"
#include "sound/wave_file.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <soxr.h>
#include <span>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace sound {
namespace {

constexpr int Channel = 0;
constexpr int FrameBytes = MixerFrameBytes;

// The mixer reports a channel's end through a plain function: to the one output of each kind.
std::atomic<SdlEffects*> effectsOutput{nullptr};
std::atomic<SdlMusic*> musicOutput{nullptr};

void SDLCALL channelMixed(int, void* stream, int bytes, void* output)
{
    static_cast<SdlEffects*>(output)->mixed(static_cast<std::int16_t*>(stream), bytes / FrameBytes);
}

void SDLCALL musicHook(void* output, Uint8* stream, int bytes)
{
    static_cast<SdlMusic*>(output)->mix(stream, bytes);
}

template <class T> void claim(std::atomic<T*>& slot, T* output)
{
    T* none = nullptr;
    if (!slot.compare_exchange_strong(none, output))
        throw std::logic_error("a second sound output of one kind would take the first one's reports");
}

// The sound at the mixer's format: folded to stereo, resampled by libsoxr at its high quality
// (one stream across the whole sound, so no block loses frames; its low-pass keeps what lies
// above the mixer's 22.05 kHz from folding back), converted a block at a time straight into the
// chunk's buffer: the file and the played sound are all a load holds. A sound that the fold or
// the filter's overshoot took past full scale is converted again, scaled down as one, so no
// sample is clipped.
class ChunkMaker {
public:
    // `fail` throws with the reason.
    using Fail = std::function<void(const std::string& why)>;

    ChunkMaker(WaveReader& wave, SdlEffects& effects, Fail fail);
    Mix_Chunk* make();

private:
    static constexpr std::int64_t BlockFrames = 4096;

    // The whole sound times `gain`; gives its largest magnitude.
    float convert(float gain);
    void resample();
    void put(float* v, std::size_t frames);

    WaveReader& wave_;
    SdlEffects& effects_;
    Fail fail_;
    std::unique_ptr<void, void (*)(void*)> sound_;
    std::span<std::int16_t> pcm_;
    std::vector<float> in_, out_;
    SDL_AudioCVT toPcm_{};
    bool mayPass_;
    std::size_t got_ = 0; // samples
    float gain_ = 1, peak_ = 0;
};

ChunkMaker::ChunkMaker(WaveReader& wave, SdlEffects& effects, Fail fail)
    : wave_(wave), effects_(effects), fail_(std::move(fail)),
      sound_(SDL_malloc(std::size_t(wave.mixerFrames()) * FrameBytes), SDL_free), in_(std::size_t(BlockFrames) * 2),
      out_(std::size_t(BlockFrames) * 2),
      // A fold of more than two channels, or a resampling filter's overshoot, may pass full
      // scale; mono and stereo read at the mixer's rate never do.
      mayPass_(wave.channels() > 2 || wave.rate() != MixerRate)
{
    if (!sound_)
        fail_("not enough memory");
    pcm_ = std::span(static_cast<std::int16_t*>(sound_.get()), std::size_t(wave.mixerFrames()) * 2);
    // SDL's own conversion of floats to 16 bits, in place, clamped (vectorised, unlike a loop here).
    if (SDL_BuildAudioCVT(&toPcm_, AUDIO_F32SYS, 2, MixerRate, AUDIO_S16SYS, 2, MixerRate) < 0)
        fail_(SDL_GetError());
}

Mix_Chunk* ChunkMaker::make()
{
    if (const float peak = convert(1); peak > 1) {
        wave_.rewind();
        convert(1 / peak);
    }
    Mix_Chunk* chunk = nullptr;
    // The device may have gone since the load began.
    if (!effects_.audio().whileOpen(
            [&] { chunk = Mix_QuickLoad_RAW(static_cast<Uint8*>(sound_.get()), Uint32(got_ * sizeof(std::int16_t))); }))
        effects_.audio().need();
    if (!chunk)
        fail_(Mix_GetError());
    sound_.release();
    chunk->allocated = 1; // the chunk owns the converted sound: Mix_FreeChunk frees it
    return chunk;
}

float ChunkMaker::convert(float gain)
{
    gain_ = gain;
    peak_ = 0;
    got_ = 0;
    if (wave_.rate() != MixerRate) {
        resample();
        return peak_;
    }
    while (const std::int64_t n = wave_.readStereo(in_.data(), BlockFrames))
        put(in_.data(), std::size_t(n));
    return peak_;
}

void ChunkMaker::resample()
{
    soxr_t resampler = effects_.resamplerFrom(wave_.rate());
    if (!resampler)
        fail_("the resampler cannot start");
    for (bool end = false; !end;) {
        const std::int64_t n = wave_.readStereo(in_.data(), BlockFrames);
        end = n == 0; // no input: the resampler gives the rest of its sound
        const float* at = end ? nullptr : in_.data();
        std::size_t left = std::size_t(n), made = 0;
        do {
            std::size_t used = 0;
            if (const soxr_error_t error =
                    soxr_process(resampler, at, left, &used, out_.data(), std::size_t(BlockFrames), &made))
                fail_(std::string("the resampler failed: ") + error);
            put(out_.data(), made);
            left -= used;
            if (at)
                at += used * 2;
        } while (got_ < pcm_.size() && (left || made == std::size_t(BlockFrames) || (end && made)));
    }
}

void ChunkMaker::put(float* v, std::size_t frames)
{
    const std::size_t n = std::min(frames * 2, pcm_.size() - got_);
    if (mayPass_)
        for (const float x : std::span(v, n))
            peak_ = std::max(peak_, std::abs(x * gain_));
    if (gain_ != 1)
        for (float& x : std::span(v, n))
            x *= gain_;
    toPcm_.buf = reinterpret_cast<Uint8*>(v);
    toPcm_.len = int(n * sizeof(float));
    if (SDL_ConvertAudio(&toPcm_) != 0)
        fail_(SDL_GetError());
    std::memcpy(pcm_.data() + got_, v, n * sizeof(std::int16_t));
    got_ += n;
}

} // namespace

void effectChannelDone(int channel)
{
    if (auto* e = effectsOutput.load(); e && channel == Channel)
        e->finished();
}

void SdlOutput::finished()
{
    if (const auto token = armed_.exchange(0); token && handler_)
        handler_(token);
}

// Effects

SdlEffects::SdlEffects(SdlAudio& audio) : audio_(audio)
{
    claim(effectsOutput, this);
}

SdlEffects::~SdlEffects()
{
    unload();
    effectsOutput = nullptr;
}

std::int64_t SdlEffects::load(const std::string& name)
{
    unload();
    audio_.need();
    const Bytes bytes = readSoundFile(audio_.folder(), name, FileCap);
    WaveReader wave(bytes, name);
    chunk_ = ChunkMaker(wave, *this, [&](const std::string& why) {
                 throw game::GameError("The sound file \"" + name + "\" cannot be played: " + why);
             }).make();
    return std::int64_t(chunk_->alen / FrameBytes) * 1000 / MixerRate;
}

soxr* SdlEffects::resamplerFrom(int rate)
{
    if (resampler_ && rate == resamplerRate_) {
        soxr_clear(resampler_.get());
        return resampler_.get();
    }
    // libsoxr's high quality: 20 bits, flat to 91 % of the mixer's 22.05 kHz, and nothing above
    // it folds back.
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    soxr_error_t error = nullptr;
    resampler_ = {soxr_create(rate, MixerRate, 2, &error, &io, &quality, nullptr), soxr_delete};
    resamplerRate_ = resampler_ ? rate : 0;
    return resampler_.get();
}

void SdlEffects::unload()
{
    armed_ = 0; // what the halt cuts short brings no end
    if (!chunk_)
        return;
    Mix_Chunk* chunk = std::exchange(chunk_, nullptr);
    audio_.whileOpen([] { Mix_HaltChannel(Channel); });
    // Not while a device is being opened: the mixer's channels are being made.
    audio_.whenSettled([chunk] { Mix_FreeChunk(chunk); });
    frames_ = 0;
}

void SdlEffects::start(std::uint64_t token)
{
    if (!chunk_)
        return;
    armed_ = 0;
    // With the device gone since the open, the effect is not heard, as what played when it went.
    audio_.whileOpen([&] {
        Mix_HaltChannel(Channel); // which also drops the count of the play it ends
        frames_ = 0;
        Mix_UnregisterAllEffects(Channel);
        Mix_RegisterEffect(Channel, channelMixed, nullptr, this);
        // Armed before the play: even the shortest sound reports its end.
        armed_ = token;
        if (Mix_PlayChannel(Channel, chunk_, 0) < 0)
            armed_ = 0;
    });
}

void SdlEffects::pause()
{
    armed_ = 0;
    if (chunk_)
        audio_.whileOpen([] { Mix_Pause(Channel); });
}

void SdlEffects::resume(std::uint64_t token)
{
    if (!chunk_)
        return;
    armed_ = token;
    audio_.whileOpen([] { Mix_Resume(Channel); });
}

// Music

SdlMusic::SdlMusic(SdlAudio& audio) : audio_(audio)
{
    claim(musicOutput, this);
    // A device opened anew plays the tune on from where the last one stopped.
    audio_.onReopen([this] {
        if (hooked_)
            Mix_HookMusic(musicHook, this);
    });
}

SdlMusic::~SdlMusic()
{
    unload();
    audio_.onReopen(nullptr);
    audio_.withMixer([this](bool open) {
        if (hooked_ && open)
            Mix_HookMusic(nullptr, nullptr); // the mixer stops calling before the tune goes
    });
    musicOutput = nullptr;
}

// Mix_HookMusic takes the mixer's lock: while it is held off, the audio thread reads nothing.
// With no device open no audio thread reads the tune, and none is hooked to it meanwhile.
template <class F> void SdlMusic::withMixerHeld(F change)
{
    audio_.withMixer([&](bool open) {
        if (hooked_ && open)
            Mix_HookMusic(nullptr, nullptr);
        change();
        if (hooked_ && open)
            Mix_HookMusic(musicHook, this);
    });
}

std::int64_t SdlMusic::load(const std::string& name)
{
    unload();
    audio_.need();
    audio_.soundFont().need();
    const Bytes bytes = readSoundFile(audio_.folder(), name, FileCap);
    MidiFile midi = readMidi(bytes, name);
    // The open does not wait for the soundfont: the rendering does, and reports it if it fails.
    PendingSynth synth = audio_.soundFont().take(tunePresets(midi.bytes));
    auto tune = std::make_unique<MidiStream>(
        std::move(synth), std::move(midi.bytes), midi.lengthMs * MixerRate / 1000, AheadMs * MixerRate / 1000,
        [this](const std::string& message) {
            if (failed_)
                failed_(message);
        },
        StoreBytes);
    const std::int64_t length = tune->frames() * 1000 / MixerRate;
    withMixerHeld([&] { tune_ = std::move(tune); });
    audio_.withMixer([this](bool open) {
        if (!hooked_ && open)
            Mix_HookMusic(musicHook, this);
        hooked_ = true;
    });
    return length;
}

std::int64_t SdlMusic::currentLengthMs(std::int64_t loadedMs) const
{
    return tune_ ? tune_->frames() * 1000 / MixerRate : loadedMs;
}

void SdlMusic::unload()
{
    std::unique_ptr<MidiStream> old;
    withMixerHeld([&] {
        playing_ = false;
        armed_ = 0;
        frames_ = 0;
        old = std::move(tune_);
    });
    // Freed, its rendering stopped, once the mixer no longer reads it.
}

void SdlMusic::start(std::uint64_t token)
{
    withMixerHeld([&] {
        if (!tune_)
            return;
        tune_->rewind();
        frames_ = 0;
        playing_ = true;
        // Armed with the play: even the shortest tune reports its end.
        armed_ = token;
    });
}

void SdlMusic::pause()
{
    withMixerHeld([&] {
        playing_ = false;
        armed_ = 0;
    });
}

void SdlMusic::resume(std::uint64_t token)
{
    withMixerHeld([&] {
        if (!tune_)
            return;
        playing_ = true;
        armed_ = token;
    });
}

void SdlMusic::mix(std::uint8_t* stream, int bytes)
{
    if (!playing_)
        return; // the mixer gave silence
    const std::int64_t at = frames_.load();
    // Only rendered frames are played and counted: the position is what was heard.
    const std::int64_t now = at + tune_->read(at, reinterpret_cast<std::int16_t*>(stream), bytes / FrameBytes);
    frames_ = now;
    if (now >= tune_->frames()) {
        playing_ = false;
        finished();
    }
}

} // namespace sound
