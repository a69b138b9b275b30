// The game's rules and layout in one place: the level table, the giant's
// weak points, the harbor cycle of the port level, the timings and the fixed
// positions that the simulation, the pilots, the HUD, the scenery and the
// audio all read. Change a rule here and every reader follows; nobody keeps a
// private copy.
//
// Units: metres, seconds, hit points. Offsets marked "from the root" are
// added to the giant's root position; heights marked "kneels" sink by the
// giant's `kneel` once its leg is broken. Positions without a note are fixed
// world points.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <stdexcept>
#include <string_view>

#include <glm/vec3.hpp>

namespace game {

// ---------------------------------------------------------------------------
// Levels

// The moments of a run that the split times compare (game/milestones.h reads
// them from the state). Armour modules count by order, not by which part
// broke: the first module is the first of the leg and the cannon to go.
enum class Milestone : std::uint8_t {
    FirstModule = 0,   // the first armour module destroyed
    SecondModule = 1,  // the second one
    HeartExposed = 2,  // the heart casing can be hit
    HeartFree = 3,     // the heart broken free of the core
    Boarded = 4,       // port: reached the giant's deck
    GravityNode = 5,   // port: the gravity node destroyed
    Won = 6,           // the heart delivered; on the port, the boat reached
};

// One milestone of a level's list. Those marked `segment` come on every way
// through the level, always in the list's order, and cut the run into
// segments; the others can come earlier or later, or not at all, depending on
// the route, and are timed but cut no segment.
struct MilestoneEntry {
    Milestone milestone;
    bool segment;
};
constexpr std::size_t MAX_MILESTONES = 8;

// Either module opens the heart, so the first module is also its exposure; a
// second module is the player's choice.
inline constexpr MilestoneEntry EITHER_MODULE_MILESTONES[] = {
    {Milestone::FirstModule, true},
    {Milestone::SecondModule, false},
    {Milestone::HeartFree, true},
    {Milestone::Won, true},
};
// Both modules are needed; the second one exposes the heart.
inline constexpr MilestoneEntry BOTH_MODULES_MILESTONES[] = {
    {Milestone::FirstModule, true},
    {Milestone::SecondModule, true},
    {Milestone::HeartFree, true},
    {Milestone::Won, true},
};
// The heart is freed on the deck, so boarding always comes first; what opens
// the casing (a module, the socket plate, the gravity node) and whether that
// happens before or after boarding depends on the route.
inline constexpr MilestoneEntry PORT_MILESTONES[] = {
    {Milestone::Boarded, true},
    {Milestone::FirstModule, false},
    {Milestone::SecondModule, false},
    {Milestone::GravityNode, false},
    {Milestone::HeartExposed, false},
    {Milestone::HeartFree, true},
    {Milestone::Won, true},
};
static_assert(std::size(PORT_MILESTONES) <= MAX_MILESTONES);

struct LevelInfo {
    std::string_view title;     // "01 / ..." on the status panel and the window keys' card
    std::string_view briefing;  // the opening message and the title card's line
    float node_hp[3];           // leg, cannon, core hit points; also the HUD bars' maximum
    glm::vec3 beacon;           // where the heart is delivered; on the port level, the escape boat
    float salvo_interval;       // s between salvoes while the cannon stands (x 1.8 without it)
    float shell_speed;          // m/s of the aimed shell
    float stomp_interval;       // s between stomps (1 s less once the core is open)
    float par_time;             // s: the S and A ranks and the under-par bonus
    float first_stomp;          // clock s of the first stomp
    float first_salvo;          // clock s of the first salvo
    bool hot_rails;             // the floor rails burn part of every cycle (HOT_RAIL_*)
    bool lightning;             // the player's spot is marked for lightning every LIGHTNING_INTERVAL
    bool both_nodes;            // the core opens only once both armour nodes are broken
    bool spread_salvo;          // the cannon adds two shells to the player's sides
    bool side_salvo;            // a rod on the giant's flank fires with every salvo
    bool port;                  // the port heist: quays, harbor lift, gravity node, boat, its own pilot
    const MilestoneEntry* milestones;  // the split times' milestones, in the order a run passes them
    std::size_t milestone_count;       // at most MAX_MILESTONES
};

// Constant-initialised, so other files may read it during their own static setup.
inline constexpr LevelInfo LEVELS[] = {
    {.title = "01 / DROWNED QUARTER",
     .briefing = "BREAK EITHER ARMOR NODE. STEAL THE HEART.",
     .node_hp = {150.0f, 130.0f, 200.0f},
     .beacon = {-21.0f, 0.0f, 20.0f},
     .salvo_interval = 4.8f,
     .shell_speed = 12.0f,
     .stomp_interval = 7.0f,
     .par_time = 90.0f,
     .first_stomp = 8.0f,
     .first_salvo = 12.0f,
     .hot_rails = false,
     .lightning = false,
     .both_nodes = false,
     .spread_salvo = false,
     .side_salvo = false,
     .port = false,
     .milestones = EITHER_MODULE_MILESTONES,
     .milestone_count = std::size(EITHER_MODULE_MILESTONES)},
    {.title = "02 / IRON FOUNDRY",
     .briefing = "JUMP THE HOT RAILS. USE PLATES AGAINST THE SALVOS.",
     .node_hp = {180.0f, 160.0f, 250.0f},
     .beacon = {-21.0f, 0.0f, -20.0f},
     .salvo_interval = 3.8f,
     .shell_speed = 14.0f,
     .stomp_interval = 6.5f,
     .par_time = 110.0f,
     .first_stomp = 5.0f,
     .first_salvo = 6.0f,
     .hot_rails = true,
     .lightning = false,
     .both_nodes = false,
     .spread_salvo = true,
     .side_salvo = false,
     .port = false,
     .milestones = EITHER_MODULE_MILESTONES,
     .milestone_count = std::size(EITHER_MODULE_MILESTONES)},
    {.title = "03 / TEMPEST CITADEL",
     .briefing = "BREAK BOTH ARMOR NODES. DODGE LIGHTNING MARKS.",
     .node_hp = {190.0f, 180.0f, 280.0f},
     .beacon = {21.0f, 0.0f, -20.0f},
     .salvo_interval = 3.5f,
     .shell_speed = 16.0f,
     .stomp_interval = 5.8f,
     .par_time = 140.0f,
     .first_stomp = 5.0f,
     .first_salvo = 6.0f,
     .hot_rails = false,
     .lightning = true,
     .both_nodes = true,
     .spread_salvo = false,
     .side_salvo = true,
     .port = false,
     .milestones = BOTH_MODULES_MILESTONES,
     .milestone_count = std::size(BOTH_MODULES_MILESTONES)},
    {.title = "04 / PORT HEIST",
     .briefing = "RIDE THE RISING QUAY. BREAK GRAVITY. STEAL THE HEART.",
     .node_hp = {150.0f, 130.0f, 200.0f},
     .beacon = {0.0f, 0.0f, -21.0f},
     .salvo_interval = 4.4f,
     .shell_speed = 12.0f,
     .stomp_interval = 9.0f,
     .par_time = 160.0f,
     .first_stomp = 6.0f,
     .first_salvo = 3.8f,
     .hot_rails = false,
     .lightning = false,
     .both_nodes = false,
     .spread_salvo = false,
     .side_salvo = false,
     .port = true,
     .milestones = PORT_MILESTONES,
     .milestone_count = std::size(PORT_MILESTONES)},
};

constexpr std::size_t LEVEL_COUNT = std::size(LEVELS);

// The port heist's index, for the few places that name it (level keys, tests).
constexpr std::size_t PORT_LEVEL = 3;
static_assert(LEVELS[PORT_LEVEL].port, "PORT_LEVEL must be the level with the port");
static_assert(
    [] {
        std::size_t ports = 0;
        for (const LevelInfo& level : LEVELS) ports += level.port ? 1 : 0;
        return ports == 1;
    }(),
    "exactly one level has the port");

// The row of level index `level`. An index past the table is a programming
// error that would read other memory, so it is refused in every build.
inline const LevelInfo& level_info(std::size_t level) {
    if (level >= LEVEL_COUNT) throw std::out_of_range("level index out of range: there are 4 levels");
    return LEVELS[level];
}

// ---------------------------------------------------------------------------
// The player

constexpr float MAX_HEALTH = 100.0f;
constexpr float REPAIR = 16.0f;          // health back for every module destroyed
constexpr float CHAIN_WINDOW = 7.0f;     // s a chain survives without an award
constexpr float FULL_HOLD = 1.5f;        // s of holding for the fastest, flattest throw
constexpr float MAGNET_RANGE = 10.0f;    // m from the chest to liftable metal
constexpr float CHEST_HEIGHT = 1.0f;     // m above the feet: catches, shell hits, the magnet
constexpr float EYE_HEIGHT = 1.85f;      // m above the feet: the view, the held prop, the tour's aim
// The view at a level's start, radians: along -Z (yaw pi), slightly up.
constexpr float START_YAW = 3.14159274f;
constexpr float START_PITCH = 0.34f;
constexpr float PLAYER_GRAVITY = 22.0f;  // m/s^2 on foot
constexpr float JUMP_SPEED = 8.8f;       // m/s upward at the jump
constexpr float DASH_SECONDS = 0.23f;    // how long a dash lasts
constexpr float DASH_COOLDOWN = 1.15f;   // s from a dash until the next may start

// Damage to the player, by cause.
constexpr float SHELL_DAMAGE = 16.0f;
constexpr float RAIL_DAMAGE = 14.0f;
constexpr float LIGHTNING_DAMAGE = 24.0f;
constexpr float RING_DAMAGE = 12.0f;
constexpr float OVERHEAT_DAMAGE = 25.0f;

// ---------------------------------------------------------------------------
// The giant's weak points, from the root; the y of every one but the leg kneels.

// Leg, cannon, core and the port's gravity node (game.h names their indices).
constexpr std::size_t WEAK_POINT_COUNT = 4;
constexpr glm::vec3 LEG_OFFSET{-6.0f, 4.5f, 4.0f};
constexpr glm::vec3 CANNON_OFFSET{7.5f, 10.5f, 0.0f};
constexpr glm::vec3 CORE_OFFSET{0.0f, 10.5f, 4.6f};
constexpr glm::vec3 GRAVITY_NODE_OFFSET{-6.0f, 14.5f, 6.5f};  // port level only
constexpr float GRAVITY_NODE_HP = 180.0f;                     // also the HUD bar's maximum

// The side rod of the side salvo, from the root (does not kneel).
constexpr glm::vec3 SIDE_ROD_OFFSET{-9.0f, 8.0f, -2.0f};
constexpr float SIDE_ROD_SPEED = 16.0f;  // m/s

// ---------------------------------------------------------------------------
// Hazards of levels 1-3

// Hot rails: the floor rails at |x| = HOT_RAIL_X burn while the clock, taken
// modulo HOT_RAIL_PERIOD, is strictly between HOT_RAIL_ON and HOT_RAIL_OFF.
constexpr float HOT_RAIL_PERIOD = 8.0f;
constexpr float HOT_RAIL_ON = 3.0f;
constexpr float HOT_RAIL_OFF = 6.0f;
constexpr float HOT_RAIL_X = 9.0f;           // m either side of the centre line
constexpr float HOT_RAIL_HALF_WIDTH = 1.6f;  // m across the rail that burns
constexpr float HOT_RAIL_HEIGHT = 0.8f;      // m: feet at or above this are clear

// Stomp shockwaves: a ring whose front runs out from the stomped foot.
constexpr float RING_SPEED = 13.0f;  // m/s of the front
constexpr float RING_HALF_WIDTH = 0.75f;
constexpr float RING_LIFE = 2.8f;

constexpr float LIGHTNING_INTERVAL = 5.5f;   // s between marks
constexpr float LIGHTNING_FIRST = 7.0f;      // clock s of the first mark
constexpr float STRIKE_DELAY = 1.6f;         // s from a mark to its bolt coming down

// ---------------------------------------------------------------------------
// The port level

// The giant's deck, from the root; kneels.
constexpr float DECK_HEIGHT = 10.3f;
// The service hatch on the deck, from the root (y kneels); used within
// HATCH_RADIUS by a player no more than HATCH_BELOW under the deck.
constexpr glm::vec3 HATCH_OFFSET{0.0f, DECK_HEIGHT, 8.0f};
constexpr float HATCH_RADIUS = 3.0f;
constexpr float HATCH_BELOW = 0.4f;

// The crane's platform stands level with a standing deck; its lever is used
// within CRANE_RADIUS.
constexpr float CRANE_PLATFORM = DECK_HEIGHT;
constexpr glm::vec3 CRANE_LEVER{-20.0f, CRANE_PLATFORM, 4.0f};
constexpr float CRANE_RADIUS = 3.0f;
constexpr float CRANE_DROP_SECONDS = 1.8f;  // from the lever to the counterweight on the cannon

// Where a held plate is set: the east socket (bridges[0]) and the canal
// crossing (bridges[1]), each within SOCKET_RADIUS.
constexpr glm::vec3 EAST_SOCKET{18.0f, 6.0f, 8.0f};
constexpr glm::vec3 CANAL_BRIDGE{0.0f, 0.0f, -8.0f};
constexpr float SOCKET_RADIUS = 4.0f;
// The canal: water where |x| < CANAL_HALF_LENGTH and CANAL_SOUTH_Z < z < CANAL_NORTH_Z.
constexpr float CANAL_HALF_LENGTH = 18.0f;
constexpr float CANAL_SOUTH_Z = -15.0f;
constexpr float CANAL_NORTH_Z = -9.0f;

constexpr float BOAT_WAIT_SECONDS = 65.0f;  // from the heart's release to the boat leaving
constexpr float GANTRY_SECONDS = 7.0f;      // the gantry falls this long after the release
constexpr float PURSUIT_INTERVAL = 3.4f;    // s between pursuit marks once the heart is out
constexpr float CEASEFIRE_SECONDS = 6.0f;   // the giant holds its fire this long after the collapse

// The harbor cycle: HARBOR_PERIOD seconds, starting HARBOR_START s into the
// fight, while the gravity node stands. `c` is the time into the cycle.
constexpr float HARBOR_START = 2.0f;
constexpr float HARBOR_PERIOD = 24.0f;
constexpr float SURGE_END = 3.0f;     // c: the surge ends, the quay starts to rise
constexpr float RISING_END = 7.0f;    // c: the quay stands at the deck
constexpr float EXPOSED_END = 13.0f;  // c: the slam begins
constexpr float SLAM_END = 15.0f;     // c: the quay is down; idle for the rest of the cycle
constexpr float EXPOSED_LIFT = 0.55f; // the node can be struck once the lift is above this
constexpr float COLLAPSE_SECONDS = 3.0f;  // the harbor lands this long after the node breaks

enum class HarborPhase : std::uint8_t {
    Idle = 0,     // nothing floats; also off the port level, before HARBOR_START and after the collapse
    Surge = 1,    // loose metal and the lift lane start to float
    Rising = 2,   // the three floating quay blocks rise to the deck
    Exposed = 3,  // the quay stands at the deck; the node can be struck
    Slam = 4,     // everything drops back; the lane is hit once
};

// ---------------------------------------------------------------------------
// Rules version

// Bump it in every change to what the state hash covers or what the
// simulation does, and in the same commit re-record the journal corpus in
// tests/replays (scripts/record-corpus.sh): journals of other rules no longer
// check, and the test command fails on the corpus until it is re-recorded.
// Moving a field of `Game` between its parts, or renaming it, changes neither
// (the hash keeps its word order), so the journals saved by earlier builds in
// tests/replays/previous-build/ still check.
constexpr std::uint32_t RULES_VERSION = 2;

}  // namespace game
