#include "sound/device.h"

#include "game/error.h"
#include "sound/limiter.h"
#include "sound/mixer_names.h"
#include "sound/outputs.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <system_error>
#ifdef KVARNBOL_ALSA
#include <alsa/asoundlib.h>
#endif

namespace sound {
namespace {

constexpr int Frames = 1024; // about 23 ms at 44.1 kHz: a hit is heard at once

} // namespace

// The music, as the music hook wrote it, and the effect held back from the mixer's own sum, are
// added in floats and limited together: the mixer's 16-bit sum would clip where they meet.
// Nothing here allocates or waits.
struct SdlAudio::Mix {
    static constexpr int MaxFrames = 8 * Frames; // more than SDL ever asks for at once

    Limiter limiter{MixerRate};
    std::array<float, 2 * MaxFrames> effect{};
    int effectFrames = 0;
    std::array<float, 2 * Frames> mix{}; // a part of the mix, limited in place
    std::atomic<std::uint64_t> calls{0}; // the device's requests for sound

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
        for (int done = 0; done < n; done += Frames)
            finishPart(stream + 2 * done, std::min(n - done, Frames), effect.data() + 2 * std::min(done, MaxFrames),
                       std::clamp(effectFrames - done, 0, Frames));
        std::fill(effect.begin(), effect.begin() + 2 * effectFrames, 0.0f);
        effectFrames = 0;
        calls.fetch_add(1, std::memory_order_relaxed);
    }

    // `n` frames of the mixer's sum with the first `held` of `fx`, the effect's.
    void finishPart(std::int16_t* stream, int n, const float* fx, int held)
    {
        if (held == 0 && limiter.delayOnly(stream, n))
            return; // the music alone, below the ceiling: no float needed
        eachSample(2 * n, [&](int i) { mix[i] = float(stream[i]) / 32768; });
        eachSample(2 * held, [&](int i) { mix[i] += fx[i]; });
        limiter.process(mix.data(), n);
        eachSample(2 * n, [&](int i) { stream[i] = toSample(mix[i]); });
    }

    // f(i) for each i below `count`, in chunks of a count the compiler knows, so that it
    // vectorises them.
    template <class F> static void eachSample(int count, F f)
    {
        constexpr int Chunk = 128;
        int i = 0;
        for (; i + Chunk <= count; i += Chunk)
            for (int j = 0; j < Chunk; ++j)
                f(i + j);
        for (; i < count; ++i)
            f(i);
    }
};

namespace {

void SDLCALL channelDone(int channel)
{
    effectChannelDone(channel);
}

void SDLCALL mixFinished(void* mix, Uint8* stream, int bytes)
{
    static_cast<SdlAudio::Mix*>(mix)->finish(reinterpret_cast<std::int16_t*>(stream), bytes / MixerFrameBytes);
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
    : folder_(std::move(folder)), soundFont_(std::move(soundFont)), mix_(std::make_unique<Mix>())
{
    // Opening a device takes milliseconds that the start of the windows need not wait for.
    try {
        keeper_ = std::make_unique<DeviceKeeper>(static_cast<DeviceKeeper::Device&>(*this));
    } catch (const std::system_error& e) {
        startFailure_ = std::string("The sound could not start: no thread could be created (") +
                        std::strerror(e.code().value()) + ").";
    }
}

SdlAudio::~SdlAudio()
{
    keeper_.reset(); // closes the device
}

namespace {

#ifdef KVARNBOL_ALSA
void quiet(const char*, int, const char*, int, const char*, ...) {}
#endif

// Why the open failed, when SDL's own words miss the cause: SDL tries the PulseAudio
// protocol first (which PipeWire's pipewire-pulse speaks too), and with no server there falls
// back to the sound card, whose error names only that.
std::string cause()
{
    const char* chosen = SDL_GetHint(SDL_HINT_AUDIODRIVER);
    const char* driver = SDL_GetCurrentAudioDriver();
    if ((chosen && *chosen) || !driver || !std::strcmp(driver, "pulseaudio") || !std::strcmp(driver, "pipewire"))
        return {};
    return "no sound server answers (PulseAudio, or PipeWire through pipewire-pulse); ";
}

// The number SDL gave the mixer's device: the one device of this program that plays.
int openedDevice()
{
    for (int id = 2; id <= 64; ++id)
        if (SDL_GetAudioDeviceStatus(SDL_AudioDeviceID(id)) == SDL_AUDIO_PLAYING)
            return id;
    return 0;
}

} // namespace

std::string SdlAudio::open()
{
#ifdef KVARNBOL_ALSA
    // The sound card's library writes its failures to the player's terminal itself: each try
    // with no sound server would add eight lines. They are in the report.
    snd_lib_error_set_handler(quiet);
#endif
    // SDL must leave SIGINT and SIGTERM to their defaults, which end the program.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // How the desktop's volume mixer shows the game; the desktop's own settings come first.
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, MixerAppName);
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_NAME, MixerStreamName);
    std::lock_guard lock(sdlStartUpLock());
    // Anew at each try: the back-end is chosen again, and one whose server has gone starts over.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return std::string("No audio device can be opened: ") + SDL_GetError();
    // Exactly this format: the outputs write frames of it; SDL converts for the device.
    if (Mix_OpenAudioDevice(MixerRate, AUDIO_S16SYS, 2, Frames, nullptr, 0) != 0) {
        const std::string failure = "No audio device can be opened: " + cause() + Mix_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return failure;
    }
    device_ = openedDevice();
    Mix_AllocateChannels(1);
    Mix_SetPostMix(mixFinished, mix_.get());
    return {};
}

void SdlAudio::opened()
{
    Mix_ChannelFinished(channelDone);
    if (reopened_)
        reopened_();
}

void SdlAudio::close()
{
    // Closing halts the effect: that is not its end. The music goes on where it stopped once a
    // device is back.
    Mix_ChannelFinished(nullptr);
    Mix_HookMusic(nullptr, nullptr);
    Mix_CloseAudio();
    std::lock_guard lock(sdlStartUpLock());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    device_ = 0;
}

bool SdlAudio::gone()
{
    // Nobody reads SDL's queue: its device notices would pile up.
    SDL_FlushEvents(SDL_AUDIODEVICEADDED, SDL_AUDIODEVICEREMOVED);
    return device_ && SDL_GetAudioDeviceStatus(SDL_AudioDeviceID(device_)) == SDL_AUDIO_STOPPED;
}

std::uint64_t SdlAudio::calls()
{
    return mix_->calls.load(std::memory_order_relaxed);
}

bool SdlAudio::paused()
{
    return device_ && SDL_GetAudioDeviceStatus(SDL_AudioDeviceID(device_)) == SDL_AUDIO_PAUSED;
}

void SdlAudio::holdEffect(std::int16_t* frames, int n)
{
    mix_->hold(frames, n);
}

void SdlAudio::need() const
{
    if (!keeper_)
        throw game::GameError(startFailure_);
    keeper_->need();
}

void SdlAudio::withMixer(const std::function<void(bool open)>& use)
{
    if (keeper_)
        keeper_->withDevice(use);
    else
        use(false);
}

bool SdlAudio::whileOpen(const std::function<void()>& use)
{
    return keeper_ && keeper_->whileOpen(use);
}

void SdlAudio::whenSettled(std::function<void()> use)
{
    if (keeper_)
        keeper_->whenSettled(std::move(use));
    else
        use();
}

void SdlAudio::onReopen(std::function<void()> hook)
{
    withMixer([&](bool) { reopened_ = std::move(hook); });
}

} // namespace sound
