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
#include <span>
#include <stdexcept>
#include <string_view>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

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

// A level's hot rails: the floor rails at |x| = HOT_RAIL_X burn while the
// clock, taken modulo `period`, is strictly between `on` and `off`.
struct HotRails {
    float period;
    float on;
    float off;
    float damage;  // to a player standing on a burning rail, every step
};

// A level's lightning: the player's spot is marked at `first` s on the clock,
// then every `interval` s; a mark strikes STRIKE_DELAY s after it appears.
struct Lightning {
    float first;
    float interval;
};

// The harbor cycle of a port level: `period` seconds, starting `start` s into
// the fight, while the gravity node stands. Each `_end` is the time into the
// cycle at which that part ends (HarborPhase names the parts).
struct HarborCycle {
    float start;
    float period;
    float surge_end;    // the surge ends, the quay starts to rise
    float rising_end;   // the quay stands at the deck
    float exposed_end;  // the slam begins
    float slam_end;     // the quay is down; idle for the rest of the cycle
};

// A prop of the level's opening spiral moved elsewhere at the start.
struct Placement {
    std::size_t prop;
    glm::vec3 pos;
};

// The canal of a port: water where |x| < half_length and south_z < z <
// north_z, cut through the paved quays, which reach `quay_reach` m from the
// centre every way (the quays north and south of it and the two piers at its
// ends); bollards line both its edges. A player who sinks below `depth` is fished out onto the quay edge
// at `rescue_z` (x held within `rescue_half_width`), and sunk salvage comes
// back at `salvage_z`.
struct CanalBox {
    float half_length;
    float south_z;
    float north_z;
    float quay_reach;         // m from the centre to the quays' outer edges, along x and z
    float depth;              // m below the water line: sunk
    float damage;             // to a player fished out
    float rescue_z;           // where the player is set back on the quay
    float rescue_half_width;  // m either side of the centre line
    float salvage_z;          // where sunk salvage is set back
};

// The crane of a port: its platform's height, the counterweight lever on it
// (used within `radius`) and the counterweight's fall onto the cannon. The
// crane's tower stands over the lever, its legs west and east of it; a ramp
// climbs from `ramp_foot` on the quay to the platform.
struct PortCrane {
    float platform;
    glm::vec3 lever;
    float radius;
    float drop_seconds;  // from the lever to the counterweight on the cannon
    glm::vec3 ramp_foot;
};

// Where a held plate is set on a port: the east socket (bridges[0]) and the
// canal crossing (bridges[1]), each within `radius`. The socket's plate
// bridges to `deck_end` on the deck (x and z from the root) and rests halfway
// along; the canal's plate reaches `canal_end` on the far quay and rests at
// `canal_rest`. The east socket stands on a platform on legs, reached by a
// ramp from `ramp_foot` on the quay.
struct PortSockets {
    glm::vec3 east;
    glm::vec3 canal;
    float radius;
    glm::vec3 deck_end;
    glm::vec3 canal_end;
    glm::vec3 canal_rest;
    glm::vec3 ramp_foot;
};

// How one end of a port slab is placed: a fixed world point; x and z from
// the giant's root at the deck's height (kneels); an offset from the root;
// or x and z fixed at the floating quay's height (the y written is unused
// for the deck and the quay).
enum class SlabEnd : std::uint8_t { World, Deck, Root, Quay };

// When a port slab is there: always, while the gantry from the crane platform
// stands, once the leg has fallen and become a ramp, or once a plate is set
// in the east socket or across the canal.
enum class SlabWhen : std::uint8_t { Always, Gantry, LegRamp, SocketBridge, CanalBridge };

// One row of a port's walkways (port/walkway.h builds the slabs from them):
// a straight slab from `a` to `b`, `width` across and `thickness` deep, its
// colour's alpha the material code (0 plain, -2 paved). `attached` slabs are
// part of the giant and carry a player standing on them.
struct SlabRow {
    glm::vec3 a;
    SlabEnd a_on;
    glm::vec3 b;
    SlabEnd b_on;
    float width;
    float thickness;
    glm::vec4 color;
    bool attached;
    SlabWhen when;
};

