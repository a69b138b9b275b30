// One fixed step of the world (1/120 s), and the stages that move the
// player, the props and the cannon shells.
//
// The order of the stages is the game's contract: each reads what the
// earlier ones left, and the scripted routes only play out the same way when
// it is kept. A frozen step (hit stop) runs only the effect decays.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "game/game.h"
#include "game/math.h"
#include "gravity/gravity.h"
#include "port/walkway.h"

namespace game {

namespace {

// The catch assists: with `shells_need_tap` the magnet reaches for a live
// shell only on a fresh press, and `catch_window` widens both timings.
bool reaches_for_shells(const Game& g) {
    if (!g.run.assists.shells_need_tap) return true;
    return g.player.since_press <= TAP_SECONDS * static_cast<float>(g.run.assists.catch_window);
}
// A catch `d` metres from the chest is perfect when the press was recent and
// the shell close; the wider window lengthens both.
bool perfect_catch(const Game& g, float d) {
    if (g.run.assists.catch_window == 1) return g.player.since_press <= PERFECT_SECONDS && d < PERFECT_RANGE;
    const float k = static_cast<float>(g.run.assists.catch_window);
    return g.player.since_press <= PERFECT_SECONDS * k && d < PERFECT_RANGE + PERFECT_RANGE_PER_WINDOW * (k - 1.0f);
}

// e^(-0.1) and 1 - e^(-0.1): exponential approach at 12 per second.
constexpr float KEEP_12 = 0.9048374f;
constexpr float TAKE_12 = 0.0951626f;
constexpr float GROUND_FRICTION = 0.9753099f;  // e^(-0.025) per landing step
constexpr float PROP_GRAVITY = 17.0f;

float count_down(float value, float amount) { return std::max(value - amount, 0.0f); }

// The hits of one step, in the order recorded. A handful fit without
// allocating; more than that in one step spills into a vector.
template <typename Hit>
class StepHits {
public:
    void push(const Hit& hit) {
        if (count_ < local_.size()) {
            local_[count_++] = hit;
        } else {
            spill_.push_back(hit);
        }
    }
    template <typename F>
    void for_each(F&& f) const {
        for (std::size_t i = 0; i < count_; ++i) f(local_[i]);
        for (const Hit& h : spill_) f(h);
    }

private:
    std::array<Hit, 8> local_;  // only the first count_ are set
    std::size_t count_ = 0;
    std::vector<Hit> spill_;
};


}  // namespace

void Game::step(const Input& input) {
    // Screen effects fade even while the world is frozen.
    decay_effects();
    // A heavy hit freezes the world for a moment.
    if (hold_hit_stop()) return;
    // The port's quays move relative to where the lift stood before this step.
    StepStart start;
    start.lift = harbor_lift();
    advance_clocks();
    // Hot rails and lightning marks act on where the player stood last step.
    step_hazards();
    fall_on_flat_ground();
    start.kneel = giant.kneel;
    settle_kneel();
    count_down_timers();
    // On the port the movement is only measured here; the quays apply it.
    glm::vec3 move_delta = move_player(input);
    start.giant = giant.root;
    move_giant();
    // The port's raised floors, once for the stages that stand on them while
    // the giant and the harbor stand still.
    PortSlabs slabs;
    if (on_port()) {
        // Riding, anchors, the harbor cycle, quay movement, crane and escape.
        step_port_level(input, move_delta, start, slabs);
        if (run.phase != Phase::Fight) return;
    }
    step_stomps();
    fire_salvo();
    // Shells before props, so a caught shell is held when the props move.
    move_bolts(input);
    move_props(slabs);
    push_from_plates();
    move_particles();
    check_win();
}

void Game::decay_effects() {
    display.shake = count_down(display.shake, 0.025f);
    effects.flash = count_down(effects.flash, 1.0f / 30.0f);
    effects.magnet_pulse = count_down(effects.magnet_pulse, 0.025f);
}

bool Game::hold_hit_stop() {
    if (!(effects.hit_stop > 0.0f)) return false;
    effects.hit_stop = count_down(effects.hit_stop, DT);
    return true;
}

void Game::advance_clocks() {
    run.clock += DT;
    player.since_press += DT;
    display.banner_time = count_down(display.banner_time, DT);
    score.chain_time = count_down(score.chain_time, DT);
    if (score.chain_time == 0.0f) score.chain = 0;
    effects.lightning_flash = count_down(effects.lightning_flash, 0.025f);
}

// Every level but the port stands on flat ground at y = 0.
void Game::fall_on_flat_ground() {
    if (on_port()) return;
    if (player.pos.y > 0.0f || player.vertical_speed > 0.0f) {
        player.vertical_speed -= PLAYER_GRAVITY * DT;
        player.pos.y += player.vertical_speed * DT;
        if (player.pos.y <= 0.0f) {
            player.pos.y = 0.0f;
            player.vertical_speed = 0.0f;
            display.shake = std::max(display.shake, 0.12f);  // landing thud
        }
    }
}

void Game::count_down_timers() {
    display.message_time = count_down(display.message_time, DT);
    player.invulnerable = count_down(player.invulnerable, DT);
    player.dash_cooldown = count_down(player.dash_cooldown, DT);
    player.dash_time = count_down(player.dash_time, DT);
}

// Faces the aim point and walks; returns this step's horizontal movement. The
// port level applies it itself in its own stage, against its walls.
glm::vec3 Game::move_player(const Input& input) {
    glm::vec3 d(input.aim.x - player.pos.x, 0.0f, input.aim.z - player.pos.z);
    float dl = length(d);
    if (dl > 0.1f) player.facing = d / dl;

    glm::vec2 m = unit_or_zero(glm::vec2(input.move_x, input.move_z));
    float ml = length(m);
    player.stride += (ml - player.stride) * TAKE_12;

    float speed = 10.5f;
    bool heavy = player.held && (objects.props[*player.held].kind == PropKind::Plate ||
                                 objects.props[*player.held].kind == PropKind::Heart);
    if (player.dash_time > 0.0f) {
        speed = 34.0f;
    } else if (heavy) {
        speed = 7.5f;
    } else if (input.sprint) {
        speed = 14.5f;
    }
    // A dash without a direction goes where the player looks.
    glm::vec2 dir = (player.dash_time > 0.0f && ml < 0.1f) ? glm::vec2(player.facing.x, player.facing.z) : m;
    glm::vec3 delta(speed * dir.x * DT, 0.0f, speed * dir.y * DT);
    if (!on_port()) {
        player.pos.x += delta.x;
        player.pos.z += delta.z;
    }
    player.pos.x = std::clamp(player.pos.x, -25.0f, 25.0f);
    player.pos.z = std::clamp(player.pos.z, -23.0f, 25.0f);
    return delta;
}

// Cannon shells fly straight. Each is caught by the magnet, stopped by a
// plate, hits the player, hits the ground or leaves range, or flies on.
void Game::move_bolts(const Input& input) {
    glm::vec3 chest = player.pos + glm::vec3(0.0f, CHEST_HEIGHT, 0.0f);
    glm::vec3 look = unit_or_zero(input.aim - chest);
    bool caught = false;
    bool perfect = false;
    glm::vec3 caught_at(0.0f);
    bool player_hit = false;

    // The bursts of the explosions draw only from the generator and touch
    // only the particles, which nothing else here reads, so each goes off
    // as its bolt is handled, in bolt order.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < objects.bolts.size(); ++i) {
        glm::vec3 p = objects.bolts[i].pos;
        glm::vec3 n = p + objects.bolts[i].vel * DT;
        if (input.magnet && !player.held && !caught && reaches_for_shells(*this)) {
            float d = distance(n, chest);
            if (d < 3.4f && glm::dot(unit_or_zero(n - chest), look) > 0.35f) {
                caught = true;
                perfect = perfect_catch(*this, d);
                caught_at = n;
                continue;
            }
        }
        bool blocked = false;
        for (std::size_t j = 0; j < objects.props.size(); ++j) {
            const Prop& plate = objects.props[j];
            if (plate.kind != PropKind::Plate || (plate.flying && player.held != j)) continue;
            if (distance(closest_on_segment(p, n, plate.pos), plate.pos) < 1.55f) {
                blocked = true;
                break;
            }
        }
        if (blocked) {
            if (on_port()) port.blocks += 1;
        } else if (distance(closest_on_segment(p, n, chest), chest) < 1.1f) {
            player_hit = true;
        } else if (!(n.y < 0.2f || length(n) > 65.0f)) {
            objects.bolts[kept].pos = n;
            objects.bolts[kept].vel = objects.bolts[i].vel;
            ++kept;
            continue;
        }
        burst(n, glm::vec3(3.0f, 0.4f, 0.03f), 20, 4.0f);
    }
    objects.bolts.resize(kept);

