// The per-frame uniform block shared by the CPU and the geometry program:
// 400 bytes, std140, only mat4 and vec4 members, so the C++ record and the
// GLSL block `Camera` have the same layout byte for byte.
#pragma once

#include <cstddef>

#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

#include "scene/shading.h"

namespace scene {
struct Camera;
}

namespace render {

// Shells in flight light the scene; beyond the eighth the rest cast no light.
constexpr std::size_t LAMP_COUNT = scene::SHELL_LIGHTS;

struct Uniforms {
    glm::mat4 vp{1.0f};       // the frame camera's view-projection (depth 0..1)
    glm::mat4 light{1.0f};    // the sun's shadow camera (depth 0..1)
    glm::mat4 inverse{1.0f};  // inverse of vp (the sky unprojects with it)
    glm::vec4 eye{0.0f};      // camera eye, w = 1
    glm::vec4 clock{0.0f};    // game time s, core glow strength, giant root x, z
    glm::vec4 theme{0.0f};    // rail light (1 or 0), lightning flash, heat-or-lift, hurt flash
    glm::vec4 sky{0.0f};      // the sky's horizon colour, w: harbour light (1 or 0)
    glm::vec4 tint{0.0f};     // the level's ambient and fog tint, w unused
    glm::vec4 lamps[LAMP_COUNT]{};  // shell position, intensity; empty slots all zero
};
static_assert(sizeof(Uniforms) == 400, "the uniform block is 400 bytes");
static_assert(offsetof(Uniforms, light) == 64 && offsetof(Uniforms, inverse) == 128);
static_assert(offsetof(Uniforms, eye) == 192 && offsetof(Uniforms, clock) == 208);
static_assert(offsetof(Uniforms, theme) == 224 && offsetof(Uniforms, sky) == 240);
static_assert(offsetof(Uniforms, tint) == 256 && offsetof(Uniforms, lamps) == 272);

// The fixed sun camera: orthographic +-43 m, near 1, far 160, from
// (-40, 75, 35) toward (0, 4, 0), up +Y. Covers an 86 m square around the arena.
glm::mat4 shadow_matrix();

// The whole block for one frame with `shading` seen by `camera`.
// `screen_flash` (0..1, the player's comfort setting) scales the hurt and
// lightning flashes.
Uniforms make_uniforms(const scene::Shading& shading, const scene::Camera& camera, float screen_flash = 1.0f);

}  // namespace render
