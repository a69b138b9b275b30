/*
 * Fills the uniform block for one frame from the camera and the scene's shading state. The sun's
 * matrix is built from constants alone, so the shadow map covers the same ground wherever the
 * camera looks.
 */
#include "render/uniforms.h"

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>
#include <glm/matrix.hpp>

#include "scene/camera.h"

namespace render {

glm::mat4 shadow_matrix() {
    const glm::mat4 projection = glm::orthoRH_ZO(-43.0f, 43.0f, -43.0f, 43.0f, 1.0f, 160.0f);
    const glm::mat4 view = glm::lookAtRH(glm::vec3(-40.0f, 75.0f, 35.0f),
                                         glm::vec3(0.0f, 4.0f, 0.0f), glm::vec3(0.0f, 1.0f, 0.0f));
    return projection * view;
}

Uniforms make_uniforms(const scene::Shading& shading, const scene::Camera& camera, float screen_flash) {
    Uniforms u;
    u.vp = camera.vp();
    u.light = shadow_matrix();
    u.inverse = glm::inverse(u.vp);
    u.eye = glm::vec4(camera.eye, 1.0f);
    u.clock = glm::vec4(shading.clock, shading.core_glow, shading.giant_root.x, shading.giant_root.y);
    u.theme = glm::vec4(shading.rail_light ? 1.0f : 0.0f, screen_flash * shading.lightning_flash,
                        shading.heat_or_lift, screen_flash * shading.hurt_flash);
    u.sky = glm::vec4(shading.sky, shading.harbour_light ? 1.0f : 0.0f);
    u.tint = glm::vec4(shading.tint, 0.0f);
    // Slots from shell_count on keep the zeros of their initialiser. The loop has no bound of its
    // own: shell_count may be at most LAMP_COUNT.
    for (std::size_t i = 0; i < shading.shell_count; ++i) u.lamps[i] = glm::vec4(shading.shells[i], 1.0f);
    return u;
}

}  // namespace render
