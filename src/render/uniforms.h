// The per-frame uniform block shared by the CPU and the geometry program:
// 368 bytes, std140, only mat4 and vec4 members, so the C++ record and the
// GLSL block `Camera` have the same layout byte for byte.
#pragma once

#include <cstddef>

#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

namespace game {
struct Game;
}
namespace scene {
struct Camera;
}

namespace render {

// Shells in flight light the scene; beyond the eighth the rest cast no light.
constexpr std::size_t LAMP_COUNT = 8;

struct Uniforms {
    glm::mat4 vp{1.0f};       // the frame camera's view-projection (depth 0..1)
    glm::mat4 light{1.0f};    // the sun's shadow camera (depth 0..1)
    glm::mat4 inverse{1.0f};  // inverse of vp (the sky unprojects with it)
    glm::vec4 eye{0.0f};      // camera eye, w = 1
    glm::vec4 clock{0.0f};    // game time s, core glow strength, giant root x, z
    glm::vec4 theme{0.0f};    // level index, lightning flash, heat-or-lift, hurt flash
    glm::vec4 lamps[LAMP_COUNT]{};  // shell position, intensity; empty slots all zero
};
static_assert(sizeof(Uniforms) == 368, "the uniform block is 368 bytes");
static_assert(offsetof(Uniforms, light) == 64 && offsetof(Uniforms, inverse) == 128);
static_assert(offsetof(Uniforms, eye) == 192 && offsetof(Uniforms, clock) == 208);
static_assert(offsetof(Uniforms, theme) == 224 && offsetof(Uniforms, lamps) == 240);

// The fixed sun camera: orthographic +-43 m, near 1, far 160, from
// (-40, 75, 35) toward (0, 4, 0), up +Y. Covers an 86 m square around the arena.
glm::mat4 shadow_matrix();

// Foundry rail heat phase (clock mod 8, in [0, 8)) or, on the port level,
// the harbor lift (0..1).
float heat_or_lift(const game::Game& game);

// The screen flash while the player recovers from a hit (0 otherwise): the
// composite's red vignette.
float hurt_flash(const game::Game& game);

// The whole block for one frame of `game` seen by `camera`.
// `screen_flash` (0..1, the player's comfort setting) scales the hurt and
// lightning flashes.
Uniforms make_uniforms(const game::Game& game, const scene::Camera& camera,
                       float screen_flash = 1.0f);

}  // namespace render