// Where a magnet anchor of a port stands: a fixed world point; on the
// floating quay, its y over the quay's height; or on the deck, x and z from
// the giant's root and y over the deck's height (kneels).
enum class AnchorOn : std::uint8_t { World, Quay, Deck };

struct AnchorRow {
    glm::vec3 point;
    AnchorOn on;
};

// The lift lane of a port, where the surge floats a player and the slam pulls
// one down: x0 < x < x1 and z0 < z < z1. The slam's blast reaches from
// `slam_z0` (the pier beside the quay blocks) to z1, below `slam_top`, and
// throws its spray from `slam_spray`.
struct LiftLane {
    float x0;
    float x1;
    float z0;
    float z1;
    float slam_z0;
    float slam_top;
    glm::vec3 slam_spray;
};

// The side piers at the canal's ends that the port pilot escapes along: the
// line x = west_x (or east_x), from `from_z` on the main quay to `to_z` on the
// far quay.
struct PierWalk {
    float west_x;  // the crane and gravity routes' pier
    float east_x;  // the other routes'
    float from_z;
    float to_z;
};

// A port level's harbour: its cycle, canal, crane, sockets, walkways and
// anchors, the lift lane, the props laid on its quays, the piers its pilot
// escapes along and the number of routes its pilot knows.
struct PortInfo {
    HarborCycle harbor;
    CanalBox canal;
    PortCrane crane;
    PortSockets sockets;
    std::span<const SlabRow> walkways;     // in drawing order; the floating quay blocks last
    std::span<const SlabRow> quay_blocks;  // the floating quay blocks: the last rows of `walkways`
    std::span<const AnchorRow> anchors;
    std::size_t quay_anchor;            // the anchor that rides the first floating quay block
    LiftLane lift_lane;
    std::span<const Placement> placements;
    PierWalk piers;
    std::uint32_t pilot_routes;
};

// Which scenery stands around the arena (scene/environment.cpp draws each);
// a port level's quays and cranes are the port's own stage besides.
enum class Scenery : std::uint8_t { DrownedQuarter, IronFoundry, TempestCitadel, Harbour };

// How a level looks. Colours are linear; a world colour's alpha is its
// material code (scene/scene.h: > 0 emissive, -1 water, -2 paving).
struct LevelLook {
    glm::vec3 sky;       // the sky's colour at the horizon
    glm::vec3 tint;      // ambient light and fog
    glm::vec4 ground;    // the plane under everything
    glm::vec4 paving;    // the arena's floor slab (a port level has quays instead)
    glm::vec4 accent;    // emissive accent of the lamps and the scenery
    Scenery scenery;
};

struct LevelInfo {
    std::string_view title;     // "01 / ..." on the status panel and the window keys' card
    std::string_view briefing;  // the opening message and the title card's line
    std::string_view card_name; // the title card's list of level keys: "1 QUARTER / 2 FOUNDRY ..."
    float node_hp[3];           // leg, cannon, core hit points; also the HUD bars' maximum
    glm::vec3 beacon;           // where the heart is delivered; on the port level, the escape boat
    float salvo_interval;       // s between salvoes while the cannon stands (x 1.8 without it)
    float shell_speed;          // m/s of the aimed shell
    float stomp_interval;       // s between stomps (1 s less once the core is open)
    float par_time;             // s: the S and A ranks and the under-par bonus
    float first_stomp;          // clock s of the first stomp
    float first_salvo;          // clock s of the first salvo
    const HotRails* hot_rails;  // the floor rails burn part of every cycle; null: none
    const Lightning* lightning; // the player's spot is marked for lightning; null: none
    bool both_nodes;            // the core opens only once both armour nodes are broken
    bool spread_salvo;          // the cannon adds two shells to the player's sides
    bool side_salvo;            // a rod on the giant's flank fires with every salvo
    const PortInfo* port;       // the port heist: quays, harbor lift, gravity node, boat, its own pilot; null: none
    const MilestoneEntry* milestones;  // the split times' milestones, in the order a run passes them
    std::size_t milestone_count;       // at most MAX_MILESTONES
    LevelLook look;
};

inline constexpr HotRails FOUNDRY_RAILS{.period = 8.0f, .on = 3.0f, .off = 6.0f, .damage = 14.0f};
inline constexpr Lightning CITADEL_STORM{.first = 7.0f, .interval = 5.5f};

