// Shared set-up for the port level tests: a running port game with nothing
// moving, so a test can place the player, the giant and the clock itself.
#pragma once

#include "game/game.h"

namespace game::testing {

inline Game port_game() {
    Game g = Game::for_level(3);
    g.begin();
    return g;
}

// Clock at cycle time c (the harbor cycle starts 2 s into the fight).
inline float cycle_clock(float c) { return 2.0f + c; }

}  // namespace game::testing
