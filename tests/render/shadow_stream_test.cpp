// The shadow pass's positions-only stream: every index stands for its
// vertex's position bit for bit, and the repeats of a shape are shared.
#include "render/shadow_stream.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "scene/scene.h"

namespace render_test {
namespace {

// The world's vertices given back through the stream's two lists must be the
// very positions of the world, in order, with no bit changed.
void expect_same_positions(const render::ShadowStream& stream, const std::vector<scene::Vertex>& world) {
    ASSERT_EQ(stream.indices.size(), world.size());
    for (std::size_t i = 0; i < world.size(); ++i) {
        ASSERT_LT(stream.indices[i], stream.positions.size()) << "vertex " << i;
        const glm::vec3 got = stream.positions[stream.indices[i]];
        const glm::vec3 want = world[i].position;
        for (int c = 0; c < 3; ++c) {
            ASSERT_EQ(std::bit_cast<std::uint32_t>(got[c]), std::bit_cast<std::uint32_t>(want[c]))
                << "vertex " << i << " component " << c;
        }
    }
}

scene::Scene forty_boxes_of_each_kind() {
    scene::Scene s;
    const glm::vec4 grey(0.5f, 0.5f, 0.5f, 0.0f);
    for (int i = 0; i < 40; ++i) {
        const float x = static_cast<float>(i) * 1.5f - 30.0f;
        s.box_rot({x, 1.0f, 0.0f}, {1.0f, 2.0f, 0.8f}, scene::rot_y(0.1f * static_cast<float>(i)), grey);
        s.box_rot({x, 0.1f, 2.0f}, {1.2f, 0.2f, 0.2f}, scene::IDENTITY, grey);  // thin: plain
    }
    return s;
}

TEST(ShadowStream, IndicesGiveBackEveryPositionExactly) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const glm::vec3 n(0.0f, 1.0f, 0.0f);
    const glm::vec4 c(1.0f);
    struct Case {
        const char* what;
        std::vector<scene::Vertex> world;
    };
    const Case cases[] = {
        {"nothing", {}},
        {"+0 and -0 are different bits",
         {{{0.0f, 0.0f, 0.0f}, n, c}, {{-0.0f, 0.0f, 0.0f}, n, c}, {{0.0f, -0.0f, 0.0f}, n, c}}},
        {"a not-a-number position repeats as itself",
         {{{nan, 1.0f, 2.0f}, n, c}, {{nan, 1.0f, 2.0f}, n, c}, {{1.0f, 1.0f, 2.0f}, n, c}}},
        {"boxes, bevelled and plain", forty_boxes_of_each_kind().world},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        render::ShadowStream stream;
        stream.rebuild(k.world);
        expect_same_positions(stream, k.world);
    }
}

TEST(ShadowStream, AShapesCornersAreSharedAndTheListsAreRebuiltInPlace) {
    const scene::Scene s = forty_boxes_of_each_kind();
    render::ShadowStream stream;
    stream.rebuild(s.world);
    // 40 bevelled boxes of 24 points (132 vertices) and 40 plain ones of 8
    // (36 vertices); a repeat the table misses is stored again, rarely.
    const std::size_t distinct = 40u * 24u + 40u * 8u;
    EXPECT_GE(stream.positions.size(), distinct);
    EXPECT_LE(stream.positions.size(), distinct + distinct / 10);

    // A second, smaller frame replaces the first completely.
    scene::Scene smaller;
    smaller.box_rot({0.0f, 1.0f, 0.0f}, {1.0f, 1.0f, 1.0f}, scene::IDENTITY, glm::vec4(1.0f));
    stream.rebuild(smaller.world);
    EXPECT_GE(stream.positions.size(), 24u);
    EXPECT_LE(stream.positions.size(), 27u);
    expect_same_positions(stream, smaller.world);
}

}  // namespace
}  // namespace render_test
