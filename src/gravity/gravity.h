// The gravity node and the harbor lift of the port level.
//
// The node drives the harbor cycle (HarborPhase and its bounds in
// game/rules.h): 24 s, starting 2 s into the fight:
//   c in [0, 3)   surge    loose metal and the lift lane start to float
//   c in [3, 7)   rising   the three floating quay blocks rise to the deck
//   c in [7, 13)  exposed  the node can be struck (from c ~ 5.13, lift > 0.55)
//   c in [13, 15) slam     everything drops back; the lane is hit once
//   c in [15, 24) idle
// The cycle is a pure function of the clock, the node's hit points and the
// collapse fields; `gravity_phase` exists only so each message shows once.
// Destroying the node lands the harbor in 3 s from wherever it was.
#pragma once

#include <cstddef>
#include <cstdint>

#include <glm/vec3.hpp>

#include "game/game.h"

namespace game {

// (clock - 2) mod 24 in [0, 24); meaningful once clock >= 2.
float harbor_cycle(const HarborCycle& harbor, float clock);

// The phase of the cycle now; Idle off the port level, before the cycle
// starts and once the node is destroyed.
HarborPhase harbor_phase(const Game& game);

// The slam part of the cycle (node standing, clock >= 2, 13 <= c < 15).
bool harbor_slamming(const Game& game);

// Anchor i of the port (PortInfo::anchors; past the table, its last) as it
// stands now, for the given lift level.
glm::vec3 anchor_point(const Game& game, std::size_t i, float lift);

// The lift-lane zone where a player is floated or slammed (feet height aside).
bool in_lift_lane(const LiftLane& lane, glm::vec3 p);

// The slam's blast zone on the lane: the quay blocks plus the pier beside them.
bool in_slam_zone(const LiftLane& lane, glm::vec3 p);

// Stage-11 parts run from Game::step_port_level, `lift0` being the lift level
// at the start of the step. First the anchors (release, the lift-lane ride,
// locking on, being carried), then the cycle phase with its messages and the
// slam impact.
void step_anchors(Game& game, const Input& input, float lift0);
void step_harbor_cycle(Game& game, float lift0);

}  // namespace game
