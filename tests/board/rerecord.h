// A journal's play re-recorded with another `best` taken from the records:
// the same inputs and frame times, other states (so another fingerprint).
// The board's tests and benchmarks make distinct real runs this way.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "game/game.h"
#include "replay/journal.h"

namespace board_rerecord {

inline std::string with_best(const std::string& bytes, std::uint32_t best) {
    replay::Journal j = std::get<replay::Journal>(replay::decode(bytes));
    const replay::Event start = j.events.front();
    replay::Writer w(j.header);
    w.level_start(start.value, start.flag != 0);
    w.set_best(best);
    game::Game g = game::Game::for_level(start.value);
    if (start.flag != 0) g.begin();
    g.display.best = best;
    for (const replay::Frame& f : j.frames) {
        g.update(f.input, f.dt);
        w.frame(f.dt, f.input, f.view, g);
    }
    return replay::encode(w.finish(g, j.header.result));
}

}  // namespace board_rerecord
