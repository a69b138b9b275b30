// The whole simulation of one level run, as one plain value.
//
// Everything that draws, sounds or scripts the game reads a `Game`; only the
// operations of the game, port and gravity modules change it. A `Game` holds
// no pointers or handles, so it can be copied, compared and hashed, and two
// runs with the same inputs are identical step for step.
//
// Units: metres, seconds, radians; +Y up, ground at y = 0. The player starts
// at (0, 0, 18) facing -Z with the giant at the origin.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <glm/vec3.hpp>

#include "game/assists.h"
#include "game/rules.h"

namespace game {

// One fixed simulation step: 1/120 s as a single-precision constant.
constexpr float DT = 1.0f / 120.0f;

enum class Phase : std::uint8_t { Title = 0, Fight = 1, Won = 2, Lost = 3 };

enum class PropKind : std::uint8_t { Scrap = 0, Plate = 1, Shell = 2, Heart = 3 };

// Damage a thrown prop deals to a weak point, indexed by kind.
constexpr float PROP_DAMAGE[4] = {28.0f, 52.0f, 78.0f, 0.0f};

// Weak-point indices shared by the simulation, the aim query, the HUD and the pilots.
constexpr std::size_t LEG_NODE = 0;
constexpr std::size_t CANNON_NODE = 1;
constexpr std::size_t CORE = 2;
constexpr std::size_t GRAVITY_NODE = 3;  // the port level only

struct Prop {
    glm::vec3 pos{0.0f};
    glm::vec3 vel{0.0f};  // m/s
    float spin = 0.0f;    // visual spin angle
    float heat = 0.0f;    // seconds a Shell has been held (overheats above 3.5)
    float charge = 1.0f;  // damage multiplier: 1.8 after a perfect catch, 1 again on landing
    PropKind kind = PropKind::Scrap;
    bool flying = false;    // thrown and still able to hit a weak point
    bool airborne = false;  // thrown with the feet above 0.8 m (damage x1.25)
    bool charged = false;   // lifted above 3 m by the port's gravity surge (damage x1.65)
    // For a prop made by catching a shell (still a shell, or the scrap an
    // overheated one became): `catches` right after that catch, so a larger
    // number is a younger shell. 0 for every other prop.
    std::uint32_t caught = 0;
    bool operator==(const Prop&) const = default;
};

// The prop list stops growing here: a shell caught while it holds this many
// props takes the slot of the oldest caught shell lying loose and unused.
constexpr std::size_t PROP_CAP = 64;

struct Particle {
    glm::vec3 pos{0.0f};
    glm::vec3 vel{0.0f};
    float life = 0.0f;      // seconds left
    glm::vec3 color{0.0f};  // linear RGB, may exceed 1 for glow
    float size = 0.0f;
    bool operator==(const Particle&) const = default;
};

// A stomp shockwave on the ground.
struct Ring {
    glm::vec3 pos{0.0f};  // y = 0
    float age = 0.0f;
    bool hit = false;  // the player has already been tested against it
    bool operator==(const Ring&) const = default;
};

// A lightning or pursuit mark on the ground.
struct Strike {
    glm::vec3 pos{0.0f};  // y = 0
    float age = 0.0f;
    bool struck = false;  // the bolt has come down
    bool operator==(const Strike&) const = default;
};

// A cannon shell in flight: straight, no gravity.
struct Bolt {
    glm::vec3 pos{0.0f};
    glm::vec3 vel{0.0f};
    bool operator==(const Bolt&) const = default;
};


// One frame of player intent; the all-zero value is an idle player.
struct Input {
    std::optional<std::size_t> target;  // weak point under the aim assist
    float move_x = 0.0f;                // desired world direction, any length
    float move_z = 0.0f;
    glm::vec3 aim{0.0f};  // world point under the crosshair
    bool magnet = false;  // left button held
    bool throw_ = false;  // left button released this frame
    bool drop = false;    // right button pressed this frame
    bool dash = false;    // E pressed this frame
    bool jump = false;    // Space pressed this frame
    bool sprint = false;  // left Shift held
    bool use_key = false; // C pressed this frame
    bool anchor = false;  // G held
    bool operator==(const Input&) const = default;
};

struct Walkway;

// Where a step started, for the port stage: the harbor lift level before the
// clock advanced, the kneel before it eased and the giant's root before it
// moved.
struct StepStart {
    float lift = 0.0f;
    float kneel = 0.0f;
    glm::vec3 giant{0.0f};
};
struct PortWalkways;  // fixed-capacity list of walkways, defined in port/walkway.h
class WalkwayBoxes;  // a list's slabs with their boxes (port/walkway.h)
class PortSlabs;     // the step's slabs, kept while they stand still (port/walkway.h)

// The parts of a run. Each is a plain record of one system's state; `Game`
// is all of them together and stays one copyable value. The state hash reads
// the fields in its own fixed order, not in the order they are declared here.

// The salvager: body, health, dash and magnet.
struct Player {
    glm::vec3 pos{0.0f, 0.0f, 18.0f};     // feet
    glm::vec3 facing{0.0f, 0.0f, -1.0f};  // horizontal unit vector toward the aim
    float vertical_speed = 0.0f;
    float health = MAX_HEALTH;
    float dash_time = 0.0f;
    float dash_cooldown = 0.0f;
    float invulnerable = 0.0f;
    float stride = 0.0f;  // smoothed move-input length, 0..1
    bool magnet = false;
    bool magnet_was = false;
    float since_press = 999.0f;
    std::optional<std::size_t> target;
    std::optional<std::size_t> held;  // index into props
    float hold_time = 0.0f;           // at most FULL_HOLD
    bool carrying_heart = false;
    bool operator==(const Player&) const = default;
};

// The colossard: where it stands, its weak points and its attack clocks
// (absolute clock times).
struct Giant {
    glm::vec3 root{0.0f};
    float kneel = 0.0f;
    // Hit points of the weak points: leg, cannon, core, and the port's
    // gravity node (which keeps its full hit points on every other level).
    std::array<float, WEAK_POINT_COUNT> hp{0.0f, 0.0f, 0.0f, GRAVITY_NODE_HP};
    bool heart_free = false;
    float core_glow = 0.0f;
    float stomp_time = 0.0f;
    glm::vec3 stomp_at{0.0f};
    float next_stomp = 0.0f;
    float next_salvo = 0.0f;
    float next_lightning = NO_LIGHTNING_MARK;  // the row's first mark on a level with lightning
    bool operator==(const Giant&) const = default;
};

// Everything that flies or lies in the arena: the metal (props are never
// removed, so indices into them stay valid; a caught shell may take over an
// old resting shell's slot, see PROP_CAP), the cannon's shells, the stomps'
// shockwaves and the lightning and pursuit marks.
struct Objects {
    std::vector<Prop> props;
    std::vector<Bolt> bolts;
    std::vector<Ring> rings;
    std::vector<Strike> strikes;
    bool operator==(const Objects&) const = default;
};

// The port heist's own state: the harbor cycle's collapse, anchors, the
// bridges, the crane, the escape and its counters. Present on every level.
struct Port {
    std::optional<float> collapse_at;
    float collapse_lift = 0.0f;
    HarborPhase gravity_phase = HarborPhase::Idle;  // the phase whose message was shown last
    std::optional<std::size_t> anchor;
    glm::vec3 anchor_offset{0.0f};
    std::optional<std::size_t> bridges[2];  // east socket plate, canal plate
    std::optional<float> sabotage_at;
    bool crane = false;
    std::optional<float> heart_at;
    float next_pursuit = 0.0f;
    bool boarded = false;
    std::uint32_t rides = 0;
    float anchored = 0.0f;
    std::uint32_t charged_hits = 0;
    std::uint32_t blocks = 0;
    std::uint32_t recoveries = 0;
    bool operator==(const Port&) const = default;
};

// Points, the chain and the run's counters.
struct Score {
    std::uint32_t points = 0;
    std::uint32_t chain = 0;
    std::uint32_t max_chain = 0;
    float chain_time = 0.0f;
    std::uint32_t hits = 0;
    std::uint32_t destroyed = 0;
    std::uint32_t throws = 0;
    std::uint32_t catches = 0;
    std::uint32_t perfect_catches = 0;
    std::uint32_t air_hits = 0;
    std::uint32_t evades = 0;
    float damage_taken = 0.0f;
    bool operator==(const Score&) const = default;
};

// Sparks, screen flashes, the magnet's pulse and the hit stop.
struct Effects {
    std::vector<Particle> particles;  // at most 900
    float flash = 0.0f;
    float magnet_pulse = 0.0f;
    float hit_stop = 0.0f;  // s the world stays frozen
    float lightning_flash = 0.0f;
    bool operator==(const Effects&) const = default;
};

// What the rules write for the display: the message line, the banner, the
// camera shake and the best score shown. Hashed like every other part, since
// the rules set them.
struct Display {
    std::string_view message;
    float message_time = 8.0f;
    std::string_view banner;
    float banner_time = 0.0f;
    float shake = 0.0f;
    std::uint32_t best = 0;  // from the records file; survives begin
    bool operator==(const Display&) const = default;
};

// Which level, how far the run is, the clocks that drive it and the assists
// it is played with.
struct Run {
    std::size_t level = 0;
    Phase phase = Phase::Title;
    float clock = 0.0f;
    float accumulator = 0.0f;
    std::uint32_t rng = 84651;
    Assists assists;  // chosen by the player, set after the level start; survives begin
    bool operator==(const Run&) const = default;
};

struct Game {
    Player player;
    Giant giant;
    Objects objects;
    Port port;
    Score score;
    Effects effects;
    Display display;
    Run run;

