// The two outputs on the SDL mixer: wave files on a mixer channel and MIDI music through
// FluidSynth.
#pragma once

#include "sound/device.h"
#include "sound/midi_stream.h"
#include "sound/sound_output.h"
#include "sound/wave_file.h"

#include <atomic>
#include <memory>
#include <string>

struct Mix_Chunk;
struct soxr;

namespace sound {

// What both outputs keep of a play: the token whose end is reported, and the frames the
// mixer has taken of it.
class SdlOutput : public SoundOutput {
public:
    SdlOutput() = default;
    SdlOutput(const SdlOutput&) = delete;
    SdlOutput& operator=(const SdlOutput&) = delete;

    void setEndHandler(EndHandler handler) override { handler_ = std::move(handler); }
    std::int64_t playedMs() const override { return frames_.load() * 1000 / MixerRate; }

    void finished(); // audio thread: the armed play ran to its end

protected:
    EndHandler handler_;
    std::atomic<std::uint64_t> armed_{0}; // token of the play whose end is reported
    std::atomic<std::int64_t> frames_{0}; // of the play, as the mixer took them
};

// Wave files, decoded into memory, on the mixer's one channel.
class SdlEffects final : public SdlOutput {
public:
    // A file alone past the bound of a load cannot fit: it is not read.
    static constexpr std::size_t FileCap = MaxEffectBytes;

    // One at a time: the mixer reports the channel's end to one output.
    explicit SdlEffects(SdlAudio& audio);
    ~SdlEffects() override;

    std::int64_t load(const std::string& name) override;
    void unload() override;
    void start(std::uint64_t token) override;
    void pause() override;
    void resume(std::uint64_t token) override;

    // Audio thread: `n` frames of the play are about to be mixed.
    void mixed(std::int16_t* frames, int n)
    {
        audio_.holdEffect(frames, n);
        frames_ += n;
    }

    // A resampler to the mixer's rate from `rate`, fresh for a new sound.
    soxr* resamplerFrom(int rate);
    SdlAudio& audio() const { return audio_; }

private:
    SdlAudio& audio_;
    Mix_Chunk* chunk_ = nullptr;
    // The last resampler, kept with its filters for the next load at its rate: the cues open
    // the same files again and again, and designing the filters costs more than the sound.
    std::unique_ptr<soxr, void (*)(soxr*)> resampler_{nullptr, nullptr};
    int resamplerRate_ = 0;
};

// MIDI music through FluidSynth, fed to the mixer by its music hook, played once per start:
// never the mixer's endless loop.
class SdlMusic final : public SdlOutput {
public:
    static constexpr std::size_t FileCap = MaxMidiBytes;
    // The tune is rendered, or decoded, into a buffer this far ahead of the play (690 KiB); one
    // no longer with its tail stays whole there. A longer one is kept compressed in at most
    // StoreBytes once rendered, its synthesizer freed; past that it is rendered at every play.
    static constexpr std::int64_t AheadMs = 4 * 1000;
    static constexpr std::size_t StoreBytes = 4u << 20;

    // One at a time, as the mixer has one music hook.
    explicit SdlMusic(SdlAudio& audio);
    ~SdlMusic() override;

    std::int64_t load(const std::string& name) override;
    void unload() override;
    void start(std::uint64_t token) override;
    void pause() override;
    void resume(std::uint64_t token) override;
    std::int64_t currentLengthMs(std::int64_t loadedMs) const override;

    // What the mixer's music hook does with a buffer of `bytes` (audio thread, or a test
    // that drives the mixer's clock itself).
    void mix(std::uint8_t* stream, int bytes);
    MidiStream* tune() const { return tune_.get(); }
    void setFailureHandler(FailureHandler handler) override { failed_ = std::move(handler); }

private:
    template <class F> void withMixerHeld(F change);

    SdlAudio& audio_;
    FailureHandler failed_;
    std::unique_ptr<MidiStream> tune_;
    bool hooked_ = false;  // changed with the mixer held (SdlAudio::withMixer)
    bool playing_ = false; // read by the audio thread; changed only while it is held off
};

// The mixer's report that a channel has ended, for the effects' output.
void effectChannelDone(int channel);

} // namespace sound
