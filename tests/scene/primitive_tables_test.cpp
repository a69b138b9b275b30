// The shapes place each distinct point once, take their cosines from tables,
// skip the rotation for unturned shapes and walk corner tables. None of that
// may change a bit: every shape must equal the plain per-vertex formulas,
// written out here one point at a time.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <glm/geometric.hpp>
#include <glm/gtx/quaternion.hpp>
#include <gtest/gtest.h>

#include "game/math.h"
#include "scene/scene.h"

namespace scene {
namespace {

// Angles are float products of these two constants. The results are compared bit for bit, so a
// wider type or another grouping of the factors could fail the tests.
constexpr float TAU = 6.2831855f;
constexpr float PI = 3.1415927f;
// The four channels differ and none is zero, so a swapped or dropped channel shows in the
// comparison.
constexpr glm::vec4 PAINT{0.3f, 0.6f, 0.9f, 1.5f};

// The plain formulas: every vertex computed on the spot.
struct Plain {
    // A plain triangle list. The order of the put() calls matters as much as their values, because
    // expect_same_bits compares index by index.
    std::vector<Vertex> out;

    void put(glm::vec3 p, glm::vec3 n) { out.push_back(Vertex{p, n, PAINT}); }
    // Sets axis a and the two axes that follow it cyclically, so one loop over a serves all three
    // directions. frame(1, p, q, r) gives (r, p, q).
    static glm::vec3 frame(int a, float along_a, float along_b, float along_c) {
        glm::vec3 p(0.0f);
        p[a] = along_a;
        p[(a + 1) % 3] = along_b;
        p[(a + 2) % 3] = along_c;
        return p;
    }

    // Emits six faces, then for a bevelled box twelve edge strips and eight corner triangles: 36
    // vertices plain, 36 + 72 + 24 = 132 bevelled.
    void box(glm::vec3 center, glm::vec3 size, glm::quat q) {
        // The rotation is carried out even for an identity q, which is what a shortcut for
        // unturned boxes has to reproduce, signs of zeros included.
        auto at = [&](glm::vec3 p) { return center + q * p; };
        glm::vec3 h = size / 2.0f;
        float m = std::min(std::min(size.x, size.y), size.z);
        bool bevelled = m > 0.28f;
        // The bevel is 14% of the smallest side, capped at 0.14 once that side reaches 1: a side
        // of 0.29 gives 0.0406, a cube of 3 gives 0.14. A side of exactly 0.28, zero or less gets
        // none.
        float e = bevelled ? std::min(0.14f * m, 0.14f) : 0.0f;
        // g is the half size drawn in by the bevel. Without a bevel it equals h, so the six faces
        // meet at the box's full edges.
        glm::vec3 g = h - glm::vec3(e, e, e);
        const float corner[4][2] = {{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}};
        auto quad = [&](const glm::vec3 (&p)[4], glm::vec3 n) {
            glm::vec3 wn = q * n;
            // Two triangles share the diagonal from corner 0 to corner 2, and all six vertices
            // carry the same flat normal.
            for (int i : {0, 1, 2, 0, 2, 3}) put(at(p[i]), wn);
        };
        for (int a = 0; a < 3; ++a) {
            int b = (a + 1) % 3;
            int c = (a + 2) % 3;
            for (float s : {-1.0f, 1.0f}) {
                glm::vec3 p[4];
                for (int i = 0; i < 4; ++i) {
                    // Both signs of s use the same corner order, so opposite faces wind opposite
                    // ways when seen from outside. The normal therefore comes from s, not from the
                    // winding.
                    p[i] = frame(a, s * h[a], corner[i][0] * g[b], corner[i][1] * g[c]);
                }
                quad(p, frame(a, s, 0.0f, 0.0f));
            }
        }
        if (!bevelled) return;
        for (int a = 0; a < 3; ++a) {
            int b = (a + 1) % 3;
            int c = (a + 2) % 3;
            for (float sb : {-1.0f, 1.0f}) {
                for (float sc : {-1.0f, 1.0f}) {
                    // The strip joins the border of the face at h[b] to the border of the face at
                    // h[c]. It stops at g[a] on both ends, leaving room for the corner triangles.
                    const glm::vec3 p[4] = {frame(a, -g[a], sb * h[b], sc * g[c]),
                                            frame(a, g[a], sb * h[b], sc * g[c]),
                                            frame(a, g[a], sb * g[b], sc * h[c]),
                                            frame(a, -g[a], sb * g[b], sc * h[c])};
                    quad(p, glm::normalize(frame(a, 0.0f, sb, sc)));
                }
            }
        }
        for (float sx : {-1.0f, 1.0f}) {
            for (float sy : {-1.0f, 1.0f}) {
                for (float sz : {-1.0f, 1.0f}) {
                    // Each corner triangle has one vertex on each of the three faces that meet
                    // there, full out on one axis and drawn in on the other two. The normal is
                    // normalised before it is turned; swapping those steps could change the last
                    // bits.
                    glm::vec3 n = q * glm::normalize(glm::vec3(sx, sy, sz));
                    put(at(glm::vec3(sx * h.x, sy * g.y, sz * g.z)), n);
                    put(at(glm::vec3(sx * g.x, sy * h.y, sz * g.z)), n);
                    put(at(glm::vec3(sx * g.x, sy * g.y, sz * h.z)), n);
                }
            }
        }
    }

