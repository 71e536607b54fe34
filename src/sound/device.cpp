#include "sound/device.h"

#include "game/error.h"
#include "sound/limiter.h"
#include "sound/outputs.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <system_error>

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
    if (Mix_OpenAudioDevice(MixerRate, AUDIO_S16SYS, 2, Frames, nullptr, 0) != 0) {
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

} // namespace sound
