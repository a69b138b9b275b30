// The port pilot's stage machine.
//
// Each call builds the current stage's input, then tests that stage's exit.
// A change of stage takes effect from the next call, except that a walk
// stage reaching its point lets a following action stage press its button in
// the same call (on top of the walk), and the "walk in the same call" rows of
// stage 0. The gravity stages of route 3 ignore the hazards; every other
// stage is followed by the shockwave and strike dodges.
#include "port_pilot/port_pilot.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "game/math.h"

namespace game {

namespace {

constexpr float WALK_NEAR = 0.55f;     // m: closer than this the walk stops
constexpr float REACH_FLAT = 0.8f;     // m horizontally to count as arrived
constexpr float REACH_HEIGHT = 0.6f;   // m of height difference to count as arrived

glm::vec3 deck_point(const Game& game, float dx) {
    return game.giant + glm::vec3(dx, 10.3f - game.kneel, 8.0f);
}

glm::vec3 gravity_node(const Game& game) {
    return game.giant + glm::vec3(-6.0f, 14.5f - game.kneel, 6.5f);
}

glm::vec3 beacon(const Game& game) {
    glm::vec3 b = LEVELS[game.level].beacon;
    b.y = 0.0f;
    return b;
}

bool arrived(const Game& game, glm::vec3 q) {
    return std::fabs(game.player.y - q.y) < REACH_HEIGHT &&
           horizontal_distance(game.player, q) < REACH_FLAT;
}

// Standing on a surface, as the jump rule of the game sees it.
bool on_ground(const Game& game) {
    const std::optional<float> h = game.port_support(game.player, game.player.y + 0.05f);
    return h && std::fabs(game.player.y - *h) < 0.06f && game.vertical_speed <= 0.0f;
}

const Prop* held_prop(const Game& game) {
    if (!game.held || *game.held >= game.props.size()) return nullptr;
    return &game.props[*game.held];
}

std::optional<std::size_t> first_heart(const Game& game) {
    for (std::size_t i = 0; i < game.props.size(); ++i)
        if (game.props[i].kind == PropKind::Heart) return i;
    return std::nullopt;
}

// Index of the prop nearest to `from` among those `keep` accepts; the earlier
// one wins on equal distances.
template <typename Keep>
std::optional<std::size_t> nearest_prop(const Game& game, glm::vec3 from, Keep keep) {
    std::optional<std::size_t> best;
    float best_distance = 0.0f;
    for (std::size_t i = 0; i < game.props.size(); ++i) {
        const Prop& prop = game.props[i];
        if (!keep(prop, i)) continue;
        const float d = game::distance(prop.pos, from);
        if (!best || d < best_distance) {
            best = i;
            best_distance = d;
        }
    }
    return best;
}

// Walk to a prop and lift it once it is within `reach` of the feet.
Input fetch(const Game& game, std::size_t i, float reach, bool allowed) {
    const Prop& prop = game.props[i];
    Input in = PortPilot::travel(game, prop.pos);
    in.aim = prop.pos;
    in.magnet = allowed && game::distance(game.player, prop.pos) < reach;
    return in;
}

// Fetch the heart; with no heart in the list the pilot stands still.
Input fetch_heart(const Game& game) {
    const std::optional<std::size_t> heart = first_heart(game);
    if (!heart) return Input{};
    return fetch(game, *heart, 8.0f, true);
}

void dodge_hazards(const Game& game, Input& in) {
    const glm::vec3 p = game.player;
    // jump a shockwave whose front is up to 4 m short of the player
    for (const Ring& ring : game.rings) {
        const float front = horizontal_distance(p, ring.pos) - 13.0f * ring.age;
        if (front > 0.0f && front < 4.0f) {
            if (p.y < 0.7f) in.jump = true;
            break;
        }
    }
    // dash off a mark that is about to strike
    const glm::vec3 feet_on_ground{p.x, 0.0f, p.z};
    for (const Strike& strike : game.strikes) {
        if (strike.struck || !(strike.age > 0.9f)) continue;
        if (!(game::distance(strike.pos, feet_on_ground) < 3.5f)) continue;
        in.dash = true;
        if (game::length(glm::vec2(in.move_x, in.move_z)) < 0.1f) {
            in.move_x = 1.0f;
            in.move_z = 0.0f;
        }
        break;
    }
}

}  // namespace

Input PortPilot::travel(const Game& game, glm::vec3 q) {
    Input in;
    const glm::vec2 flat{q.x - game.player.x, q.z - game.player.z};
    if (game::length(flat) > WALK_NEAR) {
        const glm::vec2 dir = unit_or_zero(flat);
        in.move_x = dir.x;
        in.move_z = dir.y;
    }
    in.aim = q + glm::vec3(0.0f, 1.5f, 0.0f);
    in.sprint = true;
    return in;
}

Input PortPilot::input(const Game& game, std::uint32_t route, float dt) {
    wait = std::max(wait - dt, 0.0f);
    if (route == 3 && !gravity_done) return gravity_input(game, dt);
    Input in = route_input(game, route, dt);
    dodge_hazards(game, in);
    return in;
}

Input PortPilot::gravity_input(const Game& game, float dt) {
    const glm::vec3 p = game.player;
    const float deck = 10.3f - game.kneel;
    if (stage == 0) stage = 100;
    switch (stage) {
        case 100: {
            const glm::vec3 start{-10.0f, 0.0f, 20.0f};
            Input in = travel(game, start);
            if (std::fabs(p.y - 0.0f) < REACH_HEIGHT && horizontal_distance(p, start) < REACH_FLAT)
                stage = 101;
            return in;
        }
        case 101: {
            // ride the first quay block up, locked to its anchor
            Input in;
            in.anchor = true;
            in.aim = glm::vec3(-10.0f, game.harbor_lift() * deck + 0.7f, 20.0f);
            if (p.y > deck - 0.3f) stage = 102;
            return in;
        }
        case 102:
        case 103: {
            const glm::vec3 q = stage == 102 ? glm::vec3(-10.0f, deck, 15.0f)
                                             : glm::vec3(-9.0f, deck, 10.0f);
            Input in = travel(game, q);
            in.jump = on_ground(game) && std::fabs(q.z - p.z) > 2.0f;
            if (std::fabs(p.x - q.x) < 1.0f && std::fabs(p.z - q.z) < REACH_FLAT)
                stage = stage == 102 ? 103 : 104;
            return in;
        }
        case 104: {
            const glm::vec3 q = deck_point(game, -8.0f);
            Input in = travel(game, q);
            if (arrived(game, q)) stage = 105;
            return in;
        }
        default: {
            // 105: stay anchored on the deck and throw surge-charged metal
            if (game.gravity_hp <= 0.0f) {
                gravity_done = true;
                stage = 40;
                return Input{};
            }
            Input in;
            in.anchor = true;
            if (held_prop(game)) {
                charge += dt;
                in.target = GRAVITY_NODE;
                in.aim = gravity_node(game);
                if (charge > 0.4f && game.gravity_exposed()) {
                    in.throw_ = true;
                    charge = 0.0f;
                    wait = 0.45f;
                }
                return in;
            }
            const glm::vec3 chest = p + glm::vec3(0.0f, 1.0f, 0.0f);
            const std::optional<std::size_t> pick =
                nearest_prop(game, p, [&](const Prop& prop, std::size_t) {
                    return prop.charged && !prop.flying && prop.kind != PropKind::Heart &&
                           game::distance(prop.pos, chest) < 9.0f;
                });
            if (pick) {
                in.aim = game.props[*pick].pos;
                in.magnet = wait <= 0.0f;
            } else {
                in.aim = gravity_node(game);
            }
            return in;
        }
    }
}

Input PortPilot::route_input(const Game& game, std::uint32_t route, float dt) {
    const float x0 = (route == 0 || route == 3) ? -22.0f : 21.0f;
    Input in;
    // Walk stages: the point, and the stage that follows on arrival.
    struct Walk {
        glm::vec3 point;
        std::uint32_t next;
    };
    const auto walk_of = [&](std::uint32_t s) -> std::optional<Walk> {
        switch (s) {
            case 10: return Walk{{-20.0f, 0.0f, 22.0f}, 11};
            case 11: return Walk{{-20.0f, 10.3f, 4.0f}, 12};
            case 13: return Walk{deck_point(game, -8.0f), 40};
            case 20: return Walk{game.giant + glm::vec3(0.0f, 0.0f, 22.0f), 21};
            case 21: return Walk{deck_point(game, 0.0f), 40};
            case 30: return Walk{{20.0f, 0.0f, 22.0f}, 31};
            case 31: return Walk{{20.0f, 6.0f, 8.0f}, 32};
            case 32: return Walk{{18.0f, 6.0f, 8.0f}, 33};
            case 34: return Walk{deck_point(game, 11.0f), 40};
            case 40: return Walk{deck_point(game, 0.0f), 41};
            case 50: return Walk{{x0, 0.0f, 8.0f}, 51};
            case 51: return Walk{{x0, 0.0f, -20.0f}, 52};
            case 52: return Walk{beacon(game), 53};
            case 53: return Walk{beacon(game), 53};
            case 60: return Walk{{4.0f, 0.0f, -6.0f}, 61};
            case 61: return Walk{{0.0f, 0.0f, -7.0f}, 62};
            case 65: return Walk{{0.0f, 0.0f, -17.0f}, 66};
            case 66: return Walk{beacon(game), 66};
            default: return std::nullopt;
        }
    };
    const auto walk = [&](std::uint32_t s) -> bool {
        const Walk w = *walk_of(s);
        in = travel(game, w.point);
        if (!arrived(game, w.point)) return false;
        stage = w.next;
        return !walk_of(stage);  // an action stage acts in this same call
    };

    if (walk_of(stage)) {
        if (!walk(stage)) return in;
    }

    switch (stage) {
        case 0:
            if (route == 0) {
                stage = 10;
                walk(stage);
                return in;
            }
            if (route == 1) {
                if (game.nodes[LEG_NODE] <= 0.0f) {
                    stage = 20;
                    walk(stage);
                    return in;
                }
                return break_leg(game, dt);
            }
            if (route == 2) {
                if (held_prop(game)) {
                    stage = 30;
                    walk(stage);
                    return in;
                }
                // the first prop of the list; with no props at all, stand still
                if (game.props.empty()) return Input{};
                const Prop& first = game.props[0];
                in = travel(game, first.pos);
                in.aim = first.pos;
                in.magnet = game::distance(game.player, first.pos) < 7.0f;
                return in;
            }
            return in;
        case 12:
            if (!game.sabotage_at) in.use_key = true;
            if (game.crane) stage = 13;
            return in;
        case 33:
            in.drop = true;
            if (game.bridges[0]) stage = 34;
            return in;
        case 41:
            in.use_key = true;
            if (game.heart_free) stage = 42;
            return in;
        case 42:
            if (game.carrying_heart) {
                stage = route == 2 ? 60 : 50;
                return in;
            }
            if (held_prop(game)) {
                in.drop = true;
                return in;
            }
            return fetch_heart(game);
        case 62:
            in.drop = true;
            stage = 63;
            return in;
        case 63: {
            const Prop* held = held_prop(game);
            if (held && held->kind == PropKind::Plate) {
                stage = 64;
                return in;
            }
            const std::optional<std::size_t> plate =
                nearest_prop(game, game.player, [&](const Prop& prop, std::size_t i) {
                    return prop.kind == PropKind::Plate && game.bridges[0] != i &&
                           game.bridges[1] != i;
                });
            if (!plate) return in;
            return fetch(game, *plate, 8.0f, true);
        }
        case 64: {
            const glm::vec3 bridge_end{0.0f, 0.0f, -8.0f};
            in = travel(game, bridge_end);
            in.drop = game::distance(game.player, bridge_end) < 2.0f;
            if (game.bridges[1]) stage = 67;
            return in;
        }
        case 67:
            if (game.carrying_heart) {
                stage = 65;
                return in;
            }
            return fetch_heart(game);
        default:
            return in;
    }
}

// Route 1 before the leg breaks: throw low metal from away from the giant at
// the leg node.
Input PortPilot::break_leg(const Game& game, float dt) {
    Input in;
    if (held_prop(game)) {
        charge += dt;
        in.target = LEG_NODE;
        in.aim = game.giant + glm::vec3(-6.0f, 4.5f, 4.0f);
        if (charge > 0.65f) {
            in.throw_ = true;
            charge = 0.0f;
            wait = 0.5f;
        }
        return in;
    }
    const std::optional<std::size_t> pick =
        nearest_prop(game, game.player, [&](const Prop& prop, std::size_t) {
            return prop.kind != PropKind::Heart && !prop.flying && prop.pos.y < 3.0f &&
                   game::distance(prop.pos, game.giant) > 9.0f;
        });
    if (!pick) return in;
    return fetch(game, *pick, 7.0f, wait <= 0.0f);
}

}  // namespace game
