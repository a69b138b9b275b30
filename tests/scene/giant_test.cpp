// The colossard: gait, stomp, kneel and win drop, the heart casing and the
// parts that disappear when broken.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>

#include "game/game.h"
#include "scene/palette.h"
#include "scene/stages.h"
#include "world_test_util.h"

namespace {

using game::Game;
using scene::giant_foot;
using scene::giant_frame;
using scene::Scene;
using scene_test::count_color;

// Parts are recognised by colour, so these values must equal what the giant is drawn with. Each is
// checked with a nonzero count somewhere below, because a stale colour would still satisfy the
// checks that expect zero.
constexpr glm::vec4 HEART_HOT{1.0f, 0.44f, 0.05f, 3.8f};
constexpr glm::vec4 MUZZLE_GLOW{0.9f, 0.25f, 0.03f, 2.0f};
constexpr glm::vec4 CORE_PULSE{0.2f, 0.65f, 1.0f, 1.0f};
using scene_test::SPHERE;
using scene_test::STRUT;
using scene_test::RING;

// Builds the giant alone, so scenery or props in the same colours cannot disturb the vertex
// counts.
Scene giant_only(const Game& g) {
    Scene s;
    scene::add_giant(s, g);
    return s;
}

TEST(GiantGait, FeetAtTheStartOfTheClock) {
    Game g = Game::for_level(0);
    g.run.clock = 0.0f;
    struct Case {
        int leg;
        glm::vec3 offset;  // from the root
    };
    // Legs 0 and 3 start at phase 0, legs 1 and 2 half a cycle later.
    const Case cases[] = {
        {0, {-7.6f, 0.45f, 5.8f + 0.45f}},
        {1, {7.6f, 0.45f, 5.8f - 0.45f}},
        {2, {-7.6f, 0.45f, -5.8f - 0.45f}},
        {3, {7.6f, 0.45f, -5.8f + 0.45f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.leg);
        // The offsets are compared with the returned position directly, which relies on level 0
        // starting with the giant's root at the origin. The swing is 0.45 * cos(phase): leg 0
        // stands at 5.8 + 0.45 = 6.25, and leg 1, half a cycle on, at 5.35.
        const glm::vec3 f = giant_foot(g, c.leg);
        EXPECT_NEAR(f.x, c.offset.x, 1e-5f);
        EXPECT_NEAR(f.y, c.offset.y, 1e-5f);
        EXPECT_NEAR(f.z, c.offset.z, 1e-5f);
    }
}

TEST(GiantGait, ABrokenDriveFreezesTheLiftButNotTheSwing) {
    Game g = Game::for_level(0);
    g.giant.hp[game::LEG_NODE] = 0.0f;
    for (float t : {0.6f, 1.2f, 3.7f}) {
        SCOPED_TRACE(t);
        g.run.clock = t;
        const glm::vec3 f = giant_foot(g, 0);
        EXPECT_EQ(f.y, 0.45f);
        // For t = 0.6 the phase is 0.78 and its cosine about 0.711, so z is about 5.8 + 0.32 =
        // 6.12 while the height stays at 0.45.
        EXPECT_NEAR(f.z, 5.8f + 0.45f * std::cos(1.3f * t), 1e-5f);
    }
    g.giant.hp[game::LEG_NODE] = 10.0f;
    g.run.clock = 1.2f;  // sin(1.56) is near 1: a walking foot is lifted
    // The loop above held this foot at 0.45 at the same clock, so only the restored drive health
    // can account for the lift.
    EXPECT_GT(giant_foot(g, 0).y, 1.4f);
}

TEST(GiantGait, TheStompFootRisesOverItsMark) {
    Game g = Game::for_level(0);
    g.run.clock = 0.0f;
    // The mark is on the ground, 1 m from leg 0 in both x and z, so leg 0 is the one that stomps.
    // Foot height is 0.45 above ground, hence the -0.45.
    g.giant.stomp_at = giant_foot(g, 0) + glm::vec3(1.0f, -0.45f, 1.0f);
    struct Case {
        float stomp_time;
        float height;
    };
    // Height follows the time elapsed, 1.4 - stomp_time. At 1.4 the sine is zero and the foot is
    // at 0.45; close to 0 it is sin(1.4), about 0.985, giving 0.45 + 3.45 = 3.90.
    const Case cases[] = {{1.4f, 0.45f}, {0.0001f, 0.45f + 3.5f * std::sin(1.4f - 0.0001f)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stomp_time);
        g.giant.stomp_time = c.stomp_time;
        const glm::vec3 f = giant_foot(g, 0);
        EXPECT_EQ(f.x, g.giant.stomp_at.x);
        EXPECT_EQ(f.z, g.giant.stomp_at.z);
        EXPECT_NEAR(f.y, g.giant.stomp_at.y + c.height, 1e-5f);
    }
    // Uses the stomp time left by the loop's last case, so that case has to stay last.
    EXPECT_NEAR(giant_foot(g, 0).y, 3.90f, 0.01f);
    // The far legs stay on their gait.
    EXPECT_EQ(giant_foot(g, 3).y, 0.45f);
    // A time of zero ends the stomp even though the old mark is still stored, and the foot returns
    // to its gait.
    g.giant.stomp_time = 0.0f;
    EXPECT_NE(giant_foot(g, 0).x, g.giant.stomp_at.x);
}

TEST(GiantBody, BobsOnlyWhileWalkingAndNotInThePort) {
    struct Case {
        std::size_t level;
        float leg_hp;
        bool bobs;
    };
    const Case cases[] = {
        {0, 150.0f, true}, {0, 0.0f, false}, {2, 150.0f, true}, {3, 150.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        Game g = Game::for_level(c.level);
        g.giant.hp[game::LEG_NODE] = c.leg_hp;
        // Chosen near the crest of the bob: sin(1.53) is almost 1, so a bobbing body is at about
        // 8.96 and a still one at 8.8, far apart compared with the tolerance.
        g.run.clock = 0.9f;
        const float expected = 8.8f + (c.bobs ? 0.16f * std::sin(1.7f * 0.9f) : 0.0f);
        EXPECT_NEAR(giant_frame(g).body.y, expected, 1e-5f);
    }
}

TEST(GiantBody, WinningDropsTheBodyButNotTheWeakPoints) {
    Game g = Game::for_level(0);
    g.giant.hp[game::LEG_NODE] = 0.0f;
    g.giant.kneel = 2.0f;
    g.run.phase = game::Phase::Fight;
    const scene::GiantFrame fight = giant_frame(g);
    // Core and foot are recorded before the phase changes, so the exact comparisons below show
    // that winning moves the drawn body only. Aiming uses the weak points, and these must not
    // shift with it.
    const glm::vec3 core = g.weak_point(game::CORE);
    const glm::vec3 foot = giant_foot(g, 1);
    g.run.phase = game::Phase::Won;
    const scene::GiantFrame won = giant_frame(g);
    EXPECT_NEAR(fight.body.y - won.body.y, 2.8f, 1e-5f);
    EXPECT_EQ(fight.hip_height, won.hip_height);
    EXPECT_NEAR(fight.hip_height, 4.2f - 0.7f, 1e-5f);
    EXPECT_EQ(g.weak_point(game::CORE), core);
    EXPECT_EQ(giant_foot(g, 1), foot);
}

// Level 2 needs both armour nodes broken; levels 0 and 1 either one.
TEST(GiantHeart, CasingOpensByTheLevelsRule) {
    struct Case {
        std::size_t level;
        float leg_hp;
        float cannon_hp;
        bool open;
    };
    const Case cases[] = {
        {0, 150.0f, 130.0f, false}, {0, 150.0f, 0.0f, true}, {1, 0.0f, 160.0f, true},
        {2, 190.0f, 0.0f, false},   {2, 0.0f, 0.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "level " << c.level << " leg " << c.leg_hp << " cannon " << c.cannon_hp);
        Game g = Game::for_level(c.level);
        g.giant.hp[game::LEG_NODE] = c.leg_hp;
        g.giant.hp[game::CANNON_NODE] = c.cannon_hp;
        EXPECT_EQ(giant_frame(g).exposed, c.open);
        const Scene s = giant_only(g);
        EXPECT_EQ(count_color(s.world, HEART_HOT), c.open ? SPHERE : 0u);
        // The casing plates stand 2.1 m from the core when open, 1.25 m when closed.
        const glm::vec3 core = g.weak_point(game::CORE);
        float nearest = 1e9f;
        float farthest = 0.0f;
        for (const scene::Vertex& v : s.world) {
            // Other parts share the oxide colour, so vertices are kept only in a thin slice around
            // the core's z and within 3 m of it. The plates surround the core in the x-y plane,
            // which is why the radius ignores z.
            if (v.color != scene::OXIDE || std::fabs(v.position.z - core.z) > 0.23f) continue;
            const float r = std::hypot(v.position.x - core.x, v.position.y - core.y);
            if (r > 3.0f) continue;
            nearest = std::min(nearest, r);
            farthest = std::max(farthest, r);
        }
        // The 0.9 margin allows for the size of the plates: closed, their vertices must lie
        // between 0.35 and 2.15 from the core; open, none may come closer than 1.2.
        const float d = c.open ? 2.1f : 1.25f;
        EXPECT_GT(nearest, d - 0.9f);
        EXPECT_LT(farthest, d + 0.9f);
    }
}

TEST(GiantParts, BrokenPartsAreNotDrawn) {
    Game g = Game::for_level(0);
    const std::size_t orange_alive = count_color(giant_only(g).world, scene::ORANGE_GLOW);
    EXPECT_EQ(count_color(giant_only(g).world, MUZZLE_GLOW), STRUT);

    g.giant.hp[game::CANNON_NODE] = 0.0f;
    EXPECT_EQ(count_color(giant_only(g).world, MUZZLE_GLOW), 0u);

    // The leg drive node is an orange sphere and ring.
    g.giant.hp[game::LEG_NODE] = 0.0f;
    // The starting count was taken with the cannon intact, so this also requires that losing the
    // cannon removes no orange vertices.
    EXPECT_EQ(orange_alive - count_color(giant_only(g).world, scene::ORANGE_GLOW), SPHERE + RING);

    // Counted after the cannon and leg are broken, so the difference below comes from the core
    // alone: its sphere and another 6 * 132 = 792 vertices.
    const std::size_t before = giant_only(g).world.size();
    g.giant.hp[game::CORE] = 0.0f;  // the heart is now a prop
    EXPECT_EQ(before - giant_only(g).world.size(), SPHERE + 6u * 132u);
}

TEST(GiantParts, CorePulseWhileTheCoreGlows) {
    Game g = Game::for_level(0);
    // A faint glow of 0.1 draws no pulse, so the rings need more than a nonzero value.
    g.giant.core_glow = 0.1f;
    EXPECT_EQ(count_color(giant_only(g).world, CORE_PULSE), 0u);
    g.giant.core_glow = 0.5f;
    EXPECT_EQ(count_color(giant_only(g).world, CORE_PULSE), 3u * RING);
}

TEST(GiantCannon, AimsAtTheChestWithAFiniteFallback) {
    Game g = Game::for_level(0);
    const glm::vec3 mount = g.weak_point(game::CANNON_NODE);
    const glm::vec3 d = scene::cannon_aim(g);
    // The chest is taken as 1 m above the player's position.
    const glm::vec3 expected = glm::normalize(g.player.pos + glm::vec3(0.0f, 1.0f, 0.0f) - mount);
    EXPECT_NEAR(d.x, expected.x, 1e-6f);
    EXPECT_NEAR(d.y, expected.y, 1e-6f);
    EXPECT_NEAR(d.z, expected.z, 1e-6f);

    // Puts the chest exactly on the mount, so the direction has zero length and normalizing it
    // would give NaN. The fallback is +Z.
    g.player.pos = mount - glm::vec3(0.0f, 1.0f, 0.0f);
    EXPECT_EQ(scene::cannon_aim(g), glm::vec3(0.0f, 0.0f, 1.0f));
    const Scene s = giant_only(g);
    // An index equal to the vertex count means no non-finite vertex was found, so the fallback
    // direction also gives usable geometry.
    EXPECT_EQ(scene_test::first_non_finite(s.world), s.world.size());
}

}  // namespace
