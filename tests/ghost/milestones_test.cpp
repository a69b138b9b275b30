/*
 * Checks when a milestone counts as passed, first on hand-set game states and then on whole runs
 * played by a pilot. The state tests change a few facts of a game that has begun and ask
 * game::passed for each milestone. The route test feeds pilot input into Game::update and gives
 * the states before and after each update to milestones_between and to a RunSplits, then compares
 * both records with the route's expected milestones. Indices are positions in one level's own
 * milestone list, so an index has no meaning without its level.
 */
#include "game/milestones.h"

#include <array>
#include <vector>

#include <gtest/gtest.h>

#include "game/game.h"
#include "ghost/splits.h"
#include "pilots/pilot.h"

namespace {

using game::Game;
using game::Milestone;

std::vector<Milestone> milestones_of(std::size_t level) {
    std::vector<Milestone> out;
    for (const auto& e : game::level_milestones(level)) out.push_back(e.milestone);
    return out;
}

// Walks the level's list because the same milestone can sit at different positions on different
// levels; nullopt means the level does not list it at all.
std::optional<std::size_t> position(std::size_t level, Milestone m) {
    const auto list = game::level_milestones(level);
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].milestone == m) return i;
    }
    return std::nullopt;
}

TEST(Milestones, EachConditionReadsItsOwnFact) {
    struct Case {
        const char* name;
        std::size_t level;
        void (*change)(Game&);
        // The complete set for the state: a milestone left out of it is expected not to be passed,
        // so each case also checks that one fact does not set off another.
        std::vector<Milestone> passed;
    };
    const std::vector<Case> cases = {
        {"fresh fight", 0, [](Game&) {}, {}},
        {"leg broken", 0, [](Game& g) { g.giant.hp[game::LEG_NODE] = 0.0f; },
         {Milestone::FirstModule, Milestone::HeartExposed}},
        {"cannon broken counts as the first module", 1,
         [](Game& g) { g.giant.hp[game::CANNON_NODE] = 0.0f; },
         {Milestone::FirstModule, Milestone::HeartExposed}},
        {"both modules", 2,
         [](Game& g) {
             g.giant.hp[game::LEG_NODE] = 0.0f;
             g.giant.hp[game::CANNON_NODE] = 0.0f;
         },
         {Milestone::FirstModule, Milestone::SecondModule, Milestone::HeartExposed}},
        {"one module does not expose the citadel's heart", 2,
         [](Game& g) { g.giant.hp[game::LEG_NODE] = 0.0f; }, {Milestone::FirstModule}},
        {"socket plate exposes the port's heart", 3, [](Game& g) { g.port.bridges[0] = 0; },
         {Milestone::HeartExposed}},
        {"boarded", 3, [](Game& g) { g.port.boarded = true; }, {Milestone::Boarded}},
        {"gravity node", 3,
         [](Game& g) {
             // A destroyed node leaves two facts, its hit points at zero and the clock at which
             // the collapse began, so the case sets both.
             g.giant.hp[game::GRAVITY_NODE] = 0.0f;
             g.port.collapse_at = 3.0f;
         },
         {Milestone::GravityNode, Milestone::HeartExposed}},
        {"heart free", 0, [](Game& g) { g.giant.heart_free = true; }, {Milestone::HeartFree}},
        {"won", 0, [](Game& g) { g.run.phase = game::Phase::Won; }, {Milestone::Won}},
    };
    // Must name every milestone by hand. One missing here would never be asked about, neither as
    // passed nor as wrongly passed.
    const std::array all{Milestone::FirstModule, Milestone::SecondModule, Milestone::HeartExposed,
                         Milestone::HeartFree,   Milestone::Boarded,      Milestone::GravityNode,
                         Milestone::Won};
    for (const Case& c : cases) {
        Game g = Game::for_level(c.level);
        g.begin();
        c.change(g);
        for (Milestone m : all) {
            bool expected = std::find(c.passed.begin(), c.passed.end(), m) != c.passed.end();
            EXPECT_EQ(game::passed(g, m), expected) << c.name << " / " << game::milestone_key(m);
        }
    }
}

TEST(Milestones, LevelListsEndWithTheWinAndKeepTheirSegmentsInOrder) {
    for (std::size_t level = 0; level < 4; ++level) {
        const auto list = game::level_milestones(level);
        ASSERT_FALSE(list.empty());
        // The route test sizes its report array by MAX_MILESTONES and indexes it by list position,
        // so a longer list would write past its end.
        ASSERT_LE(list.size(), game::MAX_MILESTONES);
        EXPECT_EQ(list.back().milestone, Milestone::Won);
        EXPECT_TRUE(list.back().segment);
        EXPECT_TRUE(position(level, Milestone::HeartFree).has_value());
    }
    EXPECT_TRUE(position(3, Milestone::Boarded).has_value());
    EXPECT_TRUE(position(3, Milestone::GravityNode).has_value());
    EXPECT_FALSE(position(0, Milestone::Boarded).has_value());
    EXPECT_EQ(game::milestone_name(Milestone::Won, 3), "BOAT");
    // A level number past the last one, here 7, gets the list of the last level, 3.
    EXPECT_EQ(milestones_of(7), milestones_of(3));
}

