// The colossard: its sway and pursuit, the shove of its feet, and every
// attack with its schedule — hot rails, lightning marks, stomp shockwaves,
// cannon salvoes and the exposed core's pull on loose metal.
//
// Attack timers are absolute clock times, so a hit stop delays everything
// equally; a pending stomp blocks the next one until its ring has spawned.
#include <algorithm>
#include <array>
#include <cmath>

#include "common/trig.h"
#include "game/game.h"
#include "game/math.h"

namespace game {

namespace {

constexpr float STRIKE_RADIUS = 3.2f;
constexpr float STRIKE_LIFE = 2.1f;
constexpr float FOOT_CLEARANCE = 1.75f;

// The port level holds its fire for a while after the gravity node collapses.
bool holding_fire(const Game& g) {
    return g.on_port() && g.port.collapse_at && g.run.clock - *g.port.collapse_at < CEASEFIRE_SECONDS;
}

}  // namespace

void Game::step_hazards() {
    const LevelInfo& i = info();
    // Hot rails on the floor, part of every cycle (the foundry's: three seconds of every eight).
    if (i.hot_rails) {
        const HotRails& rails = *i.hot_rails;
        float t = wrap(run.clock, rails.period);
        if (rails.on < t && t < rails.off &&
            std::fabs(std::fabs(player.pos.x) - HOT_RAIL_X) < HOT_RAIL_HALF_WIDTH && player.pos.y < HOT_RAIL_HEIGHT) {
            hurt(rails.damage);
        }
    }
    // Lightning marks the player's spot every interval (the citadel's: 5.5 s).
    if (i.lightning && run.clock >= giant.next_lightning) {
        giant.next_lightning = run.clock + i.lightning->interval;
        objects.strikes.push_back(Strike{glm::vec3(player.pos.x, 0.0f, player.pos.z), 0.0f, false});
        say("LIGHTNING MARKED - MOVE OUT OF THE CIRCLE");
    }
    // Marks strike 1.6 s after they appear. The bursts draw only from the
    // generator and add particles, which nothing else here reads, so each
    // goes off as its mark is handled, in mark order.
    bool player_hit = false;
    for (Strike& s : objects.strikes) {
        s.age += DT;
        if (s.age >= STRIKE_DELAY && !s.struck) {
            s.struck = true;
            if (horizontal_distance(player.pos, s.pos) < STRIKE_RADIUS) player_hit = true;
            effects.lightning_flash = 1.0f;
            burst(s.pos, glm::vec3(0.35f, 1.0f, 4.0f), 50, 9.0f);
        }
    }
    std::erase_if(objects.strikes, [](const Strike& s) { return s.age >= STRIKE_LIFE; });
    if (player_hit) hurt(LIGHTNING_DAMAGE);
}

// Once the leg node breaks the upper body sinks, at 4 per second.
void Game::settle_kneel() {
    float target_kneel = giant.hp[0] > 0.0f ? 0.0f : 3.5f;
    giant.kneel += (target_kneel - giant.kneel) * 0.0327839f;
}

void Game::move_giant() {
    // Low feet shove the player aside; a raised foot lets the player pass under.
    // The feet stand in two columns, x = G.x -/+ 7.6. A player at least the
    // clearance away from both columns along x (or off the ground) is beyond
    // every foot, so the feet need not be placed at all.
    const float left_column = giant.root.x + -7.6f;
    const float right_column = giant.root.x + 7.6f;
    const bool near_feet = player.pos.y < 2.0f && (!(std::fabs(player.pos.x - left_column) >= FOOT_CLEARANCE) ||
                                               !(std::fabs(player.pos.x - right_column) >= FOOT_CLEARANCE));
    if (near_feet) {
        const std::array<glm::vec3, 4> at = feet();
        for (std::size_t i = 0; i < 4; ++i) {
            glm::vec3 f = at[i];
            if (!(player.pos.y < 2.0f && f.y < 2.2f)) continue;
            glm::vec2 away(player.pos.x - f.x, player.pos.z - f.z);
            if (!(length(away) < FOOT_CLEARANCE)) continue;
            glm::vec2 dir = unit_or_zero(away);
            if (dir == glm::vec2(0.0f)) dir = glm::vec2(1.0f, 0.0f);
            player.pos.x = f.x + dir.x * FOOT_CLEARANCE;
            player.pos.z = f.z + dir.y * FOOT_CLEARANCE;
        }
    }

    if (giant.heart_free) {
        // Robbed of its heart it follows the player, slower on a broken leg.
        float speed = giant.hp[0] > 0.0f ? 1.25f : 0.45f;
        glm::vec3 to_player(player.pos.x - giant.root.x, 0.0f, player.pos.z - giant.root.z);
        giant.root += unit_or_zero(to_player) * speed * DT;
    } else if (giant.hp[0] > 0.0f) {
        if (on_port()) {
            giant.root =
                glm::vec3(0.7f * common::sine(0.13f * run.clock), 0.0f, 0.4f * common::sine(0.09f * run.clock));
        } else {
            giant.root =
                glm::vec3(3.0f * common::sine(0.13f * run.clock), 0.0f, 2.0f * common::sine(0.09f * run.clock));
        }
    }
}

void Game::step_stomps() {
    // The core pulses while it is exposed and the heart is still inside; on
    // the port it stays dark behind the hatch.
    if (!on_port() && open() && !giant.heart_free) {
        giant.core_glow = std::clamp(1.6f * common::sine(0.18f * run.clock), 0.0f, 1.0f);
    } else {
        giant.core_glow = 0.0f;
    }

    if (run.clock >= giant.next_stomp && giant.stomp_time <= 0.0f && !holding_fire(*this)) {
        giant.stomp_time = 1.4f;
        say("SHOCKWAVE - SPACE TO JUMP / E TO DASH");
        const std::array<glm::vec3, 4> at = feet();
        std::size_t nearest = 0;
        float nearest_d = distance(at[0], player.pos);
        for (std::size_t i = 1; i < 4; ++i) {
            float d = distance(at[i], player.pos);
            if (d < nearest_d) {
                nearest = i;
                nearest_d = d;
            }
        }
        giant.stomp_at = at[nearest];
        giant.stomp_at.y = 0.0f;
        giant.next_stomp = run.clock + info().stomp_interval - (open() ? 1.0f : 0.0f);
    }

    if (giant.stomp_time > 0.0f) {
        giant.stomp_time = std::max(giant.stomp_time - DT, 0.0f);
        if (giant.stomp_time == 0.0f) {
            objects.rings.push_back(Ring{giant.stomp_at, 0.0f, false});
            display.shake = 0.8f;
            effects.flash = 0.5f;
            burst(giant.stomp_at, glm::vec3(1.0f, 0.6f, 0.25f), 45, 6.0f);
            for (std::size_t i = 0; i < objects.props.size(); ++i) {
                if (player.held == i || port.bridges[0] == i || port.bridges[1] == i) continue;
                Prop& p = objects.props[i];
                if (!(distance(p.pos, giant.stomp_at) < 7.0f)) continue;
                glm::vec3 out = unit_or_zero(p.pos - giant.stomp_at);
                glm::vec3 kick = out == glm::vec3(0.0f) ? glm::vec3(7.0f, 7.0f, 0.0f)
                                                        : out * 7.0f + glm::vec3(0.0f, 7.0f, 0.0f);
                p.vel += kick;
            }
        }
    }

    // Each ring tests the player once, as its front passes.
    std::uint32_t evaded = 0;
    bool caught = false;
    for (Ring& r : objects.rings) {
        r.age += DT;
        if (r.hit) continue;
        float d = horizontal_distance(player.pos, r.pos);
        if (std::fabs(d - RING_SPEED * r.age) < RING_HALF_WIDTH) {
            r.hit = true;
            if (player.pos.y >= 0.8f || player.dash_time > 0.0f) {
                evaded += 1;
            } else {
                caught = true;
            }
        }
    }
    for (std::uint32_t i = 0; i < evaded; ++i) {
        award(120);
        player.dash_cooldown = std::max(player.dash_cooldown - 0.35f, 0.0f);
    }
    if (evaded > 0) {
        score.evades += evaded;
        flash_banner("CLEAN EVADE");
    }
    if (caught) hurt(RING_DAMAGE);
    std::erase_if(objects.rings, [](const Ring& r) { return r.age >= RING_LIFE; });
}

void Game::fire_salvo() {
    if (!(run.clock >= giant.next_salvo) || holding_fire(*this)) return;
    const LevelInfo& info = this->info();
    bool cannon = giant.hp[CANNON_NODE] > 0.0f;
    giant.next_salvo = run.clock + info.salvo_interval * (cannon ? 1.0f : 1.8f);
    // Without its cannon the giant keeps firing from its chest.
    glm::vec3 muzzle = weak_point(cannon ? CANNON_NODE : CORE);
    glm::vec3 aim = player.pos + glm::vec3(0.0f, CHEST_HEIGHT, 0.0f);
    // The slower-salvoes assist; times 1 is every speed exactly as it is.
    const float pace = run.assists.slower_salvoes ? SLOW_SALVO : 1.0f;
    objects.bolts.push_back(Bolt{muzzle, info.shell_speed * pace * unit_or_zero(aim - muzzle)});
    if (info.spread_salvo && cannon) {
        // A spread of two more, aimed from the muzzle itself.
        glm::vec3 left(player.pos.x - 2.0f, player.pos.y + 1.0f, player.pos.z);
        glm::vec3 right(player.pos.x + 2.0f, player.pos.y + 1.0f, player.pos.z);
        objects.bolts.push_back(Bolt{muzzle + glm::vec3(-0.6f, 0.0f, 0.0f), 14.0f * pace * unit_or_zero(left - muzzle)});
        objects.bolts.push_back(Bolt{muzzle + glm::vec3(0.6f, 0.0f, 0.0f),
                             info.shell_speed * pace * unit_or_zero(right - muzzle)});
    }
    if (info.side_salvo) {
        glm::vec3 rod = giant.root + SIDE_ROD_OFFSET;
        objects.bolts.push_back(Bolt{rod, SIDE_ROD_SPEED * pace * unit_or_zero(aim - rod)});
    }
}

// The exposed core draws loose metal up toward the heart.
void Game::pull_toward_core() {
    if (!(giant.core_glow > 0.0f)) return;
    const glm::vec3 core = weak_point(CORE);
    for (std::size_t i = 0; i < objects.props.size(); ++i) {
        Prop& p = objects.props[i];
        if (player.held == i || p.flying || p.kind == PropKind::Heart) continue;
        p.vel += unit_or_zero(core - p.pos) * 4.0f * DT * giant.core_glow;
        if (p.pos.y < 6.0f) p.vel.y += 21.0f * DT * giant.core_glow;
    }
}

}  // namespace game
