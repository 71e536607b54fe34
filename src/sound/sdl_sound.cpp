#include "sound/sdl_sound.h"

#include "game/error.h"
#include "sound/limiter.h"
#include "sound/midi_reader.h"
#include "sound/sound_file.h"
#include "sound/wave_file.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <soxr.h>
#include <span>
#include <stdexcept>
#include <system_error>

namespace sound {
namespace {

constexpr int Channel = 0;
constexpr int Frames = 1024;  // about 23 ms at 44.1 kHz: a hit is heard at once
constexpr int FrameBytes = 4; // 16-bit stereo

// The mixer reports a channel's end through a plain function: to the one output of each kind.
std::atomic<SdlEffects*> effectsOutput{nullptr};
std::atomic<SdlMusic*> musicOutput{nullptr};

void SDLCALL channelDone(int channel)
{
    if (auto* e = effectsOutput.load(); e && channel == Channel)
        e->finished();
}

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
template <class Fail> Mix_Chunk* mixerChunk(WaveReader& wave, SdlEffects& effects, const Fail& fail)
{
    static_assert(SdlAudio::Rate == MixerRate && FrameBytes == MixerFrameBytes);
    constexpr std::int64_t BlockFrames = 4096;
    const auto frames = std::size_t(wave.mixerFrames());
    std::unique_ptr<void, void (*)(void*)> sound(SDL_malloc(frames * FrameBytes), SDL_free);
    if (!sound)
        fail("not enough memory");
    const std::span pcm(static_cast<std::int16_t*>(sound.get()), frames * 2);
    std::vector<float> in(std::size_t(BlockFrames) * 2), out(std::size_t(BlockFrames) * 2);
    // SDL's own conversion of floats to 16 bits, in place, clamped (vectorised, unlike a loop here).
    SDL_AudioCVT toPcm;
    if (SDL_BuildAudioCVT(&toPcm, AUDIO_F32SYS, 2, MixerRate, AUDIO_S16SYS, 2, MixerRate) < 0)
        fail(SDL_GetError());
    // A fold of more than two channels, or a resampling filter's overshoot, may pass full scale;
    // mono and stereo read at the mixer's rate never do.
    const bool mayPass = wave.channels() > 2 || wave.rate() != MixerRate;
    std::size_t got = 0; // samples
    // The whole sound times `gain`; gives its largest magnitude.
    const auto convert = [&](float gain) {
        float peak = 0;
        got = 0;
        const auto put = [&](float* v, std::size_t frames) {
            const std::size_t n = std::min(frames * 2, pcm.size() - got);
            if (mayPass)
                for (const float x : std::span(v, n))
                    peak = std::max(peak, std::abs(x * gain));
            if (gain != 1)
                for (float& x : std::span(v, n))
                    x *= gain;
            toPcm.buf = reinterpret_cast<Uint8*>(v);
            toPcm.len = int(n * sizeof(float));
            if (SDL_ConvertAudio(&toPcm) != 0)
                fail(SDL_GetError());
            std::memcpy(pcm.data() + got, v, n * sizeof(std::int16_t));
            got += n;
        };
        if (wave.rate() == MixerRate) {
            while (const std::int64_t n = wave.readStereo(in.data(), BlockFrames))
                put(in.data(), std::size_t(n));
            return peak;
        }
        soxr_t resampler = effects.resamplerFrom(wave.rate());
        if (!resampler)
            fail("the resampler cannot start");
        soxr_error_t error = nullptr;
        for (bool end = false; !end;) {
            const std::int64_t n = wave.readStereo(in.data(), BlockFrames);
            end = n == 0; // no input: the resampler gives the rest of its sound
            const float* at = end ? nullptr : in.data();
            std::size_t left = std::size_t(n), made = 0;
            do {
                std::size_t used = 0;
                error = soxr_process(resampler, at, left, &used, out.data(), std::size_t(BlockFrames), &made);
                if (error)
                    fail(std::string("the resampler failed: ") + error);
                put(out.data(), made);
                left -= used;
                if (at)
                    at += used * 2;
            } while (got < pcm.size() && (left || made == std::size_t(BlockFrames) || (end && made)));
        }
        return peak;
    };
    if (const float peak = convert(1); peak > 1) {
        wave.rewind();
        convert(1 / peak);
    }
    Mix_Chunk* chunk = Mix_QuickLoad_RAW(static_cast<Uint8*>(sound.get()), Uint32(got * sizeof(std::int16_t)));
    if (!chunk)
        fail(Mix_GetError());
    sound.release();
    chunk->allocated = 1; // the chunk owns the converted sound: Mix_FreeChunk frees it
    return chunk;
}

} // namespace

// The music, as the music hook wrote it, and the effect held back from the mixer's own sum, are
// added in floats and limited together: the mixer's 16-bit sum would clip where they meet.
// Nothing here allocates or waits.
struct SdlAudio::Mix {
    static constexpr int MaxFrames = 8 * Frames; // more than SDL ever asks for at once

