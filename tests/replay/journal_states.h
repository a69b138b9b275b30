// The game state after each frame of a journal, for tests that compare a
// replay with what was drawn or raced frame by frame.
#pragma once

#include <vector>

#include "game/game.h"
#include "replay/journal.h"

namespace journal_states {

// Index 0 is the level start.
inline std::vector<game::Game> states_of(const replay::Journal& j) {
    std::vector<game::Game> out;
    replay::Cursor cursor;
    game::Game g = game::Game::for_level(j.header.level);
    g.begin();
    out.push_back(g);
    while (replay::step_frame(j, cursor, g)) out.push_back(g);
    return out;
}

}  // namespace journal_states
