// The scripted player of levels 1-3; the port level is handed to PortPilot.
//
// Each call rebuilds the whole input from the game: the attack input (look at
// the route's weak point), then the level's hazards, then the one objective
// that applies (carry the heart, fetch the heart, throw the held prop, or
// fetch metal), then sprint, the hot rails, shockwaves, lightning marks and
// close shells. Later rules overwrite what earlier ones set.
#include "main/pilot.h"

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
    for (const game::Strike& s : g.strikes) {
        if (s.struck || !(s.age > min_age)) continue;
        float d = horizontal ? game::horizontal_distance(g.player, s.pos) : game::distance(g.player, s.pos);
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
    glm::vec3 g = game.giant;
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
    if (game.level == 3) return port.input(game, route, dt);
    return attack_input(game, dt);
}

Input Pilot::attack_input(const Game& game, float dt) {
    const glm::vec3 p = game.player;
    wait = std::max(wait - dt, 0.0f);

    // The route's node first, then the other; the core once it is exposed.
    // Routes above 1 play as route 1: these levels have only two nodes.
    std::size_t r = std::min<std::size_t>(route, 1);
    std::size_t t = game.open() ? game::CORE : (game.nodes[r] > 0.0f ? r : 1 - r);

    Input in;
    in.target = t;
    in.aim = game.weak_point(t);

    bool jump = false;
    if (game.level == 2) {
        if (close_mark(game, 0.9f, false)) {
            set_move(in, game::unit_or_zero(glm::vec2(-sign_of(p.x), 0.5f)));
            in.dash = game.dash_cooldown <= 0.0f;
        }
    }
    if (game.level == 1) {
        float cycle = game::wrap(game.clock, 8.0f);
        if (2.5f < cycle && cycle < 6.0f && std::fabs(std::fabs(p.x) - 9.0f) < 3.0f) jump = p.y < 0.01f;
    }

    const glm::vec3 beacon = game::LEVELS[game.level].beacon;
    if (game.carrying_heart) {
        set_move(in, steer(game, p, beacon));
        in.aim = beacon;
    } else if (game.heart_free) {
        auto heart = std::find_if(game.props.begin(), game.props.end(),
                                  [](const game::Prop& q) { return q.kind == PropKind::Heart; });
        if (heart != game.props.end()) {
            in.aim = heart->pos;
            in.target.reset();
            set_move(in, steer(game, p, glm::vec3(heart->pos.x, 0.0f, heart->pos.z)));
            in.magnet = game::distance(p, heart->pos) < 8.0f;
        }
    } else if (game.held) {
        charge += dt;
        in.magnet = true;
        if (charge > THROW_AFTER) {
            in.magnet = false;
            in.throw_ = true;
            wait = FETCH_PAUSE;
            charge = 0.0f;
        }
    } else {
        charge = 0.0f;
        const game::Prop* nearest = nullptr;
        float nearest_d = 0.0f;
        for (const game::Prop& q : game.props) {
            if (q.kind == PropKind::Heart || q.flying || !(q.pos.y < 3.0f) ||
                !(game::distance(q.pos, game.giant) > 6.0f)) {
                continue;
            }
            float d = game::distance(q.pos, p);
            if (!nearest || d < nearest_d) {
                nearest = &q;
                nearest_d = d;
            }
        }
        if (nearest && wait <= 0.0f) {
            in.aim = nearest->pos;
            in.target.reset();
            set_move(in, steer(game, p, glm::vec3(nearest->pos.x, 0.0f, nearest->pos.z)));
            in.magnet = nearest_d < 7.0f;
        }
        // Dash out of a stomp about to land.
        if (0.0f < game.stomp_time && game.stomp_time < 0.35f && game.dash_cooldown <= 0.0f) {
            in.dash = true;
            in.move_x = 1.0f;
            in.move_z = 0.3f;
        }
    }

    in.sprint = true;

    // Hot rails: jump across, step off the rail line, dash over when late.
    if (game.level == 1) {
        float cycle = game::wrap(game.clock, 8.0f);
        if (2.3f < cycle && cycle < 6.0f) {
            float m = std::fabs(2.0f * in.move_x + p.x);
            if (std::fabs(std::fabs(p.x) - 9.0f) < 3.0f || std::fabs(m - 9.0f) < 2.0f) {
                jump = true;
                if (game::length(glm::vec2(in.move_x, in.move_z)) < 0.1f) {
                    float side = std::fabs(p.x) < 9.0f ? -sign_of(p.x) : sign_of(p.x);
                    set_move(in, glm::vec2(side, 0.0f));
                }
                if (cycle > 3.0f && p.y < 0.8f && std::fabs(m - 9.0f) < 1.6f) in.dash = true;
            }
        }
    }

    // Jump a shockwave front that is close or has only just passed.
    in.jump = jump;
    for (const game::Ring& ring : game.rings) {
        float ahead = game::horizontal_distance(p, ring.pos) - 13.0f * ring.age;
        if (-1.0f < ahead && ahead < 5.0f) in.jump = true;
    }

    // Run out of a lightning mark.
    if (const game::Strike* s = close_mark(game, 0.8f, true)) {
        glm::vec3 away = p - s->pos;
        glm::vec2 flat(away.x, away.z);
        glm::vec2 dir = game::unit_or_zero(flat);
        if (game::length(away) == 0.0f || dir == glm::vec2(0.0f)) dir = glm::vec2(1.0f, 0.0f);
        set_move(in, dir);
        in.dash = true;
    }

    // A shell close while holding metal: dash aside.
    glm::vec3 chest = p + glm::vec3(0.0f, 1.0f, 0.0f);
    bool shell_close = std::any_of(game.bolts.begin(), game.bolts.end(),
                                   [&](const game::Bolt& b) { return game::distance(b.pos, chest) < 4.5f; });
    if (shell_close && game.held) {
        in.dash = true;
        if (game::length(glm::vec2(in.move_x, in.move_z)) < 0.1f) {
            in.move_x = 0.9284768f;
            in.move_z = 0.3713907f;
        }
    }
    return in;
}

}  // namespace app
