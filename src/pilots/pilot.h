// The scripted player.
//
// On levels 1-3 the pilot fights in one fixed way: it looks at the weak point
// of its route, fetches loose metal lying away from the giant, lifts it, throws
// it after holding it a moment, dodges the level's hazards and, once the heart
// is free, carries the heart to the beacon. The port level has its own stage
// machine (`PortPilot`), to which `input` hands every call on that level.
//
// The pilot is a pure function of the game and its own small state: it never
// reads the keyboard, the host clock or a random source, so scripted runs are
// repeatable.
#pragma once

#include <cstdint>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "game/game.h"
#include "pilots/port_pilot.h"

namespace app {

struct Pilot {
    // Route: 0 attacks the leg node first, 1 the cannon node first; on the
    // port level 0..3 pick its four routes. On levels 1-3 any route above 1
    // plays as route 1.
    std::uint32_t route = 0;
    float wait = 0.0f;    // s before the next fetch; 0.9 after each throw
    float charge = 0.0f;  // s the prop now held has been held; thrown above 0.85
    game::PortPilot port;  // the port level's own state

    // The input for the next Game::update; dt is the time the caller will pass
    // to that update. Changes only the pilot, never the game.
    game::Input input(const game::Game& game, float dt);

    // The levels-1-3 part of `input`.
    game::Input attack_input(const game::Game& game, float dt);

    bool operator==(const Pilot&) const = default;
};

// The pilot's routes on a level: four on the port, two elsewhere.
constexpr std::uint32_t route_count(const game::LevelInfo& level) { return level.port ? level.port->pilot_routes : 2; }

// Unit horizontal direction (x, z) from `from` toward `to`, detouring around
// the giant's root when the straight path passes close to it; (0, 0) within
// 1 m of the goal.
glm::vec2 steer(const game::Game& game, glm::vec3 from, glm::vec3 to);

}  // namespace app
