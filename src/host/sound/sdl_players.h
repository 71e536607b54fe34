// Both sound players of the game on the SDL sound service, as the program wires them.
#pragma once

#include "host/qt_host.h"
#include "host/sound/media_player.h"
#include "host/sound/sdl_sound.h"

namespace host {

struct SdlPlayers {
    explicit SdlPlayers(std::filesystem::path folder,
                        const std::vector<std::filesystem::path>& soundFonts = defaultSoundFonts())
        : audio(std::move(folder), soundFonts)
    {
    }
    SdlPlayers(std::filesystem::path folder, std::shared_ptr<SoundFontLoad> soundFont)
        : audio(std::move(folder), std::move(soundFont))
    {
    }

    // End notices go to the handlers the layout binds, through the host's dispatch.
    void notifyTo(QtHost& host)
    {
        effects.setNoticeHandler([&host] { host.notify(game::PlayerId::MediaPlayer1); });
        music.setNoticeHandler([&host] { host.notify(game::PlayerId::MediaPlayer2); });
    }

    // Declared in the order of need: the players stop their outputs before the device closes.
    SdlAudio audio;
    SdlEffects effectsOutput{audio};
    SdlMusic musicOutput{audio};
    MediaPlayer effects{effectsOutput};
    MediaPlayer music{musicOutput};
};

} // namespace host
