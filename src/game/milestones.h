// Milestones: the moments of a run that a split timer compares, read from the
// game state alone.
//
// Armour modules count by order, not by which part broke: the first module is
// the first of the leg and the cannon to go, whichever it is. Every milestone
// is a fact that stays true for the rest of the run once it holds (a module
// stays broken, the heart stays free, a won run stays won), so comparing the
// state before and after a frame tells which milestones that frame passed;
// nothing needs to be remembered between frames.
//
// Each level lists its milestones in the level table (game/rules.h), in the
// order a run passes them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "game/rules.h"

namespace game {

struct Game;

// The level's milestones from the level table; an index above 3 reads as 3.
std::span<const MilestoneEntry> level_milestones(std::size_t level);

// Whether `game` has passed milestone `m`.
bool passed(const Game& game, Milestone m);

// The short name the splits show: "MODULE 1", "HEART FREE", "BOAT" …; the win
// is "BOAT" on the port level and "BEACON" elsewhere.
std::string_view milestone_name(Milestone m, std::size_t level);

// A stable lower-case key for files: "module-1", "heart-free", "won" …
std::string_view milestone_key(Milestone m);

// The positions, in the level's list, of the milestones `after` has passed and
// `before` had not, in list order. Both states must be of the same level
// (`after`'s list is used); a state of another run is no "before".
struct Passed {
    std::array<std::uint8_t, MAX_MILESTONES> index{};
    std::size_t count = 0;
};
Passed milestones_between(const Game& before, const Game& after);

// The game clock at which a run passed each milestone of its level's list, by
// position; empty where not (yet) passed.
using MilestoneClocks = std::array<std::optional<float>, MAX_MILESTONES>;
// Stamps in `clocks` the milestones `game` has passed that it has not, at
// `game`'s clock; called after every update, it says when each one happened.
void stamp_milestones(const Game& game, MilestoneClocks& clocks);

}  // namespace game
