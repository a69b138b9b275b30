// The harbour: what the lift, the sabotage, the freed heart and the harbour
// cycle do to the port's scenery.
#include <gtest/gtest.h>

#include <cmath>

#include "game/game.h"
#include "port/walkway.h"
#include "scene/palette.h"
#include "scene/stages.h"
#include "world_test_util.h"

namespace {

using game::Game;
using scene::Scene;
using scene_test::count_color;
using scene_test::mean_of_color;

using scene_test::STRUT;
using scene_test::BEVELLED_BOX;
using scene_test::RING;

constexpr glm::vec4 SPRAY_BLOB{0.08f, 0.3f, 0.38f, 0.4f};
constexpr glm::vec4 HALO{0.12f, 0.35f, 0.6f, 1.0f};
constexpr glm::vec4 GRAVITY_BLUE{0.1f, 0.35f, 0.8f, 1.8f};
constexpr glm::vec4 TEAL_CONTAINER{0.12f, 0.3f, 0.33f, 0.0f};
constexpr glm::vec4 GUIDE_LINE{0.3f, 0.9f, 1.0f, 1.0f};
constexpr glm::vec4 QUAY_PAVING{0.14f, 0.19f, 0.2f, -2.0f};

Scene port_only(const Game& g) {
    Scene s;
    scene::add_port_scenery(s, g);
    return s;
}

Game port_at(float clock) {
    Game g = Game::for_level(3);
    g.begin();
    g.run.clock = clock;
    return g;
}

TEST(PortScenery, TheHarbourAtRestHasNoSprayHalosOrFloatRings) {
    const Game g = port_at(0.0f);
    ASSERT_EQ(g.harbor_lift(), 0.0f);
    const Scene s = port_only(g);
    EXPECT_EQ(count_color(s.world, SPRAY_BLOB), 0u);
    EXPECT_EQ(count_color(s.world, HALO), 0u);
    // Containers sit at 1.5 m; the gravity node's blue is its core and fin lights only.
    EXPECT_NEAR(mean_of_color(s.world, TEAL_CONTAINER).y, 1.5f, 1e-4f);
    EXPECT_EQ(count_color(s.world, GRAVITY_BLUE), 960u + 6u * 960u);
}

TEST(PortScenery, TheLiftRaisesContainersAndBringsSpray) {
    const Game g = port_at(2.0f + 9.0f);  // in the exposed window: lift 1
    ASSERT_EQ(g.harbor_lift(), 1.0f);
    const Scene s = port_only(g);
    EXPECT_EQ(count_color(s.world, SPRAY_BLOB), 2u * 4u * 9u * 960u);
    EXPECT_EQ(count_color(s.world, HALO), 3u * 288u);
    // Even containers rise 8, 12, 10 and 8 m: on average 9.5 m.
    EXPECT_NEAR(mean_of_color(s.world, TEAL_CONTAINER).y, 1.5f + 9.5f, 1e-3f);
    EXPECT_EQ(count_color(s.world, GRAVITY_BLUE), 7u * 960u + 3u * 288u);
}

TEST(PortScenery, CounterweightFallsFromTheSabotage) {
    struct Case {
        float since;
        float height;
    };
    const Case cases[] = {
        {0.0f, 16.0f}, {0.9f, 16.0f - 4.5f * 0.25f},
        {1.8f, 11.5f},                 // the cannon's height
        {3.3f, 1.2f},  {20.0f, 1.2f},  // resting, never lower
    };
    Game g = port_at(30.0f);
    g.giant.root = {1.0f, 0.5f, -2.0f};
    EXPECT_EQ(scene::counterweight_height(g), 0.5f + 16.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.since);
        g.port.sabotage_at = 30.0f - c.since;
        EXPECT_NEAR(scene::counterweight_height(g), 0.5f + c.height, 1e-4f);
    }
}

TEST(PortScenery, GantryFallsSevenSecondsAfterTheHeart) {
    Game g = port_at(40.0f);
    EXPECT_FALSE(scene::fallen_gantry_end(g));
    g.port.heart_at = 40.0f - 6.9f;
    EXPECT_FALSE(scene::fallen_gantry_end(g));
    const glm::vec3 standing{-9.0f, game::HARBOUR.crane.platform, 8.0f};
    const glm::vec3 fallen{-12.0f, 1.0f, 8.0f};
    struct Case {
        float since;
        float q;
    };
    const Case cases[] = {{7.0f, 0.0f}, {7.5f, 0.25f}, {8.0f, 1.0f}, {30.0f, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.since);
        g.port.heart_at = 40.0f - c.since;
        const auto end = scene::fallen_gantry_end(g);
        ASSERT_TRUE(end);
        const glm::vec3 expected = standing * (1.0f - c.q) + fallen * c.q;
        EXPECT_NEAR(end->x, expected.x, 1e-4f);
        EXPECT_NEAR(end->y, expected.y, 1e-3f);
    }
}

TEST(PortScenery, SocketsShowAGuideUntilTheirPlateIsSet) {
    Game g = port_at(0.0f);
    EXPECT_EQ(count_color(port_only(g).world, GUIDE_LINE), 2 * STRUT);
    const std::size_t cyan = count_color(port_only(g).world, scene::CYAN_GLOW);
    g.port.bridges[0] = 0;
    EXPECT_EQ(count_color(port_only(g).world, GUIDE_LINE), STRUT);
    // The socket ring and the hatch ring both turn cyan, with the node still standing.
    ASSERT_GT(g.giant.hp[game::GRAVITY_NODE], 0.0f);
    EXPECT_EQ(count_color(port_only(g).world, scene::CYAN_GLOW) - cyan, 2 * RING);
    g.port.bridges[1] = 3;
    EXPECT_EQ(count_color(port_only(g).world, GUIDE_LINE), 0u);
}