    if (caught && !player.held) {
        Prop shell;
        shell.pos = caught_at;
        shell.spin = 0.0f;
        shell.kind = PropKind::Shell;
        shell.caught = score.catches + 1;
        const std::size_t slot = add_caught_shell(shell);
        player.held = slot;
        if (perfect) {
            objects.props[slot].charge = 1.8f;
            score.perfect_catches += 1;
            award(220);
            flash_banner("PERFECT CATCH");
            player.dash_cooldown = 0.0f;
        } else {
            award(60);
            flash_banner("SHELL CAUGHT");
        }
        score.catches += 1;
        effects.magnet_pulse = 1.0f;
        say("SHELL CAUGHT - RELEASE TO RETURN FIRE");
    }
    if (player_hit) hurt(SHELL_DAMAGE);
}

// A caught shell joins the props. Once the list is full it takes the slot of
// the oldest caught shell lying loose that nothing uses (not held, not flying
// from a throw, not set into a socket or laid across the canal), so a long fight cannot grow
// the list without bound and every other prop keeps its index. When no such
// shell exists the new one is appended anyway. Returns the shell's index.
std::size_t Game::add_caught_shell(const Prop& shell) {
    std::optional<std::size_t> oldest;
    if (objects.props.size() >= PROP_CAP) {
        for (std::size_t i = 0; i < objects.props.size(); ++i) {
            const Prop& p = objects.props[i];
            // Loose metal still rolling, or drawn by the glowing core, counts
            // as lying unused; only a throw in flight is still on its way.
            const bool used = p.flying || player.held == i || port.bridges[0] == i || port.bridges[1] == i;
            if (p.caught == 0 || used) continue;
            if (!oldest || p.caught < objects.props[*oldest].caught) oldest = i;
        }
    }
    if (oldest) {
        objects.props[*oldest] = shell;
        return *oldest;
    }
    objects.props.push_back(shell);
    return objects.props.size() - 1;
}

