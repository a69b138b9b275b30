// Small helpers for the world-geometry tests: building frames, counting
// vertices of one colour and checking that nothing non-finite was emitted.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstring>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <vector>

#include "game/game.h"
#include "scene/camera.h"
#include "scene/scene.h"

namespace scene_test {

constexpr float WIDTH = 1280.0f;
constexpr float HEIGHT = 720.0f;

// Vertices one primitive emits.
constexpr std::size_t PLAIN_BOX = 36;
constexpr std::size_t BEVELLED_BOX = 132;
constexpr std::size_t STRUT = 192;   // 16-segment cylinder
constexpr std::size_t RING = 288;
constexpr std::size_t SPHERE = 960;

// A frame seen from a fixed overview camera (no first-person magnet).
inline scene::Scene build_overview(const game::Game& g, const char* view = "side") {
    scene::Camera cam = scene::Camera::create(g, view, WIDTH / HEIGHT);
    return scene::Scene::build(g, cam, false, WIDTH, HEIGHT, WIDTH / 2.0f, HEIGHT / 2.0f);
}

// A frame seen through the player's eyes.
inline scene::Scene build_first_person(const game::Game& g, float yaw = 3.1415927f,
                                       float pitch = 0.34f) {
    scene::Camera cam = scene::Camera::first_person(g, yaw, pitch, WIDTH / HEIGHT);
    return scene::Scene::build(g, cam, false, WIDTH, HEIGHT, WIDTH / 2.0f, HEIGHT / 2.0f);
}

inline std::size_t count_color(const std::vector<scene::Vertex>& list, glm::vec4 color) {
    std::size_t n = 0;
    for (const scene::Vertex& v : list) {
        if (v.color == color) ++n;
    }
    return n;
}

// Mean position of the vertices of one colour (the centre of a symmetric shape).
inline glm::vec3 mean_of_color(const std::vector<scene::Vertex>& list, glm::vec4 color) {
    glm::vec3 sum(0.0f);
    std::size_t n = 0;
    for (const scene::Vertex& v : list) {
        if (v.color == color) {
            sum += v.position;
            ++n;
        }
    }
    return n ? sum / static_cast<float>(n) : glm::vec3(NAN);
}

inline bool finite(const scene::Vertex& v) {
    const float* f = &v.position.x;
    for (int i = 0; i < 10; ++i) {
        if (!std::isfinite(f[i])) return false;
    }
    return true;
}

// Index of the first non-finite vertex, or the list size when all are finite.
inline std::size_t first_non_finite(const std::vector<scene::Vertex>& list) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (!finite(list[i])) return i;
    }
    return list.size();
}

inline bool same_bytes(const std::vector<scene::Vertex>& a, const std::vector<scene::Vertex>& b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(scene::Vertex)) == 0);
}

}  // namespace scene_test
