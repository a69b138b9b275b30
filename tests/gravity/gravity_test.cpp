/*
 * Tests the harbor's gravity cycle, its slam and the anchors by setting a port game to a chosen
 * clock and calling the step functions directly. The lift, from 0 to 1, follows from the clock,
 * and the lift times DECK_HEIGHT is how high the floating blocks stand. The step functions take
 * the lift from before the clock moved and compare it with the present one to find the movement. A
 * caller must therefore read harbor_lift first, then advance the clock, then step.
 */
#include <bit>
#include <cmath>
#include <cstdint>
#include <string_view>

#include <gtest/gtest.h>

#include "../port/port_fixture.h"
#include "gravity/gravity.h"
#include "port/walkway.h"

namespace game {
namespace {

using testing::cycle_clock;
using testing::port_game;

struct LiftCase {
    const char* name;
    // The run's clock, not the time into the cycle; cycle_clock converts the latter to the former.
    float clock;
    float lift;
    bool exposed;
};

// The rising values fit t*t*(3 - 2t) with t = (c - 3) / 4: at c = 5.2, t is 0.55 and the lift
// 0.3025 * 1.9 = 0.57475. Exposure does not follow from the lift alone, since at c = 13 the harbor
// is still fully up but the slam has closed the window. c = 29 repeats c = 5, one period of 24 s
// later.
TEST(HarborLift, CycleCurveAndExposureWindow) {
    const LiftCase cases[] = {
        {"before the cycle", 1.9f, 0.0f, false},
        {"surge", cycle_clock(1.0f), 0.0f, false},
        {"rising half way, still shielded", cycle_clock(5.0f), 0.5f, false},
        {"rising past 0.55", cycle_clock(5.2f), 0.57475f, true},
        {"fully lifted", cycle_clock(7.0f), 1.0f, true},
        {"just before the slam", cycle_clock(12.99f), 1.0f, true},
        {"slam begins", cycle_clock(13.0f), 1.0f, false},
        {"slam half way", cycle_clock(14.0f), 0.5f, false},
        {"idle", cycle_clock(16.0f), 0.0f, false},
        {"next cycle, rising half way", cycle_clock(29.0f), 0.5f, false},
    };
    for (const LiftCase& c : cases) {
        SCOPED_TRACE(c.name);
        Game g = port_game();
        g.run.clock = c.clock;
        EXPECT_NEAR(g.harbor_lift(), c.lift, 1e-4f);
        EXPECT_EQ(g.gravity_exposed(), c.exposed);
    }
}

// At c = 9 a standing node would be fully lifted and exposed, so the zeros here come from the
// level and from the broken node, not from the time.
TEST(HarborLift, OnlyOnThePortLevelAndWhileTheNodeStands) {
    Game other = Game::for_level(0);
    other.run.clock = cycle_clock(9.0f);
    EXPECT_EQ(other.harbor_lift(), 0.0f);
    EXPECT_FALSE(other.gravity_exposed());
    EXPECT_EQ(harbor_phase(other), HarborPhase::Idle);

    Game g = port_game();
    g.run.clock = cycle_clock(9.0f);
    g.giant.hp[GRAVITY_NODE] = 0.0f;
    EXPECT_EQ(g.harbor_lift(), 0.0f);
    EXPECT_FALSE(g.gravity_exposed());
    EXPECT_EQ(harbor_phase(g), HarborPhase::Idle);
}

TEST(HarborLift, CollapseLandsTheHarborInThreeSeconds) {
    Game g = port_game();
    g.giant.hp[GRAVITY_NODE] = 0.0f;
    g.port.collapse_at = 10.0f;
    // The fall starts from the lift at the moment of destruction, or the harbor would jump. Two
    // seconds in, t = 2/3 and 20/27 of the height is gone, which leaves 27/32 * 7/27 = 0.21875.
    g.port.collapse_lift = 27.0f / 32.0f;  // destroyed at c = 6
    const struct {
        float clock;
        float lift;
    } curve[] = {{10.0f, 27.0f / 32.0f}, {11.5f, 27.0f / 64.0f}, {12.0f, 0.21875f}, {13.0f, 0.0f},
                 {40.0f, 0.0f}};
    for (const auto& point : curve) {
        g.run.clock = point.clock;
        EXPECT_NEAR(g.harbor_lift(), point.lift, 1e-5f) << "clock " << point.clock;
    }
}

// The time into the cycle is the clock past the start taken modulo the
// period in [0, period), to the bit, on every side of the cycle's bounds.
TEST(HarborCycle, TimeIntoTheCycleIsTheClockPastTheStartModuloThePeriod) {
    const HarborCycle& h = HARBOUR.harbor;
    const float end_of_first = h.start + h.period;
    // nextafter gives the closest float on either side of a bound, where a rounding slip would put
    // the time into the wrong cycle.
    const float clocks[] = {0.0f,
                            h.start,
                            std::nextafter(h.start, 0.0f),
                            h.start + 1.0f / 120.0f,
                            std::nextafter(end_of_first, 0.0f),
                            end_of_first,
                            std::nextafter(end_of_first, 100.0f),
                            end_of_first + h.surge_end,
                            h.start + 3.0f * h.period + 0.25f,
                            299.99f,
                            -1.0f};
    for (const float clock : clocks) {
        SCOPED_TRACE(::testing::Message() << "clock " << clock);
        const float since = clock - h.start;
        float expected = std::fmod(since, h.period);
        // fmod keeps the sign of its first argument, so a clock before the start gives a negative
        // rest that has to be moved up by one period.
        if (expected < 0.0f) expected += h.period;
        // Adding the period to a tiny negative rest can round to the period itself, which lies
        // outside the half-open range, so it becomes 0.
        if (expected == h.period) expected = 0.0f;
        // Comparing the bits also tells 0.0 from -0.0, which compare equal as floats.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(harbor_cycle(h, clock)), std::bit_cast<std::uint32_t>(expected));
    }
    EXPECT_TRUE(std::isnan(harbor_cycle(h, NAN)));
}

TEST(HarborCycle, EachPhaseAnnouncesItselfOnce) {
    struct Case {
        float c;
        HarborPhase phase;
        std::string_view message;
        float shake;
    };
    const Case cases[] = {
        {0.5f, HarborPhase::Surge, "GRAVITY SURGE - HOLD G AT A CYAN ANCHOR", 0.0f},
        {4.0f, HarborPhase::Rising, "HARBOR RISING - RIDE THE FLOATING QUAY", 0.9f},
        {8.0f, HarborPhase::Exposed, "GRAVITY NODE EXPOSED - THROW CHARGED SALVAGE", 0.0f},
        {13.5f, HarborPhase::Slam, "GRAVITY SLAM - LEAVE THE LIFT LANE OR HOLD G", 0.8f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.c);
        Game g = port_game();
        g.run.clock = cycle_clock(c.c);
        g.display.message = "";
        const float lift = g.harbor_lift();
        step_harbor_cycle(g, lift);
        EXPECT_EQ(g.port.gravity_phase, c.phase);
        EXPECT_EQ(g.display.message, c.message);
        EXPECT_FLOAT_EQ(g.display.shake, c.shake);
        // the same phase a step later says nothing new
        g.display.message = "";
        g.display.shake = 0.0f;
        // The phase stored by the first step now equals the clock's phase, and that is what keeps
        // the message from being set again on every step.
        step_harbor_cycle(g, lift);
        EXPECT_EQ(g.display.message, "");
    }
    Game idle = port_game();
    idle.run.clock = cycle_clock(16.0f);
    // Leaving the slam for idle is a change of phase too, but it is stored without a message.
    idle.port.gravity_phase = HarborPhase::Slam;
    idle.display.message = "";
    step_harbor_cycle(idle, 0.0f);
    EXPECT_EQ(idle.port.gravity_phase, HarborPhase::Idle);
    EXPECT_EQ(idle.display.message, "");
}

// Steps the cycle through the slam one DT at a time, the way the game does.
struct SlamRun {
    int impacts = 0;
    float health = 0.0f;
};

// Starts at c = 12.5, before the slam, and ends at 15.5, when the harbor is down, so the whole
// fall is stepped through. The anchor is set by hand and stays set because step_anchors is not
// called here.
SlamRun run_slam(glm::vec3 player, bool anchored) {
    Game g = port_game();
    g.player.pos = player;
    if (anchored) g.port.anchor = 2;
    g.run.clock = cycle_clock(12.5f);
    g.port.gravity_phase = HarborPhase::Exposed;
    SlamRun run;
    while (g.run.clock < cycle_clock(15.5f)) {
        const float lift0 = g.harbor_lift();
        g.run.clock += DT;
        // Without clearing, sparks from an earlier step would be counted as another impact.
        g.effects.particles.clear();
        // Protection left over from a hit would hide a second one. With it removed, a repeated hit
        // would take another 28 and leave 44 instead of 72.
        g.player.invulnerable = 0.0f;
        step_harbor_cycle(g, lift0);
        // the impact throws up 75 sparks (a hurt adds its own 24)
        if (g.effects.particles.size() >= 75) ++run.impacts;
    }
    run.health = g.player.health;
    return run;
}

TEST(HarborCycle, SlamHitsTheLaneOnceAsTheQuayPassesLow) {
    const struct {
        const char* name;
        glm::vec3 player;
        bool anchored;
        float health;
    } cases[] = {
        {"on the lane", {-10.0f, 0.0f, 16.0f}, false, 72.0f},
        {"lane's south end", {-10.0f, 0.0f, 8.5f}, false, 72.0f},
        {"anchored on the lane", {-10.0f, 0.0f, 16.0f}, true, 100.0f},
        {"beside the lane", {-5.0f, 0.0f, 16.0f}, false, 100.0f},
        {"above the lane", {-10.0f, 2.5f, 16.0f}, false, 100.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SlamRun run = run_slam(c.player, c.anchored);
        // The quay comes down once wherever the player is; only the health depends on the place
        // and the anchor.
        EXPECT_EQ(run.impacts, 1);
        EXPECT_EQ(run.health, c.health);
    }
}

struct AnchorCase {
    const char* name;
    glm::vec3 player;
    glm::vec3 aim;
    float lift_clock;
    // Index of the anchor expected to lock, or nullopt when none may.
    std::optional<std::size_t> anchor;
};

// The view is tested before the distance. From (-13, 0, 15), anchor 2 is about 5.8 m away on the
// ground and anchor 0 about 6.3 m, so an aim between them takes 2, but an aim straight at anchor 0
// takes that one although it is farther. Within about 2.3 m the view no longer matters.
TEST(Anchors, NearestInReachAndInViewOrVeryClose) {
    const AnchorCase cases[] = {
        {"close, looking away", {-15.0f, 0.0f, 22.5f}, {-15.0f, 1.5f, 40.0f}, 0.0f, 0},
        {"five metres, looking at it", {-15.0f, 0.0f, 16.0f}, {-15.0f, 0.8f, 21.0f}, 0.0f, 0},
        {"five metres, looking away", {-15.0f, 0.0f, 16.0f}, {-15.0f, 1.5f, 0.0f}, 0.0f,
         std::nullopt},
        {"eight metres, looking at it", {15.0f, 0.0f, 13.0f}, {15.0f, 0.8f, 21.0f}, 0.0f,
         std::nullopt},
        {"just inside 2.3 m, behind", {0.0f, 0.0f, -5.0f}, {0.0f, 1.5f, 20.0f}, 0.0f, 4},
        {"just outside 2.3 m, behind", {0.0f, -0.1f, -4.75f}, {0.0f, 1.5f, 20.0f}, 0.0f,
         std::nullopt},
        {"nearest of two in view", {-13.0f, 0.0f, 15.0f}, {-12.5f, 0.75f, 20.5f}, 0.0f, 2},
        {"farther one alone in view", {-13.0f, 0.0f, 15.0f}, {-15.0f, 0.8f, 21.0f}, 0.0f, 0},
        {"block anchor risen with the lift", {-10.0f, DECK_HEIGHT, 19.0f}, {-10.0f, 11.0f, 20.0f},
         cycle_clock(9.0f), 2},
        {"deck anchor", {-8.0f, DECK_HEIGHT, 7.0f}, {-8.0f, 11.1f, 8.0f}, 0.0f, 3},
    };
    for (const AnchorCase& c : cases) {
        SCOPED_TRACE(c.name);
        Game g = port_game();
        g.player.pos = c.player;
        g.run.clock = c.lift_clock;
        Input in;
        in.anchor = true;
        in.aim = c.aim;
        step_anchors(g, in, g.harbor_lift());
        EXPECT_EQ(g.port.anchor, c.anchor);
        if (c.anchor) {
            // locking does not move the player; it holds them where they are
            EXPECT_NEAR(g.player.pos.x, c.player.x, 1e-5f);
            EXPECT_NEAR(g.player.pos.y, c.player.y, 1e-5f);
            EXPECT_NEAR(g.player.pos.z, c.player.z, 1e-5f);
            EXPECT_EQ(g.effects.magnet_pulse, 0.7f);
            // Time held counts from the locking step itself, so one call already gives one DT.
            EXPECT_EQ(g.port.anchored, DT);
        } else {
            EXPECT_EQ(g.port.anchored, 0.0f);
        }
    }
}

TEST(Anchors, BlockAnchorCarriesThePlayerUpAndReleaseLetsGo) {
    Game g = port_game();
    g.player.pos = {-10.0f, 0.0f, 20.0f};
    // The player arrives falling; locking has to clear this speed, or the fall would go on from it
    // after the release.
    g.player.vertical_speed = -3.0f;
    Input hold;
    hold.anchor = true;
    hold.aim = {-10.0f, 0.7f, 20.0f};
    g.run.clock = cycle_clock(3.0f);
    float lift0 = g.harbor_lift();
    step_anchors(g, hold, lift0);
    ASSERT_EQ(g.port.anchor, 2u);
    EXPECT_EQ(g.player.vertical_speed, 0.0f);
    while (g.run.clock < cycle_clock(7.5f)) {
        lift0 = g.harbor_lift();
        g.run.clock += DT;
        step_anchors(g, hold, lift0);
    }
    EXPECT_NEAR(g.player.pos.y, DECK_HEIGHT, 1e-4f);
    EXPECT_GT(g.port.rides, 0u);
    // From c = 3 to 7.5 is 4.5 s. The tolerance covers the extra DT of the first call, made before
    // the clock moved, and the last step running slightly past the end.
    EXPECT_NEAR(g.port.anchored, 4.5f, 0.02f);

    const glm::vec3 before = g.player.pos;
    // An input without the anchor held releases it. The lift passed in equals the present one, so
    // there is no ride and the position must stay exactly the same.
    step_anchors(g, Input{}, g.harbor_lift());
    EXPECT_FALSE(g.port.anchor);
    EXPECT_EQ(g.player.pos, before);
}

// Being carried needs the feet on the block and no upward speed: 0.15 above the top is already too
// high. Across the lane the edge lies 2.5 from the block's middle at x = -10, so -7.5 is still on
// it and -7.4 is not.
TEST(LiftLaneRide, BlockCarriesAPlayerStandingOnItsTop) {
    const struct {
        const char* name;
        glm::vec3 start;  // y relative to the block top at the start
        float vertical_speed;
        bool carried;
    } cases[] = {
        {"standing on the first block", {-10.0f, 0.0f, 20.0f}, 0.0f, true},
        {"standing on the third block", {-9.0f, 0.0f, 10.0f}, 0.0f, true},
        {"edge of the block", {-7.5f, 0.0f, 20.0f}, 0.0f, true},
        {"off the side", {-7.4f, 0.0f, 20.0f}, 0.0f, false},
        {"in the gap between blocks", {-10.0f, 0.0f, 17.5f}, 0.0f, false},
        {"jumping", {-10.0f, 0.0f, 20.0f}, 2.0f, false},
        {"hovering above", {-10.0f, 0.15f, 20.0f}, 0.0f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Game g = port_game();
        g.run.clock = cycle_clock(4.0f);
        const float lift0 = g.harbor_lift();
        const float top0 = DECK_HEIGHT * lift0;
        g.player.pos = c.start + glm::vec3(0.0f, top0, 0.0f);
        g.player.vertical_speed = c.vertical_speed;
        g.run.clock = cycle_clock(4.1f);
        const float rise = DECK_HEIGHT * (g.harbor_lift() - lift0);
        // The rise must be far larger than the 1e-5 tolerance below, or carried and left behind
        // would look the same.
        ASSERT_GT(rise, 0.01f);
        // The input holds no anchor, so movement here can only come from standing on the block.
        step_anchors(g, Input{}, lift0);
        EXPECT_NEAR(g.player.pos.y, c.start.y + top0 + (c.carried ? rise : 0.0f), 1e-5f);
    }
}

}  // namespace
}  // namespace game