    // Each segment emits its side quad, bottom wedge and top wedge together, 12 vertices in all,
    // so sides and caps alternate in the output. r0 is the radius at the bottom and r1 at the top,
    // along local y.
    void cylinder(glm::vec3 center, glm::quat q, std::uint32_t n, float r0, float r1, float len) {
        auto at = [&](glm::vec3 p) { return center + q * p; };
        glm::vec3 axis = q * glm::vec3(0.0f, 1.0f, 0.0f);
        // The facet normal below adds two unit directions, so the rise (r0 - r1) / len is doubled
        // to match. Radii 4 and 3 over length 2 give 2 * 1 / 2 = 1. The floor of 0.01 keeps a zero
        // length from dividing by zero.
        float slope = 2.0f * (r0 - r1) / std::max(len, 0.01f);
        float half = len / 2.0f;
        // The cap centres are stepped along the turned axis instead of going through at(), since
        // the two routes can round differently.
        glm::vec3 bottom = center - axis * half;
        glm::vec3 top = center + axis * half;
        for (std::uint32_t k = 0; k < n; ++k) {
            float a0 = TAU * static_cast<float>(k) / static_cast<float>(n);
            // The last segment ends at an angle near TAU and does not wrap to 0. The sine there
            // need not be exactly zero, so the seam's two edges can differ in their last bits.
            float a1 = TAU * static_cast<float>(k + 1) / static_cast<float>(n);
            float c0 = std::cos(a0);
            float s0 = std::sin(a0);
            float c1 = std::cos(a1);
            float s1 = std::sin(a1);
            glm::vec3 b0 = at(glm::vec3(r0 * c0, -half, r0 * s0));
            glm::vec3 b1 = at(glm::vec3(r0 * c1, -half, r0 * s1));
            glm::vec3 t1 = at(glm::vec3(r1 * c1, half, r1 * s1));
            glm::vec3 t0 = at(glm::vec3(r1 * c0, half, r1 * s0));
            glm::vec3 mid = game::unit_or_zero(glm::vec3(c0 + c1, slope, s0 + s1));
            // With two segments the edge directions are opposite and their sum nearly cancels. If
            // an untapered side leaves nothing to normalise, the direction of the segment's first
            // edge is used.
            if (mid == glm::vec3(0.0f)) mid = glm::vec3(c0, 0.0f, s0);
            glm::vec3 side = q * mid;
            for (glm::vec3 p : {b0, t1, b1, b0, t0, t1}) put(p, side);
            // Wedges are emitted even for a radius of zero, where they collapse to a point, so the
            // vertex count depends on n alone.
            for (glm::vec3 p : {bottom, b0, b1}) put(p, -axis);
            for (glm::vec3 p : {top, t1, t0}) put(p, axis);
        }
    }

