// The world shape generators. Every shape is a walk over a small constant
// table (faces, edges, corners, segments) that funnels into one append point,
// `emit`, which writes one independent triangle. Nothing is shared or indexed,
// and nothing already in the list is touched.
#include <algorithm>
#include <array>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/gtx/quaternion.hpp>

#include "game/math.h"
#include "scene/palette.h"
#include "scene/scene.h"

namespace scene {
namespace {

constexpr float TAU = 6.2831855f;
constexpr float PI = 3.1415927f;

// Boxes whose smallest full extent is at most this stay plain so the bevel
// never eats thin slats, strips and bolts.
constexpr float BEVEL_MIN_SIZE = 0.28f;

// The one append point of the world list: one triangle with a normal per corner.
void emit(std::vector<Vertex>& out, glm::vec3 a, glm::vec3 na, glm::vec3 b, glm::vec3 nb,
          glm::vec3 c, glm::vec3 nc, glm::vec4 color) {
    out.push_back(Vertex{a, na, color});
    out.push_back(Vertex{b, nb, color});
    out.push_back(Vertex{c, nc, color});
}

// Local shape points placed by a centre and a rotation.
struct Placement {
    glm::vec3 center;
    glm::quat rotation;
    glm::vec3 point(glm::vec3 p) const { return center + rotation * p; }
    glm::vec3 normal(glm::vec3 n) const { return rotation * n; }
};

// A point in the frame of axis `a` and its two cyclic followers:
// x -> (y, z), y -> (z, x), z -> (x, y).
glm::vec3 in_frame(int a, float along_a, float along_b, float along_c) {
    glm::vec3 p(0.0f);
    p[a] = along_a;
    p[(a + 1) % 3] = along_b;
    p[(a + 2) % 3] = along_c;
    return p;
}

// The four corner sign pairs of a rectangle, walked round; quads are split
// into the triangles (0, 1, 2) and (0, 2, 3).
constexpr std::array<std::array<float, 2>, 4> QUAD_CORNERS{{
    {-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}}};
constexpr std::array<float, 2> SIGNS{-1.0f, 1.0f};

void emit_quad(std::vector<Vertex>& out, const Placement& at, const std::array<glm::vec3, 4>& p,
               glm::vec3 n, glm::vec4 color) {
    glm::vec3 wn = at.normal(n);
    glm::vec3 w0 = at.point(p[0]);
    glm::vec3 w1 = at.point(p[1]);
    glm::vec3 w2 = at.point(p[2]);
    glm::vec3 w3 = at.point(p[3]);
    emit(out, w0, wn, w1, wn, w2, wn, color);
    emit(out, w0, wn, w2, wn, w3, wn, color);
}

}  // namespace

glm::quat rot_x(float angle) { return glm::angleAxis(angle, glm::vec3(1.0f, 0.0f, 0.0f)); }
glm::quat rot_y(float angle) { return glm::angleAxis(angle, glm::vec3(0.0f, 1.0f, 0.0f)); }
glm::quat rot_z(float angle) { return glm::angleAxis(angle, glm::vec3(0.0f, 0.0f, 1.0f)); }

glm::quat arc_from_up(glm::vec3 dir) {
    glm::vec3 d = game::unit_or_zero(dir);
    if (d == glm::vec3(0.0f)) return IDENTITY;
    return glm::rotation(glm::vec3(0.0f, 1.0f, 0.0f), d);
}

void Scene::tri(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 n, glm::vec4 color) {
    emit(world, a, n, b, n, c, n, color);
}

void Scene::box_rot(glm::vec3 center, glm::vec3 size, glm::quat rotation, glm::vec4 color) {
    const Placement at{center, rotation};
    glm::vec3 h = size / 2.0f;
    float m = std::min(std::min(size.x, size.y), size.z);
    bool bevelled = m > BEVEL_MIN_SIZE;
    float e = bevelled ? std::min(0.14f * m, 0.14f) : 0.0f;
    // Faces are inset by the bevel; a plain box is the same walk with no inset.
    glm::vec3 g = h - glm::vec3(e, e, e);

    // Faces: the plane A = s * h_A, spanning the inset extents along B and C.
    for (int a = 0; a < 3; ++a) {
        int b = (a + 1) % 3;
        int c = (a + 2) % 3;
        for (float s : SIGNS) {
            std::array<glm::vec3, 4> p;
            for (std::size_t i = 0; i < 4; ++i) {
                p[i] = in_frame(a, s * h[a], QUAD_CORNERS[i][0] * g[b], QUAD_CORNERS[i][1] * g[c]);
            }
            emit_quad(world, at, p, in_frame(a, s, 0.0f, 0.0f), color);
        }
    }
    if (!bevelled) return;

    // Edges running along A, joining face s_B * B to face s_C * C.
    for (int a = 0; a < 3; ++a) {
        int b = (a + 1) % 3;
        int c = (a + 2) % 3;
        for (float sb : SIGNS) {
            for (float sc : SIGNS) {
                std::array<glm::vec3, 4> p{
                    in_frame(a, -g[a], sb * h[b], sc * g[c]),
                    in_frame(a, g[a], sb * h[b], sc * g[c]),
                    in_frame(a, g[a], sb * g[b], sc * h[c]),
                    in_frame(a, -g[a], sb * g[b], sc * h[c]),
                };
                emit_quad(world, at, p, glm::normalize(in_frame(a, 0.0f, sb, sc)), color);
            }
        }
    }

    // Corners: one triangle joining the three face corners at each sign triple.
    for (float sx : SIGNS) {
        for (float sy : SIGNS) {
            for (float sz : SIGNS) {
                glm::vec3 s(sx, sy, sz);
                glm::vec3 n = at.normal(glm::normalize(s));
                glm::vec3 p0 = at.point(glm::vec3(sx * h.x, sy * g.y, sz * g.z));
                glm::vec3 p1 = at.point(glm::vec3(sx * g.x, sy * h.y, sz * g.z));
                glm::vec3 p2 = at.point(glm::vec3(sx * g.x, sy * g.y, sz * h.z));
                emit(world, p0, n, p1, n, p2, n, color);
            }
        }
    }
}

void Scene::cylinder(glm::vec3 center, glm::quat rotation, std::uint32_t segments,
                     glm::vec4 color, float r0, float r1, float length) {
    const Placement at{center, rotation};
    glm::vec3 axis = rotation * glm::vec3(0.0f, 1.0f, 0.0f);
    float slope = 2.0f * (r0 - r1) / std::max(length, 0.01f);
    float half = length / 2.0f;
    glm::vec3 bottom = center - axis * half;
    glm::vec3 top = center + axis * half;
    for (std::uint32_t k = 0; k < segments; ++k) {
        float a0 = TAU * static_cast<float>(k) / static_cast<float>(segments);
        float a1 = TAU * static_cast<float>(k + 1) / static_cast<float>(segments);
        float c0 = std::cos(a0);
        float s0 = std::sin(a0);
        float c1 = std::cos(a1);
        float s1 = std::sin(a1);
        glm::vec3 b0 = at.point(glm::vec3(r0 * c0, -half, r0 * s0));
        glm::vec3 b1 = at.point(glm::vec3(r0 * c1, -half, r0 * s1));
        glm::vec3 t1 = at.point(glm::vec3(r1 * c1, half, r1 * s1));
        glm::vec3 t0 = at.point(glm::vec3(r1 * c0, half, r1 * s0));
        // One flat normal per facet, tilted for cones. A facet spanning half
        // a turn (two segments) has no mid direction: face its first edge.
        glm::vec3 mid = game::unit_or_zero(glm::vec3(c0 + c1, slope, s0 + s1));
        if (mid == glm::vec3(0.0f)) mid = glm::vec3(c0, 0.0f, s0);
        glm::vec3 side = at.normal(mid);
        emit(world, b0, side, t1, side, b1, side, color);
        emit(world, b0, side, t0, side, t1, side, color);
        emit(world, bottom, -axis, b0, -axis, b1, -axis, color);
        emit(world, top, axis, t1, axis, t0, axis, color);
    }
}

void Scene::sphere(glm::vec3 center, glm::vec4 color, float radius) {
    constexpr int BANDS = 10;
    constexpr int SEGMENTS = 16;
    auto dir = [](int i, int j) {
        float theta = static_cast<float>(i) * PI / static_cast<float>(BANDS);
        float phi = TAU * static_cast<float>(j) / static_cast<float>(SEGMENTS);
        return glm::vec3(std::sin(theta) * std::cos(phi), std::cos(theta),
                         std::sin(theta) * std::sin(phi));
    };
    // Smooth shading: each corner's normal is its own direction from the
    // centre. The pole bands hold degenerate triangles; they are kept.
    constexpr std::array<std::array<std::array<int, 2>, 3>, 2> CELL{{
        {{{0, 0}, {1, 0}, {1, 1}}},
        {{{0, 0}, {1, 1}, {0, 1}}},
    }};
    for (int i = 0; i < BANDS; ++i) {
        for (int j = 0; j < SEGMENTS; ++j) {
            for (const auto& t : CELL) {
                glm::vec3 d0 = dir(i + t[0][0], j + t[0][1]);
                glm::vec3 d1 = dir(i + t[1][0], j + t[1][1]);
                glm::vec3 d2 = dir(i + t[2][0], j + t[2][1]);
                emit(world, center + radius * d0, d0, center + radius * d1, d1,
                     center + radius * d2, d2, color);
            }
        }
    }
}

void Scene::ring(glm::vec3 center, glm::quat rotation, glm::vec4 color, float radius,
                 float width) {
    constexpr int SEGMENTS = 48;
    const Placement at{center, rotation};
    glm::vec3 n = rotation * glm::vec3(0.0f, 1.0f, 0.0f);
    float inner = radius - width;
    auto inner_at = [&](float a) {
        return at.point(glm::vec3(inner * std::cos(a), 0.0f, inner * std::sin(a)));
    };
    auto outer_at = [&](float a) {
        return at.point(glm::vec3(radius * std::cos(a), 0.0f, radius * std::sin(a)));
    };
    for (int i = 0; i < SEGMENTS; ++i) {
        float a0 = TAU * static_cast<float>(i) / static_cast<float>(SEGMENTS);
        float a1 = TAU * static_cast<float>(i + 1) / static_cast<float>(SEGMENTS);
        glm::vec3 i0 = inner_at(a0);
        glm::vec3 i1 = inner_at(a1);
        glm::vec3 o0 = outer_at(a0);
        glm::vec3 o1 = outer_at(a1);
        emit(world, i0, n, o1, n, o0, n, color);
        emit(world, i0, n, i1, n, o1, n, color);
    }
}

void Scene::strut(glm::vec3 a, glm::vec3 b, float radius, glm::vec4 color) {
    glm::vec3 d = b - a;
    float length = game::length(d);
    if (!std::isfinite(length)) length = 0.0f;
    cylinder((a + b) / 2.0f, arc_from_up(d), 16, color, radius, radius, length);
}

void Scene::arch(glm::vec3 base, float width, float height) {
    constexpr glm::vec4 ARCH_COLOR = OXIDE;
    glm::vec3 apex(base.x, base.y + height, base.z);
    // Both posts first, then the two bars from the post tops to the apex.
    for (float side : SIGNS) {
        float x = base.x + side * width / 2.0f;
        box_rot(glm::vec3(x, base.y + 0.35f * height, base.z),
                glm::vec3(0.16f, 0.7f * height, 0.18f), IDENTITY, ARCH_COLOR);
    }
    for (float side : SIGNS) {
        float x = base.x + side * width / 2.0f;
        strut(glm::vec3(x, base.y + 0.7f * height, base.z), apex, 0.09f, ARCH_COLOR);
    }
}

}  // namespace scene