    bool operator==(const Game&) const = default;

    // Construction and restart; an index past the table asks for the last level.
    static Game for_level(std::size_t level);
    // This run's row of the level table; `run.level` is in range by construction.
    const LevelInfo& info() const { return LEVELS[run.level]; }
    // This run's row has a port: the harbour, its quays and the gravity node.
    bool on_port() const { return info().port != nullptr; }
    // The port of this run's row; only where on_port().
    const PortInfo& port_info() const { return *info().port; }
    void begin();

    // The frame update: one-shot intents, then fixed steps
    void update(const Input& input, float dt);
    std::optional<std::size_t> candidate(glm::vec3 aim) const;

    // Hits, damage and effects
    bool open() const;  // the core can be hit (defined below)
    void hit_node(std::size_t node, glm::vec3 point, float damage);
    void hurt(float amount);
    void burst(glm::vec3 pos, glm::vec3 color, std::uint32_t count, float speed);

    // Shared procedures of the simulation modules
    void say(std::string_view text);  // message for 3.5 s
    void flash_banner(std::string_view text, float seconds = 1.8f);
    void award(std::uint32_t points);  // chained award
    // The chain's bonus: one more share of every award per three links, at most four.
    std::uint32_t chain_bonus() const { return std::min<std::uint32_t>(score.chain / 3, 4); }
    std::uint32_t next_random();
    float next_unit();

