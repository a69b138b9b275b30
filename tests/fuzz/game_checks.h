// What must hold of a game after every frame, whatever drove it: every
// position, speed and hit point finite, a valid phase, every index in range
// and every list within a generous bound. A broken one aborts, which the
// fuzzer reports as a finding.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdlib>

#include "game/game.h"

namespace fuzz {

inline void check(bool ok) {
    if (!ok) std::abort();
}

inline bool finite(float v) { return std::isfinite(v); }
inline bool finite(glm::vec3 v) { return finite(v.x) && finite(v.y) && finite(v.z); }

// Generous bounds: the longest lists a fight reaches are far below them.
constexpr std::size_t MAX_PROPS = game::PROP_CAP + 40;
constexpr std::size_t MAX_PARTICLES = 900;
constexpr std::size_t MAX_BOLTS = 256;
constexpr std::size_t MAX_RINGS = 64;
constexpr std::size_t MAX_STRIKES = 256;

inline void check_state(const game::Game& g) {
    const game::Player& player = g.player;
    const game::Objects& objects = g.objects;
    check(static_cast<unsigned>(g.run.phase) <= 3);
    check(game::level_in_range(g.run.level));
    check(finite(player.pos) && finite(player.facing) && finite(player.vertical_speed));
    check(finite(player.health) && finite(g.run.clock) && finite(g.run.accumulator));
    for (float hp : g.giant.hp) check(finite(hp));
    check(finite(g.giant.root) && finite(g.giant.kneel) && finite(g.giant.stomp_at) && finite(g.port.anchor_offset));
    check(finite(player.hold_time) && finite(player.dash_time) && finite(player.dash_cooldown) &&
          finite(player.stride));
    check(objects.props.size() <= MAX_PROPS);
    for (const game::Prop& p : objects.props) check(finite(p.pos) && finite(p.vel) && finite(p.spin) && finite(p.heat));
    check(g.effects.particles.size() <= MAX_PARTICLES);
    for (const game::Particle& p : g.effects.particles) check(finite(p.pos) && finite(p.vel) && finite(p.life));
    check(objects.bolts.size() <= MAX_BOLTS);
    for (const game::Bolt& b : objects.bolts) check(finite(b.pos) && finite(b.vel));
    check(objects.rings.size() <= MAX_RINGS);
    for (const game::Ring& r : objects.rings) check(finite(r.pos) && finite(r.age));
    check(objects.strikes.size() <= MAX_STRIKES);
    for (const game::Strike& s : objects.strikes) check(finite(s.pos) && finite(s.age));
    check(!player.held || *player.held < objects.props.size());
    for (const auto& bridge : g.port.bridges) check(!bridge || *bridge < objects.props.size());
}

}  // namespace fuzz
