// The scripted player of the port level.
//
// Unlike the pilot of the other levels, which reacts to the fight, the port
// pilot follows one fixed route per mechanic as a stage machine: a stage
// either walks to a point or performs one action and waits for the game to
// confirm it. Stage numbers are part of the verification report.
//
// Routes: 0 crane counterweight, 1 broken leg, 2 plate bridges, 3 gravity node.
// Each boards the giant its own way, then every route opens the hatch, takes
// the heart and escapes: along a side pier (routes 0, 1, 3) or over the
// canal on a second plate (route 2).
#pragma once

#include <cstdint>

#include <glm/vec3.hpp>

#include "game/game.h"

namespace game {

// The stages of the port routes; the numbers are the ones the verification
// run prints. "Walk" stages go to a point and advance on arrival; the others
// act and advance once the game confirms.
enum class PortStage : std::uint32_t {
    Start = 0,  // routes 0-2: choose the way aboard; route 3 begins at ToLiftQuay

    // Route 0: the crane
    ToCraneRamp = 10,   // walk to the foot of the west crane's ramp
    ToCraneLever = 11,  // walk up to the lever
    PullLever = 12,     // use the lever until the counterweight has crushed the cannon
    CraneToDeck = 13,   // walk over the gantry onto the deck

    // Route 1: the broken leg (Start throws at the leg until it breaks)
    ToLegRamp = 20,  // walk to the foot of the fallen leg
    LegToDeck = 21,  // walk up the leg onto the deck

    // Route 2: the plate bridges (Start lifts the first prop of the list)
    ToEastRamp = 30,        // walk to the foot of the east bridge ramp
    ToSocketPlatform = 31,  // walk up onto the socket platform
    ToSocket = 32,          // walk to the east socket
    SetSocketPlate = 33,    // drop the held plate into the socket
    SocketToDeck = 34,      // walk over the plate bridge onto the deck

    // Every route: the hatch and the heart
    ToHatch = 40,    // walk to the hatch
    OpenHatch = 41,  // use the hatch until the heart is free
    TakeHeart = 42,  // put down anything else and lift the heart

    // The escape along a side pier
    ToPier = 50,     // walk to the route's side of the quay
    AlongPier = 51,  // walk south along the pier
    ToBoat = 52,     // walk to the boat
    AtBoat = 53,     // keep walking to the boat

    // Route 2's escape over the canal
    ToCanalPlate = 60,   // walk toward the plate by the canal
    ToCanalEdge = 61,    // walk to the canal's edge
    SetHeartDown = 62,   // drop the heart
    FetchPlate = 63,     // lift the nearest loose plate
    LayCanalPlate = 64,  // carry it to the crossing and drop it there
    OverCanal = 65,      // walk over the plate bridge
    CanalToBoat = 66,    // walk to the boat, and keep walking
    RetakeHeart = 67,    // lift the heart again

    // Route 3: the gravity node
    ToLiftQuay = 100,     // walk to the first floating quay block
    RideQuay = 101,       // hold its anchor while it rises to the deck
    ToSecondBlock = 102,  // jump along the raised blocks
    ToThirdBlock = 103,
    BlockToDeck = 104,  // walk onto the deck
    BreakNode = 105,    // stay anchored and throw charged salvage until the node breaks
};

// The printed number of a stage.
constexpr std::uint32_t stage_number(PortStage stage) { return static_cast<std::uint32_t>(stage); }

struct PortPilot {
    PortStage stage = PortStage::Start;  // current stage of the route
    float charge = 0.0f;        // s the prop now held has been held
    float wait = 0.0f;          // s before the pilot may lift again; counts down to 0
    bool gravity_done = false;  // route 3 has destroyed the gravity node

    // The input for the next update of `game` (a port level) on `route`;
    // dt is the time the caller will pass to Game::update.
    Input input(const Game& game, std::uint32_t route, float dt);

    // Walk toward q: unit horizontal movement while more than 0.55 m away,
    // aim 1.5 m above q, sprint held, every other button released.
    static Input travel(const Game& game, glm::vec3 q);

    bool operator==(const PortPilot&) const = default;

private:
    Input gravity_input(const Game& game, float dt);  // route 3's stages Start, ToLiftQuay .. BreakNode
    Input break_node(const Game& game, float dt);     // BreakNode
    Input route_input(const Game& game, std::uint32_t route, float dt);
    bool walk(const Game& game, std::uint32_t route, Input& in);
    Input begin_walk(const Game& game, std::uint32_t route, PortStage walk_stage);
    Input act(const Game& game, std::uint32_t route, float dt, Input in);
    Input start(const Game& game, std::uint32_t route, float dt);  // Start
    Input take_heart(const Game& game, std::uint32_t route, Input in);  // TakeHeart
    Input fetch_canal_plate(const Game& game, Input in);  // FetchPlate
    Input break_leg(const Game& game, float dt);  // route 1, Start
};

}  // namespace game
