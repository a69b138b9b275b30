#include "gravity/gravity.h"

#include <algorithm>
#include <cmath>

namespace game {

float smoothstep01(float x) {
    const float t = std::clamp(x, 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

float harbor_cycle(float clock) {
    float r = std::fmod(clock - 2.0f, 24.0f);
    if (r < 0.0f) r += 24.0f;
    if (r == 24.0f) r = 0.0f;
    return r;
}

std::uint8_t harbor_phase(const Game& game) {
    if (game.level != 3 || game.gravity_hp <= 0.0f || game.clock < 2.0f) return 0;
    const float c = harbor_cycle(game.clock);
    if (c < 3.0f) return 1;
    if (c < 7.0f) return 2;
    if (c < 13.0f) return 3;
    if (c < 15.0f) return 4;
    return 0;
}

bool harbor_slamming(const Game& game) {
    if (game.level != 3 || game.gravity_hp <= 0.0f || game.clock < 2.0f) return false;
    const float c = harbor_cycle(game.clock);
    return c >= 13.0f && c < 15.0f;
}

float Game::harbor_lift() const {
    if (level != 3) return 0.0f;
    if (collapse_at) {
        const float a = std::clamp((clock - *collapse_at) / 3.0f, 0.0f, 1.0f);
        return collapse_lift * (1.0f - smoothstep01(a));
    }
    if (clock < 2.0f || gravity_hp <= 0.0f) return 0.0f;
    const float c = harbor_cycle(clock);
    if (c < 3.0f) return 0.0f;
    if (c < 7.0f) return smoothstep01((c - 3.0f) / 4.0f);
    if (c < 13.0f) return 1.0f;
    if (c < 15.0f) return 1.0f - smoothstep01((c - 13.0f) / 2.0f);
    return 0.0f;
}

bool Game::gravity_exposed() const {
    if (level != 3 || gravity_hp <= 0.0f || clock < 2.0f) return false;
    const float c = harbor_cycle(clock);
    return c >= 3.0f && c < 13.0f && harbor_lift() > 0.55f;
}

glm::vec3 anchor_point(const Game& game, std::size_t i, float lift) {
    const float deck = 10.3f - game.kneel;
    switch (i) {
        case 0: return {-15.0f, 0.8f, 21.0f};
        case 1: return {15.0f, 0.8f, 21.0f};
        case 2: return {-10.0f, deck * lift + 0.7f, 20.0f};
        case 3: return game.giant + glm::vec3(-8.0f, deck + 0.8f, 8.0f);
        default: return {0.0f, 0.8f, -7.0f};
    }
}

bool in_lift_lane(glm::vec3 p) {
    return p.x > -15.0f && p.x < -6.0f && p.z > 11.0f && p.z < 24.0f;
}

void step_anchors(Game&, const Input&, float) {}
void step_harbor_cycle(Game&, float) {}

}  // namespace game