// Port level: props moved onto its quays (index, position).
inline constexpr Placement HARBOUR_PLACEMENTS[] = {
    {0, {18.0f, 0.65f, 20.0f}},  {3, {3.0f, 0.65f, -6.0f}},    {6, {-4.0f, 0.65f, 18.0f}},
    {9, {-5.0f, 0.65f, 12.0f}},  {12, {-5.0f, 0.65f, 15.0f}},  {10, {-14.0f, 0.65f, 12.0f}},
    {11, {-14.0f, 0.65f, 15.0f}},
};
// The giant's deck, from the root; kneels. A port's crane platform and its
// slabs up to the deck are measured from it.
constexpr float DECK_HEIGHT = 10.3f;

// The port heist's harbour. Its crane platform stands level with a standing
// deck; the sockets' plates bridge to the deck's east end and the canal.
inline constexpr float HARBOUR_CRANE_PLATFORM = DECK_HEIGHT;
inline constexpr glm::vec3 HARBOUR_EAST_SOCKET{18.0f, 6.0f, 8.0f};
inline constexpr glm::vec3 HARBOUR_CANAL_CROSSING{0.0f, 0.0f, -8.0f};
inline constexpr glm::vec3 HARBOUR_SOCKET_DECK_END{12.0f, 0.0f, 8.0f};
inline constexpr glm::vec3 HARBOUR_CANAL_FAR_END{0.0f, 0.0f, -16.0f};
inline constexpr glm::vec3 HARBOUR_CRANE_RAMP_FOOT{-20.0f, 0.0f, 22.0f};
inline constexpr glm::vec3 HARBOUR_EAST_RAMP_FOOT{20.0f, 0.0f, 22.0f};
inline constexpr glm::vec4 HARBOUR_TIMBER{0.3f, 0.29f, 0.19f, 0.0f};
inline constexpr glm::vec4 HARBOUR_STEEL_BLUE{0.14f, 0.32f, 0.35f, 0.0f};
inline constexpr glm::vec4 HARBOUR_PLATE_BLUE{0.23f, 0.48f, 0.5f, 0.0f};
inline constexpr glm::vec4 HARBOUR_QUAY_STONE{0.24f, 0.3f, 0.32f, -2.0f};

