// The built-in self-test: every level is played headless by the scripted
// pilot on each of its routes at the fixed step, and an idle run per level
// must be defeated. The report lines go to standard error.
#pragma once

#include <optional>
#include <string>

#include "game/game.h"

namespace app {

// Plays every route of every level and the idle checks, printing one report
// line per run to stderr. Returns the error message of the first failed check,
// or nothing when every check passed.
std::optional<std::string> run_verification();

// The routes and the idle check of one level index (0..3), as the
// verification run plays them.
std::optional<std::string> verify_level(std::size_t level);

// What one level's checks produced: its report lines, in order, and the game
// seconds its runs played in all.
struct LevelReport {
    std::string lines;
    double game_seconds = 0.0;
};

// verify_level without printing: the lines go to `report` instead (the
// benchmarks play the verification workload this way).
std::optional<std::string> verify_level(std::size_t level, LevelReport& report);

// The report lines, built from their fixed templates (exposed for the tests).
std::string route_line(const game::Game& game, std::uint32_t route);
std::string idle_line(const game::Game& game);

// Value forms shared by the report lines: a float in its shortest round-trip
// form without a trailing ".0"; the same with a fractional part always shown;
// a position; a list of the first three values at `values` (the armour
// nodes' hit points); an optional index.
std::string natural(float value);
std::string with_fraction(float value);
std::string position(glm::vec3 p);
std::string triple(const float values[3]);
std::string optional_index(std::optional<std::size_t> index);

}  // namespace app
