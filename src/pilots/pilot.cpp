// The scripted player of levels 1-3; the port level is handed to PortPilot.
//
// Each call rebuilds the whole input from the game: the attack input (look at
// the route's weak point), then the level's hazards, then the one objective
// that applies (carry the heart, fetch the heart, throw the held prop, or
// fetch metal), then sprint, the hot rails, shockwaves, lightning marks and
// close shells. Later rules overwrite what earlier ones set.
#include "pilots/pilot.h"

#include <algorithm>
#include <cmath>

#include "game/math.h"

namespace app {

using game::Game;
using game::Input;
using game::PropKind;

namespace {

constexpr float THROW_AFTER = 0.85f;  // s of holding before the release
constexpr float FETCH_PAUSE = 0.9f;   // s after a throw before fetching again

// +1 or -1 by the sign bit.
float sign_of(float x) { return std::copysign(1.0f, x); }

// The first mark not yet struck, older than `min_age`, nearer than 4 m.
const game::Strike* close_mark(const Game& g, float min_age, bool horizontal) {
    for (const game::Strike& s : g.objects.strikes) {
        if (s.struck || !(s.age > min_age)) continue;
        float d = horizontal ? game::horizontal_distance(g.player.pos, s.pos) : game::distance(g.player.pos, s.pos);
        if (d < 4.0f) return &s;
    }
    return nullptr;
}

void set_move(Input& in, glm::vec2 m) {
    in.move_x = m.x;
    in.move_z = m.y;
}

}  // namespace

glm::vec2 steer(const Game& game, glm::vec3 from, glm::vec3 to) {
    glm::vec3 g = game.giant.root;
    glm::vec3 d = to - from;
    float dd = d.x * d.x + d.y * d.y + d.z * d.z;
    glm::vec3 gf = g - from;
    float u = (gf.x * d.x + gf.y * d.y + gf.z * d.z) / std::max(dd, 0.01f);
    u = std::clamp(u, 0.0f, 1.0f);
    glm::vec3 c = from + u * d;
    // A straight path past the giant's root goes around it instead, on the
    // side the player is on.
    if (game::distance(c, g) < 6.0f && game::distance(to, g) > 9.0f && game::distance(from, to) > 8.0f) {
        glm::vec3 w(from.x < g.x ? g.x - 12.0f : g.x + 12.0f, g.y, g.z + std::clamp(to.z - g.z, -12.0f, 12.0f));
        d = w - from;
    }
    if (game::length(d) <= 1.0f) return glm::vec2(0.0f);
    glm::vec2 flat(d.x, d.z);
    float l = game::length(flat);
    if (l == 0.0f) return glm::vec2(0.0f);
    return flat / l;
}

Input Pilot::input(const Game& game, float dt) {
    if (game.on_port()) return port.input(game, route, dt);
    return attack_input(game, dt);
}

namespace {

// Look at the route's node first, then the other; the core once it is
// exposed. Routes above 1 play as route 1: these levels have only two nodes.
Input aim_at_route(const Game& game, std::uint32_t route) {
    std::size_t r = std::min<std::size_t>(route, 1);
    std::size_t t = game.open() ? game::CORE : (game.giant.hp[r] > 0.0f ? r : 1 - r);
    Input in;
    in.target = t;
    in.aim = game.weak_point(t);
    return in;
}

// The level's hot rails (only asked on a level that has them).
const game::HotRails& rails(const Game& game) { return *game.info().hot_rails; }

// The wrapped clock of the hot rails' cycle.
float rail_cycle(const Game& game) { return game::wrap(game.run.clock, rails(game).period); }

// Standing within `margin` of a hot rail line.
bool near_rail(glm::vec3 p, float margin) { return std::fabs(std::fabs(p.x) - game::HOT_RAIL_X) < margin; }

// Lightning: dash sideways, toward the centre line, off a mark about to strike.
void dash_off_mark(const Game& game, Input& in) {
    if (!close_mark(game, 0.9f, false)) return;
    set_move(in, game::unit_or_zero(glm::vec2(-sign_of(game.player.pos.x), 0.5f)));
    in.dash = game.player.dash_cooldown <= 0.0f;
}

// Hot rails: on the ground near a rail shortly before it burns, jump.
bool rail_jump_due(const Game& game) {
    float cycle = rail_cycle(game);
    return 2.5f < cycle && cycle < rails(game).off && near_rail(game.player.pos, 3.0f) && game.player.pos.y < 0.01f;
}

// Walk the heart to the beacon.
void carry_heart(const Game& game, Input& in) {
    const glm::vec3 beacon = game.info().beacon;
    set_move(in, steer(game, game.player.pos, beacon));
    in.aim = beacon;
}

// Walk to the freed heart and lift it within 8 m.
void fetch_heart(const Game& game, Input& in) {
    auto heart = std::find_if(game.objects.props.begin(), game.objects.props.end(),
                              [](const game::Prop& q) { return q.kind == PropKind::Heart; });
    if (heart == game.objects.props.end()) return;
    in.aim = heart->pos;
    in.target.reset();
    set_move(in, steer(game, game.player.pos, glm::vec3(heart->pos.x, 0.0f, heart->pos.z)));
    in.magnet = game::distance(game.player.pos, heart->pos) < 8.0f;
}

// Hold the magnet a moment, then release to throw at the target.
void throw_held(Pilot& pilot, float dt, Input& in) {
    pilot.charge += dt;
    in.magnet = true;
    if (pilot.charge > THROW_AFTER) {
        in.magnet = false;
        in.throw_ = true;
        pilot.wait = FETCH_PAUSE;
        pilot.charge = 0.0f;
    }
}

// Fetch the nearest low metal lying away from the giant; dash out of a stomp
// about to land.
void fetch_metal(const Game& game, Pilot& pilot, Input& in) {
    const glm::vec3 p = game.player.pos;
    pilot.charge = 0.0f;
    const game::Prop* nearest = nullptr;
    float nearest_d = 0.0f;
    for (const game::Prop& q : game.objects.props) {
        if (q.kind == PropKind::Heart || q.flying || !(q.pos.y < 3.0f) ||
            !(game::distance(q.pos, game.giant.root) > 6.0f)) {
            continue;
        }
        float d = game::distance(q.pos, p);
        if (!nearest || d < nearest_d) {
            nearest = &q;
            nearest_d = d;
        }
    }
    if (nearest && pilot.wait <= 0.0f) {
        in.aim = nearest->pos;
        in.target.reset();
        set_move(in, steer(game, p, glm::vec3(nearest->pos.x, 0.0f, nearest->pos.z)));
        in.magnet = nearest_d < 7.0f;
    }
    if (0.0f < game.giant.stomp_time && game.giant.stomp_time < 0.35f && game.player.dash_cooldown <= 0.0f) {
        in.dash = true;
        in.move_x = 1.0f;
        in.move_z = 0.3f;
    }
}

// Hot rails while they burn or are about to: jump across, step off the rail
// line, dash over when late. Returns whether to jump.
bool cross_hot_rails(const Game& game, Input& in) {
    const glm::vec3 p = game.player.pos;
    float cycle = rail_cycle(game);
    if (!(2.3f < cycle && cycle < rails(game).off)) return false;
    float m = std::fabs(2.0f * in.move_x + p.x);
    if (!(near_rail(p, 3.0f) || std::fabs(m - game::HOT_RAIL_X) < 2.0f)) return false;
    if (game::length(glm::vec2(in.move_x, in.move_z)) < 0.1f) {
        float side = std::fabs(p.x) < game::HOT_RAIL_X ? -sign_of(p.x) : sign_of(p.x);
        set_move(in, glm::vec2(side, 0.0f));
    }
    if (cycle > rails(game).on && p.y < game::HOT_RAIL_HEIGHT &&
        std::fabs(m - game::HOT_RAIL_X) < game::HOT_RAIL_HALF_WIDTH) {
        in.dash = true;
    }
    return true;
}

// A shockwave front that is close or has only just passed.
bool shockwave_near(const Game& game) {
    for (const game::Ring& ring : game.objects.rings) {
        float ahead = game::horizontal_distance(game.player.pos, ring.pos) - game::RING_SPEED * ring.age;
        if (-1.0f < ahead && ahead < 5.0f) return true;
    }
    return false;
}

// Run out of a lightning or pursuit mark.
void run_from_mark(const Game& game, Input& in) {
    const game::Strike* s = close_mark(game, 0.8f, true);
    if (!s) return;
    glm::vec3 away = game.player.pos - s->pos;
    glm::vec2 flat(away.x, away.z);
    glm::vec2 dir = game::unit_or_zero(flat);
    if (game::length(away) == 0.0f || dir == glm::vec2(0.0f)) dir = glm::vec2(1.0f, 0.0f);
    set_move(in, dir);
    in.dash = true;
}

// A shell close while holding metal: dash aside.
void dodge_shell(const Game& game, Input& in) {
    glm::vec3 chest = game.player.pos + glm::vec3(0.0f, game::CHEST_HEIGHT, 0.0f);
    bool shell_close = std::any_of(game.objects.bolts.begin(), game.objects.bolts.end(),
                                   [&](const game::Bolt& b) { return game::distance(b.pos, chest) < 4.5f; });
    if (!shell_close || !game.player.held) return;
    in.dash = true;
    if (game::length(glm::vec2(in.move_x, in.move_z)) < 0.1f) {
        in.move_x = 0.9284768f;
        in.move_z = 0.3713907f;
    }
}

}  // namespace

Input Pilot::attack_input(const Game& game, float dt) {
    const game::LevelInfo& level = game.info();
    wait = std::max(wait - dt, 0.0f);

    Input in = aim_at_route(game, route);
    // The level's hazards that come before the objective.
    if (level.lightning) dash_off_mark(game, in);
    bool jump = level.hot_rails && rail_jump_due(game);

    // The one objective that applies.
    if (game.player.carrying_heart) {
        carry_heart(game, in);
    } else if (game.giant.heart_free) {
        fetch_heart(game, in);
    } else if (game.player.held) {
        throw_held(*this, dt, in);
    } else {
        fetch_metal(game, *this, in);
    }
    in.sprint = true;

    // Dodges last: later rules overwrite what earlier ones set.
    if (level.hot_rails && cross_hot_rails(game, in)) jump = true;
    in.jump = jump || shockwave_near(game);
    run_from_mark(game, in);
    dodge_shell(game, in);
    return in;
}

}  // namespace app