inline constexpr SlabRow HARBOUR_WALKWAYS[] = {
    // the crane platform and the ramp up the west crane
    {{-22.0f, HARBOUR_CRANE_PLATFORM, 3.5f}, SlabEnd::World, {-18.0f, HARBOUR_CRANE_PLATFORM, 3.5f}, SlabEnd::World,
     3.0f, 0.3f, HARBOUR_TIMBER, false, SlabWhen::Always},
    {HARBOUR_CRANE_RAMP_FOOT, SlabEnd::World, {-20.0f, HARBOUR_CRANE_PLATFORM, 5.0f}, SlabEnd::World, 3.6f, 0.3f,
     HARBOUR_TIMBER, false, SlabWhen::Always},
    // the east bridge ramp and the socket platform
    {HARBOUR_EAST_RAMP_FOOT, SlabEnd::World, {20.0f, HARBOUR_EAST_SOCKET.y, 10.5f}, SlabEnd::World, 4.0f, 0.3f,
     HARBOUR_STEEL_BLUE, false, SlabWhen::Always},
    {{17.0f, HARBOUR_EAST_SOCKET.y, HARBOUR_EAST_SOCKET.z}, SlabEnd::World,
     {23.0f, HARBOUR_EAST_SOCKET.y, HARBOUR_EAST_SOCKET.z}, SlabEnd::World, 5.0f, 0.3f, HARBOUR_TIMBER, false,
     SlabWhen::Always},
    // the giant's deck
    {{-10.0f, 0.0f, 8.0f}, SlabEnd::Deck, {12.0f, 0.0f, 8.0f}, SlabEnd::Deck, 4.0f, 0.3f, HARBOUR_TIMBER, true,
     SlabWhen::Always},
    // the gantry from the crane platform to the deck
    {{-18.2f, HARBOUR_CRANE_PLATFORM, 4.0f}, SlabEnd::World, {-9.0f, 0.0f, 8.0f}, SlabEnd::Deck, 3.2f, 0.3f,
     HARBOUR_TIMBER, false, SlabWhen::Gantry},
    // the fallen leg becomes a ramp up to the deck
    {{0.0f, 0.0f, 21.0f}, SlabEnd::Root, {0.0f, 0.0f, 10.0f}, SlabEnd::Deck, 3.6f, 0.3f, HARBOUR_TIMBER, true,
     SlabWhen::LegRamp},
    // the plates set in the east socket and across the canal
    {HARBOUR_EAST_SOCKET, SlabEnd::World, HARBOUR_SOCKET_DECK_END, SlabEnd::Deck, 3.2f, 0.3f, HARBOUR_PLATE_BLUE, false,
     SlabWhen::SocketBridge},
    {HARBOUR_CANAL_CROSSING, SlabEnd::World, HARBOUR_CANAL_FAR_END, SlabEnd::World, 3.2f, 0.3f, HARBOUR_PLATE_BLUE,
     false, SlabWhen::CanalBridge},
    // the three floating quay blocks
    {{-10.0f, 0.0f, 22.0f}, SlabEnd::Quay, {-10.0f, 0.0f, 18.0f}, SlabEnd::Quay, 5.0f, 1.2f, HARBOUR_QUAY_STONE,
     false, SlabWhen::Always},
    {{-10.0f, 0.0f, 17.0f}, SlabEnd::Quay, {-10.0f, 0.0f, 13.0f}, SlabEnd::Quay, 5.0f, 1.2f, HARBOUR_QUAY_STONE,
     false, SlabWhen::Always},
    {{-9.0f, 0.0f, 12.0f}, SlabEnd::Quay, {-9.0f, 0.0f, 8.0f}, SlabEnd::Quay, 5.0f, 1.2f, HARBOUR_QUAY_STONE, false,
     SlabWhen::Always},
};

inline constexpr AnchorRow HARBOUR_ANCHORS[] = {
    {{-15.0f, 0.8f, 21.0f}, AnchorOn::World},
    {{15.0f, 0.8f, 21.0f}, AnchorOn::World},
    {{-10.0f, 0.7f, 20.0f}, AnchorOn::Quay},  // on the first quay block
    {{-8.0f, 0.8f, 8.0f}, AnchorOn::Deck},
    {{0.0f, 0.8f, -7.0f}, AnchorOn::World},   // at the canal edge
};

inline constexpr PortInfo HARBOUR{
    .harbor = {.start = 2.0f,
               .period = 24.0f,
               .surge_end = 3.0f,
               .rising_end = 7.0f,
               .exposed_end = 13.0f,
               .slam_end = 15.0f},
    .canal = {.half_length = 18.0f,
              .south_z = -15.0f,
              .north_z = -9.0f,
              .quay_reach = 26.0f,
              .depth = -2.8f,
              .damage = 20.0f,
              .rescue_z = -7.0f,
              .rescue_half_width = 22.0f,
              .salvage_z = -7.5f},
    .crane = {.platform = HARBOUR_CRANE_PLATFORM,
              .lever = {-20.0f, HARBOUR_CRANE_PLATFORM, 4.0f},
              .radius = 3.0f,
              .drop_seconds = 1.8f,
              .ramp_foot = HARBOUR_CRANE_RAMP_FOOT},
    .sockets = {.east = HARBOUR_EAST_SOCKET,
                .canal = HARBOUR_CANAL_CROSSING,
                .radius = 4.0f,
                .deck_end = HARBOUR_SOCKET_DECK_END,
                .canal_end = HARBOUR_CANAL_FAR_END,
                .canal_rest = {0.0f, 0.0f, -12.0f},
                .ramp_foot = HARBOUR_EAST_RAMP_FOOT},
    .walkways = HARBOUR_WALKWAYS,
    .quay_blocks = std::span(HARBOUR_WALKWAYS).last(3),
    .anchors = HARBOUR_ANCHORS,
    .quay_anchor = 2,
    .lift_lane = {.x0 = -15.0f,
                  .x1 = -6.0f,
                  .z0 = 11.0f,
                  .z1 = 24.0f,
                  .slam_z0 = 8.0f,
                  .slam_top = 2.0f,
                  .slam_spray = {-10.0f, 0.5f, 16.0f}},
    .placements = HARBOUR_PLACEMENTS,
    .piers = {.west_x = -22.0f, .east_x = 21.0f, .from_z = 8.0f, .to_z = -20.0f},
    .pilot_routes = 4,
};