    Limiter limiter{Rate};
    std::array<float, 2 * MaxFrames> effect{};
    int effectFrames = 0;

    void hold(std::int16_t* frames, int n)
    {
        n = std::min(n, MaxFrames); // the rest, which never comes, the mixer would add itself
        for (int i = 0; i < 2 * n; ++i)
            effect[std::size_t(i)] += float(frames[i]) / 32768;
        std::fill(frames, frames + 2 * n, std::int16_t(0));
        effectFrames = std::max(effectFrames, n);
    }

    void finish(std::int16_t* stream, int n)
    {
        for (int i = 0; i < n; ++i) {
            const auto k = std::size_t(2 * i);
            float l = float(stream[k]) / 32768, r = float(stream[k + 1]) / 32768;
            if (i < effectFrames)
                l += effect[k], r += effect[k + 1];
            if (!limiter.process(l, r, l, r))
                l = r = 0;
            stream[k] = std::int16_t(std::lrint(std::clamp(l * 32768, -32768.0f, 32767.0f)));
            stream[k + 1] = std::int16_t(std::lrint(std::clamp(r * 32768, -32768.0f, 32767.0f)));
        }
        std::fill(effect.begin(), effect.begin() + 2 * effectFrames, 0.0f);
        effectFrames = 0;
    }
};

namespace {

void SDLCALL mixFinished(void* mix, Uint8* stream, int bytes)
{
    static_cast<SdlAudio::Mix*>(mix)->finish(reinterpret_cast<std::int16_t*>(stream), bytes / FrameBytes);
}

} // namespace

std::vector<std::filesystem::path> defaultSoundFonts()
{
    return {"/usr/share/sounds/sf2/TimGM6mb.sf2", "/usr/share/sounds/sf2/default-GM.sf2",
            "/usr/share/sounds/sf3/default-GM.sf3"};
}

SdlAudio::SdlAudio(std::filesystem::path folder, const std::vector<std::filesystem::path>& soundFonts)
    : SdlAudio(std::move(folder), std::make_shared<SoundFontLoad>(soundFonts))
{
}

SdlAudio::SdlAudio(std::filesystem::path folder, std::shared_ptr<SoundFontLoad> soundFont)
    : folder_(std::move(folder)), soundFont_(std::move(soundFont))
{
    // Opening a device takes milliseconds that the start of the windows need not wait for.
    try {
        opening_ = std::async(std::launch::async, [this] { open(); });
    } catch (const std::system_error& e) {
        failure_ = std::string("The sound could not start: no thread could be created (") +
                   std::strerror(e.code().value()) + ").";
    }
}

void SdlAudio::open()
{
    // SDL must leave SIGINT and SIGTERM to their defaults, which end the program.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    std::lock_guard lock(sdlStartUpLock());
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        failure_ = std::string("No audio device can be opened: ") + SDL_GetError();
        return;
    }
    // Exactly this format: the outputs write frames of it; SDL converts for the device.
    if (Mix_OpenAudioDevice(Rate, AUDIO_S16SYS, 2, Frames, nullptr, 0) != 0) {
        failure_ = std::string("No audio device can be opened: ") + Mix_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    Mix_AllocateChannels(1);
    Mix_ChannelFinished(channelDone);
    mix_ = std::make_unique<Mix>();
    Mix_SetPostMix(mixFinished, mix_.get());
}

void SdlAudio::holdEffect(std::int16_t* frames, int n)
{
    mix_->hold(frames, n);
}

SdlAudio::~SdlAudio()
{
    if (opening_.valid())
        opening_.wait();
    if (!failure_.empty())
        return;
    Mix_ChannelFinished(nullptr);
    Mix_SetPostMix(nullptr, nullptr);
    Mix_CloseAudio();
    std::lock_guard lock(sdlStartUpLock());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlAudio::need() const
{
    if (opening_.valid())
        opening_.wait();
    if (!failure_.empty())
        throw game::GameError(failure_);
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
    chunk_ = mixerChunk(wave, *this, [&](const std::string& why) {
        throw game::GameError("The sound file \"" + name + "\" cannot be played: " + why);
    });
    return std::int64_t(chunk_->alen / FrameBytes) * 1000 / SdlAudio::Rate;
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
    Mix_HaltChannel(Channel);
    Mix_FreeChunk(chunk_);
    chunk_ = nullptr;
    frames_ = 0;
}

void SdlEffects::start(std::uint64_t token)
{
    if (!chunk_)
        return;
    armed_ = 0;
    Mix_HaltChannel(Channel); // which also drops the count of the play it ends
    frames_ = 0;
    Mix_UnregisterAllEffects(Channel);
    Mix_RegisterEffect(Channel, channelMixed, nullptr, this);
    // Armed before the play: even the shortest sound reports its end.
    armed_ = token;
    if (Mix_PlayChannel(Channel, chunk_, 0) < 0)
        armed_ = 0;
}

void SdlEffects::pause()
{
    armed_ = 0;
    if (chunk_)
        Mix_Pause(Channel);
}

void SdlEffects::resume(std::uint64_t token)
{
    if (!chunk_)
        return;
    armed_ = token;
    Mix_Resume(Channel);
}

// Music

SdlMusic::SdlMusic(SdlAudio& audio) : audio_(audio)
{
    claim(musicOutput, this);
}

SdlMusic::~SdlMusic()
{
    unload();
    if (hooked_)
        Mix_HookMusic(nullptr, nullptr); // the mixer stops calling before the tune goes
    musicOutput = nullptr;
}

// Mix_HookMusic takes the mixer's lock: while it is held off, the audio thread reads nothing.
template <class F> void SdlMusic::withMixerHeld(F change)
{
    if (hooked_)
        Mix_HookMusic(nullptr, nullptr);
    change();
    if (hooked_)
        Mix_HookMusic(musicHook, this);
}

std::int64_t SdlMusic::load(const std::string& name)
{
    unload();
    audio_.need();
    audio_.soundFont().need();
    const Bytes bytes = readSoundFile(audio_.folder(), name, FileCap);
    MidiFile midi = readMidi(bytes, name);
    const std::int64_t ahead = midi.lengthMs + MidiStream::TailMs <= WholeCapMs ? WholeCapMs : AheadMs;
    // The open does not wait for the soundfont: the rendering does, and reports it if it fails.
    auto tune = std::make_unique<MidiStream>(audio_.soundFont().take(), std::move(midi.bytes),
                                             midi.lengthMs * SdlAudio::Rate / 1000, ahead * SdlAudio::Rate / 1000,
                                             [this](const std::string& message) {
                                                 if (failed_)
                                                     failed_(message);
                                             });
    const std::int64_t length = tune->frames() * 1000 / SdlAudio::Rate;
    withMixerHeld([&] { tune_ = std::move(tune); });
    if (!hooked_) {
        Mix_HookMusic(musicHook, this);
        hooked_ = true;
    }
    return length;
}

std::int64_t SdlMusic::currentLengthMs(std::int64_t loadedMs) const
{
    return tune_ ? tune_->frames() * 1000 / SdlAudio::Rate : loadedMs;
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
