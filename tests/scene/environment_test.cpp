// Level environments: the foundry's rail heat windows, the drowned quarter's
// buildings and the citadel's storm rod.
#include <gtest/gtest.h>

#include <cmath>

#include "game/game.h"
#include "scene/palette.h"
#include "scene/stages.h"
#include "world_test_util.h"

namespace {

using game::Game;
using scene_test::build_overview;
using scene_test::count_color;

constexpr std::size_t STRIPS = 2 * 49;
using scene_test::PLAIN_BOX;

// The rails heat in the window 3 < p < 6 of the 8 s cycle, flicker in the
// second before, and are faint otherwise; each boundary belongs to one side.
TEST(FoundryRails, GlowFollowsTheRailCycle) {
    struct Case {
        float clock;
        float glow;
    };
    const float flicker_at_3 = std::fabs(std::sin(18.0f * 3.0f)) + 0.8f;
    const float flicker_at_10_5 = std::fabs(std::sin(18.0f * 10.5f)) + 0.8f;
    const Case cases[] = {
        {0.0f, 0.05f},
        {2.0f, 0.05f},                       // the flicker starts just after 2
        {3.0f, flicker_at_3},                // 3 itself still flickers
        {std::nextafter(3.0f, 4.0f), 3.0f},  // hot just above 3
        {4.5f, 3.0f},
        {6.0f, 0.05f},  // cool again at exactly 6
        {10.5f, flicker_at_10_5},
        {12.0f, 3.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clock);
        EXPECT_EQ(scene::rail_glow(game::FOUNDRY_RAILS, c.clock), c.glow);

        // Every one of the 98 strips carries that glow.
        Game g = Game::for_level(1);
        g.run.clock = c.clock;
        const glm::vec4 heat{1.0f, 0.16f, 0.012f, c.glow};
        EXPECT_EQ(count_color(build_overview(g).world, heat), STRIPS * PLAIN_BOX);
    }
}

// Hot rails are told by shape as well as by colour: while they warn and
// burn each bed carries a row of twelve crosses (two arms each), which a
// cold bed never has, in the strips' glow.
TEST(FoundryRails, WarningAndBurningRailsCarryCrosses) {
    struct Case {
        float clock;
        bool crossed;
    };
    const Case cases[] = {{0.0f, false}, {2.5f, true}, {4.5f, true}, {6.0f, false}, {7.9f, false}, {12.0f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clock);
        Game g = Game::for_level(1);
        g.run.clock = c.clock;
        const glm::vec4 cross{1.0f, 0.55f, 0.04f, scene::rail_glow(game::FOUNDRY_RAILS, c.clock)};
        EXPECT_EQ(count_color(build_overview(g).world, cross), c.crossed ? 2 * 12 * 2 * PLAIN_BOX : 0u);
    }
    // No other level has them, hot or not.
    for (std::size_t level : {0u, 2u, 3u}) {
        Game g = Game::for_level(level);
        g.run.clock = 4.5f;
        EXPECT_EQ(count_color(build_overview(g).world, glm::vec4(1.0f, 0.55f, 0.04f, 3.0f)), 0u) << level;
    }
}

TEST(DrownedQuarter, BuildingsFollowTheirIndex) {
    struct Case {
        int j;
        float height;
        int rows;
        bool spire;
        float radius;
    };
    const Case cases[] = {
        {0, 4.0f, 2, true, 39.0f},
        {3, 14.0f, 7, false, 51.0f},  // (7 * 3) mod 11 = 10
        {4, 10.0f, 5, true, 39.0f},   // 28 mod 11 = 6
        {35, 7.0f, 3, false, 51.0f},  // 245 mod 11 = 3
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.j);
        const scene::Building b = scene::drowned_building(c.j);
        EXPECT_EQ(b.height, c.height);
        EXPECT_EQ(b.window_rows, c.rows);
        EXPECT_EQ(b.spire, c.spire);
        EXPECT_NEAR(std::hypot(b.base.x, b.base.z), c.radius, 1e-4f);
    }
}

TEST(DrownedQuarter, EveryWindowRowIsLit) {
    std::size_t windows = 0;
    for (int j = 0; j < 36; ++j)
        windows += 3 * static_cast<std::size_t>(scene::drowned_building(j).window_rows);
    const glm::vec4 window{0.5f, 0.3f, 0.12f, 0.3f};
    EXPECT_EQ(count_color(build_overview(Game::for_level(0)).world, window), windows * PLAIN_BOX);
}

TEST(TempestCitadel, StormRodRidesOnTheGiant) {
    constexpr glm::vec4 ACCENT{0.45f, 0.24f, 1.0f, 2.5f};
    Game g = Game::for_level(2);
    const glm::vec3 before = scene_test::mean_of_color(build_overview(g).world, ACCENT);
    g.giant.root += glm::vec3(4.0f, 0.0f, -3.0f);
    const glm::vec3 after = scene_test::mean_of_color(build_overview(g).world, ACCENT);
    // Only the rod's sphere moves with the giant among the accent-lit parts.
    const float lit = static_cast<float>(count_color(build_overview(g).world, ACCENT));
    EXPECT_NEAR((after.x - before.x) * lit, 4.0f * 960.0f, 0.5f);
    EXPECT_NEAR((after.z - before.z) * lit, -3.0f * 960.0f, 0.5f);
}

TEST(LevelAccent, PerLevel) {
    EXPECT_EQ(scene::level_accent(0), scene::CYAN_GLOW);
    EXPECT_EQ(scene::level_accent(1), glm::vec4(1.0f, 0.22f, 0.025f, 2.5f));
    EXPECT_EQ(scene::level_accent(2), glm::vec4(0.45f, 0.24f, 1.0f, 2.5f));
    EXPECT_EQ(scene::level_accent(3), scene::CYAN_GLOW);
}

}  // namespace