// The held prop hovers in front of the player; thrown and loose props fall,
// bounce, slide and, while thrown, hit weak points. On the port level the
// gravity surge floats resting salvage and charges it.
void Game::move_props(PortSlabs& slabs) {
    // Only the port has raised floors.
    move_props_over(on_port() ? &slabs.of(*this) : nullptr);
}

namespace {

// What pulls on loose props in this step: the harbor, and the giant on a
// loose heart.
struct PropForces {
    float lift = 0.0f;        // the harbor lift, 0..1
    bool surge = false;       // the surge floats resting salvage
    bool slam = false;        // the slam drives it down
    bool heart_loose = false; // the heart is free and creeps back toward the giant
    glm::vec3 giant{0.0f};    // the giant's root
};

// The held prop hovers in front of the player's right shoulder; a held shell
// heats up. Returns whether the shell has overheated.
bool hover_held(const Game& g, Prop& p) {
    glm::vec3 hover = g.player.pos + glm::vec3(0.0f, EYE_HEIGHT, 0.0f) + g.player.facing * 2.7f +
                      glm::vec3(-g.player.facing.z, 0.0f, g.player.facing.x) * 1.25f;
    p.pos = p.pos * KEEP_12 + hover * TAKE_12;
    p.spin += p.kind == PropKind::Plate ? 1.0f / 240.0f : 1.0f / 60.0f;
    if (p.kind != PropKind::Shell) return false;
    p.heat += DT;
    return p.heat > 3.5f;
}

// Gravity, or on the port the surge's float and the slam; a loose heart on
// the ground creeps back toward the giant. Returns whether the prop is thrown
// and so may hit a weak point this step.
bool accelerate(Prop& p, const PropForces& forces) {
    if (p.kind == PropKind::Heart && p.pos.y < 1.2f && forces.heart_loose) {
        p.vel += unit_or_zero(forces.giant - p.pos) * 0.4f * DT;
    }
    if (!forces.surge || p.flying) {
        p.vel.y -= PROP_GRAVITY * DT;
        return p.flying;
    }
    if (p.kind == PropKind::Heart || p.pos.z <= -6.0f) {
        p.vel.y -= PROP_GRAVITY * DT;
    } else if (forces.slam) {
        p.vel.y += -40.0f * DT;
        if (p.pos.y > 3.0f) p.charged = true;
    } else {
        // Floating salvage: a damped spring toward 5 + 5 x lift metres.
        p.vel.y += DT * ((5.0f + 5.0f * forces.lift - p.pos.y) * 5.0f - 3.0f * p.vel.y);
        if (p.pos.y > 3.0f) p.charged = true;
    }
    return false;
}

// A weak point a thrown prop has struck, and the damage it deals.
struct NodeStrike {
    std::size_t node;
    float damage;
};

// A thrown prop that passed a standing weak point on its way from `from`
// bounces back; returns what it struck, to be applied after every prop has
// moved.
std::optional<NodeStrike> strike_weak_point(const Game& g, Prop& p, glm::vec3 from) {
    struct Target {
        std::size_t node;
        bool alive;
        float radius;
    };
    const Target targets[4] = {
        {LEG_NODE, g.giant.hp[LEG_NODE] > 0.0f, 2.0f},
        {CANNON_NODE, g.giant.hp[CANNON_NODE] > 0.0f, 2.0f},
        {CORE, g.giant.hp[CORE] > 0.0f, 2.6f},
        {GRAVITY_NODE, g.on_port() && g.giant.hp[GRAVITY_NODE] > 0.0f, 2.0f},
    };
    for (const Target& t : targets) {
        if (!t.alive) continue;
        glm::vec3 w = g.weak_point(t.node);
        if (!(distance(closest_on_segment(from, p.pos, w), w) < t.radius)) continue;
        float damage = PROP_DAMAGE[static_cast<std::size_t>(p.kind)] * p.charge * (p.airborne ? 1.25f : 1.0f) *
                       (p.charged ? 1.65f : 1.0f);
        return NodeStrike{t.node, damage};
    }
    return std::nullopt;
}

// Props bounce off the arena's walls.
void keep_in_arena(Prop& p) {
    if (std::fabs(p.pos.x) > 25.0f) {
        p.pos.x = std::clamp(p.pos.x, -25.0f, 25.0f);
        p.vel.x *= -0.4f;
    }
    if (std::fabs(p.pos.z) > 25.0f) {
        p.pos.z = std::clamp(p.pos.z, -25.0f, 25.0f);
        p.vel.z *= -0.4f;
    }
}

}  // namespace

