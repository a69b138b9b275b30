#include "gravity/gravity.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "game/math.h"
#include "port/walkway.h"

namespace game {

namespace {

constexpr float ANCHOR_RANGE = 7.0f;        // m from the eye
constexpr float ANCHOR_NEAR = 2.3f;         // m: locks whatever the view
constexpr float ANCHOR_VIEW_COS = 0.8f;     // cosine of the view cone
constexpr float SLAM_LIFT = 0.12f;          // the falling quay hits here
constexpr float SLAM_DAMAGE = 28.0f;

struct PhaseEntry {
    std::string_view message;
    float shake;  // < 0: leave the shake as it is
};

// Indexed by HarborPhase.
constexpr PhaseEntry PHASE_ENTRIES[5] = {
    {"", -1.0f},
    {"GRAVITY SURGE - HOLD G AT A CYAN ANCHOR", -1.0f},
    {"HARBOR RISING - RIDE THE FLOATING QUAY", 0.9f},
    {"GRAVITY NODE EXPOSED - THROW CHARGED SALVAGE", -1.0f},
    {"GRAVITY SLAM - LEAVE THE LIFT LANE OR HOLD G", 0.8f},
};

// The lift-lane ride: a player standing on a floating quay block goes up or
// down with it. Only the first block under the player counts.
void ride_quay_block(Game& game, float lift0) {
    const float deck = game.deck_height();
    const float lift = game.harbor_lift();
    for (const SlabRow& row : game.port_info().quay_blocks) {
        Walkway block;
        block.a = row.a;
        block.b = row.b;
        block.width = row.width;
        if (!block.height(game.player.pos)) continue;
        if (!(std::fabs(game.player.pos.y - deck * lift0) < 0.1f)) continue;
        game.player.pos.y += deck * (lift - lift0);
        if (deck * lift > 6.0f) game.port.rides += 1;
        return;
    }
}

// Holding G locks onto the nearest anchor within reach that is close or
// roughly in view; the lower index wins on equal distances.
void lock_anchor(Game& game, const Input& input, float lift) {
    const glm::vec3 eye = game.player.pos + glm::vec3(0.0f, 1.5f, 0.0f);
    glm::vec3 look = unit_or_zero(input.aim - eye);
    if (look == glm::vec3(0.0f)) look = glm::vec3(0.0f, 0.0f, -1.0f);
    std::optional<std::size_t> best;
    float best_distance = 0.0f;
    for (std::size_t i = 0; i < game.port_info().anchors.size(); ++i) {
        const glm::vec3 point = anchor_point(game, i, lift);
        const float d = game::distance(point, eye);
        if (!(d < ANCHOR_RANGE)) continue;
        const glm::vec3 toward = unit_or_zero(point - eye);
        const float facing = toward.x * look.x + toward.y * look.y + toward.z * look.z;
        if (!(d < ANCHOR_NEAR || facing > ANCHOR_VIEW_COS)) continue;
        if (!best || d < best_distance) {
            best = i;
            best_distance = d;
        }
    }
    if (!best) return;
    game.port.anchor = best;
    game.port.anchor_offset = game.player.pos - anchor_point(game, *best, lift);
    game.effects.magnet_pulse = 0.7f;
}

void slam_impact(Game& game) {
    game.display.shake = 1.7f;
    game.effects.flash = 1.0f;
    game.burst(game.port_info().lift_lane.slam_spray, {0.5f, 2.0f, 3.0f}, 75, 12.0f);
    if (!game.port.anchor && in_slam_zone(game.port_info().lift_lane, game.player.pos)) game.hurt(SLAM_DAMAGE);
}

}  // namespace

float harbor_cycle(const HarborCycle& harbor, float clock) {
    const float since = clock - harbor.start;
    // Within the first cycle, where most fights are decided, the remainder is
    // the time itself, exactly as the division would give it.
    if (since >= 0.0f && since < harbor.period) return since;
    return wrap(since, harbor.period);
}

HarborPhase harbor_phase(const Game& game) {
    if (!game.on_port()) return HarborPhase::Idle;
    const HarborCycle& h = game.port_info().harbor;
    if (game.giant.hp[GRAVITY_NODE] <= 0.0f || game.run.clock < h.start) return HarborPhase::Idle;
    const float c = harbor_cycle(h, game.run.clock);
    if (c < h.surge_end) return HarborPhase::Surge;
    if (c < h.rising_end) return HarborPhase::Rising;
    if (c < h.exposed_end) return HarborPhase::Exposed;
    if (c < h.slam_end) return HarborPhase::Slam;
    return HarborPhase::Idle;
}

bool harbor_slamming(const Game& game) { return harbor_phase(game) == HarborPhase::Slam; }

float Game::harbor_lift() const {
    if (!on_port()) return 0.0f;
    if (port.collapse_at) {
        // the harbor lands from wherever it was
        const float a = std::clamp((run.clock - *port.collapse_at) / COLLAPSE_SECONDS, 0.0f, 1.0f);
        return port.collapse_lift * (1.0f - smoothstep(a));
    }
    const HarborCycle& h = port_info().harbor;
    if (run.clock < h.start || giant.hp[GRAVITY_NODE] <= 0.0f) return 0.0f;
    const float c = harbor_cycle(h, run.clock);
    if (c < h.surge_end) return 0.0f;
    if (c < h.rising_end) return smoothstep((c - h.surge_end) / (h.rising_end - h.surge_end));
    if (c < h.exposed_end) return 1.0f;
    if (c < h.slam_end) return 1.0f - smoothstep((c - h.exposed_end) / (h.slam_end - h.exposed_end));
    return 0.0f;
}

bool Game::gravity_exposed() const {
    const HarborPhase phase = harbor_phase(*this);
    return (phase == HarborPhase::Rising || phase == HarborPhase::Exposed) && harbor_lift() > EXPOSED_LIFT;
}

glm::vec3 anchor_point(const Game& game, std::size_t i, float lift) {
    const float deck = game.deck_height();
    // an index past the table reads as its last anchor
    const std::span<const AnchorRow> anchors = game.port_info().anchors;
    const AnchorRow& row = anchors[std::min(i, anchors.size() - 1)];
    const glm::vec3 p = row.point;
    switch (row.on) {
        case AnchorOn::Quay: return {p.x, deck * lift + p.y, p.z};
        case AnchorOn::Deck: return game.giant.root + glm::vec3(p.x, deck + p.y, p.z);
        case AnchorOn::World: break;
    }
    return p;
}

bool in_lift_lane(const LiftLane& lane, glm::vec3 p) {
    return p.x > lane.x0 && p.x < lane.x1 && p.z > lane.z0 && p.z < lane.z1;
}

bool in_slam_zone(const LiftLane& lane, glm::vec3 p) {
    return p.x > lane.x0 && p.x < lane.x1 && p.z > lane.slam_z0 && p.z < lane.z1 && p.y < lane.slam_top;
}

void step_anchors(Game& game, const Input& input, float lift0) {
    // letting go of G frees the player
    if (game.port.anchor && !input.anchor) game.port.anchor.reset();
    if (!game.port.anchor && game.player.vertical_speed <= 0.0f) ride_quay_block(game, lift0);
    const float lift = game.harbor_lift();
    if (!game.port.anchor && input.anchor) lock_anchor(game, input, lift);
    // an anchored player is carried by the anchor through surge and slam
    if (game.port.anchor) {
        game.player.pos = anchor_point(game, *game.port.anchor, lift) + game.port.anchor_offset;
        game.player.vertical_speed = 0.0f;
        game.port.anchored += DT;
        if (*game.port.anchor == game.port_info().quay_anchor && game.player.pos.y > 6.0f) game.port.rides += 1;
    }
}

void step_harbor_cycle(Game& game, float lift0) {
    const HarborPhase phase = harbor_phase(game);
    if (phase != game.port.gravity_phase) {
        game.port.gravity_phase = phase;
        const PhaseEntry& entry = PHASE_ENTRIES[static_cast<std::size_t>(phase)];
        if (!entry.message.empty()) game.say(entry.message);
        if (entry.shake >= 0.0f) game.display.shake = entry.shake;
    }
    // the impact lands once, in the step where the falling quay passes 0.12
    if (phase == HarborPhase::Slam && lift0 > SLAM_LIFT && game.harbor_lift() <= SLAM_LIFT) slam_impact(game);
}

}  // namespace game
