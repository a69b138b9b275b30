// Everything through which the simulation hurts, scores or ends a run: hits
// on the weak points, damage to the player, spark bursts, the hits thrown
// props record during a step, and the win check.
#include <algorithm>
#include <cmath>

#include "game/game.h"
#include "game/math.h"
#include "gravity/gravity.h"

namespace game {

namespace {

constexpr std::size_t MAX_PARTICLES = 900;

}  // namespace

// A hit on a weak point: the gravity node has its own rules; the core may be
// out of reach or still armoured; a hit module loses hit points, and a
// destroyed one pays its reward and breaks apart.
void Game::hit_node(std::size_t node, glm::vec3 point, float damage) {
    if (node == GRAVITY_NODE) {
        hit_gravity_node(point, damage);
        return;
    }
    if (node > CORE || run.phase != Phase::Fight || !(giant.hp[node] > 0.0f)) return;
    if (node == CORE && !core_yields(point)) return;

    giant.hp[node] = std::max(giant.hp[node] - damage, 0.0f);
    score.hits += 1;
    award(100);
    flash_banner("DIRECT HIT");
    effects.flash = 1.0f;
    effects.hit_stop = 0.065f;
    display.shake = 0.65f;
    burst(point, glm::vec3(5.0f, 1.4f, 0.12f), 55, 7.0f);
    if (giant.hp[node] > 0.0f) return;

    reward_destroyed(350, "MODULE DESTROYED");
    effects.hit_stop = 0.13f;
    if (node == LEG_NODE) {
        say(open() ? "LEG BROKEN - THE HEART IS EXPOSED" : "LEG BROKEN - DESTROY THE CANNON TOO");
    } else if (node == CANNON_NODE) {
        say(open() ? "CANNON TORN OFF - THE HEART IS EXPOSED" : "CANNON BROKEN - DESTROY THE LEG TOO");
    } else {
        say("HEART RELEASED - LIFT IT AND REACH THE BEACON");
    }
    throw_debris(point);
    if (node == CORE) release_heart();
}

// Every destroyed module, the gravity node included, counts, pays its points
// on the chain, shows its banner, gives back some health and shakes the view.
void Game::reward_destroyed(std::uint32_t points, std::string_view banner_text) {
    score.destroyed += 1;
    award(points);
    flash_banner(banner_text);
    player.health = std::min(player.health + REPAIR, MAX_HEALTH);
    display.shake = 1.5f;
}

// The gravity node takes damage only while the harbor holds it exposed; its
// destruction lands the harbor and unlocks the hatch.
void Game::hit_gravity_node(glm::vec3 point, float damage) {
    if (!on_port() || run.phase != Phase::Fight || !(giant.hp[GRAVITY_NODE] > 0.0f)) return;
    if (!gravity_exposed()) {
        say("NODE SHIELDED - STRIKE WHILE THE HARBOR IS AFLOAT");
        burst(point, glm::vec3(0.3f, 1.0f, 2.0f), 12, 3.0f);
        return;
    }
    giant.hp[GRAVITY_NODE] = std::max(giant.hp[GRAVITY_NODE] - damage, 0.0f);
    score.hits += 1;
    award(160);
    flash_banner("GRAVITY NODE HIT");
    display.shake = 0.6f;
    effects.flash = 0.7f;
    burst(point, glm::vec3(1.0f, 3.0f, 5.0f), 40, 8.0f);
    if (giant.hp[GRAVITY_NODE] != 0.0f) return;

    // The harbor lands from wherever the lift stood at this moment.
    const HarborCycle& h = port_info().harbor;
    const float c = harbor_cycle(h, run.clock);
    port.collapse_lift = c < h.rising_end ? smoothstep((c - h.surge_end) / (h.rising_end - h.surge_end)) : 1.0f;
    port.collapse_at = run.clock;
    reward_destroyed(650, "GRAVITY COLLAPSE");
    effects.flash = 1.0f;
    giant.stomp_time = 0.0f;  // a pending stomp is cancelled
    say("GRAVITY NODE DESTROYED - HATCH UNLOCKED - LANDING IN 3S");
    burst(point, glm::vec3(2.0f, 4.0f, 6.0f), 100, 15.0f);
}

// Whether a hit on the core counts: on the port the heart is reached only
// from the deck hatch, and everywhere the casing must be open first.
bool Game::core_yields(glm::vec3 point) {
    if (on_port()) {
        if (player.pos.y < deck_height() - HATCH_BELOW || distance(player.pos, hatch()) > HATCH_RADIUS) {
            say("HEART INSIDE - BOARD THE COLOSSARD AND OPEN HATCH [C]");
            return false;
        }
    }
    if (open()) return true;
    say(info().both_nodes ? "CORE ARMORED - BREAK BOTH ARMOR NODES FIRST"
                          : "CORE ARMORED - BREAK A LEG OR THE CANNON FIRST");
    burst(point, glm::vec3(0.5f, 1.0f, 1.4f), 25, 5.0f);
    return false;
}

// Debris flies off a broken module; plates and scrap alternate.
void Game::throw_debris(glm::vec3 point) {
    for (std::uint32_t j = 0; j < 5; ++j) {
        float r1 = next_unit();
        float r2 = next_unit();
        float fj = static_cast<float>(j);
        Prop debris;
        debris.pos = point + glm::vec3(0.3f * fj, 0.0f, 0.0f);
        debris.vel = glm::vec3(12.0f * r1 - 6.0f, 5.0f + fj, 12.0f * r2 - 6.0f);
        debris.spin = fj;
        debris.kind = j % 2 == 0 ? PropKind::Plate : PropKind::Scrap;
        objects.props.push_back(debris);
    }
}

// The broken core frees the heart: on the port it waits at the opened hatch,
// elsewhere it pops out of the chest toward +z.
void Game::release_heart() {
    giant.heart_free = true;
    Prop heart;
    heart.kind = PropKind::Heart;
    if (on_port()) {
        port.heart_at = run.clock;
        port.next_pursuit = run.clock + 3.0f;
        heart.pos = heart_rest();
    } else {
        heart.pos = weak_point(CORE);
        heart.vel = glm::vec3(0.0f, 3.0f, 6.0f);
    }
    objects.props.push_back(heart);
}

void Game::apply_prop_hit(const PropHit& hit) {
    bool eligible = false;
    switch (hit.node) {
        case LEG_NODE: eligible = giant.hp[0] > 0.0f; break;
        case CANNON_NODE: eligible = giant.hp[1] > 0.0f; break;
        case CORE: eligible = giant.hp[2] > 0.0f && open(); break;
        case GRAVITY_NODE:
            eligible = gravity_exposed();
            if (eligible && hit.charged) port.charged_hits += 1;
            break;
        default: break;
    }
    hit_node(hit.node, hit.pos, hit.damage);
    if (eligible && hit.airborne) {
        // Paid at the chain's current multiplier, without extending the chain.
        score.air_hits += 1;
        score.points += 150 + 150 * chain_bonus();
        flash_banner("AIRBORNE HIT");
    }
}

void Game::hurt(float amount) {
    if (player.invulnerable > 0.0f || run.phase != Phase::Fight) return;
    // The damage assist takes its share of every hit.
    if (run.assists.damage != 100) amount = amount * static_cast<float>(run.assists.damage) / 100.0f;
    score.damage_taken += std::min(amount, player.health);
    score.chain = 0;
    score.chain_time = 0.0f;
    flash_banner("CHAIN BROKEN", 1.2f);
    player.health = std::max(player.health - amount, 0.0f);
    player.invulnerable = 0.85f;
    display.shake = 0.8f;
    effects.flash = 0.7f;
    burst(player.pos + glm::vec3(0.0f, 1.0f, 0.0f), glm::vec3(3.0f, 0.22f, 0.04f), 24, 4.0f);
    if (player.health <= 0.0f) {
        run.phase = Phase::Lost;
        say("MACHINE LOST - R TO TRY ANOTHER APPROACH");
    }
}

void Game::burst(glm::vec3 pos, glm::vec3 color, std::uint32_t count, float speed) {
    for (std::uint32_t i = 0; i < count; ++i) {
        float r1 = next_unit();
        float r2 = next_unit();
        float r3 = next_unit();
        float r4 = next_unit();
        float r5 = next_unit();
        Particle p;
        p.pos = pos;
        p.vel = speed * glm::vec3(2.0f * r1 - 1.0f, 1.5f * r2, 2.0f * r3 - 1.0f);
        p.life = 0.4f + 1.4f * r4;
        p.color = color;
        p.size = 0.035f + 0.16f * r5;
        effects.particles.push_back(p);
    }
    if (effects.particles.size() > MAX_PARTICLES) {
        effects.particles.erase(
            effects.particles.begin(),
            effects.particles.begin() + static_cast<std::ptrdiff_t>(effects.particles.size() - MAX_PARTICLES));
    }
}

// Sparks fall, bounce weakly off the ground and die; the spent ones are
// dropped in the same pass, keeping the order of the rest. Each spark is read
// once and written once, field by field.
void Game::move_particles() {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < effects.particles.size(); ++i) {
        const Particle& q = effects.particles[i];
        float life = q.life - DT;
        float vx = q.vel.x;
        float vy = q.vel.y - 7.0f * DT;
        float vz = q.vel.z;
        float px = q.pos.x + vx * DT;
        float py = q.pos.y + vy * DT;
        float pz = q.pos.z + vz * DT;
        // A select, not a branch: sparks on the floor flip between the cases.
        const bool low = py < 0.1f;
        py = low ? 0.1f : py;
        vy = low ? vy * -0.2f : vy;
        if (!(life > 0.0f)) continue;
        Particle& out = effects.particles[kept];
        if (kept != i) {
            out.color = q.color;
            out.size = q.size;
        }
        out.pos.x = px;
        out.pos.y = py;
        out.pos.z = pz;
        out.vel.x = vx;
        out.vel.y = vy;
        out.vel.z = vz;
        out.life = life;
        ++kept;
    }
    effects.particles.resize(kept);
}

// The heart delivered at the beacon wins the run. A run already lost in this
// step stays lost.
void Game::check_win() {
    if (!player.carrying_heart || run.phase != Phase::Fight) return;
    glm::vec3 beacon = info().beacon;
    float dx = player.pos.x - beacon.x;
    float dz = player.pos.z - beacon.z;
    if (!(std::sqrt(dx * dx + player.pos.y * player.pos.y + dz * dz) < 3.3f)) return;
    float under_par = std::max(info().par_time - run.clock, 0.0f);
    score.points += to_count(std::floor(8.0f * player.health)) + 1000 + 15 * to_count(std::floor(under_par));
    run.phase = Phase::Won;
    say("HEART SECURED - THE COLOSSARD FALLS SILENT");
    burst(glm::vec3(beacon.x, 3.0f, beacon.z), glm::vec3(0.1f, 3.0f, 2.0f), 100, 10.0f);
}

}  // namespace game
