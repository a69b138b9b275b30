// The world shape generators.
//
// Every shape is a walk over a small constant table (faces, edges, corners,
// segments) that funnels into the list's append point (`emit_corners`). Nothing is
// shared or indexed in the output, and nothing already in the list is
// touched.
//
// The whole world is rebuilt every frame, so the shapes are written for
// speed without changing a single bit of what they emit:
// - each distinct point is placed (rotated and moved) once, and the triangle
//   tables repeat it; a box's 132 corners are 24 points, a cylinder's
//   segments share their edges with their neighbours;
// - the cosines and sines round a circle come from tables computed once with
//   the same expressions the shapes would use on the spot;
// - points are placed four at a time, each lane doing one point's scalar
//   operations; an unturned box skips the rotation formula where the formula
//   would give back the very same bits (see `kept_unturned`);
// - a shape makes room for all its vertices at once and writes them through
//   a pointer two at a time (scene/vertex_pairs.h), never zeroing the room
//   first.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>

#include <glm/geometric.hpp>
#include <glm/gtx/quaternion.hpp>

#include "game/math.h"
#include "scene/palette.h"
#include "scene/scene.h"
#include "scene/vertex_pairs.h"

namespace scene {
namespace {

constexpr float TAU = 6.2831855f;
constexpr float PI = 3.1415927f;

// Boxes whose smallest full extent is at most this stay plain so the bevel
// never eats thin slats, strips and bolts.
constexpr float BEVEL_MIN_SIZE = 0.28f;

// --- Writing vertices ------------------------------------------------------

// One corner of a tabled triangle list: which of the shape's placed points
// and which of its placed normals the vertex takes.
struct Corner {
    std::uint8_t point;
    std::uint8_t normal;
};

// The append point of the world list: the tabled corners, three per
// triangle, each taking one of the shape's placed points and normals,
// written into room made for the whole shape at once, two at a time.
void emit_corners(std::vector<Vertex>& out, std::span<const Corner> corners,
                  const pairs::PointForms* points, const pairs::NormalForms* normals,
                  glm::vec4 color) {
    Vertex* v = append_room(out, corners.size());
    pairs::write_run(v, corners.size(), color,
                     [&](std::size_t i, const pairs::PointForms*& p,
                         const pairs::NormalForms*& n) {
                         p = points + corners[i].point;
                         n = normals + corners[i].normal;
                     });
}

// --- Placing points --------------------------------------------------------

// Whether a rotation without a turn gives `v` back bit for bit. With no
// vector part the rotation formula only adds zeros to v, which leaves every
// finite component as it is except a negative zero (-0 + +0 is +0);
// infinite and not-a-number components come out as not-a-number.
[[gnu::always_inline]] inline bool kept_unturned(glm::vec3 v) {
    constexpr std::uint32_t EXPONENT = 0x7F800000u;
    constexpr std::uint32_t NEGATIVE_ZERO = 0x80000000u;
    for (int i = 0; i < 3; ++i) {
        const std::uint32_t bits = std::bit_cast<std::uint32_t>(v[i]);
        if ((bits & EXPONENT) == EXPONENT || bits == NEGATIVE_ZERO) return false;
    }
    return true;
}

[[gnu::always_inline]] inline bool finite_nonzero(glm::vec3 v) {
    for (int i = 0; i < 3; ++i) {
        if (!std::isfinite(v[i]) || v[i] == 0.0f) return false;
    }
    return true;
}

// `q * v`, written out so it is always inlined (the shapes turn tens of
// thousands of points a frame, and the library's operator was left as a
// call): the library's own terms, v + 2 (w (u x v) + u x (u x v)) with u the
// vector part, in its order, so the bits are the library's. `T` is a float
// or four lanes of them (below), (qx, qy, qz, qw) the rotation.
template <typename T>
[[gnu::always_inline]] inline void turn_terms(T qx, T qy, T qz, T qw, T& x, T& y, T& z) {
    const T uvx = qy * z - y * qz;
    const T uvy = qz * x - z * qx;
    const T uvz = qx * y - x * qy;
    const T uuvx = qy * uvz - uvy * qz;
    const T uuvy = qz * uvx - uvz * qx;
    const T uuvz = qx * uvy - uvx * qy;
    x = x + ((uvx * qw) + uuvx) * 2.0f;
    y = y + ((uvy * qw) + uuvy) * 2.0f;
    z = z + ((uvz * qw) + uuvz) * 2.0f;
}

[[gnu::always_inline]] inline glm::vec3 turn_by(const glm::quat& q, glm::vec3 v) {
    turn_terms(q.x, q.y, q.z, q.w, v.x, v.y, v.z);
    return v;
}

// --- Four points at a time -------------------------------------------------
//
// Round shapes and boxes place their points four at a time. Each lane does
// one point's operations in their order, so its bits are the scalar's: the
// compilers' vector types are plain per-lane IEEE arithmetic (SSE on x86-64,
// NEON on arm64). A turn always takes the whole rotation formula here: where
// the one-point shortcut (`kept_unturned`) applies, the formula gives the
// same bits.
using pairs::Lanes;
using LaneBits = std::int32_t __attribute__((vector_size(16)));

[[gnu::always_inline]] inline Lanes load4(const float* p) {
    Lanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

[[gnu::always_inline]] inline Lanes splat(float f) { return Lanes{f, f, f, f}; }

// Per lane, `a` where `mask` is all ones and `b` where it is all zeros.
[[gnu::always_inline]] inline Lanes select4(const std::int32_t* mask, Lanes a, Lanes b) {
    LaneBits m;
    std::memcpy(&m, mask, sizeof m);
    return (Lanes)((m & (LaneBits)a) | (~m & (LaneBits)b));
}

// Four local directions turned by q.
[[gnu::always_inline]] inline void turn4(pairs::NormalForms* out, const glm::quat& q, Lanes x,
                                         Lanes y, Lanes z) {
    turn_terms(splat(q.x), splat(q.y), splat(q.z), splat(q.w), x, y, z);
    pairs::put4(out, x, y, z);
}

// Four local points turned by q and moved to c (c + q * p).
[[gnu::always_inline]] inline void place4(pairs::PointForms* out, glm::vec3 c,
                                          const glm::quat& q, Lanes x, Lanes y, Lanes z) {
    turn_terms(splat(q.x), splat(q.y), splat(q.z), splat(q.w), x, y, z);
    pairs::put4(out, splat(c.x) + x, splat(c.y) + y, splat(c.z) + z);
}

// A shape's centre and rotation. Most shapes stand unturned; their ordinary
// points may skip the rotation formula, which would give back the very same
// bits.
struct Placement {
    glm::vec3 center;
    glm::quat rotation;
    bool unturned;
    Placement(glm::vec3 c, glm::quat q)
        : center(c),
          rotation(q),
          unturned(q.x == 0.0f && q.y == 0.0f && q.z == 0.0f && std::isfinite(q.w)) {}
    [[gnu::always_inline]] glm::vec3 turn(glm::vec3 v) const {
        return unturned && kept_unturned(v) ? v : turn_by(rotation, v);
    }
};

// --- Box -------------------------------------------------------------------
//
// Every point of a box, plain or bevelled, is a corner of one of its six
// face rectangles: face (A, s) lies in the plane A = s * h_A and spans the
// inset extents +-g_B, +-g_C (B and C follow A cyclically: x -> (y, z),
// y -> (z, x), z -> (x, y)). The edge strips and corner triangles join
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

// The four corner sign pairs (along B, along C) of a face rectangle, walked
// round; quads are split into the triangles (0, 1, 2) and (0, 2, 3).
constexpr std::array<std::array<int, 2>, 4> QUAD_CORNERS{{{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}};
constexpr std::array<int, 2> SIGNS{-1, 1};
constexpr std::array<float, 2> SIGN_VALUES{-1.0f, 1.0f};

constexpr int sign_index(int s) { return s < 0 ? 0 : 1; }

// The point of face (a, s) at rectangle corner (u, v).
constexpr std::uint8_t face_point(int a, int s, int u, int v) {
    int corner = 0;
    for (int i = 0; i < 4; ++i) {
        if (QUAD_CORNERS[i][0] == u && QUAD_CORNERS[i][1] == v) corner = i;
    }
    return static_cast<std::uint8_t>(4 * (2 * a + sign_index(s)) + corner);
}

// A box point in its own frame: per axis, a sign and whether the half extent
// h (the face plane) or the inset half extent g is taken.
struct BoxPoint {
    std::array<float, 3> sign;
    std::array<bool, 3> outer;
};

constexpr std::array<BoxPoint, BOX_POINTS> make_box_points() {
    std::array<BoxPoint, BOX_POINTS> t{};
    for (int a = 0; a < 3; ++a) {
        for (int s : SIGNS) {
            for (std::size_t i = 0; i < QUAD_CORNERS.size(); ++i) {
                BoxPoint& p = t[face_point(a, s, QUAD_CORNERS[i][0], QUAD_CORNERS[i][1])];
                p.sign[a] = static_cast<float>(s);
                p.outer[a] = true;
                p.sign[(a + 1) % 3] = static_cast<float>(QUAD_CORNERS[i][0]);
                p.sign[(a + 2) % 3] = static_cast<float>(QUAD_CORNERS[i][1]);
            }
        }
    }
    return t;
}
constexpr std::array<BoxPoint, BOX_POINTS> BOX_POINT_TABLE = make_box_points();

// The same table by axis, for four points at a time: per axis, each point's
// sign and whether it takes h (all bits set) or g.
struct BoxRows {
    std::array<std::array<float, BOX_POINTS>, 3> sign;
    std::array<std::array<std::int32_t, BOX_POINTS>, 3> outer;
};
constexpr BoxRows make_box_rows() {
    BoxRows r{};
    for (int a = 0; a < 3; ++a) {
        for (int i = 0; i < BOX_POINTS; ++i) {
            r.sign[a][i] = BOX_POINT_TABLE[i].sign[a];
            r.outer[a][i] = BOX_POINT_TABLE[i].outer[a] ? -1 : 0;
        }
    }
    return r;
}
constexpr BoxRows BOX_ROWS = make_box_rows();
static_assert(BOX_POINTS % 4 == 0, "box points are placed four at a time");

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
    for (int a = 0; a < 3; ++a) {
        for (int s : SIGNS) {
            std::array<std::uint8_t, 4> p{};
            for (std::size_t i = 0; i < 4; ++i) {
                p[i] = face_point(a, s, QUAD_CORNERS[i][0], QUAD_CORNERS[i][1]);
            }
            quad(p, 2 * a + sign_index(s));
        }
    }
    // The edge along A joins face s_B * B (at C = s_C * g_C) to face s_C * C
    // (at B = s_B * g_B), running from A = -g_A to A = +g_A.
    for (int a = 0; a < 3; ++a) {
        const int b = (a + 1) % 3;
        const int c = (a + 2) % 3;
        for (int sb : SIGNS) {
            for (int sc : SIGNS) {
                quad({face_point(b, sb, sc, -1), face_point(b, sb, sc, 1),
                      face_point(c, sc, 1, sb), face_point(c, sc, -1, sb)},
                     BOX_FACE_NORMALS + 4 * a + 2 * sign_index(sb) + sign_index(sc));
            }
        }
    }
    // The corner at (s_x, s_y, s_z) joins the nearest corners of faces x, y, z.
    for (int sx : SIGNS) {
        for (int sy : SIGNS) {
            for (int sz : SIGNS) {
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
const std::array<glm::vec4, BOX_NORMALS>& box_normals() {
    static const std::array<glm::vec4, BOX_NORMALS> normals = [] {
        // A unit axis A with components along its cyclic followers B and C.
        auto in_frame = [](int a, float along_a, float along_b, float along_c) {
            glm::vec3 p(0.0f);
            p[a] = along_a;
            p[(a + 1) % 3] = along_b;
            p[(a + 2) % 3] = along_c;
            return p;
        };
        std::array<glm::vec4, BOX_NORMALS> n{};
        std::size_t k = 0;
        for (int a = 0; a < 3; ++a) {
            for (float s : SIGN_VALUES) n[k++] = glm::vec4(in_frame(a, s, 0.0f, 0.0f), 0.0f);
        }
        for (int a = 0; a < 3; ++a) {
            for (float sb : SIGN_VALUES) {
                for (float sc : SIGN_VALUES) {
                    n[k++] = glm::vec4(glm::normalize(in_frame(a, 0.0f, sb, sc)), 0.0f);
                }
            }
        }
        for (float sx : SIGN_VALUES) {
            for (float sy : SIGN_VALUES) {
                for (float sz : SIGN_VALUES) {
                    n[k++] = glm::vec4(glm::normalize(glm::vec3(sx, sy, sz)), 0.0f);
                }
            }
        }
        return n;
    }();
    return normals;
}

// The box normals as pair pieces, for unturned boxes.
const std::array<pairs::NormalForms, BOX_NORMALS>& box_normal_forms() {
    static const std::array<pairs::NormalForms, BOX_NORMALS> forms = [] {
        std::array<pairs::NormalForms, BOX_NORMALS> f{};
        for (int i = 0; i < BOX_NORMALS; ++i) pairs::put_normal(f[i], glm::vec3(box_normals()[i]));
        return f;
    }();
    return forms;
}

// The box normals by axis, padded to a whole number of fours with zeros.
constexpr int BOX_NORMAL_ROW = (BOX_NORMALS + 3) / 4 * 4;
struct BoxNormalRows {
    std::array<float, BOX_NORMAL_ROW> x, y, z;
};
const BoxNormalRows& box_normal_rows() {
    static const BoxNormalRows rows = [] {
        BoxNormalRows r{};
        const auto& n = box_normals();
        for (int i = 0; i < BOX_NORMALS; ++i) {
            r.x[i] = n[i].x;
            r.y[i] = n[i].y;
            r.z[i] = n[i].z;
        }
        return r;
    }();
    return rows;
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

// A cylinder facet's normal before the shape's rotation: the mid direction of
// its two edges u0, u1, tilted up by `slope` for cones. A facet spanning half
// a turn (two segments) has no mid direction: it faces its first edge.
glm::vec3 facet_normal(glm::vec2 u0, glm::vec2 u1, float slope) {
    glm::vec3 mid = game::unit_or_zero(glm::vec3(u0.x + u1.x, slope, u0.y + u1.y));
    if (mid == glm::vec3(0.0f)) mid = glm::vec3(u0.x, 0.0f, u0.y);
    return mid;
}

// The angles for n segments, k = 0 .. n: their cosines and sines, and the
// normal of the upright (slope 0) facet from angle k to k + 1, each in its
// own row so that four neighbours load at once. Rows may be read up to three
// entries past their end.
struct Circle {
    const float* cos;  // null beyond the tabled counts
    const float* sin;
    const float* upright_x;
    const float* upright_y;
    const float* upright_z;
    std::uint32_t n;
    bool tabled() const { return cos != nullptr; }
};

Circle circle(std::uint32_t n) {
    constexpr std::size_t ROW = circle_offset(TABLED_SEGMENTS + 1) + 4;
    struct Tables {
        std::array<float, ROW> cos, sin, upright_x, upright_y, upright_z;
    };
    static const Tables tables = [] {
        Tables t{};
        for (std::uint32_t m = 1; m <= TABLED_SEGMENTS; ++m) {
            const std::size_t o = circle_offset(m);
            for (std::uint32_t k = 0; k <= m; ++k) {
                const glm::vec2 u = unit_at(k, m);
                t.cos[o + k] = u.x;
                t.sin[o + k] = u.y;
            }
            for (std::uint32_t k = 0; k < m; ++k) {
                const glm::vec3 up = facet_normal(unit_at(k, m), unit_at(k + 1, m), 0.0f);
                t.upright_x[o + k] = up.x;
                t.upright_y[o + k] = up.y;
                t.upright_z[o + k] = up.z;
            }
        }
        return t;
    }();
    if (n == 0 || n > TABLED_SEGMENTS) return Circle{nullptr, nullptr, nullptr, nullptr, nullptr, n};
    const std::size_t o = circle_offset(n);
    return Circle{tables.cos.data() + o,       tables.sin.data() + o,
                  tables.upright_x.data() + o, tables.upright_y.data() + o,
                  tables.upright_z.data() + o, n};
}

// Round shapes place all the points of a run of segments first, then walk
// the run's corner table.
//
// A cylinder run of up to CYLINDER_RUN segments places its bottom ring points
// B(j) and top ring points T(j) at the run's segment edges j = 0 .. count
// (four at a time, so each ring has room for three more), then the two cap
// centres; its normals are one side normal per segment, then down and up.
// Segment j is the triangles (B(j), T(j+1), B(j+1)) and (B(j), T(j), T(j+1))
// with its side normal, the bottom cap (bottom, B(j), B(j+1)) and the top
// cap (top, T(j+1), T(j)). A shorter run walks the first 12 corners per
// segment.
constexpr std::uint32_t CYLINDER_RUN = 48;
constexpr std::uint8_t RUN_RING = CYLINDER_RUN + 4;  // edges 0 .. 48, written by fours
constexpr std::uint8_t RUN_BOTTOM = 0;               // B(j) at RUN_BOTTOM + j
constexpr std::uint8_t RUN_TOP = RUN_RING;           // T(j) at RUN_TOP + j
constexpr std::uint8_t RUN_CAPS = 2 * RUN_RING;      // bottom, then top centre
constexpr std::uint8_t RUN_DOWN = CYLINDER_RUN;      // after the side normals
constexpr std::size_t CORNERS_PER_SEGMENT = 12;

constexpr std::array<Corner, CORNERS_PER_SEGMENT * CYLINDER_RUN> make_cylinder_run() {
    std::array<Corner, CORNERS_PER_SEGMENT * CYLINDER_RUN> t{};
    std::size_t n = 0;
    for (std::uint8_t j = 0; j < CYLINDER_RUN; ++j) {
        const std::uint8_t b0 = RUN_BOTTOM + j;
        const std::uint8_t b1 = RUN_BOTTOM + j + 1;
        const std::uint8_t t0 = RUN_TOP + j;
        const std::uint8_t t1 = RUN_TOP + j + 1;
        const std::uint8_t down = RUN_DOWN;
        const std::uint8_t up = RUN_DOWN + 1;
        for (Corner c : {Corner{b0, j}, Corner{t1, j}, Corner{b1, j},              // side
                         Corner{b0, j}, Corner{t0, j}, Corner{t1, j},              // side
                         Corner{RUN_CAPS, down}, Corner{b0, down}, Corner{b1, down},  // bottom cap
                         Corner{RUN_CAPS + 1, up}, Corner{t1, up}, Corner{t0, up}}) {  // top cap
            t[n++] = c;
        }
    }
    return t;
}
constexpr std::array<Corner, CORNERS_PER_SEGMENT * CYLINDER_RUN> CYLINDER_RUN_CORNERS =
    make_cylinder_run();

// A ring places its inner points I(i) and outer points O(i), i = 0 .. 48
// (four at a time); segment i is the triangles (I(i), O(i+1), O(i)) and
// (I(i), I(i+1), O(i+1)), all with the one normal.
constexpr std::uint32_t RING_SEGMENTS = 48;
constexpr std::uint8_t RING_OUTER = RING_SEGMENTS + 4;  // O(i) at RING_OUTER + i

constexpr std::array<Corner, 6 * RING_SEGMENTS> make_ring() {
    std::array<Corner, 6 * RING_SEGMENTS> t{};
    std::size_t n = 0;
    for (std::uint8_t i = 0; i < RING_SEGMENTS; ++i) {
        const std::uint8_t i0 = i;
        const std::uint8_t i1 = i + 1;
        const std::uint8_t o0 = RING_OUTER + i;
        const std::uint8_t o1 = RING_OUTER + i + 1;
        for (std::uint8_t p : {i0, o1, o0, i0, i1, o1}) t[n++] = Corner{p, 0};
    }
    return t;
}
constexpr std::array<Corner, 6 * RING_SEGMENTS> RING_CORNERS = make_ring();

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
constexpr std::array<Corner, SPHERE_CORNERS> SPHERE_CORNER_TABLE = make_sphere_corners();

// Unit directions d(i, j) = (sin t cos p, cos t, sin t sin p) with t = i pi / 10
// from the top pole and p = 2 pi j / 16.
const std::array<glm::vec4, SPHERE_POINTS>& sphere_directions() {
    static const std::array<glm::vec4, SPHERE_POINTS> dirs = [] {
        std::array<glm::vec4, SPHERE_POINTS> d{};
        for (int i = 0; i <= SPHERE_BANDS; ++i) {
            for (int j = 0; j <= SPHERE_SEGMENTS; ++j) {
                float theta = static_cast<float>(i) * PI / static_cast<float>(SPHERE_BANDS);
                float phi = TAU * static_cast<float>(j) / static_cast<float>(SPHERE_SEGMENTS);
                d[sphere_point(i, j)] =
                    glm::vec4(std::sin(theta) * std::cos(phi), std::cos(theta),
                              std::sin(theta) * std::sin(phi), 0.0f);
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
    constexpr std::array<Corner, 3> TRIANGLE{{{0, 0}, {1, 0}, {2, 0}}};
    std::array<pairs::PointForms, 3> points;
    pairs::put_point(points[0], a);
    pairs::put_point(points[1], b);
    pairs::put_point(points[2], c);
    pairs::NormalForms normal;
    pairs::put_normal(normal, n);
    emit_corners(world, TRIANGLE, points.data(), &normal, color);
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
    // Every local component is +-h or +-g, so when those are finite and
    // nonzero an unturned box keeps all its points as they are.
    const bool as_is = at.unturned && finite_nonzero(h) && finite_nonzero(g);
    std::array<pairs::PointForms, BOX_POINTS> points;
    for (int i = 0; i < BOX_POINTS; i += 4) {
        Lanes local[3];
        for (int a = 0; a < 3; ++a) {
            local[a] = load4(&BOX_ROWS.sign[a][i]) *
                       select4(&BOX_ROWS.outer[a][i], splat(h[a]), splat(g[a]));
        }
        if (as_is) {
            pairs::put4(&points[i], splat(center.x) + local[0], splat(center.y) + local[1],
                   splat(center.z) + local[2]);
        } else {
            place4(&points[i], center, rotation, local[0], local[1], local[2]);
        }
    }
    // The local normals are finite with only positive zeros, so an unturned
    // box keeps them as they are.
    std::array<pairs::NormalForms, BOX_NORMAL_ROW> turned;
    const pairs::NormalForms* normals = box_normal_forms().data();
    if (!at.unturned) {
        const BoxNormalRows& local = box_normal_rows();
        const int normal_count = bevelled ? BOX_NORMALS : BOX_FACE_NORMALS;
        for (int i = 0; i < normal_count; i += 4) {
            turn4(&turned[i], rotation, load4(&local.x[i]), load4(&local.y[i]), load4(&local.z[i]));
        }
        normals = turned.data();
    }

    const std::size_t corners = bevelled ? BEVELLED_BOX_CORNERS : PLAIN_BOX_CORNERS;
    emit_corners(world, std::span(BOX_CORNERS).first(corners), points.data(), normals, color);
}

void Scene::cylinder(glm::vec3 center, glm::quat rotation, std::uint32_t segments,
                     glm::vec4 color, float r0, float r1, float length) {
    if (segments == 0) return;
    const Placement at{center, rotation};
    const Circle unit = circle(segments);
    glm::vec3 axis = at.turn(glm::vec3(0.0f, 1.0f, 0.0f));
    float slope = 2.0f * (r0 - r1) / std::max(length, 0.01f);
    float half = length / 2.0f;
    std::array<pairs::PointForms, RUN_CAPS + 2> points;
    std::array<pairs::NormalForms, CYLINDER_RUN + 2> normals;
    pairs::put_point(points[RUN_CAPS], center - axis * half);
    pairs::put_point(points[RUN_CAPS + 1], center + axis * half);
    pairs::put_normal(normals[RUN_DOWN], -axis);
    pairs::put_normal(normals[RUN_DOWN + 1], axis);
    // The run's edge angles and facet normals when the circle is not tabled
    // (or, for the normals, when the facets tilt), with zeros up to the next
    // four; filled only when used (the room is not zeroed first).
    std::array<float, RUN_RING> cos_row, sin_row;
    std::array<float, CYLINDER_RUN> nx, ny, nz;
    const bool upright = std::bit_cast<std::uint32_t>(slope) == 0u;  // +0 exactly
    for (std::uint32_t first = 0; first < segments; first += CYLINDER_RUN) {
        const std::uint32_t count = std::min(CYLINDER_RUN, segments - first);
        const float* c = cos_row.data();
        const float* s = sin_row.data();
        if (unit.tabled()) {
            c = unit.cos + first;
            s = unit.sin + first;
        } else {
            for (std::uint32_t j = 0; j < (count + 4) / 4 * 4; ++j) {
                const glm::vec2 u = j <= count ? unit_at(first + j, segments) : glm::vec2(0.0f);
                cos_row[j] = u.x;
                sin_row[j] = u.y;
            }
        }
        for (std::uint32_t j = 0; j <= count; j += 4) {
            const Lanes cj = load4(c + j);
            const Lanes sj = load4(s + j);
            place4(&points[RUN_BOTTOM + j], center, rotation, splat(r0) * cj, splat(-half),
                   splat(r0) * sj);
            place4(&points[RUN_TOP + j], center, rotation, splat(r1) * cj, splat(half),
                   splat(r1) * sj);
        }
        // One flat normal per facet, tilted for cones.
        const float* fx = nx.data();
        const float* fy = ny.data();
        const float* fz = nz.data();
        if (unit.tabled() && upright) {
            fx = unit.upright_x + first;
            fy = unit.upright_y + first;
            fz = unit.upright_z + first;
        } else {
            for (std::uint32_t j = 0; j < (count + 3) / 4 * 4; ++j) {
                const glm::vec3 n =
                    j < count ? facet_normal({c[j], s[j]}, {c[j + 1], s[j + 1]}, slope)
                              : glm::vec3(0.0f);
                nx[j] = n.x;
                ny[j] = n.y;
                nz[j] = n.z;
            }
        }
        for (std::uint32_t j = 0; j < count; j += 4) {
            turn4(&normals[j], rotation, load4(fx + j), load4(fy + j), load4(fz + j));
        }
        emit_corners(world, std::span(CYLINDER_RUN_CORNERS).first(CORNERS_PER_SEGMENT * count),
                     points.data(), normals.data(), color);
    }
}

void Scene::sphere(glm::vec3 center, glm::vec4 color, float radius) {
    // Smooth shading: each corner's normal is its own direction from the
    // centre. The pole bands hold degenerate triangles; they are kept.
    static const std::array<pairs::NormalForms, SPHERE_POINTS> normals = [] {
        std::array<pairs::NormalForms, SPHERE_POINTS> n{};
        for (int i = 0; i < SPHERE_POINTS; ++i) pairs::put_normal(n[i], glm::vec3(sphere_directions()[i]));
        return n;
    }();
    const auto& dirs = sphere_directions();
    std::array<pairs::PointForms, SPHERE_POINTS> points;
    const Lanes c{center.x, center.y, center.z, 0.0f};
    for (int i = 0; i < SPHERE_POINTS; ++i) {
        const Lanes p = c + splat(radius) * load4(&dirs[i].x);
        pairs::put_point(points[i], glm::vec3(p[0], p[1], p[2]));
    }
    emit_corners(world, SPHERE_CORNER_TABLE, points.data(), normals.data(), color);
}

void Scene::ring(glm::vec3 center, glm::quat rotation, glm::vec4 color, float radius,
                 float width) {
    const Placement at{center, rotation};
    const Circle unit = circle(RING_SEGMENTS);
    pairs::NormalForms n;
    pairs::put_normal(n, at.turn(glm::vec3(0.0f, 1.0f, 0.0f)));
    float inner = radius - width;
    std::array<pairs::PointForms, 2 * RING_OUTER> points;
    for (std::uint32_t i = 0; i <= RING_SEGMENTS; i += 4) {
        const Lanes c = load4(unit.cos + i);
        const Lanes s = load4(unit.sin + i);
        place4(&points[i], center, rotation, splat(inner) * c, splat(0.0f), splat(inner) * s);
        place4(&points[RING_OUTER + i], center, rotation, splat(radius) * c, splat(0.0f),
               splat(radius) * s);
    }
    emit_corners(world, RING_CORNERS, points.data(), &n, color);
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
    for (float side : SIGN_VALUES) {
        float x = base.x + side * width / 2.0f;
        box_rot(glm::vec3(x, base.y + 0.35f * height, base.z),
                glm::vec3(0.16f, 0.7f * height, 0.18f), IDENTITY, ARCH_COLOR);
    }
    for (float side : SIGN_VALUES) {
        float x = base.x + side * width / 2.0f;
        strut(glm::vec3(x, base.y + 0.7f * height, base.z), apex, 0.09f, ARCH_COLOR);
    }
}

}  // namespace scene
