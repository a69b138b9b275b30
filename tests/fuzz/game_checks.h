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
    check(static_cast<unsigned>(g.phase) <= 3);
    check(g.level <= 3);
    check(finite(g.player) && finite(g.facing) && finite(g.vertical_speed));
    check(finite(g.health) && finite(g.gravity_hp) && finite(g.clock) && finite(g.accumulator));
    for (float hp : g.nodes) check(finite(hp));
    check(finite(g.giant) && finite(g.kneel) && finite(g.stomp_at) && finite(g.anchor_offset));
    check(finite(g.hold_time) && finite(g.dash_time) && finite(g.dash_cooldown) && finite(g.stride));
    check(g.props.size() <= MAX_PROPS);
    for (const game::Prop& p : g.props) check(finite(p.pos) && finite(p.vel) && finite(p.spin) && finite(p.heat));
    check(g.particles.size() <= MAX_PARTICLES);
    for (const game::Particle& p : g.particles) check(finite(p.pos) && finite(p.vel) && finite(p.life));
    check(g.bolts.size() <= MAX_BOLTS);
    for (const game::Bolt& b : g.bolts) check(finite(b.pos) && finite(b.vel));
    check(g.rings.size() <= MAX_RINGS);
    for (const game::Ring& r : g.rings) check(finite(r.pos) && finite(r.age));
    check(g.strikes.size() <= MAX_STRIKES);
    for (const game::Strike& s : g.strikes) check(finite(s.pos) && finite(s.age));
    check(!g.held || *g.held < g.props.size());
    for (const auto& bridge : g.bridges) check(!bridge || *bridge < g.props.size());
}

}  // namespace fuzz