// The looks' shared colours.
inline constexpr glm::vec3 NIGHT_SKY{0.045f, 0.10f, 0.145f};
inline constexpr glm::vec4 WATER{0.025f, 0.11f, 0.15f, -1.0f};
inline constexpr glm::vec4 STONE_PAVING{0.12f, 0.17f, 0.18f, -2.0f};
inline constexpr glm::vec4 CYAN_ACCENT{0.04f, 0.85f, 1.0f, 2.2f};

// Constant-initialised, so other files may read it during their own static setup.
inline constexpr LevelInfo LEVELS[] = {
    {.title = "01 / DROWNED QUARTER",
     .briefing = "BREAK EITHER ARMOR NODE. STEAL THE HEART.",
     .card_name = "QUARTER",
     .node_hp = {150.0f, 130.0f, 200.0f},
     .beacon = {-21.0f, 0.0f, 20.0f},
     .salvo_interval = 4.8f,
     .shell_speed = 12.0f,
     .stomp_interval = 7.0f,
     .par_time = 90.0f,
     .first_stomp = 8.0f,
     .first_salvo = 12.0f,
     .hot_rails = nullptr,
     .lightning = nullptr,
     .both_nodes = false,
     .spread_salvo = false,
     .side_salvo = false,
     .port = nullptr,
     .milestones = EITHER_MODULE_MILESTONES,
     .milestone_count = std::size(EITHER_MODULE_MILESTONES),
     .look = {.sky = NIGHT_SKY,
              .tint = {0.075f, 0.13f, 0.18f},  // drowned blue
              .ground = WATER,
              .paving = STONE_PAVING,
              .accent = CYAN_ACCENT,
              .scenery = Scenery::DrownedQuarter}},
    {.title = "02 / IRON FOUNDRY",
     .briefing = "JUMP THE HOT RAILS. USE PLATES AGAINST THE SALVOS.",
     .card_name = "FOUNDRY",
     .node_hp = {180.0f, 160.0f, 250.0f},
     .beacon = {-21.0f, 0.0f, -20.0f},
     .salvo_interval = 3.8f,
     .shell_speed = 14.0f,
     .stomp_interval = 6.5f,
     .par_time = 110.0f,
     .first_stomp = 5.0f,
     .first_salvo = 6.0f,
     .hot_rails = &FOUNDRY_RAILS,
     .lightning = nullptr,
     .both_nodes = false,
     .spread_salvo = true,
     .side_salvo = false,
     .port = nullptr,
     .milestones = EITHER_MODULE_MILESTONES,
     .milestone_count = std::size(EITHER_MODULE_MILESTONES),
     .look = {.sky = {0.23f, 0.065f, 0.02f},    // embers
              .tint = {0.20f, 0.075f, 0.03f},   // ember
              .ground = {0.22f, 0.035f, 0.008f, 0.7f},  // molten
              .paving = {0.17f, 0.12f, 0.10f, -2.0f},
              .accent = {1.0f, 0.22f, 0.025f, 2.5f},
              .scenery = Scenery::IronFoundry}},
    {.title = "03 / TEMPEST CITADEL",
     .briefing = "BREAK BOTH ARMOR NODES. DODGE LIGHTNING MARKS.",
     .card_name = "CITADEL",
     .node_hp = {190.0f, 180.0f, 280.0f},
     .beacon = {21.0f, 0.0f, -20.0f},
     .salvo_interval = 3.5f,
     .shell_speed = 16.0f,
     .stomp_interval = 5.8f,
     .par_time = 140.0f,
     .first_stomp = 5.0f,
     .first_salvo = 6.0f,
     .hot_rails = nullptr,
     .lightning = &CITADEL_STORM,
     .both_nodes = true,
     .spread_salvo = false,
     .side_salvo = true,
     .port = nullptr,
     .milestones = BOTH_MODULES_MILESTONES,
     .milestone_count = std::size(BOTH_MODULES_MILESTONES),
     .look = {.sky = NIGHT_SKY,
              .tint = {0.12f, 0.095f, 0.24f},  // violet
              .ground = WATER,
              .paving = STONE_PAVING,
              .accent = {0.45f, 0.24f, 1.0f, 2.5f},
              .scenery = Scenery::TempestCitadel}},
    {.title = "04 / PORT HEIST",
     .briefing = "RIDE THE RISING QUAY. BREAK GRAVITY. STEAL THE HEART.",
     .card_name = "PORT",
     .node_hp = {150.0f, 130.0f, 200.0f},
     .beacon = {0.0f, 0.0f, -21.0f},
     .salvo_interval = 4.4f,
     .shell_speed = 12.0f,
     .stomp_interval = 9.0f,
     .par_time = 160.0f,
     .first_stomp = 6.0f,
     .first_salvo = 3.8f,
     .hot_rails = nullptr,
     .lightning = nullptr,
     .both_nodes = false,
     .spread_salvo = false,
     .side_salvo = false,
     .port = &HARBOUR,
     .milestones = PORT_MILESTONES,
     .milestone_count = std::size(PORT_MILESTONES),
     .look = {.sky = {0.25f, 0.15f, 0.09f},    // dusk
              .tint = {0.13f, 0.18f, 0.20f},   // sea grey
              .ground = WATER,
              .paving = STONE_PAVING,
              .accent = CYAN_ACCENT,
              .scenery = Scenery::Harbour}},
};

