// Step stage 11 on the port level, in the order the harbor needs it:
//   A  a player standing on the giant's slabs is carried by its sway and kneel
//   B  the magnet anchors and the lift-lane ride (gravity module)
//   C  the harbor cycle's phase messages and the slam (gravity module)
//   D  free movement on the quay: walls, step-ups, the surge float, ceilings,
//      landing and fall damage, boarding, the canal
//   E  the crane's counterweight lands on the cannon
//   F  the escape: the boat's deadline and the pursuit marks
//   G  the port's prop rules: set plates, sunk salvage, the heart at the hatch
// The walkways are built from the state where they are needed, so every
// sub-stage sees the giant and the harbor where they are now.
#include <algorithm>
#include <cmath>

#include "game/game.h"
#include "game/math.h"
#include "gravity/gravity.h"
#include "port/walkway.h"

namespace game {

namespace {

constexpr float SLAM_PULL = 40.0f;         // m/s^2 down the lift lane during the slam
constexpr float STEP_UP = 0.42f;           // m a player walks up without jumping
constexpr float STEP_DOWN = 0.45f;         // m a player follows down a slope or step
constexpr float HEAD = 1.7f;               // m from the feet to the top of the head
constexpr float SAFE_FALL_SPEED = 17.0f;   // m/s: landing faster than this hurts


// A. The giant's slabs as they were before the giant moved this step: shifted
// back by the root motion, deck heights scaled back to the old kneel.
Walkway slab_before(const Walkway& w, glm::vec3 g, float k, glm::vec3 g0, float k0) {
    Walkway old = w;
    const glm::vec3 ends[2] = {w.a, w.b};
    glm::vec3 moved[2];
    for (int i = 0; i < 2; ++i) {
        glm::vec3 p = ends[i] - g + g0;
        p.y = g0.y + (ends[i].y - g.y) * (DECK_HEIGHT - k0) / (DECK_HEIGHT - k);
        moved[i] = p;
    }
    old.a = moved[0];
    old.b = moved[1];
    return old;
}

void ride_giant(Game& game, const StepStart& start, const PortWalkways& walkways) {
    if (game.player.vertical_speed > 0.0f) return;
    const glm::vec3 g = game.giant.root;
    const glm::vec3 g0 = start.giant;
    for (const Walkway& w : walkways) {
        if (!w.attached) continue;
        const Walkway old = slab_before(w, g, game.giant.kneel, g0, start.kneel);
        const std::optional<float> old_h = old.height(game.player.pos);
        if (!old_h || !(std::fabs(game.player.pos.y - *old_h) < 0.1f)) continue;
        const glm::vec3 q = game.player.pos + (g - g0);
        const std::optional<float> new_h = w.height(q);
        if (!new_h) continue;
        game.player.pos = glm::vec3(q.x, game.player.pos.y + *new_h - *old_h, q.z);
        return;
    }
}

// D.2: a slab surface too high to step onto and too low to walk under.
bool blocked(const WalkwayBoxes& walkways, glm::vec3 trial, float feet) {
    bool wall = false;
    walkways.for_each_under(trial, [&](std::size_t k, float h) {
        if (h > feet + STEP_UP && h - walkways.walkways()[k].thickness < feet + HEAD) wall = true;
    });
    return wall;
}

bool standing_on_walkway(const WalkwayBoxes& walkways, glm::vec3 p) {
    bool standing = false;
    walkways.for_each_under(p, [&](std::size_t, float h) {
        if (h > 0.1f && std::fabs(p.y - h) < 0.1f) standing = true;
    });
    return standing;
}

void move_on_quay(Game& game, glm::vec3 move_delta, const WalkwayBoxes& walkways) {
    // Only the player moves here: one list serves every question below.
    const PortWalkways& list = walkways.walkways();
    const CanalBox& canal = game.port_info().canal;

    // 1. grounded before moving
    const std::optional<float> under =
        port_support_over(canal, walkways, game.player.pos, game.player.pos.y + 0.05f);
    const bool grounded = under && std::fabs(game.player.pos.y - *under) < 0.06f &&
                          game.player.vertical_speed <= 0.0f;

    // 2. walls, first along x, then along z
    glm::vec3 trial = game.player.pos;
    trial.x += move_delta.x;
    if (!blocked(walkways, trial, game.player.pos.y)) game.player.pos = trial;
    trial = game.player.pos;
    trial.z += move_delta.z;
    if (!blocked(walkways, trial, game.player.pos.y)) game.player.pos = trial;

    // 3. follow ramps, step up and down
    if (grounded && game.player.vertical_speed <= 0.0f) {
        const std::optional<float> h =
            port_support_over(canal, walkways, game.player.pos, game.player.pos.y + STEP_UP);
        if (h && game.player.pos.y - *h < STEP_DOWN) {
            game.player.pos.y = *h;
            game.player.vertical_speed = 0.0f;
        }
    }

    // 4. gravity, or the surge's float and slam in the lift lane
    const float lift = game.harbor_lift();
    float dv = -PLAYER_GRAVITY * DT;
    if (lift > 0.02f && !game.port.collapse_at && in_lift_lane(game.port_info().lift_lane, game.player.pos)) {
        if (standing_on_walkway(walkways, game.player.pos)) {
            dv = -PLAYER_GRAVITY * DT;
        } else if (harbor_slamming(game)) {
            dv = -SLAM_PULL * DT;
        } else {
            // a damped spring toward 5 + 5 * lift metres
            dv = DT * ((5.0f + 5.0f * lift - game.player.pos.y) * 5.0f - 3.0f * game.player.vertical_speed);
        }
    }
    game.player.vertical_speed += dv;
    const float y0 = game.player.pos.y;
    game.player.pos.y += game.player.vertical_speed * DT;

    // 5. the head stops under a slab's underside
    if (game.player.vertical_speed > 0.0f) {
        walkways.for_each_under(game.player.pos, [&](std::size_t k, float h) {
            const float underside = h - list[k].thickness;
            if (y0 + HEAD <= underside && underside < game.player.pos.y + HEAD) {
                game.player.pos.y = underside - HEAD;
                game.player.vertical_speed = 0.0f;
            }
        });
    }

    // 6. landing, hard landings hurt
    const std::optional<float> floor = port_support_over(canal, walkways, game.player.pos, y0 + 0.03f);
    if (floor && *floor >= game.player.pos.y && game.player.vertical_speed <= 0.0f) {
        if (game.player.vertical_speed < -SAFE_FALL_SPEED)
            game.hurt((-game.player.vertical_speed - 15.0f) * 1.5f);
        game.player.pos.y = *floor;
        game.player.vertical_speed = 0.0f;
    }

    // 7. boarding counts once the player is up near the hatch
    if (game.player.pos.y > 6.0f && game::distance(game.player.pos, game.hatch()) < 14.0f) game.port.boarded = true;

    // 8. the canal: sunk players are fished out on the southern quay edge
    if (game.player.pos.y < canal.depth) {
        game.player.pos.x = std::clamp(game.player.pos.x, -canal.rescue_half_width, canal.rescue_half_width);
        game.player.pos.y = 0.0f;
        game.player.pos.z = canal.rescue_z;
        game.player.vertical_speed = 0.0f;
        game.hurt(canal.damage);
        game.port.recoveries += 1;
        game.say("FELL INTO THE CANAL - USE A PIER OR BUILD A BRIDGE");
    }
}

// E. The counterweight lands a moment after the lever is pulled.
void drop_counterweight(Game& game) {
    if (!game.port.sabotage_at || game.port.crane) return;
    if (!(game.run.clock - *game.port.sabotage_at >= game.port_info().crane.drop_seconds)) return;
    game.port.crane = true;
    game.hit_node(CANNON_NODE, game.weak_point(CANNON_NODE), 9999.0f);
    game.say("CANNON CRUSHED - CLIMB ABOARD AND OPEN THE HATCH [C]");
}

// F. Returns false when the boat has left and the step must end.
bool step_escape(Game& game) {
    if (!game.port.heart_at) return true;
    if (game.run.clock - *game.port.heart_at >= BOAT_WAIT_SECONDS) {
        game.run.phase = Phase::Lost;
        game.say("THE ESCAPE BOAT LEFT - R TO RETRY");
        return false;
    }
    if (game.run.clock >= game.port.next_pursuit) {
        game.port.next_pursuit = game.run.clock + PURSUIT_INTERVAL;
        Strike mark;
        mark.pos = glm::vec3(game.player.pos.x, 0.0f, game.player.pos.z);
        game.objects.strikes.push_back(mark);
    }
    return true;
}

// G. Plates set as bridges stay put, sunk salvage comes back to the quay and
// the freed heart waits at the open hatch for a moment.
void keep_port_props(Game& game) {
    const glm::vec3 g = game.giant.root;
    const float k = game.giant.kneel;
    const PortSockets& sockets = game.port_info().sockets;
    const CanalBox& canal = game.port_info().canal;
    for (std::size_t i = 0; i < game.objects.props.size(); ++i) {
        Prop& prop = game.objects.props[i];
        if (game.port.bridges[0] == i) {
            // halfway along the socket's bridge, from the socket to the deck's east end
            const glm::vec3 socket = sockets.east;
            const glm::vec3 end = sockets.deck_end;
            prop.pos = glm::vec3((socket.x + g.x + end.x) / 2.0f, (socket.y + g.y + DECK_HEIGHT - k) / 2.0f,
                                 (socket.z + g.z + end.z) / 2.0f);
            continue;
        }
        if (game.port.bridges[1] == i) {
            prop.pos = sockets.canal_rest;
            continue;
        }
        if (game.player.held == i) continue;
        if (over_canal(canal, prop.pos) && prop.pos.y < -2.0f) {
            prop.pos = glm::vec3(prop.pos.x, 0.7f, canal.salvage_z);
            prop.vel = glm::vec3(0.0f);
        }
        if (prop.kind == PropKind::Heart && !prop.flying && game.port.heart_at &&
            game.run.clock - *game.port.heart_at < 0.1f) {
            prop.pos = game.heart_rest();
            prop.vel = glm::vec3(0.0f);
        }
    }
}

}  // namespace

void Game::step_port_level(const Input& input, glm::vec3 move_delta, const StepStart& start) {
    PortSlabs slabs;
    step_port_level(input, move_delta, start, slabs);
}

void Game::step_port_level(const Input& input, glm::vec3 move_delta, const StepStart& start, PortSlabs& slabs) {
    const float lift0 = start.lift;
    // The slabs stand still from here through the quay movement: riding, the
    // anchors and the harbor cycle move only the player, so one list serves.
    const WalkwayBoxes& walkways = slabs.of(*this);
    ride_giant(*this, start, walkways.walkways());  // A
    step_anchors(*this, input, lift0);              // B
    step_harbor_cycle(*this, lift0);                // C
    if (!port.anchor) move_on_quay(*this, move_delta, walkways);  // D
    drop_counterweight(*this);             // E
    if (!step_escape(*this)) return;       // F
    keep_port_props(*this);                // G
}

}  // namespace game
