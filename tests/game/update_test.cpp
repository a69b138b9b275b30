#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "game/game.h"
#include "game/math.h"
#include "helpers.h"

namespace game {
namespace {

using test_util::looking_at;
using test_util::one_step;
using test_util::prop_at;
using test_util::quiet_fight;

// Clock after n steps from 0, summed the way the step sums it.
float clock_after(int n) {
    float c = 0.0f;
    for (int i = 0; i < n; ++i) c += DT;
    return c;
}

TEST(FrameUpdate, RunsAsManyStepsAsTheTimePaysForUpToTwelve) {
    struct Case {
        float dt;
        int frames;
        int steps;
    };
    const Case cases[] = {
        {0.5f, 1, 12},
        {0.1f, 1, 12},
        {-1.0f, 1, 0},
        {std::numeric_limits<float>::quiet_NaN(), 1, 0},
        {1.0f / 60.0f, 10, 20},
        {DT, 7, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dt);
        Game g = quiet_fight(0);
        for (int i = 0; i < c.frames; ++i) g.update(Input{}, c.dt);
        EXPECT_EQ(g.clock, clock_after(c.steps));
        EXPECT_GE(g.accumulator, 0.0f);
        EXPECT_LT(g.accumulator, DT);
    }
}

TEST(FrameUpdate, NothingChangesOutsideTheFight) {
    Input all;
    all.target = 1;
    all.move_x = 1.0f;
    all.aim = glm::vec3(3.0f, 1.0f, 2.0f);
    all.magnet = all.throw_ = all.drop = all.dash = all.jump = all.sprint = all.use_key = all.anchor = true;
    for (Phase phase : {Phase::Title, Phase::Won, Phase::Lost}) {
        Game g = Game::for_level(3);
        g.phase = phase;
        g.held = 0;
        Game before = g;
        g.update(all, 0.05f);
        EXPECT_EQ(g, before);
    }
}

// The throw picks a flight time from the distance and the hold, and aims a
// ballistic arc at the target point.
TEST(Throw, FlightTimeFollowsDistanceWithinItsClampAndTheArcLands) {
    struct Case {
        float distance;
        float flight;
    };
    const Case cases[] = {{30.0f, 30.0f / 22.0f}, {40.0f, 1.4f}, {2.0f, 0.18f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        Game g = quiet_fight(0);
        g.player = glm::vec3(-20.0f, 0.0f, 20.0f);
        g.props.push_back(prop_at(PropKind::Scrap, glm::vec3(-20.0f, 2.0f, 20.0f)));
        g.held = 0;
        Input in = looking_at(glm::vec3(-20.0f + c.distance, 0.0f, 20.0f));
        in.throw_ = true;
        one_step(g, in);

        const Prop& p = g.props[0];
        EXPECT_FALSE(g.held);
        EXPECT_TRUE(p.flying);
        EXPECT_EQ(g.throws, 1u);
        EXPECT_NEAR(p.vel.x, c.distance / c.flight, 1e-3);
        EXPECT_NEAR(p.vel.z, 0.0f, 1e-6);

        int steps = 1;
        while (g.props[0].flying && steps < 400) {
            one_step(g, looking_at(in.aim));
            ++steps;
        }
        EXPECT_NEAR(static_cast<float>(steps) * DT, c.flight, 0.05f);
        EXPECT_NEAR(g.props[0].pos.x, -20.0f + c.distance, 0.5f);
        EXPECT_EQ(g.banner, "MISS - CHAIN RESET");
    }
}

TEST(Throw, LongerHoldsThrowFasterAndTheTargetWinsOverTheAim) {
    Game g = quiet_fight(0);
    g.player = glm::vec3(0.0f, 0.0f, 20.0f);
    g.props.push_back(prop_at(PropKind::Scrap, glm::vec3(0.0f, 2.0f, 18.0f)));
    g.held = 0;
    g.hold_time = FULL_HOLD;
    Input in = looking_at(glm::vec3(20.0f, 0.0f, 0.0f));
    in.target = CANNON_NODE;
    in.throw_ = true;
    g.update(in, 0.0f);
    glm::vec3 cannon = g.weak_point(CANNON_NODE);
    float flight = std::clamp(horizontal_distance(glm::vec3(0.0f, 2.0f, 18.0f), cannon) / 37.0f, 0.18f, 1.4f);
    EXPECT_NEAR(g.props[0].vel.z, (cannon.z - 18.0f) / flight, 1e-3);
    EXPECT_NEAR(g.props[0].vel.y, (cannon.y - 2.0f) / flight + 8.5f * flight, 1e-3);
    EXPECT_EQ(g.hold_time, 0.0f);
}

// Press and release in one frame: the held prop is thrown, then the magnet
// (still down) looks for metal again in the same update.
TEST(Throw, PressAndReleaseTogetherThrowsAndGrabsAgain) {
    Game g = quiet_fight(0);
    g.props.push_back(prop_at(PropKind::Scrap, glm::vec3(1.25f, 1.85f, 15.3f)));
    g.held = 0;
    Input in = looking_at(glm::vec3(0.0f, 0.0f, -20.0f));
    in.magnet = true;
    in.throw_ = true;
    g.update(in, 0.0f);
    EXPECT_FALSE(g.held);
    EXPECT_TRUE(g.props[0].flying);
    EXPECT_EQ(g.message, "GET CLOSER TO METAL - MAGNET RANGE 10M");

    Game h = quiet_fight(0);
    h.props.push_back(prop_at(PropKind::Scrap, glm::vec3(1.25f, 1.85f, 15.3f)));
    h.props.push_back(prop_at(PropKind::Scrap, glm::vec3(-6.0f, 0.65f, 18.0f)));
    h.held = 0;
    Input again = looking_at(glm::vec3(-6.0f, 0.65f, 18.0f));
    again.magnet = true;
    again.throw_ = true;
    h.update(again, 0.0f);
    EXPECT_EQ(h.held, std::optional<std::size_t>(1));
    EXPECT_TRUE(h.props[0].flying);
    EXPECT_EQ(h.throws, 1u);
}

TEST(Grab, TheBestCandidateByScoreWithTheHeartFavoured) {
    Game g = quiet_fight(0);
    g.props.push_back(prop_at(PropKind::Scrap, glm::vec3(0.0f, 0.65f, 7.5f)));  // beyond the magnet
    g.props.push_back(prop_at(PropKind::Scrap, glm::vec3(0.0f, 0.65f, 15.0f)));
    g.props.push_back(prop_at(PropKind::Scrap, glm::vec3(0.0f, 0.65f, 15.0f)));  // same score: loses
    EXPECT_EQ(g.candidate(glm::vec3(0.0f, 0.0f, 12.0f)), std::optional<std::size_t>(1));
    EXPECT_EQ(g.candidate(glm::vec3(0.0f, 0.0f, 0.0f)), std::nullopt);  // all farther than 5 m from the aim

    g.props.push_back(prop_at(PropKind::Heart, glm::vec3(2.0f, 0.65f, 14.0f)));
    EXPECT_EQ(g.candidate(glm::vec3(0.0f, 0.0f, 15.0f)), std::optional<std::size_t>(3));

    Input in = looking_at(glm::vec3(0.0f, 0.0f, 15.0f));
    in.magnet = true;
    g.update(in, 0.0f);
    EXPECT_EQ(g.held, std::optional<std::size_t>(3));
    EXPECT_TRUE(g.carrying_heart);
    EXPECT_EQ(g.magnet_pulse, 1.0f);
}

TEST(Grab, AShellCloseByKeepsTheButtonForTheCatch) {
    Game g = quiet_fight(0);
    g.props.push_back(prop_at(PropKind::Scrap, glm::vec3(0.0f, 0.65f, 15.0f)));
    g.bolts.push_back(Bolt{glm::vec3(0.0f, 1.0f, 13.0f), glm::vec3(0.0f)});
    Input in = looking_at(glm::vec3(0.0f, 0.0f, 15.0f));
    in.magnet = true;
    g.update(in, 0.0f);
    EXPECT_FALSE(g.held);
    EXPECT_EQ(g.since_press, 0.0f);
}

TEST(Dash, RefusedWhileCoolingDownEvenAfterTheDashEnded) {
    Game g = quiet_fight(0);
    g.dash_cooldown = 0.5f;
    Input in;
    in.dash = true;
    one_step(g, in);
    EXPECT_EQ(g.dash_time, 0.0f);
    EXPECT_EQ(g.invulnerable, 0.0f);

    g.dash_cooldown = 0.0f;
    one_step(g, in);
    EXPECT_EQ(g.dash_time, 0.23f - DT);
    EXPECT_EQ(g.dash_cooldown, 1.15f - DT);
    EXPECT_EQ(g.invulnerable, 0.32f - DT);
}

TEST(Jump, OnFlatLevelsOnlyTheFeetHeightCounts) {
    struct Case {
        float y;
        float vertical_speed;
        bool jumps;
    };
    const Case cases[] = {{0.0f, 0.0f, true}, {0.001f, -3.0f, true}, {0.01f, -3.0f, false}, {2.0f, 1.0f, false}};
    for (std::size_t level : {0u, 1u, 2u}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << level << " " << c.y);
            Game g = quiet_fight(level);
            g.player.y = c.y;
            g.vertical_speed = c.vertical_speed;
            Input in;
            in.jump = true;
            g.update(in, 0.0f);
            EXPECT_EQ(g.vertical_speed == 8.8f, c.jumps);
        }
    }
}

TEST(PortKeys, CraneLeverOnceThenTheHatch) {
    Game g = quiet_fight(3);
    g.player = glm::vec3(-20.0f, CRANE_PLATFORM, 4.0f);
    Input c;
    c.use_key = true;
    g.update(c, 0.0f);
    ASSERT_TRUE(g.sabotage_at);
    EXPECT_EQ(g.score, 300u);
    EXPECT_EQ(g.banner, "CRANE SABOTAGE");
    EXPECT_EQ(g.message, "COUNTERWEIGHT RELEASED - CROSS THE GANTRY");
    g.clock = 5.0f;
    g.message = "";
    g.update(c, 0.0f);
    EXPECT_EQ(*g.sabotage_at, 0.0f);
    EXPECT_EQ(g.score, 300u);
    EXPECT_EQ(g.message, "");

    Game h = quiet_fight(3);
    h.player = h.giant + glm::vec3(0.0f, DECK_HEIGHT, 8.0f);
    h.update(c, 0.0f);
    EXPECT_EQ(h.message, "HATCH LOCKED - BREAK ARMOR OR CONNECT A SALVAGE BRIDGE");
    EXPECT_FALSE(h.heart_free);

    h.nodes[1] = 0.0f;
    h.update(c, 0.0f);
    EXPECT_TRUE(h.heart_free);
    EXPECT_EQ(h.nodes[2], 0.0f);
    ASSERT_TRUE(h.heart_at);
    EXPECT_EQ(h.props.back().kind, PropKind::Heart);
    EXPECT_EQ(h.message, "HEART FREE - GANTRY FALLS IN 7S - ESCAPE NORTH");
}

TEST(PortKeys, RightButtonSetsPlatesIntoTheSocketAndAcrossTheCanal) {
    struct Case {
        glm::vec3 where;
        PropKind kind;
        int slot;  // -1: a plain drop
        const char* banner;
    };
    const Case cases[] = {
        {{18.0f, 6.0f, 8.0f}, PropKind::Plate, 0, "SALVAGE ROUTE OPEN"},
        {{1.0f, 0.0f, -9.0f}, PropKind::Plate, 1, "ESCAPE SHORTCUT"},
        {{18.0f, 6.0f, 8.0f}, PropKind::Scrap, -1, ""},
        {{5.0f, 0.0f, 10.0f}, PropKind::Plate, -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        Game g = quiet_fight(3);
        g.player = c.where;
        g.props.push_back(prop_at(c.kind, c.where + glm::vec3(0.0f, 1.85f, -2.7f)));
        g.held = 0;
        Input in;
        in.drop = true;
        in.throw_ = true;  // the right button wins
        g.update(in, 0.0f);
        EXPECT_FALSE(g.held);
        EXPECT_FALSE(g.props[0].flying);
        EXPECT_EQ(g.throws, 0u);
        EXPECT_EQ(g.banner, c.banner);
        if (c.slot >= 0) {
            EXPECT_EQ(g.bridges[c.slot], std::optional<std::size_t>(0));
            EXPECT_EQ(g.score, 250u);
        } else {
            EXPECT_FALSE(g.bridges[0] || g.bridges[1]);
            EXPECT_EQ(g.props[0].vel, g.facing * 2.0f);
        }
    }
}

}  // namespace
}  // namespace game
