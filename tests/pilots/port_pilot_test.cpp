/*
 * Checks the automatic player of the harbour level, which works as a state machine:
 * PortPilot::input reads the Game, acts for the current stage and may move on to the next. Before
 * the closing run, tests set the player, the clock and the stage by hand and never update the
 * game, so only the pilot's own stage, charge and wait carry over between calls. The closing run
 * plays routes 0 to 3 through Game::update, by crane, leg, canal bridges and gravity node, and all
 * four end at the boat.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "../port/port_fixture.h"
#include "game/math.h"
#include "pilots/port_pilot.h"

namespace game {
namespace {

using testing::port_game;

bool moving(const Input& in) { return in.move_x != 0.0f || in.move_z != 0.0f; }

TEST(PortPilotTravel, UnitStepTowardThePointUntilWithinHalfAMetre) {
    // Distance is measured along the ground, so a point 10 m overhead counts as reached. For the
    // diagonal, (3, 3) divided by its length of 4.24 gives 0.707 on each axis. At exactly 0.5 m
    // the walk already stops.
    const struct {
        const char* name;
        glm::vec3 q;
        glm::vec2 move;
    } cases[] = {
        {"ahead", {0.0f, 5.0f, 8.0f}, {0.0f, -1.0f}},
        {"diagonal", {3.0f, 0.0f, 21.0f}, {0.70710677f, 0.70710677f}},
        {"0.56 m away", {0.56f, 0.0f, 18.0f}, {1.0f, 0.0f}},
        {"0.5 m away", {0.5f, 0.0f, 18.0f}, {0.0f, 0.0f}},
        {"straight above", {0.0f, 10.0f, 18.0f}, {0.0f, 0.0f}},
    };
    const Game g = port_game();  // player at (0, 0, 18)
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Input in = PortPilot::travel(g, c.q);
        EXPECT_NEAR(in.move_x, c.move.x, 1e-6f);
        EXPECT_NEAR(in.move_z, c.move.y, 1e-6f);
        // The aim is 1.5 m above the point and is set even when the walk stands still.
        EXPECT_EQ(in.aim, c.q + glm::vec3(0.0f, 1.5f, 0.0f));
        EXPECT_TRUE(in.sprint);
        EXPECT_FALSE(in.target);
        EXPECT_FALSE(in.magnet || in.throw_ || in.drop || in.dash || in.jump || in.use_key ||
                     in.anchor);
    }
}

TEST(PortPilotGravity, FirstCallWalksTowardTheLiftQuay) {
    const Game g = port_game();
    PortPilot pilot;
    const Input in = pilot.input(g, 3, DT);
    EXPECT_EQ(pilot.stage, PortStage::ToLiftQuay);
    // From (0, 18) to the quay at (-10, 20) is (-10, 2), hence the two signs. The first call both
    // leaves Start and begins to walk.
    EXPECT_LT(in.move_x, 0.0f);
    EXPECT_GT(in.move_z, 0.0f);
    EXPECT_EQ(in.aim, glm::vec3(-10.0f, 1.5f, 20.0f));
    EXPECT_FALSE(in.anchor);
}

TEST(PortPilotGravity, RidesTheQuayAnchoredUntilDeckHeight) {
    Game g = port_game();
    g.player.pos = {-10.0f, 0.0f, 20.0f};
    PortPilot pilot;
    pilot.stage = PortStage::ToLiftQuay;
    const Input arrive = pilot.input(g, 3, DT);
    EXPECT_EQ(pilot.stage, PortStage::RideQuay);
    EXPECT_FALSE(arrive.anchor);  // the new stage starts with the next call

    g.giant.kneel = 0.5f;
    const struct {
        float y;
        PortStage stage;
    } heights[] = {{0.0f, PortStage::RideQuay},
                   {9.0f, PortStage::RideQuay},
                   {9.5f, PortStage::RideQuay},
                   {9.51f, PortStage::ToSecondBlock}};
    for (const auto& h : heights) {
        // Set again each time because the 9.51 case moves on, while 9.5 itself does not. The
        // anchor is still on in the call that leaves the stage.
        pilot.stage = PortStage::RideQuay;
        g.player.pos.y = h.y;
        const Input in = pilot.input(g, 3, DT);
        EXPECT_TRUE(in.anchor);
        EXPECT_FALSE(moving(in));
        EXPECT_EQ(pilot.stage, h.stage) << "height " << h.y;
    }
}

TEST(PortPilotGravity, JumpsTheGapsBetweenQuayBlocks) {
    Game g = port_game();
    g.run.clock = 2.0f + 9.0f;  // fully lifted: block tops at 10.3
    g.player.pos = {-10.0f, DECK_HEIGHT, 18.5f};
    PortPilot pilot;
    pilot.stage = PortStage::ToSecondBlock;
    // A jump needs feet on the block and more than 2 m left to the point; the next two poses each
    // take one of these away.
    EXPECT_TRUE(pilot.input(g, 3, DT).jump);
    g.player.pos.z = 16.5f;  // within 2 m of the point
    EXPECT_FALSE(pilot.input(g, 3, DT).jump);
    g.player.pos = {-10.0f, 11.0f, 18.5f};  // in the air
    EXPECT_FALSE(pilot.input(g, 3, DT).jump);
    g.player.pos = {-10.5f, DECK_HEIGHT, 15.5f};
    pilot.input(g, 3, DT);
    EXPECT_EQ(pilot.stage, PortStage::ToThirdBlock);
}

TEST(PortPilotGravity, ThrowsChargedMetalOnlyWhileTheNodeIsExposed) {
    Game g = port_game();
    g.player.pos = {-8.0f, DECK_HEIGHT, 8.0f};
    g.objects.props[10].pos = {-7.0f, 4.0f, 10.0f};
    g.objects.props[10].charged = true;
    PortPilot pilot;
    pilot.stage = PortStage::BreakNode;

    // nothing held: reach for the nearest charged prop without moving
    Input in = pilot.input(g, 3, DT);
    EXPECT_TRUE(in.anchor);
    EXPECT_TRUE(in.magnet);
    EXPECT_EQ(in.aim, g.objects.props[10].pos);
    EXPECT_FALSE(moving(in));

    // held while shielded: keep charging, never throw
    g.player.held = 10;
    g.run.clock = 2.0f + 4.0f;
    // Confirms that this clock falls in a shielded spell; otherwise the loop below would check the
    // wrong situation.
    ASSERT_FALSE(g.gravity_exposed());
    // These calls also build up the charge, which is why the first exposed call can throw without
    // more waiting.
    for (int i = 0; i < 100; ++i) EXPECT_FALSE(pilot.input(g, 3, DT).throw_);
    // exposed: the throw goes at once
    g.run.clock = 2.0f + 8.0f;
    in = pilot.input(g, 3, DT);
    EXPECT_TRUE(in.throw_);
    EXPECT_EQ(in.target, GRAVITY_NODE);
    EXPECT_EQ(pilot.charge, 0.0f);
    EXPECT_EQ(pilot.wait, 0.45f);

    // after the throw the magnet waits before lifting again
    g.player.held.reset();
    EXPECT_FALSE(pilot.input(g, 3, DT).magnet);

    // the node is down: route 3 goes on to the deck stages
    g.giant.hp[GRAVITY_NODE] = 0.0f;
    // The call that notices the broken node returns a blank input; acting for the new stage is
    // left to the next call.
    EXPECT_EQ(pilot.input(g, 3, DT), Input{});
    EXPECT_EQ(pilot.stage, PortStage::ToHatch);
    EXPECT_TRUE(pilot.gravity_done);
}

TEST(PortPilotRoutes, ArrivingAtTheLeverPressesCInTheSameCall) {
    Game g = port_game();
    // 0.3 m from the lever's point (-20, 10.3, 4), so the walk has arrived. That height plus 1.5
    // gives the 11.8 in the aim below.
    g.player.pos = {-20.0f, HARBOUR.crane.platform, 4.3f};
    PortPilot pilot;
    pilot.stage = PortStage::ToCraneLever;
    const Input in = pilot.input(g, 0, DT);
    EXPECT_EQ(pilot.stage, PortStage::PullLever);
    EXPECT_TRUE(in.use_key);
    EXPECT_EQ(in.aim, glm::vec3(-20.0f, 11.8f, 4.0f));  // the walk's aim stays
    EXPECT_TRUE(in.sprint);
}

TEST(PortPilotRoutes, ArrivingAtAWalkPointDoesNotWalkTheNextYet) {
    Game g = port_game();
    // 0.6 m short of z = 22: near enough to end the stage, yet outside the 0.5 m at which travel
    // stops, so a last step still shows.
    g.player.pos = {-20.0f, 0.0f, 21.4f};
    PortPilot pilot;
    pilot.stage = PortStage::ToCraneRamp;
    const Input in = pilot.input(g, 0, DT);
    EXPECT_EQ(pilot.stage, PortStage::ToCraneLever);
    EXPECT_NEAR(in.move_z, 1.0f, 1e-6f);  // still ToCraneRamp's step toward (-20, 0, 22)
    EXPECT_EQ(in.aim, glm::vec3(-20.0f, 1.5f, 22.0f));
}

TEST(PortPilotRoutes, FinalStagesKeepHeadingToTheBoat) {
    for (PortStage stage : {PortStage::AtBoat, PortStage::CanalToBoat}) {
        Game g = port_game();
        g.player.pos = {0.0f, 0.0f, -21.0f};
        PortPilot pilot;
        pilot.stage = stage;
        for (int i = 0; i < 3; ++i) {
            const Input in = pilot.input(g, stage == PortStage::CanalToBoat ? 2 : 0, DT);
            EXPECT_EQ(in.aim, glm::vec3(0.0f, 1.5f, -21.0f));
        }
        EXPECT_EQ(pilot.stage, stage);
    }
}

TEST(PortPilotRoutes, CarryingTheHeartOnlyTheBridgeRouteCrossesTheCanal) {
    const struct {
        std::uint32_t route;
        PortStage next;
    } cases[] = {{0, PortStage::ToPier}, {1, PortStage::ToPier}, {2, PortStage::ToCanalPlate}, {3, PortStage::ToPier}};
    for (const auto& c : cases) {
        Game g = port_game();
        g.player.carrying_heart = true;
        PortPilot pilot;
        pilot.stage = PortStage::TakeHeart;
        // BreakNode sets this once the gravity node falls, so route 3 appears here with that part
        // behind it.
        pilot.gravity_done = true;
        EXPECT_EQ(pilot.input(g, c.route, DT), Input{});
        EXPECT_EQ(pilot.stage, c.next) << "route " << c.route;
    }
}

TEST(PortPilotRoutes, CanalPlateIsNeverOneAlreadySetAsABridge) {
    Game g = port_game();
    g.player.pos = {0.0f, 0.0f, -7.0f};
    // prop 3 (a plate at (3, 0.65, -6)) is the nearest plate
    PortPilot pilot;
    pilot.stage = PortStage::FetchPlate;
    // Shows first that prop 3 is the choice while it is free; without this the inequality below
    // could hold for another reason.
    EXPECT_EQ(pilot.input(g, 2, DT).aim, g.objects.props[3].pos);
    // bridges holds indexes into props, and a prop named in either slot is ruled out.
    g.port.bridges[1] = 3;
    const Input in = pilot.input(g, 2, DT);
    EXPECT_NE(in.aim, g.objects.props[3].pos);
    g.port.bridges[0] = 9;
    for (int i = 0; i < 3; ++i) {
        const glm::vec3 aim = pilot.input(g, 2, DT).aim;
        EXPECT_NE(aim, g.objects.props[3].pos);
        EXPECT_NE(aim, g.objects.props[9].pos);
    }
    EXPECT_EQ(pilot.stage, PortStage::FetchPlate);
}

TEST(PortPilotRoutes, BridgeRouteWithNoMetalStandsStill) {
    Game g = port_game();
    g.objects.props.clear();
    PortPilot pilot;
    EXPECT_EQ(pilot.input(g, 2, DT), Input{});
    EXPECT_EQ(pilot.stage, PortStage::Start);
}

TEST(PortPilotRoutes, LegRouteFetchesLowMetalAwayFromTheGiant) {
    Game g = port_game();
    g.player.pos = {0.0f, 0.0f, 18.0f};
    // prop 1 (3, 0.65, 16) is the nearest low metal, prop 6 (-4, 0.65, 18) the next
    PortPilot pilot;
    // From the player prop 1 is sqrt(9 + 4) = 3.6 m away and prop 6 is 4 m, so prop 6 is next in
    // line once prop 1 is ruled out.
    EXPECT_EQ(pilot.input(g, 1, DT).aim, g.objects.props[1].pos);
    const struct {
        const char* name;
        void (*change)(Prop&);
    } skipped[] = {
        {"flying", [](Prop& p) { p.flying = true; }},
        {"3 m up", [](Prop& p) { p.pos.y = 3.0f; }},
        {"9 m from the giant", [](Prop& p) { p.pos = {0.0f, 0.65f, 9.0f}; }},
        {"the heart", [](Prop& p) { p.kind = PropKind::Heart; }},
    };
    for (const auto& s : skipped) {
        SCOPED_TRACE(s.name);
        // A copy for each case, so the next one finds prop 1 unchanged.
        Game changed = g;
        s.change(changed.objects.props[1]);
        const Input in = pilot.input(changed, 1, DT);
        EXPECT_EQ(in.aim, changed.objects.props[6].pos);
        EXPECT_TRUE(in.magnet);  // 4 m away, nothing thrown yet
    }

    // held: throw on the first call where the charge passes 0.65 s
    g.player.held = 1;
    int calls = 0;
    Input in;
    do {
        in = pilot.input(g, 1, DT);
        ++calls;
        ASSERT_LT(calls, 200);
    } while (!in.throw_);
    // 78 calls are not enough and the 79th is, so the count depends on DT as much as on the 0.65
    // s.
    EXPECT_EQ(calls, 79);
    EXPECT_EQ(in.target, LEG_NODE);
    EXPECT_EQ(pilot.wait, 0.5f);

    // Prop 1 is still held and the pause has just begun, yet the broken node takes precedence and
    // ends the stage.
    g.giant.hp[LEG_NODE] = 0.0f;
    pilot.input(g, 1, DT);
    EXPECT_EQ(pilot.stage, PortStage::ToLegRamp);
}

TEST(PortPilotHazards, JumpsAShockwaveFrontUpToFourMetresAway) {
    // Ring and player are 10 m apart, so a front d metres short has an age of (10 - d) / 13; for 2
    // m that is 8 / 13, about 0.62 s. The last row repeats this age at a height of 1 m, where no
    // jump is wanted.
    const struct {
        const char* name;
        float ring_age;  // front = 13 * age from the ring at the player's z
        float player_y;
        bool jump;
    } cases[] = {
        {"front 2 m away", (10.0f - 2.0f) / 13.0f, 0.0f, true},
        {"front 4 m away", (10.0f - 4.01f) / 13.0f, 0.0f, false},
        {"front just passed", (10.0f + 0.5f) / 13.0f, 0.0f, false},
        {"on a raised walkway", (10.0f - 2.0f) / 13.0f, 1.0f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Game g = port_game();
        g.player.pos = {-22.0f, c.player_y, 0.0f};
        Ring ring;
        ring.pos = {-12.0f, 0.0f, 0.0f};
        ring.age = c.ring_age;
        g.objects.rings.push_back(ring);
        PortPilot pilot;
        pilot.stage = PortStage::ToPier;
        EXPECT_EQ(pilot.input(g, 0, DT).jump, c.jump);
    }
}

TEST(PortPilotHazards, DashesOffAMarkAboutToStrike) {
    // The first two rows differ in age alone, so a mark becomes worth a dash somewhere between 0.8
    // and 1.0 s. The other two show that a spent mark, or one 3.6 m off, is ignored.
    const struct {
        const char* name;
        float age;
        bool struck;
        glm::vec3 at;
        bool dash;
    } cases[] = {
        {"ripe mark under the player", 1.0f, false, {0.0f, 0.0f, -21.0f}, true},
        {"young mark", 0.8f, false, {0.0f, 0.0f, -21.0f}, false},
        {"already struck", 1.7f, true, {0.0f, 0.0f, -21.0f}, false},
        {"far mark", 1.0f, false, {3.6f, 0.0f, -21.0f}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Game g = port_game();
        g.player.pos = {0.0f, 0.0f, -21.0f};  // at the boat: the walk stands still
        Strike mark;
        mark.pos = c.at;
        mark.age = c.age;
        mark.struck = c.struck;
        g.objects.strikes.push_back(mark);
        PortPilot pilot;
        pilot.stage = PortStage::AtBoat;
        const Input in = pilot.input(g, 0, DT);
        EXPECT_EQ(in.dash, c.dash);
        // The mark lies exactly under the player, so no direction leads away from it; the pilot
        // then dashes along +x.
        EXPECT_EQ(in.move_x, c.dash ? 1.0f : 0.0f);
        EXPECT_EQ(in.move_z, 0.0f);
    }
}

TEST(PortPilotHazards, GravityStagesIgnoreThem) {
    Game g = port_game();
    g.player.pos = {-10.0f, 0.0f, 20.0f};
    // The ring is 10 m off with a front that has run 8, and the mark below is ripe: the two tests
    // above expect a jump and a dash for such dangers in walking stages.
    Ring ring;
    ring.pos = {-10.0f, 0.0f, 10.0f};
    ring.age = 8.0f / 13.0f;  // front 2 m away
    g.objects.rings.push_back(ring);
    Strike mark;
    mark.pos = {-10.0f, 0.0f, 20.0f};
    mark.age = 1.2f;
    g.objects.strikes.push_back(mark);
    PortPilot pilot;
    pilot.stage = PortStage::RideQuay;
    const Input in = pilot.input(g, 3, DT);
    EXPECT_FALSE(in.jump);
    EXPECT_FALSE(in.dash);
    EXPECT_FALSE(moving(in));
}

// Each route played from the start, the way the verification run plays it.
TEST(PortPilotRuns, EveryRouteUsesItsMechanicAndReachesTheBoat) {
    for (std::uint32_t route = 0; route < 4; ++route) {
        SCOPED_TRACE(route);
        Game g = port_game();
        // The stage holds a route's progress, so each route starts with a new pilot.
        PortPilot pilot;
        // The cap turns a run that never finishes into a failed phase check instead of an endless
        // loop.
        for (int i = 0; i < 36000 && g.run.phase == Phase::Fight; ++i)
            g.update(pilot.input(g, route, DT), DT);
        EXPECT_EQ(g.run.phase, Phase::Won);
        EXPECT_TRUE(g.port.boarded);
        EXPECT_TRUE(g.port.heart_at);
        // A win alone does not show how it came about, so each branch looks for traces of the
        // route's own means, such as throws and a broken leg on route 1.
        switch (route) {
            case 0: EXPECT_TRUE(g.port.crane); break;
            case 1:
                EXPECT_LE(g.giant.hp[LEG_NODE], 0.0f);
                EXPECT_GT(g.score.throws, 0u);
                break;
            case 2:
                EXPECT_TRUE(g.port.bridges[0]);
                EXPECT_TRUE(g.port.bridges[1]);
                EXPECT_EQ(pilot.stage, PortStage::CanalToBoat);
                break;
            default:
                EXPECT_LE(g.giant.hp[GRAVITY_NODE], 0.0f);
                EXPECT_GT(g.port.rides, 0u);
                EXPECT_GT(g.port.charged_hits, 0u);
                EXPECT_GT(g.port.anchored, 1.0f);
                break;
        }
    }
}

}  // namespace
}  // namespace game
