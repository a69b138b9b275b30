// The frame update: the only way time and player intent reach the simulation.
//
// The one-shot intents of a frame (use, jump, dash, drop, throw, grab) are
// turned into state changes first; then as many fixed steps run as the
// elapsed time pays for. Every step of a frame sees the same Input, but reads
// only its continuous fields.
#include <algorithm>
#include <cmath>
#include <compare>

#include "game/game.h"
#include "game/math.h"

namespace game {

namespace {

constexpr float MAX_FRAME = 0.1f;      // longer frames slow the game down
// The camera aims at most some 60 m out; a point 10 km off is no aim at all.
constexpr float MAX_AIM_DISTANCE = 10000.0f;

bool is_bridge(const Game& g, std::size_t i) {
    return g.on_port() && (g.port.bridges[0] == i || g.port.bridges[1] == i);
}

// Standing at the service hatch: close to it and no lower than just under the deck.
bool at_hatch(const Game& g) {
    return distance(g.player.pos, g.hatch()) < HATCH_RADIUS && g.player.pos.y > g.deck_height() - HATCH_BELOW;
}

// The input as the rules take it. The camera never sends such values, but a
// journal or a controller might, and one NaN would poison the player or a
// prop for good: a non-finite move is no move, an aim that is not finite (or
// so far off that a throw at it would overflow) is the point 10 m ahead of
// the player along its facing, and a weak-point number that names none is no
// target.
Input cleaned(const Game& g, const Input& raw) {
    Input input = raw;
    if (!std::isfinite(input.move_x) || !std::isfinite(input.move_z)) {
        input.move_x = 0.0f;
        input.move_z = 0.0f;
    }
    if (!(distance(input.aim, g.player.pos) < MAX_AIM_DISTANCE)) {
        input.aim = g.player.pos + g.player.facing * 10.0f;
    }
    if (input.target && *input.target > GRAVITY_NODE) input.target.reset();
    return input;
}

}  // namespace

void Game::update(const Input& raw, float dt) {
    if (run.phase != Phase::Fight) return;
    const Input input = cleaned(*this, raw);

    // The catch window counts from the moment the button goes down.
    if (input.magnet && !player.magnet_was) player.since_press = 0.0f;
    player.magnet_was = input.magnet;
    player.target = input.target;
    player.magnet = input.magnet;

    if (input.use_key && on_port()) use_key();
    if (input.jump) jump();
    if (input.dash && player.dash_cooldown <= 0.0f) {
        player.dash_cooldown = DASH_COOLDOWN;
        player.dash_time = DASH_SECONDS;
        effects.magnet_pulse = 0.6f;
        player.invulnerable = 0.32f;
    }
    // The right button wins over a release in the same frame.
    if (input.drop) {
        drop_held();
    } else if (input.throw_) {
        throw_held(input);
    }
    if (input.magnet && !player.held) grab(input);

    // Fixed steps; a NaN or negative frame time counts as no time.
    float frame = dt > 0.0f ? std::min(dt, MAX_FRAME) : 0.0f;
    // The game-speed assist plays less game time per frame.
    if (run.assists.speed != 100) frame = frame * static_cast<float>(run.assists.speed) / 100.0f;
    run.accumulator += frame;
    while (run.accumulator >= DT && run.phase == Phase::Fight) {
        run.accumulator -= DT;
        step(input);
    }
}

// C on the port level: the crane lever, else the service hatch on the deck.
void Game::use_key() {
    const PortCrane& crane = port_info().crane;
    if (distance(player.pos, crane.lever) < crane.radius && !port.sabotage_at) {
        port.sabotage_at = run.clock;
        award(300);
        flash_banner("CRANE SABOTAGE");
        say("COUNTERWEIGHT RELEASED - CROSS THE GANTRY");
        return;
    }
    if (at_hatch(*this) && !giant.heart_free) {
        if (open()) {
            hit_node(CORE, weak_point(CORE), 9999.0f);
            say("HEART FREE - GANTRY FALLS IN 7S - ESCAPE NORTH");
        } else {
            say("HATCH LOCKED - BREAK ARMOR OR CONNECT A SALVAGE BRIDGE");
        }
    }
}

void Game::jump() {
    if (on_port()) {
        std::optional<float> support = port_support(player.pos, player.pos.y + 0.05f);
        if (support && std::fabs(player.pos.y - *support) < 0.06f && player.vertical_speed <= 0.0f) {
            player.vertical_speed = JUMP_SPEED;
        }
    } else if (player.pos.y <= 0.001f) {
        player.vertical_speed = JUMP_SPEED;
    }
}

// The right button: on the port level a held plate goes into the east socket
// or across the canal when the player stands there; anywhere else the held
// prop is set down with a gentle push. Returns whether a plate was placed.
bool Game::drop_held() {
    if (on_port() && player.held && objects.props[*player.held].kind == PropKind::Plate) {
        const PortSockets& sockets = port_info().sockets;
        std::optional<std::size_t> slot;
        if (!port.bridges[0] && distance(player.pos, sockets.east) < sockets.radius) {
            slot = 0;
        } else if (!port.bridges[1] && distance(player.pos, sockets.canal) < sockets.radius) {
            slot = 1;
        }
        if (slot) {
            std::size_t i = *player.held;
            port.bridges[*slot] = i;
            player.held.reset();
            player.hold_time = 0.0f;
            objects.props[i].flying = false;
            objects.props[i].vel = glm::vec3(0.0f);
            award(250);
            if (*slot == 0) {
                flash_banner("SALVAGE ROUTE OPEN");
                say("CONDUCTIVE PLATE CONNECTED - SERVICE HATCH UNLOCKED");
            } else {
                flash_banner("ESCAPE SHORTCUT");
                say("CANAL BRIDGED - CARRY THE HEART TO THE BOAT");
            }
            return true;
        }
    }
    std::optional<std::size_t> was = player.held;
    player.held.reset();
    if (was) {
        player.carrying_heart = false;
        objects.props[*was].vel = player.facing * 2.0f;
        objects.props[*was].flying = false;
        player.hold_time = 0.0f;
    }
    return false;
}

// Releasing the left button throws the held prop in a ballistic arc that lands
// on the targeted weak point, or just above the aim point. Longer holds throw
// faster and flatter.
void Game::throw_held(const Input& input) {
    std::optional<std::size_t> was = player.held;
    player.held.reset();
    if (!was) return;
    Prop& p = objects.props[*was];
    player.carrying_heart = false;
    glm::vec3 t = input.target ? weak_point(*input.target) : input.aim + glm::vec3(0.0f, 0.6f, 0.0f);
    float flight = horizontal_distance(p.pos, t) / (22.0f + 10.0f * player.hold_time);
    flight = std::clamp(flight, 0.18f, 1.4f);
    p.vel = glm::vec3((t.x - p.pos.x) / flight, (t.y - p.pos.y) / flight + 8.5f * flight,
                      (t.z - p.pos.z) / flight);
    p.flying = true;
    p.airborne = player.pos.y > 0.8f;
    score.throws += 1;
    effects.magnet_pulse = 0.7f;
    player.hold_time = 0.0f;
}

// Holding the left button with nothing held lifts the best metal in reach,
// unless a shell is close: then the button is the catch of the step.
void Game::grab(const Input& input) {
    glm::vec3 chest = player.pos + glm::vec3(0.0f, CHEST_HEIGHT, 0.0f);
    for (const Bolt& b : objects.bolts) {
        if (distance(b.pos, chest) < 6.0f) return;
    }
    std::optional<std::size_t> found = candidate(input.aim);
    if (!found) {
        say("GET CLOSER TO METAL - MAGNET RANGE 10M");
        return;
    }
    Prop& p = objects.props[*found];
    player.held = found;
    player.hold_time = 0.0f;
    p.flying = false;
    p.vel = glm::vec3(0.0f);
    player.carrying_heart = p.kind == PropKind::Heart;
    effects.magnet_pulse = 1.0f;
    if (p.kind == PropKind::Shell) {
        score.catches += 1;
        say("SHELL CAUGHT - RETURN IT BEFORE IT OVERHEATS");
    }
}

std::optional<std::size_t> Game::candidate(glm::vec3 aim) const {
    glm::vec3 chest = player.pos + glm::vec3(0.0f, CHEST_HEIGHT, 0.0f);
    std::optional<std::size_t> best_index;
    float best_score = 0.0f;
    for (std::size_t i = 0; i < objects.props.size(); ++i) {
        if (is_bridge(*this, i)) continue;
        const Prop& p = objects.props[i];
        float to_aim = distance(p.pos, aim);
        if (!(distance(p.pos, chest) < MAGNET_RANGE && to_aim < 5.0f)) continue;
        float score = 0.75f * to_aim + 0.25f * distance(p.pos, player.pos) -
                      (p.kind == PropKind::Heart ? 2.0f : 0.0f);
        if (!best_index || std::strong_order(score, best_score) < 0) {
            best_index = i;
            best_score = score;
        }
    }
    return best_index;
}

}  // namespace game
