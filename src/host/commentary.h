// What the game tells a player who cannot see the screen, through the screen reader:
// launches, hits with the new score, a spent torpedo, the marker's place after a move,
// the last ten seconds, the final score, and the moments when a launch would hit. Only
// while assistive technology is active; nothing is drawn and no sound is played. The
// result window also reads the final score after the verdict as it opens.
#pragma once

#include "game/game.h"
#include "host/container_widget.h"

#include <QString>

namespace host {

// The marker's place in words, as the offset from the centre: "по центру", "15 влево".
QString aimWords(const game::Scene& scene);
// The vessel's depth in words: whether it can be hit now.
QString depthWords(const game::Scene& scene);

class Commentary {
public:
    Commentary(const game::Game& game, ContainerWidget& mainWindow, ContainerWidget& resultWindow);

    // After every handler: says what it changed.
    void update();

private:
    struct Seen {
        int score = 0, clock = 0, aim = 0, stepSize = 0, trailY = 0;
        bool flying = false, shipExploding = false, vesselExploding = false, over = false;
        bool shipInReach = false, vesselInReach = false;
    };
    Seen look() const;

    const game::Game& game_;
    ContainerWidget& main_;
    ContainerWidget& result_;
    Seen seen_;
    int finalScore_ = 0;
};

} // namespace host
