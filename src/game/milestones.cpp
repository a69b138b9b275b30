#include "game/milestones.h"

#include <algorithm>

#include "game/game.h"

namespace game {
namespace {

using M = Milestone;

// The drowned quarter and the foundry open the heart with either module, so
// the first module is also the heart's exposure; a second module is a choice.
constexpr MilestoneEntry EITHER_MODULE[] = {
    {M::FirstModule, true},
    {M::SecondModule, false},
    {M::HeartFree, true},
    {M::Won, true},
};
// The citadel needs both modules; the second one exposes the heart.
constexpr MilestoneEntry BOTH_MODULES[] = {
    {M::FirstModule, true},
    {M::SecondModule, true},
    {M::HeartFree, true},
    {M::Won, true},
};
// The port: the heart is freed on the deck, so boarding always comes first;
// what opens the casing (a module, the socket plate, the gravity node) and
// whether that happens before or after boarding depends on the route.
constexpr MilestoneEntry PORT[] = {
    {M::Boarded, true},
    {M::FirstModule, false},
    {M::SecondModule, false},
    {M::GravityNode, false},
    {M::HeartExposed, false},
    {M::HeartFree, true},
    {M::Won, true},
};
static_assert(std::size(PORT) <= MAX_MILESTONES);

std::uint32_t modules_destroyed(const Game& game) {
    return (game.nodes[LEG_NODE] <= 0.0f ? 1u : 0u) + (game.nodes[CANNON_NODE] <= 0.0f ? 1u : 0u);
}

}  // namespace

std::span<const MilestoneEntry> level_milestones(std::size_t level) {
    switch (std::min<std::size_t>(level, 3)) {
        case 0:
        case 1: return EITHER_MODULE;
        case 2: return BOTH_MODULES;
        default: return PORT;
    }
}

bool passed(const Game& game, Milestone m) {
    switch (m) {
        case M::FirstModule: return modules_destroyed(game) >= 1;
        case M::SecondModule: return modules_destroyed(game) >= 2;
        case M::HeartExposed: return game.open();
        case M::HeartFree: return game.heart_free;
        case M::Boarded: return game.boarded;
        case M::GravityNode: return game.collapse_at.has_value();
        case M::Won: return game.phase == Phase::Won;
    }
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
        case M::Won: return level >= 3 ? "BOAT" : "BEACON";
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
    const auto list = level_milestones(after.level);
    for (std::size_t i = 0; i < list.size(); ++i) {
        const Milestone m = list[i].milestone;
        if (passed(after, m) && !passed(before, m)) {
            out.index[out.count++] = static_cast<std::uint8_t>(i);
        }
    }
    return out;
}

}  // namespace game