namespace {

// A prop at or below its resting height on the floor under it (the ground,
// the canal's bed or a walkway it is above) lands: it loses its charge and
// throw and slides. Returns whether it landed.
bool land(Prop& p, const WalkwayBoxes* walkways, const CanalBox& canal) {
    float rest = p.kind == PropKind::Plate ? 0.38f : 0.65f;
    float floor = 0.0f;
    if (walkways) {
        if (over_canal(canal, p.pos)) floor = -10.0f;
        walkways->for_each_under(p.pos, [&](std::size_t, float h) {
            if (p.pos.y - rest >= h - 0.05f) floor = std::max(floor, h);
        });
    }
    if (!(floor + rest > p.pos.y)) return false;
    p.charge = 1.0f;
    p.charged = false;
    p.pos.y = floor + rest;
    p.vel.x *= GROUND_FRICTION;
    p.vel.z *= GROUND_FRICTION;
    p.vel.y = std::fabs(p.vel.y) > 2.0f ? p.vel.y * -0.28f : 0.0f;
    p.flying = false;
    p.airborne = false;
    return true;
}

}  // namespace

void Game::move_props_over(const WalkwayBoxes* slabs) {
    PropForces forces;
    forces.lift = harbor_lift();
    forces.surge = on_port() && giant.hp[GRAVITY_NODE] > 0.0f && forces.lift > 0.02f;
    forces.slam = forces.surge && harbor_slamming(*this);  // only a surge can slam
    forces.heart_loose = giant.heart_free;
    forces.giant = giant.root;

    // Nothing in the loop appends a prop or changes these, but the writes to
    // the props would make the compiler read them again for every prop: kept
    // in locals, the props stage runs some 5 % faster.
    const bool port_level = on_port();
    const CanalBox canal = port_level ? port_info().canal : CanalBox{};
    const std::optional<std::size_t> bridge0 = port.bridges[0];
    const std::optional<std::size_t> bridge1 = port.bridges[1];
    const std::optional<std::size_t> held_at = player.held;
    Prop* const all = objects.props.data();
    const std::size_t count = objects.props.size();

    StepHits<PropHit> hits;
    bool missed = false;
    bool overheated = false;
    for (std::size_t i = 0; i < count; ++i) {
        // Plates set as bridges are the port stage's to place.
        if (port_level && (bridge0 == i || bridge1 == i)) continue;
        Prop& p = all[i];
        if (held_at == i) {
            player.hold_time = std::min(player.hold_time + DT, FULL_HOLD);
            if (hover_held(*this, p)) overheated = true;
            continue;
        }
        bool was_flying = p.flying;
        bool thrown = accelerate(p, forces);
        glm::vec3 old = p.pos;
        p.pos += p.vel * DT;
        p.spin += DT * length(p.vel) * 0.2f;
        bool hit = false;
        if (thrown && p.kind != PropKind::Heart) {
            if (std::optional<NodeStrike> struck = strike_weak_point(*this, p, old)) {
                hits.push({struck->node, struck->damage, p.pos, p.airborne, p.charged});
                p.flying = false;
                p.vel *= -0.22f;  // it bounces back
                hit = true;
            }
        }
        // A throw that lands without hitting anything breaks the chain.
        if (land(p, slabs, canal) && p.kind != PropKind::Heart && was_flying && !hit) missed = true;
        keep_in_arena(p);
    }

    // The core's pull, then the misses and hits of the throws, then the overheat.
    pull_toward_core();
    if (missed) {
        score.chain = 0;
        score.chain_time = 0.0f;
        flash_banner("MISS - CHAIN RESET", 1.2f);
    }
    hits.for_each([this](const PropHit& h) { apply_prop_hit(h); });
    if (overheated) drop_overheated_shell();
}

