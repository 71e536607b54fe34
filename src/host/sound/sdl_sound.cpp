#include "host/sound/sdl_sound.h"

#include "game/error.h"

#include <SDL.h>
#include <SDL_mixer.h>

namespace host {
namespace {

constexpr int Channel = 0;
constexpr int Frames = 1024; // about 23 ms at 44.1 kHz: a hit is heard at once

// The mixer reports through plain functions; each output registers itself here.
std::atomic<SdlEffects*> effectsOutput{nullptr};
std::atomic<SdlMusic*> musicOutput{nullptr};
std::atomic<std::uint64_t> decodes{0};

void SDLCALL channelDone(int channel)
{
    if (auto* e = effectsOutput.load(); e && channel == Channel)
        e->finished();
}

void SDLCALL musicDone()
{
    if (auto* m = musicOutput.load())
        m->finished();
}

// The service's own description of the last failure, or "Unknown error code".
std::string serviceError(const std::string& name)
{
    const std::string why = SDL_GetError();
    if (why.empty())
        return "Unknown error code";
    return "The sound file \"" + name + "\" cannot be played: " + why;
}

SDL_RWops* memory(const Bytes& bytes)
{
    return SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
}

} // namespace

std::uint64_t decoderCalls()
{
    return decodes.load();
}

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
    opening_ = std::async(std::launch::async, [this] { open(); });
}

void SdlAudio::open()
{
    // SDL must leave SIGINT and SIGTERM to their defaults, which end the program.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // MIDI goes to FluidSynth alone: a file it refuses must not fall through to another
    // decoder the checks were not written for.
    SDL_SetHint("SDL_MIXER_DISABLE_TIMIDITY", "1");
    SDL_SetHint("SDL_MIXER_DISABLE_NATIVEMIDI", "1");
    // The mixer's own MIDI synthesis plays the tunes too long to render.
    if (!soundFont_->font().empty())
        Mix_SetSoundFonts(soundFont_->font().c_str());
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        failure_ = std::string("No audio device can be opened: ") + SDL_GetError();
        return;
    }
    if (!soundFont_->font().empty() && (Mix_Init(MIX_INIT_MID) & MIX_INIT_MID) == 0)
        midiFailure_ = std::string("MIDI music cannot be played: ") + Mix_GetError();
    if (Mix_OpenAudioDevice(44100, AUDIO_S16SYS, 2, Frames, nullptr, 0) != 0) {
        failure_ = std::string("No audio device can be opened: ") + Mix_GetError();
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    Mix_AllocateChannels(1);
    Mix_ChannelFinished(channelDone);
    Mix_HookMusicFinished(musicDone);
}

SdlAudio::~SdlAudio()
{
    opening_.wait();
    if (!failure_.empty())
        return;
    Mix_ChannelFinished(nullptr);
    Mix_HookMusicFinished(nullptr);
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlAudio::need() const
{
    opening_.wait();
    if (!failure_.empty())
        throw game::GameError(failure_);
}

void SdlAudio::needMidi() const
{
    need();
    soundFont_->need();
    if (!midiFailure_.empty())
        throw game::GameError(midiFailure_);
}

// Effects

SdlEffects::SdlEffects(SdlAudio& audio) : audio_(audio)
{
    effectsOutput = this;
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
    checkWave(bytes, name);
    SDL_ClearError();
    ++decodes;
    chunk_ = Mix_LoadWAV_RW(memory(bytes), 1);
    if (!chunk_)
        throw game::GameError(serviceError(name));
    int rate = 0, channels = 0;
    Uint16 format = 0;
    Mix_QuerySpec(&rate, &format, &channels);
    const std::int64_t frameBytes = std::int64_t(SDL_AUDIO_BITSIZE(format) / 8) * channels;
    return frameBytes > 0 && rate > 0 ? std::int64_t(chunk_->alen) * 1000 / (frameBytes * rate) : 0;
}

void SdlEffects::unload()
{
    armed_ = 0; // what the halt cuts short brings no end
    if (!chunk_)
        return;
    Mix_HaltChannel(Channel);
    Mix_FreeChunk(chunk_);
    chunk_ = nullptr;
}

void SdlEffects::start(std::uint64_t token)
{
    if (!chunk_)
        return;
    armed_ = 0;
    Mix_HaltChannel(Channel);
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

void SdlEffects::finished()
{
    if (const auto token = armed_.exchange(0); token && handler_)
        handler_(token);
}

// Music

PreparedMusic prepareMusic(const SdlAudio& audio, const std::string& name)
{
    audio.needMidi();
    PreparedMusic p;
    p.data = readSoundFile(audio.folder(), name, SdlMusic::FileCap);
    p.lengthMs = midiLengthMs(p.data, name);
    // Taken in either case: the mixer's own synthesizer never starts beside a loading one.
    auto synth = audio.soundFont().take();
    SDL_ClearError();
    ++decodes;
    Mix_Music* music = nullptr;
    if (p.lengthMs <= PreparedMusic::RenderedCapMs) {
        synth->loadFor(p.data);
        p.render = std::make_shared<RenderedMidi>(std::move(synth), p.data, p.lengthMs);
        if (SDL_RWops* reader = p.render->reader())
            music = Mix_LoadMUSType_RW(reader, MUS_WAV, 1);
        if (!music) {
            // A tune that renders to no sound at all: the mixer's own synthesis plays it.
            p.render.reset();
            SDL_ClearError();
            music = Mix_LoadMUSType_RW(memory(p.data), MUS_MID, 1);
        }
    } else {
        synth.reset();
        music = Mix_LoadMUSType_RW(memory(p.data), MUS_MID, 1);
    }
    if (!music)
        throw game::GameError(serviceError(name));
    p.music.reset(music, Mix_FreeMusic);
    return p;
}

SdlMusic::SdlMusic(SdlAudio& audio) : audio_(audio)
{
    musicOutput = this;
}

SdlMusic::~SdlMusic()
{
    unload();
    musicOutput = nullptr;
}

std::int64_t SdlMusic::load(const std::string& name)
{
    unload();
    loaded_ = prepareMusic(audio_, name);
    return loaded_.lengthMs;
}

void SdlMusic::unload()
{
    armed_ = 0;
    if (!loaded_.music)
        return;
    if (loaded_.render)
        loaded_.render->stop(); // no wait for it in the audio thread
    Mix_HaltMusic();
    loaded_ = {};
}

void SdlMusic::start(std::uint64_t token)
{
    if (!loaded_.music)
        return;
    armed_ = 0;
    Mix_HaltMusic();
    armed_ = token;
    // Once: the game's own loop check starts it again.
    if (Mix_PlayMusic(loaded_.music.get(), 1) < 0)
        armed_ = 0;
}

void SdlMusic::pause()
{
    armed_ = 0;
    if (loaded_.music)
        Mix_PauseMusic();
}

void SdlMusic::resume(std::uint64_t token)
{
    if (!loaded_.music)
        return;
    armed_ = token;
    Mix_ResumeMusic();
}

void SdlMusic::finished()
{
    if (const auto token = armed_.exchange(0); token && handler_)
        handler_(token);
}

} // namespace host