    // Ten bands by sixteen sectors of two triangles make 960 vertices. Cells touching a pole keep
    // their collapsed triangle, so no row is a special case.
    void sphere(glm::vec3 center, float radius) {
        auto dir = [](int i, int j) {
            float theta = static_cast<float>(i) * PI / 10.0f;
            float phi = TAU * static_cast<float>(j) / 16.0f;
            return glm::vec3(std::sin(theta) * std::cos(phi), std::cos(theta),
                             std::sin(theta) * std::sin(phi));
        };
        for (int i = 0; i < 10; ++i) {
            for (int j = 0; j < 16; ++j) {
                const int cells[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
                for (const auto& c : cells) {
                    glm::vec3 d = dir(i + c[0], j + c[1]);
                    // The unit direction is both the smooth normal and, scaled by the radius, the
                    // offset. A radius of zero still leaves distinct normals.
                    put(center + radius * d, d);
                }
            }
        }
    }

    void ring(glm::vec3 center, glm::quat q, float radius, float width) {
        glm::vec3 n = q * glm::vec3(0.0f, 1.0f, 0.0f);
        // The inner radius is not clamped: a width of 3 on a radius of 2 gives -1, which puts the
        // inner edge across the centre.
        float inner = radius - width;
        auto on = [&](float r, float a) {
            return center + q * glm::vec3(r * std::cos(a), 0.0f, r * std::sin(a));
        };
        // A flat band of 48 quads, 288 vertices, all sharing the normal n.
        for (int i = 0; i < 48; ++i) {
            float a0 = TAU * static_cast<float>(i) / 48.0f;
            float a1 = TAU * static_cast<float>(i + 1) / 48.0f;
            for (glm::vec3 p : {on(inner, a0), on(radius, a1), on(radius, a0), on(inner, a0),
                                on(inner, a1), on(radius, a1)}) {
                put(p, n);
            }
        }
    }

    // Text: one quad per horizontal run of lit pixels, every device
    // coordinate worked out anew.
    void text(const std::vector<std::uint8_t (*)[7]>& glyphs, float x, float y, float s, float w,
              float h) {
        for (std::size_t g = 0; g < glyphs.size(); ++g) {
            for (int r = 0; r < 7; ++r) {
                // Bit 4 is the leftmost of five columns, so a row of 15 lights columns 1 to 4. The
                // c < 5 test ends a run at the glyph's edge.
                auto lit = [&](int c) { return c < 5 && ((*glyphs[g])[r] & (1u << (4 - c))); };
                for (int c = 0; c < 5; ++c) {
                    // Starts a quad only where a run begins; the pixels after it are taken in by
                    // the search for end.
                    if (!lit(c) || (c > 0 && lit(c - 1))) continue;
                    int end = c + 1;
                    while (lit(end)) ++end;
                    // Cell and font-pixel edges on whole pixels, at least
                    // one pixel apart.
                    auto edge = [s](float origin, int k) {
                        float e = std::round(origin);
                        for (int i = 1; i <= k; ++i) {
                            float next = std::round(origin) + std::round(s * static_cast<float>(i));
                            // Each edge depends on the one before, so the loop has to walk up from
                            // 1. At s = 0.5 the rounded offsets 1, 1, 2 become 1, 2, 3. At s = 0
                            // the minimum is off and all edges coincide.
                            e = s > 0.0f && next < e + 1.0f ? e + 1.0f : next;
                        }
                        return e;
                    };
                    // A glyph takes six columns, five for pixels and one for the gap: with x = 10
                    // and s = 3 the second glyph starts at 28.
                    float cell = x + s * static_cast<float>(6 * static_cast<int>(g));
                    float X0 = 2.0f * edge(cell, c) / w - 1.0f;
                    float X1 = 2.0f * edge(cell, end) / w - 1.0f;
                    // Pixel rows count downwards while device y points up, hence the flip: row 0
                    // maps to 1 and row h to -1.
                    float Y0 = 1.0f - 2.0f * edge(y, r) / h;
                    float Y1 = 1.0f - 2.0f * edge(y, r + 1) / h;
                    const glm::vec2 quad[6] = {{X0, Y0}, {X1, Y0}, {X1, Y1},
                                               {X0, Y0}, {X1, Y1}, {X0, Y1}};
                    for (glm::vec2 p : quad) {
                        out.push_back(Vertex{glm::vec3(p, 0.0f), glm::vec3(0.0f), PAINT});
                    }
                }
            }
        }
    }
};

// Byte-for-byte equality, reporting the first vertex that differs.
void expect_same_bits(const std::vector<Vertex>& got, const std::vector<Vertex>& want) {
    // A length mismatch returns before the loop can read past the shorter list. ASSERT leaves only
    // this helper, so the caller goes on with its remaining cases.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        // Comparing bytes tells -0 from 0, which == on floats would call equal.
        ASSERT_EQ(std::memcmp(&got[i], &want[i], sizeof(Vertex)), 0)
            << "vertex " << i << ": position " << got[i].position.x << " " << got[i].position.y
            << " " << got[i].position.z << " want " << want[i].position.x << " "
            << want[i].position.y << " " << want[i].position.z;
    }
}

// Turns and places that exercise the unturned shortcut's limits: an exact
// identity, one with negative zeros and a scaled w, and real turns.
std::vector<glm::quat> rotations() {
    // A quaternion with a zero vector part leaves points in place whatever its w, which is why the
    // scaled one belongs among the unturned cases.
    return {IDENTITY,
            glm::quat(1.0f, -0.0f, 0.0f, -0.0f),
            glm::quat(2.0f, 0.0f, 0.0f, 0.0f),
            ROT_X90,
            rot_z(0.4f) * rot_x(1.1f),
            arc_from_up({0.0f, -1.0f, 0.0f})};
}
// The sign of a zero centre matters: -0 + -0 stays -0, but 0 + -0 gives 0. The third centre makes
// the additions round.
const glm::vec3 CENTERS[] = {{0.0f, 0.0f, 0.0f}, {-0.0f, -0.0f, -0.0f}, {3.5f, -1.25f, 40.0f}};

TEST(PrimitiveTables, BoxesMatchThePlainFormulas) {
    // Sides of 0.28 and 0.29 straddle the bevel limit, and the cube of 3 reaches the bevel's cap.
    // The other sizes have a smallest side below the limit, among them zero, negative zero and a
    // negative side.
    const glm::vec3 sizes[] = {
        {0.28f, 5.0f, 5.0f}, {0.29f, 5.0f, 5.0f}, {3.0f, 3.0f, 3.0f}, {1500.0f, 0.15f, 1500.0f},
        {0.0f, 2.0f, 2.0f},  {-0.0f, 1.0f, 0.5f}, {-2.0f, 1.0f, 4.0f}, {0.16f, 4.2f, 0.18f},
    };
    for (const glm::quat& q : rotations()) {
        for (glm::vec3 c : CENTERS) {
            for (glm::vec3 size : sizes) {
                SCOPED_TRACE(testing::Message() << "size " << size.x << " " << size.y << " "
                                                << size.z << " q.w " << q.w << " c.x " << c.x);
                // A fresh Scene for each case keeps its vertices aligned by index with those of
                // Plain.
                Scene s;
                s.box_rot(c, size, q, PAINT);
                Plain p;
                p.box(c, size, q);
                expect_same_bits(s.world, p.out);
            }
        }
    }
}

TEST(PrimitiveTables, CylindersMatchThePlainFormulasAcrossRunsAndTables) {
    // Segment counts on both sides of the run length and of the tabled
    // counts, where the angles are computed on the spot.
    const std::uint32_t counts[] = {1, 2, 3, 4, 6, 16, 47, 48, 49, 64, 65, 97, 130};
    struct Shape {
        float r0, r1, length;
    };
    // For the spire, r1 * c1 is 0 times a negative cosine on half the circle, which yields -0. A
    // negative radius moves points across the axis, while the normals still follow the angle.
    const Shape shapes[] = {
        {0.13f, 0.13f, 5.0f},  // upright: tabled facet normals
        {1.5f, 0.0f, 6.0f},    // spire: negative zeros at the apex
        {4.0f, 3.0f, 2.0f},    // tapered
        {1.0f, 1.0f, 0.0f},    // zero length
        {-0.5f, -0.5f, 1.0f},  // negative radius
    };
    for (const glm::quat& q : rotations()) {
        for (glm::vec3 c : CENTERS) {
            for (std::uint32_t n : counts) {
                for (const Shape& sh : shapes) {
                    SCOPED_TRACE(testing::Message() << "segments " << n << " r0 " << sh.r0
                                                    << " r1 " << sh.r1 << " L " << sh.length
                                                    << " q.w " << q.w << " c.x " << c.x);
                    Scene s;
                    s.cylinder(c, q, n, PAINT, sh.r0, sh.r1, sh.length);
                    Plain p;
                    p.cylinder(c, q, n, sh.r0, sh.r1, sh.length);
                    expect_same_bits(s.world, p.out);
                }
            }
        }
    }
}

TEST(PrimitiveTables, SpheresAndRingsMatchThePlainFormulas) {
    for (glm::vec3 c : CENTERS) {
        for (float radius : {0.0f, 0.24f, 1.1f, 35.6f}) {
            SCOPED_TRACE(testing::Message() << "radius " << radius << " c.x " << c.x);
            Scene s;
            s.sphere(c, PAINT, radius);
            Plain p;
            p.sphere(c, radius);
            expect_same_bits(s.world, p.out);
        }
    }
    for (const glm::quat& q : rotations()) {
        for (glm::vec3 c : CENTERS) {
            // With radius 2 these widths give inner radii of 2, 1.86, 0 and -1: no area, a thin
            // band, a full disc and an inner edge past the centre.
            for (float width : {0.0f, 0.14f, 2.0f, 3.0f}) {
                SCOPED_TRACE(testing::Message() << "width " << width << " q.w " << q.w);
                Scene s;
                s.ring(c, q, PAINT, 2.0f, width);
                Plain p;
                p.ring(c, q, 2.0f, width);
                expect_same_bits(s.world, p.out);
            }
        }
    }
}

TEST(PrimitiveTables, TextMatchesThePlainFormulas) {
    // "S", "1" and "." with a blank between: rows and columns shared across
    // glyphs must not leak from one glyph into the next.
    std::uint8_t s_glyph[7] = {15, 16, 16, 14, 1, 1, 30};
    std::uint8_t one[7] = {4, 12, 4, 4, 4, 4, 14};
    std::uint8_t blank[7] = {};
    std::uint8_t dot[7] = {0, 0, 0, 0, 0, 6, 6};
    // The order must follow the string drawn below. The blank adds no quads but still takes its
    // cell, so the dot starts 18 columns from x.
    const std::vector<std::uint8_t (*)[7]> glyphs{&s_glyph, &one, &blank, &dot};
    struct Case {
        float x, y, size, w, h;
    };
    // The last two put edges on exact halves (which round away from zero),
    // just below a half, and on a small negative value (which rounds to -0).
    const Case cases[] = {{10.0f, 20.0f, 3.0f, 1440.0f, 900.0f},
                          {-7.25f, 0.5f, 1.7f, 1000.0f, 500.0f},
                          {0.0f, 0.0f, 0.0f, 2560.0f, 1600.0f},
                          {0.49999997f, -2.5f, 0.5f, 800.0f, 600.0f},
                          {-0.3f, 12.5f, 2.5f, 640.0f, 480.0f}};
    // The case of size 0 still emits its quads, all collapsed, so the vertex count is checked
    // there too.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size);
        Scene s;
        s.text("S1 .", PAINT, c.x, c.y, c.size, c.w, c.h);
        Plain p;
        p.text(glyphs, c.x, c.y, c.size, c.w, c.h);
        // Text is collected in s.ui, apart from the solid shapes in s.world.
        expect_same_bits(s.ui, p.out);
    }
}

}  // namespace
}  // namespace scene
