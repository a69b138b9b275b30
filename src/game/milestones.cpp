/*
 * Derives split-time events from game state. The level table supplies an ordered list, a predicate
 * tests each entry against a state, and two loops build on that: one compares two states, the
 * other writes clock times. Both report by list position, so a result only has meaning together
 * with the list of the same level.
 */
#include "game/milestones.h"

#include <algorithm>

#include "game/game.h"

namespace game {
namespace {

using M = Milestone;

std::uint32_t modules_destroyed(const Game& game) {
    // A module counts as broken at zero hit points or below, so overshooting damage still counts.
    return (game.giant.hp[LEG_NODE] <= 0.0f ? 1u : 0u) + (game.giant.hp[CANNON_NODE] <= 0.0f ? 1u : 0u);
}

}  // namespace

std::span<const MilestoneEntry> level_milestones(std::size_t level) {
    const LevelInfo& info = LEVELS[clamp_level(level)];
    return {info.milestones, info.milestone_count};
}

bool passed(const Game& game, Milestone m) {
    switch (m) {
        case M::FirstModule: return modules_destroyed(game) >= 1;
        case M::SecondModule: return modules_destroyed(game) >= 2;
        case M::HeartExposed: return game.open();
        case M::HeartFree: return game.giant.heart_free;
        case M::Boarded: return game.port.boarded;
        case M::GravityNode: return game.port.collapse_at.has_value();
        case M::Won: return game.run.phase == Phase::Won;
    }
    // Reached only by a value outside the enumerators, which then counts as not passed.
    return false;
}

std::string_view milestone_name(Milestone m, std::size_t level) {
    switch (m) {
        case M::FirstModule: return "MODULE 1";
        case M::SecondModule: return "MODULE 2";
        case M::HeartExposed: return "HEART EXPOSED";
        case M::HeartFree: return "HEART FREE";
        case M::Boarded: return "BOARDED";
        case M::GravityNode: return "GRAVITY NODE";
        case M::Won: return LEVELS[clamp_level(level)].port ? "BOAT" : "BEACON";
    }
    return "";
}

std::string_view milestone_key(Milestone m) {
    switch (m) {
        case M::FirstModule: return "module-1";
        case M::SecondModule: return "module-2";
        case M::HeartExposed: return "heart-exposed";
        case M::HeartFree: return "heart-free";
        case M::Boarded: return "boarded";
        case M::GravityNode: return "gravity-node";
        case M::Won: return "won";
    }
    return "";
}

Passed milestones_between(const Game& before, const Game& after) {
    Passed out;
    const auto list = level_milestones(after.run.level);
    for (std::size_t i = 0; i < list.size(); ++i) {
        const Milestone m = list[i].milestone;
        if (passed(after, m) && !passed(before, m)) {
            // One frame can add several entries: if leg and cannon break together on the first
            // level, index holds 0 and 1. The list's limit of MAX_MILESTONES keeps this write in
            // bounds.
            out.index[out.count++] = static_cast<std::uint8_t>(i);
        }
    }
    return out;
}

void stamp_milestones(const Game& game, MilestoneClocks& clocks) {
    const auto list = level_milestones(game.run.level);
    for (std::size_t i = 0; i < list.size(); ++i) {
        // The empty check keeps the first time; an optional holding 0.0 still counts as stamped.
        if (!clocks[i] && passed(game, list[i].milestone)) clocks[i] = game.run.clock;
    }
}

}  // namespace game
