// The world shape generators. Every shape is a walk over a small constant
// table (faces, edges, corners, segments) that funnels into one append point,
// `emit`, which writes one independent triangle. Nothing is shared or indexed,
// and nothing already in the list is touched.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <span>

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

// The one append point of the world list: room for `count` more vertices at
// its end, filled in through the returned pointer. The list grows
// geometrically, so a frame reallocates only a handful of times.
Vertex* grow(std::vector<Vertex>& out, std::size_t count) {
    const std::size_t at = out.size();
    out.resize(at + count);
    return out.data() + at;
}

// One corner of a tabled triangle list: which of the shape's placed points
// and which of its placed normals the vertex takes.
struct Corner {
    std::uint8_t point;
    std::uint8_t normal;
};

// Writes the tabled corners, three per triangle, and returns the next free
// vertex. Shapes place each distinct point once and let the table repeat it.
Vertex* emit_corners(Vertex* out, std::span<const Corner> corners, const glm::vec3* points,
                     const glm::vec3* normals, glm::vec4 color) {
    for (const Corner& c : corners) *out++ = Vertex{points[c.point], normals[c.normal], color};
    return out;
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

// --- Box -------------------------------------------------------------------
//
// Every point of a box, plain or bevelled, is a corner of one of its six
// face rectangles: face (A, s) lies in the plane A = s * h_A and spans the
// inset extents +-g_B, +-g_C. The edge strips and corner triangles join
// corners of neighbouring faces, so the box places those 24 points once and
// its triangle table names them by face and corner.
//
// Normals: the six faces, then the twelve edges (axis A, signs s_B, s_C),
// then the eight corners (signs s_x, s_y, s_z).
constexpr int BOX_POINTS = 24;
constexpr int BOX_FACE_NORMALS = 6;
constexpr int BOX_NORMALS = 26;
constexpr std::size_t PLAIN_BOX_CORNERS = 36;
constexpr std::size_t BEVELLED_BOX_CORNERS = 132;

// Index of a sign -1 / +1 in SIGNS.
constexpr int sign_index(int s) { return s < 0 ? 0 : 1; }

// The point of face (a, s) at rectangle corner (u, v), signs along B and C.
constexpr std::uint8_t face_point(int a, int s, int u, int v) {
    int corner = 0;
    for (int i = 0; i < 4; ++i) {
        if (QUAD_CORNERS[i][0] == static_cast<float>(u) &&
            QUAD_CORNERS[i][1] == static_cast<float>(v)) {
            corner = i;
        }
    }
    return static_cast<std::uint8_t>(4 * (2 * a + sign_index(s)) + corner);
}

// Faces first (the whole of a plain box), then edges, then corners.
constexpr std::array<Corner, BEVELLED_BOX_CORNERS> make_box_corners() {
    std::array<Corner, BEVELLED_BOX_CORNERS> t{};
    std::size_t n = 0;
    auto triangle = [&](std::uint8_t p0, std::uint8_t p1, std::uint8_t p2, int normal) {
        for (std::uint8_t p : {p0, p1, p2}) t[n++] = Corner{p, static_cast<std::uint8_t>(normal)};
    };
    auto quad = [&](const std::array<std::uint8_t, 4>& p, int normal) {
        triangle(p[0], p[1], p[2], normal);
        triangle(p[0], p[2], p[3], normal);
    };
    constexpr int SIGN_VALUES[2] = {-1, 1};
    for (int a = 0; a < 3; ++a) {
        for (int s : SIGN_VALUES) {
            const int f = 4 * (2 * a + sign_index(s));
            quad({static_cast<std::uint8_t>(f), static_cast<std::uint8_t>(f + 1),
                  static_cast<std::uint8_t>(f + 2), static_cast<std::uint8_t>(f + 3)},
                 2 * a + sign_index(s));
        }
    }
    // The edge along A joins face s_B * B (at C = s_C * g_C) to face s_C * C
    // (at B = s_B * g_B), running from A = -g_A to A = +g_A.
    for (int a = 0; a < 3; ++a) {
        const int b = (a + 1) % 3;
        const int c = (a + 2) % 3;
        for (int sb : SIGN_VALUES) {
            for (int sc : SIGN_VALUES) {
                quad({face_point(b, sb, sc, -1), face_point(b, sb, sc, 1),
                      face_point(c, sc, 1, sb), face_point(c, sc, -1, sb)},
                     BOX_FACE_NORMALS + 4 * a + 2 * sign_index(sb) + sign_index(sc));
            }
        }
    }
    // The corner at (s_x, s_y, s_z) joins the nearest corners of faces x, y, z.
    for (int sx : SIGN_VALUES) {
        for (int sy : SIGN_VALUES) {
            for (int sz : SIGN_VALUES) {
                triangle(face_point(0, sx, sy, sz), face_point(1, sy, sz, sx),
                         face_point(2, sz, sx, sy),
                         BOX_FACE_NORMALS + 12 + 4 * sign_index(sx) + 2 * sign_index(sy) +
                             sign_index(sz));
            }
        }
    }
    return t;
}
constexpr std::array<Corner, BEVELLED_BOX_CORNERS> BOX_CORNERS = make_box_corners();

// The box normals in the box's own frame, in the order of the table above.
const std::array<glm::vec3, BOX_NORMALS>& box_normals() {
    static const std::array<glm::vec3, BOX_NORMALS> normals = [] {
        std::array<glm::vec3, BOX_NORMALS> n{};
        std::size_t k = 0;
        for (int a = 0; a < 3; ++a) {
            for (float s : SIGNS) n[k++] = in_frame(a, s, 0.0f, 0.0f);
        }
        for (int a = 0; a < 3; ++a) {
            for (float sb : SIGNS) {
                for (float sc : SIGNS) n[k++] = glm::normalize(in_frame(a, 0.0f, sb, sc));
            }
        }
        for (float sx : SIGNS) {
            for (float sy : SIGNS) {
                for (float sz : SIGNS) n[k++] = glm::normalize(glm::vec3(sx, sy, sz));
            }
        }
        return n;
    }();
    return normals;
}

// --- Segments round a circle ---------------------------------------------
//
// Cylinders and rings walk the angles 2 pi k / n, k = 0 .. n. Their cosines
// and sines are computed once for every segment count up to TABLED_SEGMENTS
// (the scene uses 4 to 48), with the very expression a shape would use, so a
// tabled shape is identical to one computed on the spot.
constexpr std::uint32_t TABLED_SEGMENTS = 64;

// First entry of the table for n segments; n = 1 starts at 0 and each count
// holds n + 1 angles.
constexpr std::size_t circle_offset(std::uint32_t n) { return (n - 1) * (n + 2) / 2; }

glm::vec2 unit_at(std::uint32_t k, std::uint32_t n) {
    float a = TAU * static_cast<float>(k) / static_cast<float>(n);
    return glm::vec2(std::cos(a), std::sin(a));
}

// (cos, sin) of the angles for n segments, k = 0 .. n.
struct Circle {
    const glm::vec2* table;  // null beyond the tabled counts
    std::uint32_t n;
    glm::vec2 at(std::uint32_t k) const { return table ? table[k] : unit_at(k, n); }
};

Circle circle(std::uint32_t n) {
    using Table = std::array<glm::vec2, circle_offset(TABLED_SEGMENTS + 1)>;
    static const Table tables = [] {
        Table t{};
        for (std::uint32_t m = 1; m <= TABLED_SEGMENTS; ++m) {
            for (std::uint32_t k = 0; k <= m; ++k) t[circle_offset(m) + k] = unit_at(k, m);
        }
        return t;
    }();
    if (n == 0 || n > TABLED_SEGMENTS) return Circle{nullptr, n};
    return Circle{tables.data() + circle_offset(n), n};
}

// One side segment of a cylinder: the points B0, B1, T1, T0 and the two cap
// centres (bottom, top); the normals side, down, up.
constexpr std::array<Corner, 12> CYLINDER_SEGMENT{{
    {0, 0}, {2, 0}, {1, 0},  // (B0, T1, B1), side
    {0, 0}, {3, 0}, {2, 0},  // (B0, T0, T1), side
    {4, 1}, {0, 1}, {1, 1},  // bottom cap (bottom, B0, B1)
    {5, 2}, {2, 2}, {3, 2},  // top cap (top, T1, T0)
}};

// One segment of a ring: inner points I0, I1 and outer points O0, O1.
constexpr std::array<Corner, 6> RING_SEGMENT{{
    {0, 0}, {3, 0}, {2, 0},  // (I0, O1, O0)
    {0, 0}, {1, 0}, {3, 0},  // (I0, I1, O1)
}};

// --- Sphere ----------------------------------------------------------------
constexpr int SPHERE_BANDS = 10;
constexpr int SPHERE_SEGMENTS = 16;
constexpr int SPHERE_POINTS = (SPHERE_BANDS + 1) * (SPHERE_SEGMENTS + 1);
constexpr std::size_t SPHERE_CORNERS = 6 * SPHERE_BANDS * SPHERE_SEGMENTS;
static_assert(SPHERE_POINTS <= 256, "sphere points are indexed by a byte");

constexpr std::uint8_t sphere_point(int i, int j) {
    return static_cast<std::uint8_t>(i * (SPHERE_SEGMENTS + 1) + j);
}

// Each cell (band i, segment j) is two triangles; a corner's normal is its own
// direction from the centre, so point and normal share an index.
constexpr std::array<Corner, SPHERE_CORNERS> make_sphere_corners() {
    constexpr int CELL[2][3][2] = {{{0, 0}, {1, 0}, {1, 1}}, {{0, 0}, {1, 1}, {0, 1}}};
    std::array<Corner, SPHERE_CORNERS> t{};
    std::size_t n = 0;
    for (int i = 0; i < SPHERE_BANDS; ++i) {
        for (int j = 0; j < SPHERE_SEGMENTS; ++j) {
            for (const auto& tri : CELL) {
                for (const auto& c : tri) {
                    std::uint8_t p = sphere_point(i + c[0], j + c[1]);
                    t[n++] = Corner{p, p};
                }
            }
        }
    }
    return t;
}
constexpr std::array<Corner, SPHERE_CORNERS> SPHERE_CORNERS_TABLE = make_sphere_corners();

// Unit directions d(i, j) = (sin t cos p, cos t, sin t sin p) with t = i pi / 10
// from the top pole and p = 2 pi j / 16.
const std::array<glm::vec3, SPHERE_POINTS>& sphere_directions() {
    static const std::array<glm::vec3, SPHERE_POINTS> dirs = [] {
        std::array<glm::vec3, SPHERE_POINTS> d{};
        for (int i = 0; i <= SPHERE_BANDS; ++i) {
            for (int j = 0; j <= SPHERE_SEGMENTS; ++j) {
                float theta = static_cast<float>(i) * PI / static_cast<float>(SPHERE_BANDS);
                float phi = TAU * static_cast<float>(j) / static_cast<float>(SPHERE_SEGMENTS);
                d[sphere_point(i, j)] = glm::vec3(std::sin(theta) * std::cos(phi), std::cos(theta),
                                                  std::sin(theta) * std::sin(phi));
            }
        }
        return d;
    }();
    return dirs;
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
    Vertex* out = grow(world, 3);
    out[0] = Vertex{a, n, color};
    out[1] = Vertex{b, n, color};
    out[2] = Vertex{c, n, color};
}

void Scene::box_rot(glm::vec3 center, glm::vec3 size, glm::quat rotation, glm::vec4 color) {
    const Placement at{center, rotation};
    glm::vec3 h = size / 2.0f;
    float m = std::min(std::min(size.x, size.y), size.z);
    bool bevelled = m > BEVEL_MIN_SIZE;
    float e = bevelled ? std::min(0.14f * m, 0.14f) : 0.0f;
    // Faces are inset by the bevel; a plain box is the same walk with no inset.
    glm::vec3 g = h - glm::vec3(e, e, e);

    // The face corners: the plane A = s * h_A, spanning the inset extents.
    std::array<glm::vec3, BOX_POINTS> points;
    std::size_t k = 0;
    for (int a = 0; a < 3; ++a) {
        int b = (a + 1) % 3;
        int c = (a + 2) % 3;
        for (float s : SIGNS) {
            for (const auto& q : QUAD_CORNERS) {
                points[k++] = at.point(in_frame(a, s * h[a], q[0] * g[b], q[1] * g[c]));
            }
        }
    }
    const int normal_count = bevelled ? BOX_NORMALS : BOX_FACE_NORMALS;
    const auto& local = box_normals();
    std::array<glm::vec3, BOX_NORMALS> normals;
    for (int i = 0; i < normal_count; ++i) normals[i] = at.normal(local[i]);

    const std::size_t corners = bevelled ? BEVELLED_BOX_CORNERS : PLAIN_BOX_CORNERS;
    emit_corners(grow(world, corners), std::span(BOX_CORNERS).first(corners), points.data(),
                 normals.data(), color);
}

void Scene::cylinder(glm::vec3 center, glm::quat rotation, std::uint32_t segments,
                     glm::vec4 color, float r0, float r1, float length) {
    if (segments == 0) return;
    const Placement at{center, rotation};
    const Circle unit = circle(segments);
    glm::vec3 axis = rotation * glm::vec3(0.0f, 1.0f, 0.0f);
    float slope = 2.0f * (r0 - r1) / std::max(length, 0.01f);
    float half = length / 2.0f;
    // Points: B0, B1, T1, T0, bottom, top; B1 and T1 of one segment are B0 and
    // T0 of the next.
    std::array<glm::vec3, 6> p;
    p[4] = center - axis * half;
    p[5] = center + axis * half;
    std::array<glm::vec3, 3> n{glm::vec3(0.0f), -axis, axis};
    glm::vec2 u0 = unit.at(0);
    p[0] = at.point(glm::vec3(r0 * u0.x, -half, r0 * u0.y));
    p[3] = at.point(glm::vec3(r1 * u0.x, half, r1 * u0.y));
    Vertex* out = grow(world, CYLINDER_SEGMENT.size() * segments);
    for (std::uint32_t k = 0; k < segments; ++k) {
        glm::vec2 u1 = unit.at(k + 1);
        p[1] = at.point(glm::vec3(r0 * u1.x, -half, r0 * u1.y));
        p[2] = at.point(glm::vec3(r1 * u1.x, half, r1 * u1.y));
        // One flat normal per facet, tilted for cones. A facet spanning half
        // a turn (two segments) has no mid direction: face its first edge.
        glm::vec3 mid = game::unit_or_zero(glm::vec3(u0.x + u1.x, slope, u0.y + u1.y));
        if (mid == glm::vec3(0.0f)) mid = glm::vec3(u0.x, 0.0f, u0.y);
        n[0] = at.normal(mid);
        out = emit_corners(out, CYLINDER_SEGMENT, p.data(), n.data(), color);
        u0 = u1;
        p[0] = p[1];
        p[3] = p[2];
    }
}

void Scene::sphere(glm::vec3 center, glm::vec4 color, float radius) {
    // Smooth shading: each corner's normal is its own direction from the
    // centre. The pole bands hold degenerate triangles; they are kept.
    const auto& dirs = sphere_directions();
    std::array<glm::vec3, SPHERE_POINTS> points;
    for (int i = 0; i < SPHERE_POINTS; ++i) points[i] = center + radius * dirs[i];
    emit_corners(grow(world, SPHERE_CORNERS), SPHERE_CORNERS_TABLE, points.data(), dirs.data(),
                 color);
}

void Scene::ring(glm::vec3 center, glm::quat rotation, glm::vec4 color, float radius,
                 float width) {
    constexpr std::uint32_t SEGMENTS = 48;
    const Placement at{center, rotation};
    const Circle unit = circle(SEGMENTS);
    const glm::vec3 n = rotation * glm::vec3(0.0f, 1.0f, 0.0f);
    float inner = radius - width;
    auto inner_at = [&](glm::vec2 u) { return at.point(glm::vec3(inner * u.x, 0.0f, inner * u.y)); };
    auto outer_at = [&](glm::vec2 u) { return at.point(glm::vec3(radius * u.x, 0.0f, radius * u.y)); };
    // Points: I0, I1, O0, O1; the ones at a1 are those at a0 of the next segment.
    std::array<glm::vec3, 4> p;
    p[0] = inner_at(unit.at(0));
    p[2] = outer_at(unit.at(0));
    Vertex* out = grow(world, RING_SEGMENT.size() * SEGMENTS);
    for (std::uint32_t i = 0; i < SEGMENTS; ++i) {
        glm::vec2 u1 = unit.at(i + 1);
        p[1] = inner_at(u1);
        p[3] = outer_at(u1);
        out = emit_corners(out, RING_SEGMENT, p.data(), &n, color);
        p[0] = p[1];
        p[2] = p[3];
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