constexpr std::size_t LEVEL_COUNT = std::size(LEVELS);

// A level index past the table, wherever it comes from (a journal, a file, a
// message from a window), reads as the last level; `level_in_range` says
// whether an index from outside names a level at all, for the readers that
// refuse such input instead.
constexpr bool level_in_range(std::size_t level) { return level < LEVEL_COUNT; }
constexpr std::size_t clamp_level(std::size_t level) { return level_in_range(level) ? level : LEVEL_COUNT - 1; }

// The row of level index `level`. An index past the table is a programming
// error that would read other memory, so it is refused in every build.
inline const LevelInfo& level_info(std::size_t level) {
    if (!level_in_range(level)) throw std::out_of_range("level index out of range");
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

// Hot rails (a level's HotRails times them): where they lie and whom they burn.
constexpr float HOT_RAIL_X = 9.0f;           // m either side of the centre line
constexpr float HOT_RAIL_HALF_WIDTH = 1.6f;  // m across the rail that burns
constexpr float HOT_RAIL_HEIGHT = 0.8f;      // m: feet at or above this are clear

// Stomp shockwaves: a ring whose front runs out from the stomped foot.
constexpr float RING_SPEED = 13.0f;  // m/s of the front
constexpr float RING_HALF_WIDTH = 0.75f;
constexpr float RING_LIFE = 2.8f;

constexpr float STRIKE_DELAY = 1.6f;         // s from a mark (lightning or pursuit) to its bolt coming down
// The next lightning mark's clock on a level without lightning: no rule reads
// it there, but the state hash covers it.
constexpr float NO_LIGHTNING_MARK = 7.0f;

// ---------------------------------------------------------------------------
// The port level (what differs from one port to another is its PortInfo,
// with the level table above: cycle, canal, crane, sockets and walkways)

// The service hatch on the deck, from the root (y kneels); used within
// HATCH_RADIUS by a player no more than HATCH_BELOW under the deck.
constexpr glm::vec3 HATCH_OFFSET{0.0f, DECK_HEIGHT, 8.0f};
constexpr float HATCH_RADIUS = 3.0f;
constexpr float HATCH_BELOW = 0.4f;

constexpr float BOAT_WAIT_SECONDS = 65.0f;  // from the heart's release to the boat leaving
constexpr float GANTRY_SECONDS = 7.0f;      // the gantry falls this long after the release
constexpr float PURSUIT_INTERVAL = 3.4f;    // s between pursuit marks once the heart is out
constexpr float CEASEFIRE_SECONDS = 6.0f;   // the giant holds its fire this long after the collapse

// The harbor cycle's timing is the level's (PortInfo::harbor).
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