void Game::drop_overheated_shell() {
    std::optional<std::size_t> was = player.held;
    player.held.reset();
    if (was) {
        objects.props[*was].kind = PropKind::Scrap;
        objects.props[*was].heat = 0.0f;
    }
    hurt(OVERHEAT_DAMAGE);
    say("OVERHEATED - THROW CHARGED SHELLS QUICKLY");
}

// Resting plates are cover: the player cannot walk into them.
void Game::push_from_plates() {
    if (on_port()) return;
    // The player's spot is kept in locals while the plates are walked.
    float px = player.pos.x;
    float pz = player.pos.z;
    const Prop* const all = objects.props.data();
    const std::size_t count = objects.props.size();
    const std::optional<std::size_t> held_at = player.held;
    for (std::size_t i = 0; i < count; ++i) {
        const Prop& p = all[i];
        if (p.kind != PropKind::Plate || held_at == i || !(p.pos.y < 1.0f)) continue;
        glm::vec2 away(px - p.pos.x, pz - p.pos.z);
        if (!(length(away) < 1.5f) || !(length(p.vel) < 2.0f)) continue;
        glm::vec2 dir = unit_or_zero(away);
        if (dir == glm::vec2(0.0f)) dir = glm::vec2(1.0f, 0.0f);
        px = p.pos.x + dir.x * 1.5f;
        pz = p.pos.z + dir.y * 1.5f;
    }
    player.pos.x = px;
    player.pos.z = pz;
}

}  // namespace game
