// Both sound players of the game on the SDL sound service, as the program wires them.
#pragma once

#include "host/sound/media_player.h"
#include "host/sound/sdl_sound.h"

namespace host {

struct SdlPlayers {
    SdlPlayers(std::filesystem::path folder, std::shared_ptr<SoundFontLoad> soundFont, Post post)
        : audio(std::move(folder), std::move(soundFont)), effects(effectsOutput, post), music(musicOutput, post)
    {
    }
    SdlPlayers(std::filesystem::path folder, const std::vector<std::filesystem::path>& soundFonts, Post post)
        : SdlPlayers(std::move(folder), std::make_shared<SoundFontLoad>(soundFonts), std::move(post))
    {
    }

    // End notices go to `notify` with the player that sent them, on the host's loop.
    void notifyTo(const std::function<void(game::PlayerId)>& notify)
    {
        effects.setNoticeHandler([notify] { notify(game::PlayerId::MediaPlayer1); });
        music.setNoticeHandler([notify] { notify(game::PlayerId::MediaPlayer2); });
    }
    // Failures found after an open had succeeded (only the music's synthesizer can fail so)
    // go to `report`, on the host's loop.
    void reportTo(const std::function<void(const std::string&)>& report) { music.setFailureHandler(report); }

    // Declared in the order of need, released in the reverse: the players stop their outputs,
    // the outputs leave the mixer, then the device closes.
    SdlAudio audio;
    SdlEffects effectsOutput{audio};
    SdlMusic musicOutput{audio};
    MediaPlayer effects;
    MediaPlayer music;
};

} // namespace host
