/*
 * Computes a square RGBA icon procedurally, with no image file read. For each output pixel, the
 * centre is mapped onto a fixed 256-unit canvas and shaded there, so the same drawing serves any
 * size. The shading stacks layers from back to front, using distances to the shapes both for
 * colour and for soft edges.
 */
#include "scene/icon.h"

#include <algorithm>
#include <cmath>

#include <glm/common.hpp>
#include <glm/geometric.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

namespace scene {

namespace {

// The SVG's 256-unit canvas and its colours.
constexpr float CANVAS = 256.0f;
constexpr glm::vec4 SKY_TOP{0.086f, 0.220f, 0.290f, 1.0f};     // #16384a
constexpr glm::vec4 SKY_BOTTOM{0.027f, 0.086f, 0.125f, 1.0f};  // #071620
constexpr glm::vec4 RIM{0.361f, 0.882f, 0.902f, 1.0f};         // #5ce1e6
constexpr glm::vec4 GLOW{1.0f, 0.702f, 0.278f, 1.0f};          // #ffb347
constexpr glm::vec4 HEART_CORE{1.0f, 0.953f, 0.769f, 1.0f};    // #fff3c4
constexpr glm::vec4 HEART_EDGE{0.761f, 0.255f, 0.047f, 1.0f};  // #c2410c
constexpr glm::vec2 HEART_CENTRE{128.0f, 166.0f};
constexpr float HEART_RADIUS = 34.0f;
constexpr float GLOW_RADIUS = 64.0f;

// Signed distance to the tile, a 240-unit square with corners of radius 44.
float tile_distance(glm::vec2 p) {
    // The corner circles' centres lie 76 units from the middle: at p = (8, 128), q.x is 44, so the
    // result is 0, the edge; inside is negative.
    const glm::vec2 q = glm::abs(p - glm::vec2(128.0f)) - glm::vec2(120.0f - 44.0f);
    return glm::length(glm::max(q, glm::vec2(0.0f))) + std::min(std::max(q.x, q.y), 0.0f) - 44.0f;
}

// Paints `colour` with coverage `a` over `under` (straight alpha).
glm::vec4 over(glm::vec4 under, glm::vec4 colour, float a) {
    // `a` alone sets the coverage; `colour.a` is ignored. Dividing by the combined alpha keeps
    // colours unpremultiplied, and the early return avoids 0/0.
    const float alpha = a + under.a * (1.0f - a);
    if (alpha <= 0.0f) return glm::vec4(0.0f);
    const glm::vec3 rgb = (glm::vec3(colour) * a + glm::vec3(under) * under.a * (1.0f - a)) / alpha;
    return glm::vec4(rgb, alpha);
}

glm::vec4 pixel(glm::vec2 p, float unit) {
    glm::vec4 c(0.0f);
    const float tile = tile_distance(p);
    // Coverage falls from 1 to 0 across one output pixel centred on the edge: at 64 pixels, `unit`
    // is 4, so the ramp runs from -2 to +2.
    const float inside = std::clamp(0.5f - tile / unit, 0.0f, 1.0f);
    c = over(c, glm::mix(SKY_TOP, SKY_BOTTOM, std::clamp((p.y - 8.0f) / 240.0f, 0.0f, 1.0f)), inside);
    // The rim covers distances -4 to 0, just within the tile's edge.
    c = over(c, RIM, 0.35f * std::clamp(0.5f - (std::fabs(tile + 2.0f) - 2.0f) / unit, 0.0f, 1.0f));
    const float d = glm::length(p - HEART_CENTRE);
    c = over(c, GLOW, 0.75f * inside * std::clamp(1.0f - d / GLOW_RADIUS, 0.0f, 1.0f));
    const glm::vec4 heart = glm::mix(HEART_CORE, HEART_EDGE, std::clamp(d / HEART_RADIUS, 0.0f, 1.0f));
    c = over(c, heart, std::clamp(0.5f - (d - HEART_RADIUS) / unit, 0.0f, 1.0f));
    return c;
}

}  // namespace

std::vector<std::uint8_t> window_icon(std::uint32_t size) {
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(size) * size * 4u);
    // `max` prevents division by zero; size 0 returns an empty vector.
    const float unit = CANVAS / static_cast<float>(std::max(size, 1u));
    for (std::uint32_t y = 0; y < size; ++y) {
        for (std::uint32_t x = 0; x < size; ++x) {
            const glm::vec2 p{(static_cast<float>(x) + 0.5f) * unit, (static_cast<float>(y) + 0.5f) * unit};
            const glm::vec4 c = glm::clamp(pixel(p, unit), 0.0f, 1.0f);
            const std::size_t at = (static_cast<std::size_t>(y) * size + x) * 4u;
            for (std::size_t i = 0; i < 4; ++i) {
                rgba[at + i] = static_cast<std::uint8_t>(std::lround(c[static_cast<glm::length_t>(i)] * 255.0f));
            }
        }
    }
    return rgba;
}

}  // namespace scene
