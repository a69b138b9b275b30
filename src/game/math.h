// Small numeric helpers shared by the simulation, the pilots and the scene.
// They keep undefined directions and out-of-range conversions from turning
// into NaN or undefined behaviour.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include <glm/geometric.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace game {

// Float to a 32-bit count: NaN or <= 0 gives 0, 2^32 and above saturate,
// everything else truncates toward zero.
inline std::uint32_t to_count(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 4294967296.0f) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(v);
}

// Length as x*x + y*y + z*z, summed in that order.
inline float length(glm::vec3 v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
inline float length(glm::vec2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }
inline float distance(glm::vec3 a, glm::vec3 b) { return length(a - b); }

// Horizontal (x, z) distance between two points.
inline float horizontal_distance(glm::vec3 a, glm::vec3 b) {
    float dx = a.x - b.x;
    float dz = a.z - b.z;
    return std::sqrt(dx * dx + dz * dz);
}

// v scaled to unit length, or zero when the direction is undefined (zero,
// infinite or NaN components).
inline glm::vec3 unit_or_zero(glm::vec3 v) {
    float inv = 1.0f / length(v);
    if (std::isfinite(inv) && inv > 0.0f) return v * inv;
    return glm::vec3(0.0f);
}
inline glm::vec2 unit_or_zero(glm::vec2 v) {
    float inv = 1.0f / length(v);
    if (std::isfinite(inv) && inv > 0.0f) return v * inv;
    return glm::vec2(0.0f);
}

// The point of segment a-b closest to p. The squared length is floored so a
// zero-length segment gives a, never NaN.
inline glm::vec3 closest_on_segment(glm::vec3 a, glm::vec3 b, glm::vec3 p) {
    glm::vec3 d = b - a;
    glm::vec3 ap = p - a;
    float dd = d.x * d.x + d.y * d.y + d.z * d.z;
    float t = (ap.x * d.x + ap.y * d.y + ap.z * d.z) / std::max(dd, 0.00001f);
    t = std::clamp(t, 0.0f, 1.0f);
    return a + d * t;
}

// x^2 (3 - 2x) with x clamped to [0, 1].
inline float smoothstep(float x) {
    float t = std::clamp(x, 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// x mod y taken in [0, y).
inline float wrap(float x, float y) {
    float r = std::fmod(x, y);
    if (r < 0.0f) r += y;
    if (r == y) r = 0.0f;
    return r;
}

}  // namespace game
