#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "game/game.h"
#include "main/verify.h"

namespace app {
namespace {

TEST(ValueForms, ShortestRoundTripNumbersPositionsAndOptionals) {
    struct Case {
        float value;
        const char* natural;
        const char* fraction;
    };
    const Case cases[] = {
        {100.0f, "100", "100.0"},      {37.5f, "37.5", "37.5"},   {1e-5f, "0.00001", "0.00001"},
        {90.60003f, "90.60003", "90.60003"}, {0.0f, "0", "0.0"}, {-2.25f, "-2.25", "-2.25"},
        {0.1f, "0.1", "0.1"},          {16777216.0f, "16777216", "16777216.0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(natural(c.value), c.natural);
        EXPECT_EQ(with_fraction(c.value), c.fraction);
    }
    const float nodes[3] = {150.0f, 0.0f, 12.5f};
    EXPECT_EQ(triple(nodes), "[150.0, 0.0, 12.5]");
    EXPECT_EQ(position(glm::vec3(-3.25f, 0.0f, 18.0f)), "Vec3(-3.25, 0.0, 18.0)");
    EXPECT_EQ(optional_index(std::nullopt), "None");
    EXPECT_EQ(optional_index(std::optional<std::size_t>(3)), "Some(3)");
}

TEST(ReportLines, AnUnfinishedRouteAndAnIdleDeath) {
    game::Game g = game::Game::for_level(0);
    g.begin();
    g.run.clock = 299.996f;  // rounds up to two decimals
    g.player.health = 37.5f;
    g.giant.hp[0] = 0.0f;
    EXPECT_EQ(route_line(g, 1),
              "VERIFY level=1 route=1 phase=Fight t=300.00 hp=37.5 score=0 rank=- nodes=[0.0, 130.0, 200.0] "
              "throws=0 hits=0\n");
    g.run.level = 2;
    g.run.clock = 17.734f;
    EXPECT_EQ(idle_line(g), "VERIFY level=3 idle death 17.73s\n");
}

// The scripted routes of the first three levels are fixed by the rules and
// the seed: any change in the simulation's arithmetic or order shows here.
TEST(Verification, FirstThreeLevelsReportTheirKnownOutcomes) {
    const char* expected[3] = {
        "VERIFY level=1 route=0 phase=Won t=19.94 hp=100 score=9160 rank=S nodes=[0.0, 130.0, 0.0] throws=10 hits=10\n"
        "VERIFY level=1 route=1 phase=Won t=18.34 hp=88 score=7979 rank=A nodes=[150.0, 0.0, 0.0] throws=9 hits=9\n"
        "VERIFY level=1 idle death 28.02s\n",
        "VERIFY level=2 route=0 phase=Won t=24.41 hp=100 score=11195 rank=S nodes=[0.0, 160.0, 0.0] throws=12 hits=12\n"
        "VERIFY level=2 route=1 phase=Won t=19.37 hp=100 score=8800 rank=S nodes=[180.0, 0.0, 0.0] throws=8 hits=8\n"
        "VERIFY level=2 idle death 22.63s\n",
        "VERIFY level=3 route=0 phase=Won t=24.46 hp=100 score=10125 rank=A nodes=[0.0, 0.0, 0.0] throws=12 hits=12\n"
        "VERIFY level=3 route=1 phase=Won t=29.67 hp=88 score=12944 rank=A nodes=[0.0, 0.0, 0.0] throws=15 hits=15\n"
        "VERIFY level=3 idle death 17.73s\n",
    };
    for (std::size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        ::testing::internal::CaptureStderr();
        std::optional<std::string> error = verify_level(k);
        std::string printed = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(error, std::nullopt);
        EXPECT_EQ(printed, expected[k]);
    }
}

// The whole run plays its runs side by side but reports them in the fixed
// order: the same bytes as the levels played one after another.
TEST(Verification, TheWholeRunReportsAsTheLevelsInTurn) {
    std::string in_turn;
    for (std::size_t k = 0; k < game::LEVEL_COUNT; ++k) {
        LevelReport report;
        EXPECT_EQ(verify_level(k, report), std::nullopt);
        in_turn += report.lines;
    }
    ::testing::internal::CaptureStderr();
    const std::optional<std::string> error = run_verification();
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(error, std::nullopt);
    EXPECT_EQ(printed, in_turn);
    // The contract of the game's four levels: a report of 22 lines.
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 22);
}

}  // namespace
}  // namespace app
