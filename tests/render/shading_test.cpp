// The lit world: material codes and the light terms that add to a surface.
#include <cmath>

#include <glm/geometric.hpp>

#include "world_test.h"

namespace render_test {
namespace {

constexpr std::uint32_t OW = 161, OH = 101;  // odd: the centre pixel sits on the line of sight

struct ShadingTest : WorldTest {
    std::vector<float> draw_hdr_at(const std::vector<scene::Vertex>& world, const render::Uniforms& u) {
        return draw_hdr(world, u, OW, OH);
    }
};

// Codes between the bounds are plain: -0.5 is not water, -1.5 neither water
// nor paving; paving shows only on upward faces; water replaces the normal
// whichever way the face points.
TEST_F(ShadingTest, MaterialCodesFollowTheirStrictBounds) {
    struct Case {
        float alpha;
        bool upright;
        bool plain;  // expected to shade exactly like code 0
    };
    const Case cases[] = {
        {-0.5f, false, true},  {-1.5f, false, true}, {-1.0f, false, false},
        {-2.0f, false, false}, {-2.0f, true, true},  {-1.0f, true, false},
        {0.5f, false, false},  // emissive
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "alpha " << c.alpha << (c.upright ? " upright" : " flat"));
        const glm::vec3 eye = c.upright ? glm::vec3(0.3f, 1.0f, 7.0f) : glm::vec3(0.3f, 6.0f, 5.0f);
        const scene::Camera camera = looking(eye, -eye, float(OW) / float(OH));
        const render::Uniforms u = uniforms_for(camera, 0.0f, 0.0f, 0.0f, 0.0f);
        std::vector<scene::Vertex> plain, coded;
        add_quad(plain, {0.0f, 0.0f, 0.0f}, 20.0f, {0.5f, 0.4f, 0.3f, 0.0f}, c.upright);
        add_quad(coded, {0.0f, 0.0f, 0.0f}, 20.0f, {0.5f, 0.4f, 0.3f, c.alpha}, c.upright);
        const std::vector<float> a = draw_hdr_at(plain, u);
        const std::vector<float> b = draw_hdr_at(coded, u);
        // Over a patch of the face, not one pixel: a tile can happen to be of average brightness.
        double largest = 0.0;
        for (std::uint32_t y = OH / 2 - 10; y < OH / 2 + 10; ++y) {
            for (std::uint32_t x = OW / 2 - 10; x < OW / 2 + 10; ++x) {
                const glm::dvec3 d = texel(a, OW, OH, x, y) - texel(b, OW, OH, x, y);
                largest = std::max({largest, std::abs(d.r), std::abs(d.g), std::abs(d.b)});
            }
        }
        if (c.plain) {
            EXPECT_EQ(largest, 0.0);
        } else {
            EXPECT_GT(largest, 0.01);
        }
    }
}

// Each light term measured alone on a grey floor at P = (9, 0, 0): the
// colour it adds, seen through the fog, against the same frame without it.
TEST_F(ShadingTest, LightTermsAddWhatTheyShould) {
    const glm::vec3 P(9.0f, 0.0f, 0.0f);
    const glm::vec3 eye(9.0f, 4.0f, 8.0f);
    const scene::Camera camera = looking(eye, P - eye, float(OW) / float(OH));
    const double d = glm::length(glm::dvec3(eye - P));
    const double clear = std::exp(-d * (0.006 + 0.010));  // 1 - fog at ground level
    std::vector<scene::Vertex> floor;
    add_quad(floor, {0.0f, 0.0f, 0.0f}, 40.0f, {0.3f, 0.3f, 0.3f, 0.0f});

    struct Case {
        const char* what;
        float level;
        void (*light)(render::Uniforms&);
        glm::dvec3 adds;  // before fog
    };
    const Case cases[] = {
        {"hot rails", 1.0f, [](render::Uniforms& u) { u.theme.z = 4.5f; },
         0.95 * 2.0 * glm::dvec3(1.0, 0.15, 0.01)},
        {"rails at phase 3 stay cold", 1.0f, [](render::Uniforms& u) { u.theme.z = 3.0f; }, {}},
        {"rails at phase 6 are cold again", 1.0f, [](render::Uniforms& u) { u.theme.z = 6.0f; }, {}},
        {"no rails away from the foundry", 2.0f, [](render::Uniforms& u) { u.theme.z = 4.5f; }, {}},
        {"a shell 1 m above", 0.0f,
         [](render::Uniforms& u) { u.lamps[0] = {9.0f, 1.0f, 0.0f, 1.0f}; },
         8.0 / 2.0 * glm::dvec3(1.0, 0.18, 0.025)},
        {"the eighth shell", 0.0f,
         [](render::Uniforms& u) { u.lamps[7] = {9.0f, 1.0f, 0.0f, 1.0f}; },
         8.0 / 2.0 * glm::dvec3(1.0, 0.18, 0.025)},
        {"the core 9 m above", 0.0f,
         [](render::Uniforms& u) { u.clock = {0.0f, 1.0f, 9.0f, -4.5f}; },
         12.0 / (2.0 + 81.0) * glm::dvec3(1.0, 0.27, 0.035)},
        {"the freed core at 30 %", 0.0f,
         [](render::Uniforms& u) { u.clock = {0.0f, 0.3f, 9.0f, -4.5f}; },
         0.3 * 12.0 / (2.0 + 81.0) * glm::dvec3(1.0, 0.27, 0.035)},
        {"the gravity node, harbor up", 3.0f,
         [](render::Uniforms& u) { u.theme.z = 1.0f; },
         12.0 / (3.0 + 14.5 * 14.5) * glm::dvec3(0.1, 0.45, 1.0)},
        {"lightning", 0.0f, [](render::Uniforms& u) { u.theme.y = 0.5f; },
         0.5 * glm::dvec3(0.35, 0.4, 0.7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        render::Uniforms base = uniforms_for(camera, c.level, 0.0f, 0.0f, 0.0f);
        if (c.level > 2.5f) base.clock = {0.0f, 0.0f, 15.0f, -6.5f};  // the node right above P
        render::Uniforms lit = base;
        c.light(lit);
        const std::vector<float> without = draw_hdr_at(floor, base);
        const std::vector<float> with = draw_hdr_at(floor, lit);
        const glm::dvec3 added =
            texel(with, OW, OH, OW / 2, OH / 2) - texel(without, OW, OH, OW / 2, OH / 2);
        for (int ch = 0; ch < 3; ++ch) {
            const double want = c.adds[ch] * clear;
            EXPECT_NEAR(added[ch], want, 0.01 * want + 1e-3) << "channel " << ch;
        }
    }
}

}  // namespace
}  // namespace render_test