    // Weak point w's world point (0 leg, 1 cannon, 2 core, 3 gravity node);
    // any other w is the core, as for a throw.
    glm::vec3 weak_point(std::size_t w) const;

    // The deck's height above the giant's root (it sinks with the kneel), the
    // service hatch's world point on it, and where the freed heart waits on
    // the port level: 1 m over the hatch.
    float deck_height() const { return DECK_HEIGHT - giant.kneel; }
    glm::vec3 hatch() const {
        return giant.root + glm::vec3(HATCH_OFFSET.x, HATCH_OFFSET.y - giant.kneel, HATCH_OFFSET.z);
    }
    glm::vec3 heart_rest() const {
        return giant.root + glm::vec3(HATCH_OFFSET.x, deck_height() + 1.0f, HATCH_OFFSET.z);
    }

    // Foot i (0..3) of the giant at the current clock: feet 0 and 3 step
    // together, 1 and 2 half a cycle later; raised while the leg node lives.
    glm::vec3 foot(std::size_t i) const;
    std::array<glm::vec3, 4> feet() const;  // all four, the same values as foot(i)

    // Port level (src/port, src/gravity); only meaningful where on_port()
    PortWalkways port_walkways() const;
    std::optional<float> port_support(glm::vec3 p, float ceiling) const;
    std::string_view port_hint() const;  // empty off the port
    float harbor_lift() const;   // 0..1
    bool gravity_exposed() const;
    // Step stage 11 on the port level: riding, anchors, the gravity cycle, quay
    // movement and vertical motion, the crane, the escape and the port's prop
    // rules. `move_delta` is this step's horizontal movement from stage 9;
    // `start` is where the step began. Called only by the step.
    void step_port_level(const Input& input, glm::vec3 move_delta, const StepStart& start);
    // The same with the step's slabs, which the later stages keep asking.
    void step_port_level(const Input& input, glm::vec3 move_delta, const StepStart& start, PortSlabs& slabs);

private:
    // A thrown prop's hit on a weak point, applied after the props have moved.
    struct PropHit {
        std::size_t node;
        float damage;
        glm::vec3 pos;
        bool airborne;
        bool charged;
    };

