#include "scene/vision.h"

#include <algorithm>

namespace scene {
namespace {

// The warm accents fall in three bands of hue that normal vision tells
// apart (red: the shells in flight, stomp marks; orange: the weak points,
// the giant's glows; amber: the freed heart), and each vision gets three
// hues it still tells apart, as unit-brightness colours (the brightest
// channel 1). The cool accents (cyan, blue) read well enough for all three
// and stay as they are.
struct Warm {
    glm::vec3 red, orange, amber;
};
constexpr Warm WARM[4] = {
    {{1.0f, 0.1f, 0.01f}, {1.0f, 0.45f, 0.08f}, {1.0f, 0.58f, 0.12f}},  // normal (not used: nothing moves)
    {{0.15f, 0.4f, 1.0f}, {1.0f, 0.8f, 0.05f}, {1.0f, 1.0f, 0.7f}},     // protan: blue, yellow, pale
    {{0.15f, 0.4f, 1.0f}, {1.0f, 0.8f, 0.05f}, {1.0f, 1.0f, 0.7f}},     // deutan: the same
    {{1.0f, 0.05f, 0.1f}, {0.75f, 0.3f, 1.0f}, {0.25f, 1.0f, 0.3f}},    // tritan: red, violet, green
};
constexpr float RED_BELOW = 15.0f;    // degrees of hue
constexpr float AMBER_FROM = 28.0f;

// Saturated enough to be an accent rather than rust or steel.
constexpr float SATURATION = 0.55f;

void remap(std::vector<Vertex>& vertices, Vision vision, float least_bright, bool emissive_only) {
    if (vision == Vision::Normal) return;
    const Warm& to = WARM[static_cast<std::uint8_t>(vision)];
    for (Vertex& v : vertices) {
        if (emissive_only && !(v.color.a > 0.0f)) continue;
        const float r = v.color.r;
        const float g = v.color.g;
        const float b = v.color.b;
        const float hi = std::max({r, g, b});
        const float lo = std::min({r, g, b});
        if (!(hi > least_bright) || !((hi - lo) > SATURATION * hi)) continue;
        if (!(r >= g && g >= b)) continue;  // not warm
        const float hue = 60.0f * (g - b) / (r - b);
        const glm::vec3 to_hue = hue < RED_BELOW ? to.red : hue < AMBER_FROM ? to.orange : to.amber;
        v.color = glm::vec4(to_hue * hi, v.color.a);
    }
}

}  // namespace

Vision vision_of(std::uint32_t setting) { return setting <= 3 ? static_cast<Vision>(setting) : Vision::Normal; }

void remap_world_accents(std::vector<Vertex>& world, Vision vision) { remap(world, vision, 0.2f, true); }

void remap_ui_accents(std::vector<Vertex>& ui, Vision vision) { remap(ui, vision, 0.6f, false); }

}  // namespace scene
