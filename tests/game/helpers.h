// Small builders shared by the simulation tests.
#pragma once

#include "game/game.h"

namespace game::test_util {

// A level in the fight phase with the attacks pushed far into the future and,
// unless `keep_props`, no loose metal, so a test sees only what it sets up.
inline Game quiet_fight(std::size_t level, bool keep_props = false) {
    Game g = Game::for_level(level);
    g.begin();
    g.giant.next_stomp = 1.0e6f;
    g.giant.next_salvo = 1.0e6f;
    g.giant.next_lightning = 1.0e6f;
    if (!keep_props) g.objects.props.clear();
    return g;
}

// An input that only looks at `aim`.
inline Input looking_at(glm::vec3 aim) {
    Input in;
    in.aim = aim;
    return in;
}

// Exactly one fixed step (the accumulator starts empty in these tests).
inline void one_step(Game& g, const Input& in) { g.update(in, DT); }

inline Prop prop_at(PropKind kind, glm::vec3 pos) {
    Prop p;
    p.kind = kind;
    p.pos = pos;
    return p;
}

}  // namespace game::test_util