struct RouteCase {
    std::size_t level;
    std::uint32_t route;
    // Order does not matter here, since the vector is only searched. It is compared over the
    // level's list, so a milestone the list lacks has no row to check.
    std::vector<Milestone> expected;  // the milestones this route passes
};

class PilotRoute : public ::testing::TestWithParam<RouteCase> {};

// Plays the route frame by frame and checks what the splits see: each
// milestone reported by exactly one frame, the segment milestones all passed
// in list order, the win last and at the run's final clock.
TEST_P(PilotRoute, PassesItsMilestonesOnceEachInOrder) {
    const RouteCase c = GetParam();
    Game g = Game::for_level(c.level);
    g.begin();
    app::Pilot pilot;
    pilot.route = c.route;
    ghost::RunSplits run = ghost::start_splits(c.level);
    ghost::RunSplits from_after_only = ghost::start_splits(c.level);  // the window's way
    std::array<int, game::MAX_MILESTONES> reports{};
    std::vector<std::size_t> order;
    // The frame cap ends a run in which the pilot gets stuck; the phase is then still Fight and
    // the check for Won below fails instead of the test hanging.
    for (int frame = 0; frame < 36000 && g.run.phase == game::Phase::Fight; ++frame) {
        // update changes g in place, so the earlier state has to be copied first; without it there
        // is no pair to compare.
        const Game before = g;
        // Frames 0, 3, 6 and so on pass one DT and the others two, so three frames pass five DT
        // and a milestone can fall in a short or a long frame.
        const float dt = frame % 3 == 0 ? game::DT : 2.0f * game::DT;  // uneven frames
        g.update(pilot.input(g, dt), dt);
        const game::Passed crossed = game::milestones_between(before, g);
        for (std::size_t k = 0; k < crossed.count; ++k) {
            reports[crossed.index[k]] += 1;
            order.push_back(crossed.index[k]);
        }
        run.note(before, g);
        from_after_only.note(g);
    }
    // Noting only the later state must give the same times as noting the pair, so a caller that
    // keeps no earlier state loses nothing.
    EXPECT_EQ(from_after_only, run);
    // Stops here on a lost or unfinished run, because the checks below look for a win and its
    // time.
    ASSERT_EQ(g.run.phase, game::Phase::Won);

    const auto list = game::level_milestones(c.level);
    for (std::size_t i = 0; i < list.size(); ++i) {
        const bool expected =
            std::find(c.expected.begin(), c.expected.end(), list[i].milestone) != c.expected.end();
        EXPECT_EQ(reports[i], expected ? 1 : 0) << game::milestone_key(list[i].milestone);
        EXPECT_EQ(run.ms[i].has_value(), expected) << game::milestone_key(list[i].milestone);
        if (list[i].segment) {
            EXPECT_TRUE(expected) << "segment milestones are never skipped";
        }
    }
    // Reported in time order, and the segment milestones in list order.
    std::uint32_t last = 0;
    std::optional<std::size_t> last_segment;
    for (std::size_t i : order) {
        EXPECT_GE(*run.ms[i], last);
        last = *run.ms[i];
        if (list[i].segment) {
            if (last_segment) {
                // Strictly greater, so a segment milestone may neither come before an earlier one
                // in the list nor appear twice. Milestones that end no segment are left out of
                // this comparison.
                EXPECT_GT(i, *last_segment);
            }
            last_segment = i;
        }
    }
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(list[order.back()].milestone, Milestone::Won);
    EXPECT_EQ(*run.ms[order.back()], ghost::clock_ms(g.run.clock));
}

using M = Milestone;
INSTANTIATE_TEST_SUITE_P(
    EveryRoute, PilotRoute,
    ::testing::Values(
        RouteCase{0, 0, {M::FirstModule, M::HeartFree, M::Won}},
        RouteCase{0, 1, {M::FirstModule, M::HeartFree, M::Won}},
        RouteCase{1, 0, {M::FirstModule, M::HeartFree, M::Won}},
        RouteCase{1, 1, {M::FirstModule, M::HeartFree, M::Won}},
        RouteCase{2, 0, {M::FirstModule, M::SecondModule, M::HeartFree, M::Won}},
        RouteCase{2, 1, {M::FirstModule, M::SecondModule, M::HeartFree, M::Won}},
        RouteCase{3, 0, {M::Boarded, M::FirstModule, M::HeartExposed, M::HeartFree, M::Won}},
        RouteCase{3, 1, {M::Boarded, M::FirstModule, M::HeartExposed, M::HeartFree, M::Won}},
        RouteCase{3, 2, {M::Boarded, M::HeartExposed, M::HeartFree, M::Won}},
        RouteCase{3, 3, {M::Boarded, M::GravityNode, M::HeartExposed, M::HeartFree, M::Won}}),
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores and must differ from each
        // other. The level is shown counted from 1: level 3 with route 2 becomes L4route2.
        return "L" + std::to_string(info.param.level + 1) + "route" + std::to_string(info.param.route);
    });

// The pair runs backwards, from a broken module and a free heart to a fight just begun. It must
// report nothing, or a restart would put splits into the new attempt.
TEST(Milestones, ARestartIsNoMilestone) {
    Game g = Game::for_level(0);
    g.begin();
    g.giant.hp[0] = 0.0f;
    g.giant.heart_free = true;
    Game restarted = g;
    restarted.begin();
    EXPECT_EQ(game::milestones_between(g, restarted).count, 0u);
}

}  // namespace
