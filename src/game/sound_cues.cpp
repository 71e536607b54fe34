// The places that start a sound, the music loop check and the effects notice.
#include "game/game.h"

namespace game {

void playCue(SoundPlayer& player, const char* fileName)
{
    player.setFileName(fileName);
    player.open();
    player.play();
}

void FormCreate(Game& g)
{
    playCue(g.host.player(PlayerId::MediaPlayer2), "Passport.mid");
}

void musicLoopCheck(Game& g)
{
    auto& music = g.host.player(PlayerId::MediaPlayer2);
    // The music failed to open at start-up and was reported then; no report every second.
    if (!music.isOpen())
        return;
    if (music.position() >= music.length()) {
        music.back();
        music.play(); // the rewind rule restarts it from the beginning
    }
}

void MediaPlayer1Notify(Game& g)
{
    g.host.player(PlayerId::MediaPlayer1).stop();
}

} // namespace game