    // One fixed step, as the ordered list of its stages.
    void step(const Input& input);
    void decay_effects();                          // 1
    bool hold_hit_stop();                          // 2
    void advance_clocks();                         // 4
    void step_hazards();                           // 5
    void fall_on_flat_ground();                    // 6
    void settle_kneel();                           // 7
    void count_down_timers();                      // 8
    glm::vec3 move_player(const Input& input);     // 9
    void move_giant();                             // 10
    void step_stomps();                            // 12
    void fire_salvo();                             // 13
    void move_bolts(const Input& input);           // 14
    std::size_t add_caught_shell(const Prop& shell);  // 14
    void move_props(PortSlabs& slabs);             // 15
    void move_props_over(const WalkwayBoxes* walkways);
    void drop_overheated_shell();
    void pull_toward_core();                       // 15
    void apply_prop_hit(const PropHit& hit);       // 15
    void push_from_plates();                       // 16
    void move_particles();                         // 17
    void check_win();                              // 18

    // Stages of a hit on a weak point.
    void hit_gravity_node(glm::vec3 point, float damage);
    bool core_yields(glm::vec3 point);
    void reward_destroyed(std::uint32_t points, std::string_view banner_text);
    void throw_debris(glm::vec3 point);
    void release_heart();

    // Steps of the frame update.
    void use_key();
    void jump();
    bool drop_held();
    void throw_held(const Input& input);
    void grab(const Input& input);
};

// The heart's casing is open: the leg or the cannon broken, or both where the
// level needs both; on the port also a plate in the east socket or the
// gravity node destroyed.
inline bool Game::open() const {
    if (info().both_nodes) return giant.hp[LEG_NODE] <= 0.0f && giant.hp[CANNON_NODE] <= 0.0f;
    if (on_port() && (port.bridges[0].has_value() || giant.hp[GRAVITY_NODE] <= 0.0f)) return true;
    return giant.hp[LEG_NODE] <= 0.0f || giant.hp[CANNON_NODE] <= 0.0f;
}

// "S", "A", "B", "C" for a won run, "-" otherwise.
std::string_view rank(const Game& game);

// The phase's printed form: its variant name.
std::string_view phase_name(Phase phase);

}  // namespace game
