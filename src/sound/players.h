// Both sound players of the game on the SDL sound service, as the program wires them.
#pragma once

#include "sound/doorbell.h"
#include "sound/media_player.h"
#include "sound/outputs.h"

namespace sound {

struct SdlPlayers {
    // The host's loop watches `doorbell.fd()` and calls deliver() when it is readable.
    SdlPlayers(std::filesystem::path folder, std::shared_ptr<SoundFontLoad> soundFont)
        : audio(std::move(folder), std::move(soundFont))
    {
    }
    SdlPlayers(std::filesystem::path folder, const std::vector<std::filesystem::path>& soundFonts)
        : SdlPlayers(std::move(folder), std::make_shared<SoundFontLoad>(soundFonts))
    {
    }

    // On the host's loop: the notices and failures that rang the doorbell.
    void deliver()
    {
        doorbell.answer();
        effects.deliver();
        music.deliver();
    }

    // End notices go to `notify` with the player that sent them, from deliver().
    void notifyTo(const std::function<void(game::PlayerId)>& notify)
    {
        effects.setNoticeHandler([notify] { notify(game::PlayerId::MediaPlayer1); });
        music.setNoticeHandler([notify] { notify(game::PlayerId::MediaPlayer2); });
    }
    // Failures found after an open had succeeded (only the music's synthesizer can fail so)
    // go to `report`, from deliver().
    void reportTo(const std::function<void(const std::string&)>& report) { music.setFailureHandler(report); }

    // Declared in the order of need, released in the reverse: the players stop their outputs,
    // the outputs leave the mixer, then the device closes.
    Doorbell doorbell;
    SdlAudio audio;
    SdlEffects effectsOutput{audio};
    SdlMusic musicOutput{audio};
    MediaPlayer effects{effectsOutput, [this] { doorbell.ring(); }};
    MediaPlayer music{musicOutput, [this] { doorbell.ring(); }};
};

} // namespace sound