TEST(PortScenery, SlamWarningAndShieldFinsFollowTheCycle) {
    struct Case {
        float clock;
        float gravity_hp;
        float lift;
        bool warning;
        float fins;
    };
    const Case cases[] = {
        {2.0f + 13.0f, 180.0f, 1.0f, true, 1.3f},  // the slam begins; fins close whatever the lift
        {2.0f + 14.9f, 180.0f, 0.3f, true, 1.3f},
        {2.0f + 15.0f, 180.0f, 0.0f, false, 1.3f},  // calm again
        {2.0f + 8.0f, 180.0f, 1.0f, false, 3.0f},   // exposed and high: the shield opens
        {2.0f + 8.0f, 180.0f, 0.55f, false, 1.3f},  // not high enough
        {2.0f + 13.0f, 0.0f, 1.0f, false, 1.3f},    // a destroyed node warns of nothing
        {1.5f, 180.0f, 1.0f, false, 1.3f},          // before the first cycle
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "clock " << c.clock << " hp " << c.gravity_hp);
        Game g = port_at(c.clock);
        g.giant.hp[game::GRAVITY_NODE] = c.gravity_hp;
        EXPECT_EQ(scene::slam_warning(g), c.warning);
        EXPECT_EQ(scene::shield_fin_distance(g, c.lift), c.fins);
    }
}

TEST(PortScenery, AnchorTetherOnlyToTheLockedAnchor) {
    Game g = port_at(0.0f);
    const std::size_t blue = count_color(port_only(g).world, GRAVITY_BLUE);
    g.port.anchor = 4;
    EXPECT_EQ(count_color(port_only(g).world, GRAVITY_BLUE) - blue, 288u);
}

TEST(PortScenery, WalkwaysAreDrawnWithTheirOwnColours) {
    Game g = port_at(0.0f);
    const glm::vec4 plate_bridge{0.23f, 0.48f, 0.5f, 0.0f};
    EXPECT_EQ(count_color(port_only(g).world, plate_bridge), 0u);
    g.port.bridges[1] = 3;  // the canal plate becomes a walkway slab
    EXPECT_EQ(count_color(port_only(g).world, plate_bridge), BEVELLED_BOX);
}


// Whether an upward face of the given colour covers p (x and z).
bool covered(const std::vector<scene::Vertex>& world, glm::vec4 color, glm::vec2 p) {
    for (std::size_t i = 0; i + 2 < world.size(); i += 3) {
        if (world[i].color != color || !(world[i].normal.y > 0.9f)) continue;
        const auto edge = [&](std::size_t a, std::size_t b) {
            const glm::vec3 u = world[i + b].position - world[i + a].position;
            const glm::vec3 v = glm::vec3(p.x, 0.0f, p.y) - world[i + a].position;
            return u.x * v.z - u.z * v.x;
        };
        const float e0 = edge(0, 1);
        const float e1 = edge(1, 2);
        const float e2 = edge(2, 0);
        if ((e0 >= 0.0f && e1 >= 0.0f && e2 >= 0.0f) || (e0 <= 0.0f && e1 <= 0.0f && e2 <= 0.0f)) return true;
    }
    return false;
}

// What looks like water is water: the port's paving covers every point the
// rules call dry ground out to the quays' reach, and none over the canal.
TEST(PortScenery, TheQuaysPaveEverythingButTheCanal) {
    const Game g = port_at(0.0f);
    const game::CanalBox& canal = g.port_info().canal;
    const Scene s = port_only(g);
    const float reach = canal.quay_reach - 1.0f;  // clear of the slabs' bevelled edges
    for (float x = -reach; x <= reach; x += 1.5f) {
        for (float z = -reach; z <= reach; z += 1.5f) {
            const glm::vec3 p{x, 0.0f, z};
            // a metre either side of the canal's edges is left to the bevels
            const bool near_edge = std::fabs(std::fabs(x) - canal.half_length) < 1.0f ||
                                   std::fabs(z - canal.north_z) < 1.0f || std::fabs(z - canal.south_z) < 1.0f;
            if (near_edge) continue;
            SCOPED_TRACE(testing::Message() << "x " << x << " z " << z);
            EXPECT_EQ(covered(s.world, QUAY_PAVING, {x, z}), !game::over_canal(canal, p));
        }
    }
}

// A socket's guide line runs along the slab that the plate set there becomes.
TEST(PortScenery, EachSocketsGuideRunsAlongTheBridgeItsPlateMakes) {
    for (std::size_t socket = 0; socket < 2; ++socket) {
        SCOPED_TRACE(testing::Message() << "socket " << socket);
        Game g = port_at(0.0f);
        g.port.bridges[1 - socket] = 1 - socket;  // only this socket's guide is drawn
        const glm::vec3 guide = mean_of_color(port_only(g).world, GUIDE_LINE);
        const game::PortWalkways before = g.port_walkways();
        g.port.bridges[socket] = 3;
        const game::PortWalkways after = g.port_walkways();
        ASSERT_EQ(after.size(), before.size() + 1);
        // the new slab is the first that differs from the list before
        std::size_t k = 0;
        while (k < before.size() && before[k] == after[k]) ++k;
        const glm::vec3 middle = (after[k].a + after[k].b) / 2.0f + glm::vec3(0.0f, 0.15f, 0.0f);
        EXPECT_NEAR(guide.x, middle.x, 1e-3f);
        EXPECT_NEAR(guide.y, middle.y, 1e-3f);
        EXPECT_NEAR(guide.z, middle.z, 1e-3f);
    }
}

}  // namespace
