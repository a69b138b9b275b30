/*
 * Checks how app::prepare turns options into a starting game, pilot and coach. The time option is
 * cut into fixed steps of 1/120 s, which the tests replay by hand through Game::update with the
 * same inputs and then compare with what prepare returned. Whole games are compared for equality,
 * so both sides must make the same updates in the same order, starting from begin().
 */
#include "main/prepare.h"

#include <gtest/gtest.h>

namespace {

using app::Options;
using game::Phase;

// Part steps are dropped, not rounded: 0.008 s is 0.96 of a step and gives 0, while 0.1 s gives
// 12.
TEST(Prepare, AdvanceSteps) {
    struct Case {
        float time;
        std::uint32_t steps;
    };
    const Case cases[] = {
        {0.0f, 0},       {0.008f, 0},   {1.0f / 120.0f, 1}, {0.5f, 60},
        {1.0f, 120},     {2.5f, 300},   {0.1f, 12},         {300.0f, 36000},
    };
    for (const Case& c : cases) EXPECT_EQ(app::advance_steps(c.time), c.steps) << c.time;
}

TEST(Prepare, WhatStartsTheFight) {
    struct Case {
        Options options;
        bool fights;
    };
    Options plain;
    Options tour;
    tour.tour = true;
    Options tiny_time;
    tiny_time.time = 0.001f;  // no step at all, but above zero
    Options capture_last;
    capture_last.capture = true;
    Options title_after;
    title_after.time = 1.0f;
    title_after.title = true;
    // The title wins over the time: title_after asks for 1 s of play, yet ends outside
    // Phase::Fight.
    const Case cases[] = {
        {plain, false}, {tour, true}, {tiny_time, true}, {capture_last, true}, {title_after, false},
    };
    for (const Case& c : cases) {
        app::Prepared run = app::prepare(c.options);
        EXPECT_EQ(run.game.run.phase == Phase::Fight, c.fights)
            << "tour=" << c.options.tour << " time=" << c.options.time
            << " capture=" << c.options.capture << " title=" << c.options.title;
        EXPECT_EQ(run.game.run.level, c.options.level);
    }
}

// 0.001 s is 0.12 of a step, so the game must equal one that has just begun, with no update run.
TEST(Prepare, TinyTimeFightsWithoutAdvancing) {
    Options o;
    o.level = 0;
    o.time = 0.001f;
    app::Prepared run = app::prepare(o);
    game::Game begun = game::Game::for_level(0);
    begun.begin();
    EXPECT_EQ(run.game, begun);
}

TEST(Prepare, AdvanceFollowsThePilotOrStandsStill) {
    Options o;
    o.level = 0;
    o.time = 0.5f;

    // The same 60 fixed steps done by hand, with the pilot and without.
    game::Game piloted = game::Game::for_level(0);
    piloted.begin();
    // Copied after begin(), so both games start from one state and differ only in the input they
    // are given.
    game::Game idle = piloted;
    app::Pilot pilot;
    for (int i = 0; i < 60; ++i) {
        piloted.update(pilot.input(piloted, game::DT), game::DT);
        idle.update(game::Input{}, game::DT);
    }

    app::Prepared run = app::prepare(o);
    EXPECT_EQ(run.game, piloted);
    EXPECT_EQ(run.pilot, pilot) << "the pilot keeps its state for a tour";
    // The clock adds up 60 float steps, so it is compared within a tolerance.
    EXPECT_NEAR(run.game.run.clock, 0.5f, 0.001f);

    o.idle = true;
    app::Prepared still = app::prepare(o);
    EXPECT_EQ(still.game, idle);
    EXPECT_NE(still.game.player.pos, run.game.player.pos) << "the pilot moves, the idle player does not";
}

// A player standing still through the advance is beaten in it: the defeat
// card's recap counts every hit the advance dealt, as the window's coach
// counts the frames it plays, and says how long the fight lasted.
TEST(Prepare, TheAdvanceIsRecappedAsIfItHadBeenPlayed) {
    Options o;
    o.level = 0;
    o.time = 40.0f;
    o.idle = true;
    const app::Prepared run = app::prepare(o);
    ASSERT_EQ(run.game.run.phase, Phase::Lost) << "standing still on level 1 loses within 40 s";

    // The same frames watched by hand, one by one.
    game::Game g = game::Game::for_level(0);
    g.begin();
    guide::Coach watched;
    // The coach looks at the begun game once before the first update, so 40 s makes 4800 steps but
    // 4801 looks. The loop does not stop at the defeat.
    watched.observe(g, game::Input{});
    for (std::uint32_t i = 0; i < app::advance_steps(o.time); ++i) {
        g.update(game::Input{}, game::DT);
        watched.observe(g, game::Input{});
    }
    scene::Guidance by_hand;
    watched.fill(by_hand, g);
    scene::Guidance recap;
    run.coach.fill(recap, run.game);
    ASSERT_EQ(recap.recap.size(), 3u);
    EXPECT_EQ(recap.recap, by_hand.recap);
    EXPECT_TRUE(recap.recap[0].starts_with("HIT BY ")) << recap.recap[0];
    std::uint32_t hits = 0;
    for (std::size_t h = 0; h < guide::HARM_COUNT; ++h) hits += run.coach.harm_count(static_cast<guide::Harm>(h));
    EXPECT_GE(hits, 3u) << "100 health is more than two hits";
}

TEST(Prepare, RouteReachesThePilot) {
    Options o;
    o.route = 3;
    EXPECT_EQ(app::prepare(o).pilot.route, 3u);
}

TEST(Prepare, TitleReplacesTheAdvancedGame) {
    Options o;
    o.level = 1;
    o.time = 0.25f;
    o.title = true;
    // 0.25 s would be 30 steps of fight, but the result equals the untouched second level (levels
    // count from 0 here).
    app::Prepared run = app::prepare(o);
    EXPECT_EQ(run.game, game::Game::for_level(1));
}

}  // namespace
