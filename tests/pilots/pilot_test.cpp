/*
 * Checks what the automatic player decides: which weak point it aims at, when it throws, which
 * metal it fetches, how it walks round the giant and which dangers it evades. Tests pose a Game by
 * hand, ask Pilot::input for one frame's Input and compare that. Only the closing run feeds the
 * inputs back through Game::update, so elsewhere the world stands still between calls. A Pilot
 * keeps charge and wait from one call to the next.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "game/game.h"
#include "game/math.h"
#include "pilots/pilot.h"

namespace app {
namespace {

using game::Game;
using game::Input;
using game::PropKind;
using game::DT;

// begin() takes the level from its title into the fight; the Game is returned by value, so each
// test poses its own copy.
Game fight(std::size_t level) {
    Game g = Game::for_level(level);
    g.begin();
    return g;
}

game::Prop prop_at(PropKind kind, glm::vec3 pos) {
    game::Prop p;
    p.kind = kind;
    p.pos = pos;
    return p;
}

TEST(PilotTarget, RouteNodeFirstThenTheOtherThenTheCore) {
    struct Case {
        std::size_t level;
        std::uint32_t route;
        float leg;
        float cannon;
        std::size_t target;
    };
    // The leg and cannon columns are health left, 0 meaning broken. In {2, 0, 0, 180} the leg is
    // down, but level 2 needs both nodes, so route 0 turns to the cannon; on level 0 the same
    // broken leg already leads to the core.
    const Case cases[] = {
        {0, 0, 150.0f, 130.0f, game::LEG_NODE},
        {0, 1, 150.0f, 130.0f, game::CANNON_NODE},
        {0, 0, 0.0f, 130.0f, game::CORE},  // either node opens the core here
        {1, 1, 180.0f, 0.0f, game::CORE},
        {2, 0, 0.0f, 180.0f, game::CANNON_NODE},  // the citadel needs both
        {2, 1, 190.0f, 0.0f, game::LEG_NODE},
        {2, 1, 0.0f, 0.0f, game::CORE},
        // Routes beyond the two nodes play as route 1.
        {0, 3, 150.0f, 130.0f, game::CANNON_NODE},
        {2, 2, 190.0f, 0.0f, game::LEG_NODE},
        {2, 9, 190.0f, 180.0f, game::CANNON_NODE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.level << " route " << c.route);
        Game g = fight(c.level);
        g.giant.hp[0] = c.leg;
        g.giant.hp[1] = c.cannon;
        Pilot pilot;
        pilot.route = c.route;
        pilot.wait = 5.0f;  // keeps looking at the node instead of fetching
        Input in = pilot.input(g, DT);
        EXPECT_EQ(in.target, std::optional<std::size_t>(c.target));
        EXPECT_EQ(in.aim, g.weak_point(c.target));
    }
}

TEST(PilotThrow, ReleasesOnTheCallAfterHoldingLongEnoughThenPausesBeforeFetching) {
    Game g = fight(0);
    g.player.held = 0;
    Pilot pilot;
    // Nothing updates the game, so prop 0 stays held throughout and only the pilot's charge moves
    // on.
    int calls = 0;
    Input in;
    do {
        in = pilot.input(g, DT);
        ++calls;
        if (!in.throw_) {
            EXPECT_TRUE(in.magnet);
        }
    } while (!in.throw_ && calls < 500);
    // 102 calls hold and the 103rd throws. The count follows from DT and the pilot's charge
    // threshold, so changing either moves it.
    EXPECT_EQ(calls, 103);
    EXPECT_FALSE(in.magnet);
    EXPECT_EQ(in.target, std::optional<std::size_t>(game::LEG_NODE));
    EXPECT_EQ(pilot.wait, 0.9f);
    EXPECT_EQ(pilot.charge, 0.0f);

    g.player.held.reset();
    int looked_at_node = 0;
    for (;;) {
        in = pilot.input(g, DT);
        // The node stays the target while the pause runs; an empty target means the pilot has
        // turned to fetching metal.
        if (!in.target) break;
        ++looked_at_node;
        ASSERT_LT(looked_at_node, 200);
    }
    // Two steps of slack cover the rounding of repeated DT subtraction and whether the last call
    // still counts as waiting.
    EXPECT_NEAR(static_cast<float>(looked_at_node) * DT, 0.9f, 2.0f * DT);
}

TEST(PilotFetch, OnlyLowRestingMetalAwayFromTheGiant) {
    Game g = fight(0);
    g.objects.props.clear();
    g.objects.props.push_back(prop_at(PropKind::Scrap, glm::vec3(5.0f, 0.65f, 0.0f)));   // 6 m or less from the root
    g.objects.props.push_back(prop_at(PropKind::Scrap, glm::vec3(0.0f, 3.5f, 15.0f)));   // too high
    game::Prop thrown = prop_at(PropKind::Plate, glm::vec3(1.0f, 0.65f, 17.0f));
    thrown.flying = true;
    g.objects.props.push_back(thrown);
    g.objects.props.push_back(prop_at(PropKind::Heart, glm::vec3(0.0f, 0.65f, 16.0f)));
    Pilot pilot;
    Input in = pilot.input(g, DT);
    EXPECT_EQ(in.target, std::optional<std::size_t>(game::LEG_NODE));
    EXPECT_EQ(in.move_x, 0.0f);
    EXPECT_EQ(in.move_z, 0.0f);
    EXPECT_FALSE(in.magnet);

    g.objects.props.push_back(prop_at(PropKind::Scrap, glm::vec3(-14.0f, 0.65f, 18.0f)));  // 14 m away
    g.objects.props.push_back(prop_at(PropKind::Scrap, glm::vec3(6.0f, 0.65f, 18.0f)));    // the nearest
    in = pilot.input(g, DT);
    EXPECT_FALSE(in.target);
    // Index 5 is the scrap 6 m to the right, preferred to index 4 at 14 m. Both share the player's
    // z of 18, so the step is purely along x.
    EXPECT_EQ(in.aim, g.objects.props[5].pos);
    EXPECT_EQ(in.move_x, 1.0f);
    EXPECT_TRUE(in.magnet);
    EXPECT_TRUE(in.sprint);
    EXPECT_FALSE(in.jump);
    EXPECT_FALSE(in.dash);
}

TEST(Steer, ArrivesWithinAMetreAndDetoursAroundTheGiant) {
    Game g = fight(0);
    EXPECT_EQ(steer(g, glm::vec3(0.0f, 0.0f, 18.0f), glm::vec3(0.5f, 0.0f, 18.5f)), glm::vec2(0.0f));
    // Straight ahead when the path stays clear of the root.
    glm::vec2 clear = steer(g, glm::vec3(0.0f, 0.0f, 18.0f), glm::vec3(10.0f, 0.0f, 18.0f));
    EXPECT_EQ(clear, glm::vec2(1.0f, 0.0f));
    // Through the root: go 12 m off it on the player's side first.
    struct Case {
        float from_x;
        float side_x;
    };
    for (Case c : {Case{0.0f, 12.0f}, Case{-1.0f, -12.0f}}) {
        glm::vec3 from(c.from_x, 0.0f, 18.0f);
        glm::vec2 d = steer(g, from, glm::vec3(0.0f, 0.0f, -18.0f));
        // The waypoint is x = side_x, z = -12, and the vec2's y carries world z. From x = 0 the
        // way there is (12, -30), about (0.371, -0.928) at unit length; from x = -1 the side flips
        // and it is (-11, -30).
        glm::vec2 expected = game::unit_or_zero(glm::vec2(c.side_x - c.from_x, -12.0f - 18.0f));
        EXPECT_NEAR(d.x, expected.x, 1e-6f);
        EXPECT_NEAR(d.y, expected.y, 1e-6f);
    }
    // A goal near the root is walked to directly.
    glm::vec2 near = steer(g, glm::vec3(0.0f, 0.0f, 18.0f), glm::vec3(0.0f, 0.0f, 7.0f));
    EXPECT_EQ(near, glm::vec2(0.0f, -1.0f));
}

TEST(PilotHeart, FetchesTheFreedHeartThenCarriesItToTheBeacon) {
    Game g = fight(0);
    g.objects.props.clear();
    g.giant.heart_free = true;
    // A broken leg opens the core on level 0, which is why CORE is the target expected once the
    // heart is carried.
    g.giant.hp[0] = 0.0f;
    g.objects.props.push_back(prop_at(PropKind::Heart, glm::vec3(3.0f, 0.65f, 12.0f)));
    Pilot pilot;
    Input in = pilot.input(g, DT);
    EXPECT_FALSE(in.target);
    EXPECT_EQ(in.aim, g.objects.props[0].pos);
    EXPECT_TRUE(in.magnet);

    g.player.held = 0;
    g.player.carrying_heart = true;
    in = pilot.input(g, DT);
    glm::vec3 beacon = game::LEVELS[0].beacon;
    EXPECT_EQ(in.aim, beacon);
    EXPECT_FALSE(in.magnet);
    EXPECT_FALSE(in.throw_);
    EXPECT_EQ(in.target, std::optional<std::size_t>(game::CORE));
    EXPECT_EQ(glm::vec2(in.move_x, in.move_z), steer(g, g.player.pos, beacon));
}

TEST(PilotHazards, JumpsShockwavesAndRunsFromMarksAndShells) {
    struct Case {
        float front_ahead;  // metres from the player to the ring's front
        bool jump;
    };
    for (Case c : {Case{2.0f, true}, Case{4.5f, true}, Case{6.0f, false}, Case{-0.5f, true}, Case{-1.5f, false}}) {
        SCOPED_TRACE(c.front_ahead);
        Game g = fight(0);
        float age = 0.5f;
        // The front runs at 13 m/s, so at 0.5 s it is 6.5 m out. For front_ahead = 2 the ring is
        // set 8.5 m away, leaving the front 2 m short of the player; a negative value means it has
        // already passed.
        g.objects.rings.push_back(
            game::Ring{g.player.pos - glm::vec3(0.0f, 0.0f, 13.0f * age + c.front_ahead), age, false});
        Pilot pilot;
        EXPECT_EQ(pilot.input(g, DT).jump, c.jump);
    }

    Game marked = fight(1);
    marked.objects.strikes.push_back(game::Strike{marked.player.pos + glm::vec3(-1.0f, 0.0f, 0.0f), 1.0f, false});
    Pilot pilot;
    Input in = pilot.input(marked, DT);
    EXPECT_TRUE(in.dash);
    EXPECT_EQ(glm::vec2(in.move_x, in.move_z), glm::vec2(1.0f, 0.0f));

    Game shelled = fight(0);
    shelled.player.held = 0;
    shelled.objects.bolts.push_back(
        game::Bolt{shelled.player.pos + glm::vec3(0.0f, 1.0f, -4.0f), glm::vec3(0.0f, 0.0f, 12.0f)});
    Pilot holding;
    in = holding.input(shelled, DT);
    EXPECT_TRUE(in.dash);
    // This is (30, 12) at unit length, at right angles to the (12, -30) heading checked in the
    // Steer test.
    EXPECT_EQ(glm::vec2(in.move_x, in.move_z), glm::vec2(0.9284768f, 0.3713907f));
}

TEST(PilotHazards, StepsOffAndJumpsTheHotRails) {
    Game g = fight(1);
    g.objects.props.clear();
    g.run.clock = 4.0f;
    g.player.pos = glm::vec3(8.0f, 0.0f, 20.0f);
    Pilot pilot;
    Input in = pilot.input(g, DT);
    EXPECT_TRUE(in.jump);
    EXPECT_EQ(glm::vec2(in.move_x, in.move_z), glm::vec2(-1.0f, 0.0f));

    g.run.clock = 7.0f;  // rails cold
    in = pilot.input(g, DT);
    EXPECT_FALSE(in.jump);
}

TEST(PilotPort, TheSameCallGoesToThePortPilot) {
    Game g = fight(3);
    Pilot pilot;
    pilot.route = 2;
    game::PortPilot port;
    // Both port pilots start in the same state and see the same game, so equal input and equal
    // state afterwards show that route 2 was handed on unchanged.
    EXPECT_EQ(pilot.input(g, DT), port.input(g, 2, DT));
    EXPECT_EQ(pilot.port, port);
}

// A full run of the first level: the route breaks its node, frees the heart and
// carries it out, in that order.
TEST(PilotRun, LevelOneRouteZeroBreaksTheLegThenTheCoreThenExtracts) {
    Game g = fight(0);
    Pilot pilot;
    float leg_broken = -1.0f;
    float heart_freed = -1.0f;
    for (int i = 0; i < 36000 && g.run.phase == game::Phase::Fight; ++i) {
        g.update(pilot.input(g, DT), DT);
        // -1 means not seen yet, so only the first step with the leg down is recorded.
        if (leg_broken < 0.0f && g.giant.hp[0] <= 0.0f) leg_broken = g.run.clock;
        if (heart_freed < 0.0f && g.giant.heart_free) heart_freed = g.run.clock;
    }
    EXPECT_EQ(g.run.phase, game::Phase::Won);
    EXPECT_GT(leg_broken, 0.0f);
    EXPECT_GT(heart_freed, leg_broken);
    // An exact match: route 0 has to win without any damage to the cannon node.
    EXPECT_EQ(g.giant.hp[1], 130.0f);
    EXPECT_LT(game::distance(g.player.pos, game::LEVELS[0].beacon), 3.3f);
}

}  // namespace
}  // namespace app
