/*
 * Runs the port level's own stage on a hand-placed game and checks what it does to the player, the
 * giant, the props and the score. port_step keeps the order of a real step: it records the lift,
 * kneel and root, advances the clock, moves the giant and then calls step_port_level, which so
 * gets both the old and the new state. Tests start from port_game, write positions and times
 * straight into it, and compare after one or more steps. Where a moment matters, the set-up allows
 * for the DT the clock gains before the stage reads it. Only the PortStage test plays whole
 * fights, with a pilot's input through Game::update.
 */
#include <cmath>
#include <string_view>

#include <gtest/gtest.h>

#include "gravity/gravity.h"
#include "pilots/pilot.h"
#include "port/walkway.h"
#include "port_fixture.h"

namespace game {
namespace {

using testing::port_game;

// The port stage of one step, with the start-of-step values the step records
// first: the clock advances, then the giant may move, then the port stage runs.
void port_step(Game& g, glm::vec3 delta = glm::vec3(0.0f), const Input& in = Input{},
               glm::vec3 giant_to = glm::vec3(NAN), float kneel_to = NAN) {
    // The lift is read before the clock advances, and the kneel and root before the giant moves.
    // Taken any later, the start values would equal the present ones and a slab would seem to have
    // stood still under its rider.
    StepStart start;
    start.lift = g.harbor_lift();
    g.run.clock += DT;
    start.kneel = g.giant.kneel;
    start.giant = g.giant.root;
    // NAN stands for "leave the giant as it is", since zero is a real kneel and a real coordinate.
    // Only x is tested for the root, so a caller gives the whole vector or none of it.
    if (!std::isnan(kneel_to)) g.giant.kneel = kneel_to;
    if (!std::isnan(giant_to.x)) g.giant.root = giant_to;
    g.step_port_level(in, delta, start);
}

// Lift level frozen at `lift`, as right after the node collapsed.
void freeze_lift(Game& g, float lift) {
    // The lift is a fraction of DECK_HEIGHT, so a test that wants a block's top at 0.3 m passes
    // 0.3 / DECK_HEIGHT.
    g.giant.hp[GRAVITY_NODE] = 0.0f;
    g.port.collapse_at = 1000.0f;
    g.port.collapse_lift = lift;
    g.run.clock = 1000.0f - DT;  // one port_step brings it to the collapse moment
}

// The port stage builds its slab list once for riding, the anchors, the
// harbor cycle and the quay movement: the anchors and the harbor cycle must
// move only the player. Checked on every step of every port route, through
// surge, rise, slam and the harbor's collapse.
TEST(PortStage, AnchorsAndTheHarborCycleLeaveTheSlabsWhereTheyAre) {
    for (std::uint32_t route = 0; route < 4; ++route) {
        SCOPED_TRACE(route);
        Game g = port_game();
        app::Pilot pilot;
        pilot.route = route;
        int checked = 0;
        for (int step = 0; step < 36000 && g.run.phase == Phase::Fight; ++step) {
            const Input input = pilot.input(g, DT);
            // The two stages run on a copy, so the untouched game still holds the slabs to compare
            // with, and the fight itself goes on only through the full update below.
            Game after = g;
            const float lift0 = after.harbor_lift();
            step_anchors(after, input, lift0);
            step_harbor_cycle(after, lift0);
            ASSERT_TRUE(port_collision_walkways(after) == port_collision_walkways(g))
                << "at clock " << g.run.clock;
            ++checked;
            g.update(input, DT);
        }
        // A fight that ended at once would pass with hardly a step compared; this makes each route
        // last long enough to mean something.
        EXPECT_GT(checked, 1000);
    }
}

// A rider gets the slab's own displacement. The deck sinks by the kneel, so a kneel of 0.5 takes
// the player from DECK_HEIGHT to 9.8. On the leg ramp at z 15.5 the same 0.5 of kneel, from 1.0 to
// 1.5, lowers the feet only 0.25, from 4.65 to 4.4. The quay case has the deck's x and z but
// stands at height 0, so being under a slab does not count as riding it.
TEST(PortRiding, GiantCarriesAPlayerStandingOnItsSlabs) {
    const struct {
        const char* name;
        bool leg_broken;
        glm::vec3 player;
        float vertical_speed;
        glm::vec3 giant_to;
        float kneel_from;
        float kneel_to;
        glm::vec3 expected;
    } cases[] = {
        {"deck sways", false, {0.0f, DECK_HEIGHT, 8.0f}, 0.0f, {0.1f, 0.0f, 0.05f}, 0.0f, 0.0f,
         {0.1f, DECK_HEIGHT, 8.05f}},
        {"deck kneels", false, {0.0f, DECK_HEIGHT, 8.0f}, 0.0f, {0.0f, 0.0f, 0.0f}, 0.0f, 0.5f,
         {0.0f, 9.8f, 8.0f}},
        {"hull sways", false, {2.0f, DECK_HEIGHT, 0.0f}, 0.0f, {-0.1f, 0.0f, 0.0f}, 0.0f, 0.0f,
         {1.9f, DECK_HEIGHT, 0.0f}},
        {"leg ramp follows the kneel", true, {0.0f, 4.65f, 15.5f}, 0.0f, {0.0f, 0.0f, 0.0f},
         1.0f, 1.5f, {0.0f, 4.4f, 15.5f}},
        {"on the quay under the deck", false, {0.0f, 0.0f, 8.0f}, 0.0f, {0.1f, 0.0f, 0.05f}, 0.0f,
         0.0f, {0.0f, 0.0f, 8.0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Game g = port_game();
        if (c.leg_broken) g.giant.hp[LEG_NODE] = 0.0f;
        g.giant.kneel = c.kneel_from;
        g.player.pos = c.player;
        g.player.vertical_speed = c.vertical_speed;
        port_step(g, glm::vec3(0.0f), Input{}, c.giant_to, c.kneel_to);
        EXPECT_NEAR(g.player.pos.x, c.expected.x, 1e-4f);
        EXPECT_NEAR(g.player.pos.y, c.expected.y, 1e-4f);
        EXPECT_NEAR(g.player.pos.z, c.expected.z, 1e-4f);
        EXPECT_EQ(g.player.vertical_speed, 0.0f);
    }
}

// Same spot and same sway as the "deck sways" case, but with upward speed: x and z must stay
// exactly as they were while the jump goes on rising.
TEST(PortRiding, JumpingPlayerIsNotCarried) {
    Game g = port_game();
    g.player.pos = {0.0f, DECK_HEIGHT, 8.0f};
    g.player.vertical_speed = 5.0f;
    port_step(g, glm::vec3(0.0f), Input{}, {0.1f, 0.0f, 0.05f});
    EXPECT_EQ(g.player.pos.x, 0.0f);
    EXPECT_EQ(g.player.pos.z, 8.0f);
    EXPECT_GT(g.player.pos.y, DECK_HEIGHT);
}

// Each axis is tried on its own, so a blocked x still lets z slide. The platform's top is at 6.0:
// feet at 5.0 meet its side, feet at 5.7 are 0.3 below the top and step on, and feet at 3.9 put
// the head, 1.7 higher, at 5.6, low enough to pass beneath.
TEST(PortMovement, RaisedSlabSidesAreWallsOnOneAxisOnly) {
    const struct {
        const char* name;
        glm::vec3 player;
        glm::vec3 delta;
        glm::vec2 expected;  // x, z afterwards
    } cases[] = {
        {"platform side stops x, z slides", {16.6f, 5.0f, 8.0f}, {0.5f, 0.0f, 0.5f},
         {16.6f, 8.5f}},
        {"platform edge stops z, x slides", {22.5f, 5.0f, 11.0f}, {0.2f, 0.0f, -0.6f},
         {22.7f, 11.0f}},
        {"low enough to step onto", {16.6f, 5.7f, 8.0f}, {0.5f, 0.0f, 0.5f}, {17.1f, 8.5f}},
        {"high enough to walk under", {16.6f, 3.9f, 8.0f}, {0.5f, 0.0f, 0.5f}, {17.1f, 8.5f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Game g = port_game();
        g.player.pos = c.player;
        port_step(g, c.delta);
        EXPECT_NEAR(g.player.pos.x, c.expected.x, 1e-5f);
        EXPECT_NEAR(g.player.pos.z, c.expected.y, 1e-5f);
    }
}

TEST(PortMovement, StepsUpAndDownAQuayBlockEdge) {
    // The third floating block (x -9, z 8..12) held at a fixed height, walked
    // onto from the quay to its south or off it onto the quay.
    const struct {
        const char* name;
        float top;
        bool from_quay;
        // A negative height means a fall: the feet are then only checked to be on their way down
        // and still above the quay.
        float expected_y;
        bool moved;
    } cases[] = {
        {"steps up 0.3 m", 0.3f, true, 0.3f, true},
        {"0.5 m is a wall", 0.5f, true, 0.0f, false},
        {"steps down 0.4 m", 0.4f, false, 0.0f, true},
        {"0.5 m down is a fall", 0.5f, false, -1.0f, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Game g = port_game();
        freeze_lift(g, c.top / DECK_HEIGHT);
        // The block's south edge is at z 8, so the 0.3 m move crosses it either way: 7.8 to 8.1
        // going on, 8.1 to 7.8 coming off.
        const glm::vec3 start = c.from_quay ? glm::vec3(-9.0f, 0.0f, 7.8f)
                                            : glm::vec3(-9.0f, c.top, 8.1f);
        g.player.pos = start;
        const glm::vec3 delta{0.0f, 0.0f, c.from_quay ? 0.3f : -0.3f};
        port_step(g, delta);
        EXPECT_NEAR(g.player.pos.z, c.moved ? start.z + delta.z : start.z, 1e-5f);
        if (c.expected_y >= 0.0f) {
            EXPECT_NEAR(g.player.pos.y, c.expected_y, 1e-5f);
            EXPECT_EQ(g.player.vertical_speed, 0.0f);
        } else {
            EXPECT_LT(g.player.vertical_speed, 0.0f);
            EXPECT_GT(g.player.pos.y, 0.0f);
        }
    }
}

// Fifty steps of 0.1 m cover 5 m of a ramp that climbs 6 m over 11.5 m, which gives a height of
// about 2.61. Zero vertical speed at the end shows the feet were kept on the slope and not left
// falling or hopping.
TEST(PortMovement, WalkingTheEastRampFollowsItsSlope) {
    Game g = port_game();
    g.player.pos = {20.0f, 0.0f, 22.0f};
    for (int i = 0; i < 50; ++i) port_step(g, {0.0f, 0.0f, -0.1f});
    EXPECT_NEAR(g.player.pos.z, 17.0f, 1e-4f);
    EXPECT_NEAR(g.player.pos.y, 6.0f * 5.0f / 11.5f, 1e-4f);
    EXPECT_EQ(g.player.vertical_speed, 0.0f);
}

// The head is 1.7 m above the feet, so it starts at 9.95, just 0.05 under the slab. The step would
// carry it through; the feet are held at 8.3 instead and the upward speed is dropped.
TEST(PortMovement, HeadStopsUnderTheDeck) {
    Game g = port_game();
    g.player.pos = {0.0f, 8.25f, 8.0f};
    g.player.vertical_speed = 8.8f;
    port_step(g);
    EXPECT_FLOAT_EQ(g.player.pos.y, 10.0f - 1.7f);  // deck underside at 10.0
    EXPECT_EQ(g.player.vertical_speed, 0.0f);
}

// Damage is checked as a range because the speed at impact depends on how the steps divide the
// fall. Health starts at 100, so what is missing from 100 is the damage.
TEST(PortMovement, HardLandingsHurtAboveSeventeenMetresPerSecond) {
    const struct {
        float height;
        float damage_min;
        float damage_max;
    } cases[] = {{6.0f, 0.0f, 0.0f}, {8.0f, 4.5f, 6.5f}, {12.0f, 11.0f, 13.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        Game g = port_game();
        g.player.pos = {0.0f, c.height, 18.0f};
        // Both height and speed must be zero before the loop stops, and the 240 steps bound it
        // should the player never land.
        for (int i = 0; i < 240 && (g.player.pos.y > 0.0f || g.player.vertical_speed != 0.0f); ++i)
            port_step(g);
        EXPECT_EQ(g.player.pos.y, 0.0f);
        EXPECT_EQ(g.player.vertical_speed, 0.0f);
        EXPECT_GE(100.0f - g.player.health, c.damage_min);
        EXPECT_LE(100.0f - g.player.health, c.damage_max);
    }
}

// Recovery keeps the player's x, sets them on the quay at z -7 and costs 20 health. Until it
// happens, the depth may not pass 3.3 m below the quay.
TEST(PortMovement, CanalSinksThePlayerAndFishesThemOutSouth) {
    Game g = port_game();
    g.player.pos = {5.0f, 0.0f, -12.0f};
    int steps = 0;
    while (g.port.recoveries == 0 && steps < 240) {
        port_step(g);
        ++steps;
        if (g.port.recoveries == 0) {
            EXPECT_GE(g.player.pos.y, -2.8f - 0.5f);
        }
    }
    ASSERT_EQ(g.port.recoveries, 1u);
    EXPECT_EQ(g.player.pos, glm::vec3(5.0f, 0.0f, -7.0f));
    EXPECT_EQ(g.player.vertical_speed, 0.0f);
    EXPECT_EQ(g.player.health, 80.0f);
    EXPECT_EQ(g.display.message, "FELL INTO THE CANAL - USE A PIER OR BUILD A BRIDGE");
    // back on the quay edge it stands
    port_step(g);
    // A recovery spot without ground under it would drop the player back in and count a second
    // recovery.
    EXPECT_EQ(g.player.pos.y, 0.0f);
    EXPECT_EQ(g.port.recoveries, 1u);
}

TEST(PortMovement, SurgeFloatsAPlayerInTheLiftLane) {
    Game g = port_game();
    g.player.pos = {-14.0f, 0.0f, 20.0f};  // beside the blocks, inside the lane
    g.run.clock = 2.0f + 7.0f;             // fully lifted
    for (int i = 0; i < 600; ++i) port_step(g);
    // a damped spring toward 5 + 5 * lift = 10 m
    EXPECT_NEAR(g.player.pos.y, 10.0f, 0.3f);
    // Ten metres east of the first player, at the same moment of the cycle, the water must not
    // lift anyone.
    Game outside = port_game();
    outside.player.pos = {-4.0f, 0.0f, 20.0f};
    outside.run.clock = 2.0f + 7.0f;
    for (int i = 0; i < 120; ++i) port_step(outside);
    EXPECT_EQ(outside.player.pos.y, 0.0f);
}

TEST(PortMovement, AnchoredPlayerSkipsFreeMovement) {
    Game g = port_game();
    g.player.pos = {-15.0f, 3.0f, 21.0f};
    g.port.anchor = 0;
    g.port.anchor_offset = {0.0f, 2.2f, 0.0f};
    Input hold;
    hold.anchor = true;
    // Sixty steps of 0.2 m would take a free player 12 m, and one at height 3.0 would also fall;
    // an exact match rules out both.
    for (int i = 0; i < 60; ++i) port_step(g, {0.2f, 0.0f, 0.0f}, hold);
    EXPECT_EQ(g.player.pos, glm::vec3(-15.0f, 3.0f, 21.0f));
    EXPECT_NEAR(g.port.anchored, 0.5f, 1e-4f);
}

// Both height and place count. The quay case shares the deck case's x and z and fails on height
// alone, while the two platforms are raised but far to the side.
TEST(PortMovement, BoardingCountsHighUpNearTheHatch) {
    const struct {
        const char* name;
        glm::vec3 player;
        bool boarded;
    } cases[] = {
        {"deck", {0.0f, DECK_HEIGHT, 8.0f}, true},
        {"crane platform", {-20.0f, HARBOUR.crane.platform, 3.5f}, false},
        {"socket platform", {20.0f, 6.0f, 8.0f}, false},
        {"quay under the hatch", {0.0f, 0.0f, 8.0f}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Game g = port_game();
        g.player.pos = c.player;
        port_step(g);
        EXPECT_EQ(g.port.boarded, c.boarded);
    }
}

// The times stand either side of a 1.8 s drop. If the cannon is already broken, the crane still
// counts as used and the message still appears, but the score gains no second kill.
TEST(PortCrane, CounterweightLandsOnTheCannonAfterTheDrop) {
    const struct {
        const char* name;
        float since_pull;
        bool cannon_broken;
        bool crane;
        float cannon_hp;
        std::uint32_t destroyed;
    } cases[] = {
        {"still falling", 1.79f, false, false, 130.0f, 0},
        {"lands", 1.81f, false, true, 0.0f, 1},
        {"cannon already gone", 1.81f, true, true, 0.0f, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Game g = port_game();
        g.player.pos = {-20.0f, HARBOUR.crane.platform, 3.5f};
        g.run.clock = 20.0f;
        // The stage sees the clock at 20 + DT, so taking since_pull from that moment makes the
        // elapsed time exact when it is read.
        g.port.sabotage_at = 20.0f + DT - c.since_pull;
        if (c.cannon_broken) g.giant.hp[CANNON_NODE] = 0.0f;
        // Cleared first, so that text left from the start of the fight cannot pass for the crane's
        // message.
        g.display.message = "";
        port_step(g);
        EXPECT_EQ(g.port.crane, c.crane);
        EXPECT_EQ(g.giant.hp[CANNON_NODE], c.cannon_hp);
        EXPECT_EQ(g.score.destroyed, c.destroyed);
        EXPECT_EQ(g.display.message,
                  c.crane ? "CANNON CRUSHED - CLIMB ABOARD AND OPEN THE HATCH [C]" : "");
    }
}

TEST(PortEscape, BoatLeavesSixtyFiveSecondsAfterTheHeartIsFreed) {
    const struct {
        const char* name;
        float since_heart;
        Phase phase;
    } cases[] = {
        {"still waiting", 64.99f, Phase::Fight},
        {"left", BOAT_WAIT_SECONDS, Phase::Lost},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Game g = port_game();
        g.run.clock = 100.0f;
        g.port.heart_at = 100.0f + DT - c.since_heart;
        // The next pursuit strike is put far off, so only the boat's wait can end this fight.
        g.port.next_pursuit = 1000.0f;
        // carrying the heart right beside the boat, not yet within reach
        g.player.pos = {0.0f, 0.0f, -17.5f};
        // Lays prop 3 as the bridge in slot 1, the one that spans the canal at x 0.
        g.port.bridges[1] = 3;
        g.player.carrying_heart = true;
        port_step(g);
        EXPECT_EQ(g.run.phase, c.phase);
        if (c.phase == Phase::Lost) {
            EXPECT_EQ(g.display.message, "THE ESCAPE BOAT LEFT - R TO RETRY");
        }
    }
}

// A mark is laid where the player stands once the clock reaches next_pursuit, and the next is then
// due 3.4 s later. The clock starts one DT short of that moment, so the first step lays the mark
// and the second must add none.
TEST(PortEscape, PursuitMarksFollowThePlayer) {
    Game g = port_game();
    g.player.pos = {3.0f, 0.0f, 12.0f};
    g.port.heart_at = 10.0f;
    g.run.clock = 13.0f - 2.0f * DT;
    g.port.next_pursuit = 13.0f - DT;
    port_step(g);
    ASSERT_EQ(g.objects.strikes.size(), 1u);
    EXPECT_EQ(g.objects.strikes[0].pos, glm::vec3(3.0f, 0.0f, 12.0f));
    EXPECT_EQ(g.objects.strikes[0].age, 0.0f);
    EXPECT_FALSE(g.objects.strikes[0].struck);
    EXPECT_FLOAT_EQ(g.port.next_pursuit, g.run.clock + 3.4f);
    port_step(g);
    EXPECT_EQ(g.objects.strikes.size(), 1u);
}

// Covers three rules in one step: set plates follow their supports, sunk salvage comes back to the
// quay, and the freed heart waits at the hatch. The giant is swayed and kneeling, so a plate or
// heart placed from the deck's rest position would fail.
TEST(PortProps, SetPlatesSunkSalvageAndTheWaitingHeart) {
    Game g = port_game();
    g.giant.root = {0.4f, 0.0f, 0.2f};
    g.giant.kneel = 1.0f;
    g.port.bridges[0] = 0;
    g.port.bridges[1] = 3;
    g.objects.props[1].pos = {5.0f, -2.5f, -12.0f};  // sunk scrap
    g.objects.props[1].vel = {1.0f, -3.0f, 0.0f};
    g.objects.props[2].pos = {5.0f, -2.5f, -12.0f};  // sunk but held
    g.player.held = 2;
    // At -1.5 this prop is not yet deep enough to be brought back, while the unheld one at -2.5
    // is.
    g.objects.props[4].pos = {5.0f, -1.5f, -12.0f};  // still sinking
    Prop heart;
    heart.kind = PropKind::Heart;
    heart.pos = {0.0f, 3.0f, 0.0f};
    heart.vel = {0.0f, -1.0f, 0.0f};
    g.objects.props.push_back(heart);
    g.run.clock = 30.0f;
    g.port.heart_at = 30.0f;
    g.port.next_pursuit = 100.0f;
    g.player.pos = {0.0f, 0.0f, 18.0f};

    port_step(g, glm::vec3(0.0f), Input{}, g.giant.root, g.giant.kneel);
    // The plate lies midway between the fixed platform edge at (18, 6, 8) and the deck edge, which
    // moves with the giant. With root x 0.4 and z 0.2, x is (18 + 12.4) / 2 = 15.2 and z is (8 +
    // 8.2) / 2 = 8.1.
    EXPECT_NEAR(g.objects.props[0].pos.x, (18.0f + 0.4f + 12.0f) / 2.0f, 1e-5f);
    EXPECT_NEAR(g.objects.props[0].pos.y, (6.0f + DECK_HEIGHT - 1.0f) / 2.0f, 1e-5f);
    EXPECT_NEAR(g.objects.props[0].pos.z, (8.0f + 0.2f + 8.0f) / 2.0f, 1e-5f);
    // The canal bridge touches no part of the giant, so the sway and kneel must not show in it.
    EXPECT_EQ(g.objects.props[3].pos, glm::vec3(0.0f, 0.0f, -12.0f));
    EXPECT_EQ(g.objects.props[1].pos, glm::vec3(5.0f, 0.7f, -7.5f));
    EXPECT_EQ(g.objects.props[1].vel, glm::vec3(0.0f));
    EXPECT_EQ(g.objects.props[2].pos, glm::vec3(5.0f, -2.5f, -12.0f));
    EXPECT_EQ(g.objects.props[4].pos, glm::vec3(5.0f, -1.5f, -12.0f));
    // The kneel of 1.0 lowers the deck by 1 m and the heart floats 1 m above it, so the two
    // cancel; both are written out to keep the rule visible.
    const glm::vec3 at_hatch = g.giant.root + glm::vec3(0.0f, DECK_HEIGHT - 1.0f + 1.0f, 8.0f);
    EXPECT_EQ(g.objects.props.back().pos, at_hatch);
    EXPECT_EQ(g.objects.props.back().vel, glm::vec3(0.0f));

    // after the first 0.1 s the heart is left to the props' own rules
    g.run.clock = 30.1f;
    g.objects.props.back().pos = {1.0f, 2.0f, 3.0f};
    port_step(g, glm::vec3(0.0f), Input{}, g.giant.root, g.giant.kneel);
    EXPECT_EQ(g.objects.props.back().pos, glm::vec3(1.0f, 2.0f, 3.0f));
}

}  // namespace
}  // namespace game
