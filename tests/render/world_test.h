// Helpers for the tests that draw world geometry and read the HDR image.
#pragma once

#include <glm/matrix.hpp>

#include "gl_test.h"
#include "game/rules.h"
#include "render/uniforms.h"
#include "scene/camera.h"
#include "scene/scene.h"

namespace render_test {

// The uniform block for a hand-made camera and a level's look (`level` an
// index of the level table): no core glow, no lamps.
inline render::Uniforms uniforms_for(const scene::Camera& camera, float level,
                                     float heat_or_lift, float lightning, float clock) {
    scene::Shading s = scene::level_shading(game::level_info(static_cast<std::size_t>(level)));
    s.clock = clock;
    s.heat_or_lift = heat_or_lift;
    s.lightning_flash = lightning;
    return render::make_uniforms(s, camera);
}

inline scene::Camera looking(glm::vec3 eye, glm::vec3 dir, float aspect) {
    scene::Camera camera;
    camera.eye = eye;
    camera.look_at = eye + dir;
    camera.aspect = aspect;
    camera.fov_y = 1.0f;
    return camera;
}

// One texel of an HDR image read by read_hdr, addressed from the top-left.
inline glm::dvec3 texel(const std::vector<float>& hdr, std::uint32_t width, std::uint32_t height,
                        std::uint32_t x, std::uint32_t y_from_top) {
    const std::size_t i = 4 * ((height - 1 - y_from_top) * std::size_t(width) + x);
    return {hdr[i], hdr[i + 1], hdr[i + 2]};
}

// A square facing +Y (horizontal) or, with `upright`, facing +Z.
inline void add_quad(std::vector<scene::Vertex>& out, glm::vec3 centre, float half,
                     glm::vec4 colour, bool upright = false) {
    const glm::vec3 n = upright ? glm::vec3(0.0f, 0.0f, 1.0f) : glm::vec3(0.0f, 1.0f, 0.0f);
    const glm::vec3 u(half, 0.0f, 0.0f);
    const glm::vec3 v = upright ? glm::vec3(0.0f, half, 0.0f) : glm::vec3(0.0f, 0.0f, half);
    const glm::vec3 a = centre - u - v;
    const glm::vec3 b = centre + u - v;
    const glm::vec3 c = centre + u + v;
    const glm::vec3 d = centre - u + v;
    for (glm::vec3 p : {a, b, c, a, c, d}) out.push_back({p, n, colour});
}

class WorldTest : public GlTest {
protected:
    // Draws `world` with `u` at width x height; returns the HDR image (GL rows).
    std::vector<float> draw_hdr(const std::vector<scene::Vertex>& world, const render::Uniforms& u,
                                std::uint32_t width = W, std::uint32_t height = H) {
        scene::Scene s;
        s.world = world;
        const render::Target target = make_target(width, height);
        auto drawn = render::draw_frame(*gpu, target.objects(), s, u, width, height);
        EXPECT_TRUE(std::holds_alternative<std::size_t>(drawn));
        return read_hdr(*gpu);
    }
};

}  // namespace render_test
