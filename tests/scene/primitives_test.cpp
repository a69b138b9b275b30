/*
 * Checks the meshes that Scene appends for its shapes: triangle counts, extents, normals, closure
 * and what happens at degenerate sizes. Tests that emit geometry start from a fresh Scene and read
 * its flat world list, three vertices to a triangle, so no state passes between them. Several
 * tests index straight into that list and so depend on emission order: a cylinder gives twelve
 * vertices per segment, with the side first, the bottom cap from index 6 and the top cap from
 * index 9. Reordering the emission breaks those tests even when the shape looks the same.
 */
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "scene/palette.h"
#include "scene/scene.h"

namespace scene {
namespace {

constexpr glm::vec4 RED{1.0f, 0.0f, 0.0f, 0.0f};

bool finite(glm::vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A failed ASSERT returns from this helper alone, so the calling test carries on. Finiteness is
// checked before length so that a NaN or infinity is reported as such and not as a wrong length.
void expect_unit_normals(const std::vector<Vertex>& vs) {
    for (const Vertex& v : vs) {
        ASSERT_TRUE(finite(v.position));
        ASSERT_TRUE(finite(v.normal));
        ASSERT_NEAR(glm::length(v.normal), 1.0f, 1e-5f);
    }
}

// The triangles field counts only what emit adds, not what the scene already held.
struct CountCase {
    std::string name;
    std::function<void(Scene&)> emit;
    std::size_t triangles;
};

TEST(Primitives, TriangleCountsAndAppendOnly) {
    const glm::quat tilted = rot_z(0.4f) * rot_x(1.1f);
    // The counts add up from the parts. A bevelled box has 12 triangles for its faces, 24 for its
    // 12 edges and 8 for its corners, 44 in all. A cylinder has 4 per segment, so 16 segments give
    // 64; a top radius of 0 drops none of them, so 6 segments still give 24.
    const std::vector<CountCase> cases{
        {"tri", [](Scene& s) { s.tri({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, RED); }, 1},
        {"plain box", [&](Scene& s) { s.box_rot({1, 2, 3}, {0.28f, 5, 5}, tilted, RED); }, 12},
        {"bevelled box", [&](Scene& s) { s.box_rot({1, 2, 3}, {0.29f, 5, 5}, tilted, RED); }, 44},
        {"cube", [](Scene& s) { s.box_rot({0, 0, 0}, {3, 3, 3}, IDENTITY, RED); }, 44},
        {"cylinder 16", [&](Scene& s) { s.cylinder({0, 1, 0}, tilted, 16, RED, 1, 1, 2); }, 64},
        {"spire 6", [](Scene& s) { s.cylinder({0, 1, 0}, IDENTITY, 6, RED, 1, 0, 2); }, 24},
        {"pyramid 4", [](Scene& s) { s.cylinder({0, 1, 0}, IDENTITY, 4, RED, 1.5f, 0, 6); }, 16},
        {"no segments", [](Scene& s) { s.cylinder({0, 1, 0}, IDENTITY, 0, RED, 1, 1, 2); }, 0},
        {"sphere", [](Scene& s) { s.sphere({0, 5, 0}, RED, 0.7f); }, 320},
        {"ring", [&](Scene& s) { s.ring({0, 5, 0}, tilted, RED, 2, 0.2f); }, 96},
        {"strut", [](Scene& s) { s.strut({0, 0, 0}, {3, 4, 0}, 0.2f, RED); }, 64},
        // Posts are 0.16 wide, so they stay plain boxes.
        {"arch", [](Scene& s) { s.arch({0, 0, 0}, 4, 6); }, 2 * 12 + 2 * 64},
    };
    for (const CountCase& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        // This triangle is there to be disturbed: a shape that cleared or overwrote the list would
        // change it. It also makes the starting size 3 instead of 0.
        scene.tri({9, 9, 9}, {8, 8, 8}, {7, 7, 7}, {0, 1, 0}, STEEL);
        // A copy is needed, because the vector may reallocate as the shape is appended.
        const std::vector<Vertex> before = scene.world;
        c.emit(scene);
        // For the cube this is 3 + 3 * 44 = 135 vertices. The assertion also guards the loop
        // below, which indexes the first before.size() entries.
        ASSERT_EQ(scene.world.size(), before.size() + 3 * c.triangles);
        for (std::size_t i = 0; i < before.size(); ++i) {
            EXPECT_EQ(scene.world[i].position, before[i].position);
            EXPECT_EQ(scene.world[i].color, before[i].color);
        }
        EXPECT_TRUE(scene.ui.empty());
        expect_unit_normals(scene.world);
    }
}

// Box vertices in the box's own frame.
std::vector<glm::vec3> local_points(const Scene& s, glm::vec3 center, glm::quat q) {
    std::vector<glm::vec3> out;
    // The centre is subtracted before the inverse rotation, undoing a placement that rotates first
    // and translates second.
    for (const Vertex& v : s.world) out.push_back(glm::inverse(q) * (v.position - center));
    return out;
}

TEST(Primitives, BevelFollowsTheSmallestExtent) {
    struct Case {
        glm::vec3 size;
        float bevel;  // 0 for a plain box
    };
    // The bevel is 0.14 times the smallest extent, with that extent capped at 1. Sizes 0.28 and
    // 0.29 sit on either side of the switch from plain to bevelled, where the bevel would be
    // 0.0392 and 0.0406. The smallest extent is on x in some cases and on y in another, so reading
    // one fixed axis would fail.
    const Case cases[] = {
        {{0.28f, 5.0f, 5.0f}, 0.0f},
        {{0.29f, 5.0f, 5.0f}, 0.14f * 0.29f},
        {{5.0f, 0.2f, 5.0f}, 0.0f},
        {{3.0f, 3.0f, 3.0f}, 0.14f},  // capped
        {{0.5f, 8.0f, 1.0f}, 0.14f * 0.5f},
    };
    const glm::vec3 center(2.0f, -1.0f, 4.0f);
    const glm::quat q = rot_y(0.7f) * rot_x(0.3f);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.x << " " << c.size.y << " " << c.size.z);
        Scene s;
        s.box_rot(center, c.size, q, RED);
        const glm::vec3 h = c.size / 2.0f;
        // For size (0.5, 8, 1) the half extents are (0.25, 4, 0.5) and the bevel is 0.07, so the
        // flat +x face reaches 3.93 in y and 0.43 in z.
        const glm::vec3 g = h - glm::vec3(c.bevel);
        // Every vertex lies within the box, and the +x face (normal +x, the
        // first face emitted) spans exactly the inset extents.
        float face_y = 0.0f;
        float face_z = 0.0f;
        const auto pts = local_points(s, center, q);
        for (std::size_t i = 0; i < pts.size(); ++i) {
            const glm::vec3 p = pts[i];
            EXPECT_LE(std::fabs(p.x), h.x + 1e-4f);
            EXPECT_LE(std::fabs(p.y), h.y + 1e-4f);
            EXPECT_LE(std::fabs(p.z), h.z + 1e-4f);
            // A normal is a direction, so it is only rotated back; the centre plays no part.
            glm::vec3 n = glm::inverse(q) * s.world[i].normal;
            // This test for outwardness works because the box is convex and p is measured from its
            // centre.
            EXPECT_GT(glm::dot(p, n), 0.0f) << "normals point outward";
            // The threshold leaves room for rounding in the rotation while excluding faces that
            // lean away from +x.
            if (n.x > 0.999f) {
                EXPECT_NEAR(p.x, h.x, 1e-4f);
                face_y = std::max(face_y, std::fabs(p.y));
                face_z = std::max(face_z, std::fabs(p.z));
            }
        }
        // Both maxima start at 0, so a missing +x face fails here too.
        EXPECT_NEAR(face_y, g.y, 1e-4f);
        EXPECT_NEAR(face_z, g.z, 1e-4f);
    }
}

TEST(Primitives, BevelledBoxIsClosed) {
    // Every edge of a closed surface is shared by exactly two triangles.
    Scene s;
    s.box_rot({0, 0, 0}, {2.0f, 1.0f, 3.0f}, IDENTITY, RED);
    // Corners are matched by position rounded to a thousandth, which absorbs float noise. The
    // bevel here is 0.14, far wider than that, so distinct corners keep distinct keys.
    auto key = [](glm::vec3 p) {
        return std::to_string(std::lround(p.x * 1000)) + "," + std::to_string(std::lround(p.y * 1000)) +
               "," + std::to_string(std::lround(p.z * 1000));
    };
    std::map<std::pair<std::string, std::string>, int> edges;
    for (std::size_t t = 0; t < s.world.size(); t += 3) {
        for (int e = 0; e < 3; ++e) {
            std::string a = key(s.world[t + e].position);
            std::string b = key(s.world[t + (e + 1) % 3].position);
            // Neighbouring triangles run along a shared edge in opposite directions, so the ends
            // are sorted to give both the same key.
            if (b < a) std::swap(a, b);
            ++edges[{a, b}];
        }
    }
    // A count of 1 would be a hole and a count above 2 an overlap. With 44 triangles, a closed box
    // has 44 * 3 / 2 = 66 edges.
    for (const auto& [edge, count] : edges) EXPECT_EQ(count, 2) << edge.first << " " << edge.second;
}

TEST(Primitives, DegenerateCylindersKeepFiniteNormals) {
    struct Case {
        std::uint32_t segments;
        float r0, r1, length;
    };
    const Case cases[] = {
        {16, 1.0f, 1.0f, 0.0f},  // zero length: slope uses 0.01
        {6, 1.0f, 0.0f, 2.0f},   // spire
        {2, 1.0f, 1.0f, 2.0f},   // two half-turn facets have no mid direction
        {1, 1.0f, 1.0f, 2.0f},
        {8, 0.0f, 0.0f, 0.0f},   // a point
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.segments << " " << c.r0 << " " << c.r1 << " " << c.length);
        Scene s;
        s.cylinder({1, 2, 3}, rot_x(0.5f), c.segments, RED, c.r0, c.r1, c.length);
        // Collapsed triangles are still emitted, so the count depends on the segments alone: the
        // point with 8 segments gives 96 vertices.
        ASSERT_EQ(s.world.size(), 12u * c.segments);
        expect_unit_normals(s.world);
    }
}

TEST(Primitives, ConeSideNormalsTiltUpAndCapsAreFlat) {
    Scene s;
    s.cylinder({0, 0, 0}, IDENTITY, 6, RED, 1.0f, 0.0f, 2.0f);
    for (std::size_t seg = 0; seg < 6; ++seg) {
        // Each segment takes 12 vertices: 0 to 5 are the side, 6 to 8 the bottom cap and 9 to 11
        // the top cap, and each cap starts at its centre.
        const Vertex* v = &s.world[seg * 12];
        // Side: (2 cos 30deg, slope 2 * (1 - 0) / 2, ...) normalised -> y = 1/2.
        EXPECT_NEAR(v[0].normal.y, 0.5f, 1e-6f);
        EXPECT_EQ(v[6].normal, glm::vec3(0, -1, 0));
        EXPECT_EQ(v[6].position, glm::vec3(0, -1, 0));
        EXPECT_EQ(v[9].normal, glm::vec3(0, 1, 0));
        // The top cap of a spire collapses onto the apex.
        for (int k = 9; k < 12; ++k) EXPECT_NEAR(glm::length(v[k].position - glm::vec3(0, 1, 0)), 0.0f, 1e-6f);
    }
}

// With radius 0 a normal cannot be recovered from position minus centre, so the unit check shows
// that normals do not depend on the radius.
TEST(Primitives, SphereOfRadiusZeroSitsAtItsCentre) {
    Scene s;
    const glm::vec3 c(3, 4, 5);
    s.sphere(c, RED, 0.0f);
    ASSERT_EQ(s.world.size(), 960u);
    for (const Vertex& v : s.world) EXPECT_EQ(v.position, c);
    expect_unit_normals(s.world);
}

TEST(Primitives, SphereIsSmoothShaded) {
    Scene s;
    const glm::vec3 c(1, 0, -2);
    s.sphere(c, RED, 2.0f);
    for (const Vertex& v : s.world) {
        EXPECT_NEAR(glm::length(v.position - c), 2.0f, 1e-5f);
        // Dividing by the radius must give the normal itself: a vertex at (3, 0, -2) is (2, 0, 0)
        // from the centre, so its normal is (1, 0, 0).
        EXPECT_NEAR(glm::length((v.position - c) / 2.0f - v.normal), 0.0f, 1e-5f);
    }
}

TEST(Primitives, RingWidthLimits) {
    struct Case {
        float width;
        float inner;
    };
    // The inner radius is the outer radius minus the width, 2 - 0.5 = 1.5. A width of 2 closes the
    // ring into a disc, and a width of 0 leaves no area but the same 288 vertices.
    const Case cases[] = {{2.0f, 0.0f}, {0.0f, 2.0f}, {0.5f, 1.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        Scene s;
        s.ring({0, 1, 0}, IDENTITY, RED, 2.0f, c.width);
        ASSERT_EQ(s.world.size(), 288u);
        float lo = 99.0f;
        float hi = 0.0f;
        for (const Vertex& v : s.world) {
            EXPECT_FLOAT_EQ(v.position.y, 1.0f);
            EXPECT_EQ(v.normal, glm::vec3(0, 1, 0));
            float r = std::hypot(v.position.x, v.position.z);
            lo = std::min(lo, r);
            hi = std::max(hi, r);
        }
        EXPECT_NEAR(lo, c.inner, 1e-5f);
        EXPECT_NEAR(hi, 2.0f, 1e-5f);
    }
}

TEST(Primitives, QuarterTurnStandsRingsAndCylindersUpAlongZ) {
    Scene s;
    // ROT_X90 carries +Y onto +Z, so a ring that lay flat now faces +Z.
    s.ring({0, 0, 0}, ROT_X90, RED, 1.0f, 0.1f);
    for (const Vertex& v : s.world) {
        EXPECT_NEAR(v.normal.z, 1.0f, 1e-5f);
        EXPECT_NEAR(v.position.z, 0.0f, 1e-5f);
    }
    Scene c;
    c.cylinder({0, 0, 0}, ROT_X90, 8, RED, 1, 1, 2);
    EXPECT_NEAR(c.world[9].position.z, 1.0f, 1e-5f) << "top cap centre at +L/2 along +Z";
}

TEST(Primitives, StrutRunsBetweenItsEnds) {
    struct Case {
        glm::vec3 a, b;
        glm::vec3 bottom, top;  // expected cap centres
    };
    const Case cases[] = {
        {{1, 2, 3}, {4, 6, 3}, {1, 2, 3}, {4, 6, 3}},
        {{0, 5, 0}, {0, 1, 0}, {0, 5, 0}, {0, 1, 0}},  // straight down: opposite of +Y
        {{2, 2, 2}, {2, 2, 2}, {2, 2, 2}, {2, 2, 2}},  // zero length: along +Y, length 0
    };
    for (const Case& c : cases) {
        Scene s;
        s.strut(c.a, c.b, 0.3f, RED);
        ASSERT_EQ(s.world.size(), 192u);
        expect_unit_normals(s.world);
        // Index 6 is the bottom cap's centre and 9 the top's, which pins the direction as well as
        // the length: the bottom stays at a even when b is lower.
        EXPECT_NEAR(glm::length(s.world[6].position - c.bottom), 0.0f, 1e-5f);
        EXPECT_NEAR(glm::length(s.world[9].position - c.top), 0.0f, 1e-5f);
    }
}

TEST(Primitives, ArcFromUpFallsBackToIdentity) {
    const float nan = std::nanf("");
    const float inf = INFINITY;
    for (glm::vec3 d : {glm::vec3(0), glm::vec3(nan, 0, 0), glm::vec3(inf, 1, 0)}) {
        glm::quat q = arc_from_up(d);
        // A NaN never equals anything, so a quaternion spoiled by the input would fail this
        // comparison as well.
        EXPECT_EQ(q, IDENTITY);
    }
    glm::vec3 down = arc_from_up({0, -3, 0}) * glm::vec3(0, 1, 0);
    EXPECT_NEAR(glm::length(down - glm::vec3(0, -1, 0)), 0.0f, 1e-5f);
}

TEST(Primitives, ArchStandsInItsPlane) {
    Scene s;
    s.arch({5, 1, -3}, 4, 6);
    float top = -99.0f;
    for (const Vertex& v : s.world) {
        EXPECT_EQ(v.color, OXIDE);
        // The posts are 0.16 wide, so they reach 0.08 either side of the plane, within the
        // tolerance.
        EXPECT_NEAR(v.position.z, -3.0f, 0.1f);
        top = std::max(top, v.position.y);
    }
    EXPECT_NEAR(top, 7.0f, 0.1f);
    // Posts first: the first 36 vertices stand from y = 1 to y = 1 + 4.2.
    for (std::size_t i = 0; i < 72; ++i) {
        // The 72 vertices are both posts, 36 for each plain box, and 4.2 is 0.7 of the height of
        // 6.
        EXPECT_GE(s.world[i].position.y, 1.0f - 1e-5f);
        EXPECT_LE(s.world[i].position.y, 5.2f + 1e-5f);
    }
}

}  // namespace
}  // namespace scene
