// The scripted player of the port level.
//
// Unlike the pilot of the other levels, which reacts to the fight, the port
// pilot follows one fixed route per mechanic as a stage machine: a stage
// either walks to a point or performs one action and waits for the game to
// confirm it. Stage numbers are part of the verification report.
//
// Routes: 0 crane counterweight, 1 broken leg, 2 plate bridges, 3 gravity node.
#pragma once

#include <cstdint>

#include <glm/vec3.hpp>

#include "game/game.h"

namespace game {

struct PortPilot {
    std::uint32_t stage = 0;    // current stage of the route
    float charge = 0.0f;        // s the prop now held has been held
    float wait = 0.0f;          // s before the pilot may lift again; counts down to 0
    bool gravity_done = false;  // route 3 has destroyed the gravity node

    // The input for the next update of `game` (level index 3) on `route`;
    // dt is the time the caller will pass to Game::update.
    Input input(const Game& game, std::uint32_t route, float dt);

    // Walk toward q: unit horizontal movement while more than 0.55 m away,
    // aim 1.5 m above q, sprint held, every other button released.
    static Input travel(const Game& game, glm::vec3 q);

    bool operator==(const PortPilot&) const = default;

private:
    Input gravity_input(const Game& game, float dt);  // route 3's stages 0, 100-105
    Input route_input(const Game& game, std::uint32_t route, float dt);
    Input break_leg(const Game& game, float dt);  // route 1, stage 0
};

}  // namespace game
