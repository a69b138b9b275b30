/*
 * Checks what happens around the fixed steps: how a frame's time is turned into steps, and how key
 * presses become throws, grabs, dashes, jumps and port actions. Many tests call update with a
 * frame time of zero, which handles the input without running a step, so launch speeds and drops
 * can be read before gravity or movement changes them. Others run whole steps to follow a flight
 * or a timer. Positions are set by hand so that distance limits and clamps fall clearly on one
 * side.
 */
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
    // Repeated addition gathers rounding error, so n * DT could differ in the last bits. Adding in
    // the same order allows the tests to compare clocks exactly.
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
    // Half a second would pay for 60 steps, but a frame runs at most 12, the same as 0.1 s.
    // Negative and NaN times pay for none. Ten frames of 1/60 s give 20 steps, so rounding must
    // not lose one.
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
        EXPECT_EQ(g.run.clock, clock_after(c.steps));
        EXPECT_GE(g.run.accumulator, 0.0f);
        // Less than one step may be left over even after the capped frame. The unpaid surplus is
        // dropped, or it would be run off in the following frames.
        EXPECT_LT(g.run.accumulator, DT);
    }
}

TEST(FrameUpdate, NothingChangesOutsideTheFight) {
    // All actions are requested at once, and a prop is marked as held below, so that any input
    // still handled in these phases would change something.
    Input all;
    all.target = 1;
    all.move_x = 1.0f;
    all.aim = glm::vec3(3.0f, 1.0f, 2.0f);
    all.magnet = all.throw_ = all.drop = all.dash = all.jump = all.sprint = all.use_key = all.anchor = true;
    for (Phase phase : {Phase::Title, Phase::Won, Phase::Lost}) {
        Game g = Game::for_level(3);
        g.run.phase = phase;
        g.player.held = 0;
        Game before = g;
        g.update(all, 0.05f);
        // The comparison covers the whole game, so even banking the frame time would fail it.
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
    // At 22 m/s, 30 m takes 1.36 s, within the clamp. 40 m would take 1.82 s and is cut to 1.4,
    // while 2 m would take 0.09 s and is raised to 0.18.
    const Case cases[] = {{30.0f, 30.0f / 22.0f}, {40.0f, 1.4f}, {2.0f, 0.18f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        Game g = quiet_fight(0);
        g.player.pos = glm::vec3(-20.0f, 0.0f, 20.0f);
        // The prop is straight above the player, so its horizontal distance to the aim point is
        // exactly the one in the table.
        g.objects.props.push_back(prop_at(PropKind::Scrap, glm::vec3(-20.0f, 2.0f, 20.0f)));
        g.player.held = 0;
        Input in = looking_at(glm::vec3(-20.0f + c.distance, 0.0f, 20.0f));
        in.throw_ = true;
        one_step(g, in);

        const Prop& p = g.objects.props[0];
        EXPECT_FALSE(g.player.held);
        EXPECT_TRUE(p.flying);
        EXPECT_EQ(g.score.throws, 1u);
        EXPECT_NEAR(p.vel.x, c.distance / c.flight, 1e-3);
        EXPECT_NEAR(p.vel.z, 0.0f, 1e-6);

        // The step that threw the prop also moved it, so the count starts at one.
        int steps = 1;
        while (g.objects.props[0].flying && steps < 400) {
            one_step(g, looking_at(in.aim));
            ++steps;
        }
        // The tolerance is six steps: the prop stops at its rest height rather than at the aim
        // point, so landing is not exactly on the computed time.
        EXPECT_NEAR(static_cast<float>(steps) * DT, c.flight, 0.05f);
        EXPECT_NEAR(g.objects.props[0].pos.x, -20.0f + c.distance, 0.5f);
        EXPECT_EQ(g.display.banner, "MISS - CHAIN RESET");
    }
}

TEST(Throw, LongerHoldsThrowFasterAndTheTargetWinsOverTheAim) {
    Game g = quiet_fight(0);
    g.player.pos = glm::vec3(0.0f, 0.0f, 20.0f);
    g.objects.props.push_back(prop_at(PropKind::Scrap, glm::vec3(0.0f, 2.0f, 18.0f)));
    g.player.held = 0;
    g.player.hold_time = FULL_HOLD;
    // The aim is far off to the side on purpose. If it were used in place of the target, the
    // speeds below would not match.
    Input in = looking_at(glm::vec3(20.0f, 0.0f, 0.0f));
    in.target = CANNON_NODE;
    in.throw_ = true;
    g.update(in, 0.0f);
    glm::vec3 cannon = g.weak_point(CANNON_NODE);
    // A full hold raises the throwing speed from 22 to 37 m/s, under the same limits on the flight
    // time.
    float flight = std::clamp(horizontal_distance(glm::vec3(0.0f, 2.0f, 18.0f), cannon) / 37.0f, 0.18f, 1.4f);
    EXPECT_NEAR(g.objects.props[0].vel.z, (cannon.z - 18.0f) / flight, 1e-3);
    // With gravity of 17, the fall over the flight is 8.5 * flight^2. Dividing by the flight time
    // gives the extra upward speed needed to arrive at the cannon's height.
    EXPECT_NEAR(g.objects.props[0].vel.y, (cannon.y - 2.0f) / flight + 8.5f * flight, 1e-3);
    EXPECT_EQ(g.player.hold_time, 0.0f);
}

// Press and release in one frame: the held prop is thrown, then the magnet
// (still down) looks for metal again in the same update.
TEST(Throw, PressAndReleaseTogetherThrowsAndGrabsAgain) {
    Game g = quiet_fight(0);
    g.objects.props.push_back(prop_at(PropKind::Scrap, glm::vec3(1.25f, 1.85f, 15.3f)));
    g.player.held = 0;
    // The aim is far from any metal, so the second half of the update finds nothing and says so.
    // The prop just thrown must not be taken back.
    Input in = looking_at(glm::vec3(0.0f, 0.0f, -20.0f));
    in.magnet = true;
    in.throw_ = true;
    g.update(in, 0.0f);
    EXPECT_FALSE(g.player.held);
    EXPECT_TRUE(g.objects.props[0].flying);
    EXPECT_EQ(g.display.message, "GET CLOSER TO METAL - MAGNET RANGE 10M");

    Game h = quiet_fight(0);
    h.objects.props.push_back(prop_at(PropKind::Scrap, glm::vec3(1.25f, 1.85f, 15.3f)));
    // This one lies at the aim point and 6 m from the player, so it is free to be grabbed once the
    // first prop has left the hand.
    h.objects.props.push_back(prop_at(PropKind::Scrap, glm::vec3(-6.0f, 0.65f, 18.0f)));
    h.player.held = 0;
    Input again = looking_at(glm::vec3(-6.0f, 0.65f, 18.0f));
    again.magnet = true;
    again.throw_ = true;
    h.update(again, 0.0f);
    EXPECT_EQ(h.player.held, std::optional<std::size_t>(1));
    EXPECT_TRUE(h.objects.props[0].flying);
    EXPECT_EQ(h.score.throws, 1u);
}

TEST(Grab, TheBestCandidateByScoreWithTheHeartFavoured) {
    Game g = quiet_fight(0);
    // It is 10.5 m from the player, over the 10 m magnet range, but 4.5 m from the first aim
    // point, so the player's range is what rules it out.
    g.objects.props.push_back(prop_at(PropKind::Scrap, glm::vec3(0.0f, 0.65f, 7.5f)));  // beyond the magnet
    g.objects.props.push_back(prop_at(PropKind::Scrap, glm::vec3(0.0f, 0.65f, 15.0f)));
    g.objects.props.push_back(prop_at(PropKind::Scrap, glm::vec3(0.0f, 0.65f, 15.0f)));  // same score: loses
    EXPECT_EQ(g.candidate(glm::vec3(0.0f, 0.0f, 12.0f)), std::optional<std::size_t>(1));
    EXPECT_EQ(g.candidate(glm::vec3(0.0f, 0.0f, 0.0f)), std::nullopt);  // all farther than 5 m from the aim

    // The heart is about 2.2 m from the aim while scrap lies right on it, yet the heart is chosen.
    g.objects.props.push_back(prop_at(PropKind::Heart, glm::vec3(2.0f, 0.65f, 14.0f)));
    EXPECT_EQ(g.candidate(glm::vec3(0.0f, 0.0f, 15.0f)), std::optional<std::size_t>(3));

    Input in = looking_at(glm::vec3(0.0f, 0.0f, 15.0f));
    in.magnet = true;
    g.update(in, 0.0f);
    EXPECT_EQ(g.player.held, std::optional<std::size_t>(3));
    EXPECT_TRUE(g.player.carrying_heart);
    EXPECT_EQ(g.effects.magnet_pulse, 1.0f);
}

TEST(Grab, AShellCloseByKeepsTheButtonForTheCatch) {
    Game g = quiet_fight(0);
    g.objects.props.push_back(prop_at(PropKind::Scrap, glm::vec3(0.0f, 0.65f, 15.0f)));
    // A motionless shell 5 m in front of the player is enough to hold back the grab, though scrap
    // lies at the aim point. The press is still recorded as fresh, leaving the timing of a catch
    // intact.
    g.objects.bolts.push_back(Bolt{glm::vec3(0.0f, 1.0f, 13.0f), glm::vec3(0.0f)});
    Input in = looking_at(glm::vec3(0.0f, 0.0f, 15.0f));
    in.magnet = true;
    g.update(in, 0.0f);
    EXPECT_FALSE(g.player.held);
    EXPECT_EQ(g.player.since_press, 0.0f);
}

TEST(Dash, RefusedWhileCoolingDownEvenAfterTheDashEnded) {
    Game g = quiet_fight(0);
    g.player.dash_cooldown = 0.5f;
    Input in;
    in.dash = true;
    one_step(g, in);
    EXPECT_EQ(g.player.dash_time, 0.0f);
    EXPECT_EQ(g.player.invulnerable, 0.0f);

    g.player.dash_cooldown = 0.0f;
    one_step(g, in);
    // The step that starts the dash already counts its timers down once. The 1.15 s cooldown
    // outlasts the 0.23 s dash, which is why the refusal cannot rest on the dash time.
    EXPECT_EQ(g.player.dash_time, 0.23f - DT);
    EXPECT_EQ(g.player.dash_cooldown, 1.15f - DT);
    EXPECT_EQ(g.player.invulnerable, 0.32f - DT);
}

TEST(Jump, OnFlatLevelsOnlyTheFeetHeightCounts) {
    struct Case {
        float y;
        float vertical_speed;
        bool jumps;
    };
    // A height of 0.001 still counts as standing, even with downward speed, and 0.01 does not. The
    // limit therefore lies somewhere between them.
    const Case cases[] = {{0.0f, 0.0f, true}, {0.001f, -3.0f, true}, {0.01f, -3.0f, false}, {2.0f, 1.0f, false}};
    for (std::size_t level : {0u, 1u, 2u}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << level << " " << c.y);
            Game g = quiet_fight(level);
            g.player.pos.y = c.y;
            g.player.vertical_speed = c.vertical_speed;
            Input in;
            in.jump = true;
            // No step runs, so gravity cannot reduce the jump speed before it is compared with
            // 8.8.
            g.update(in, 0.0f);
            EXPECT_EQ(g.player.vertical_speed == 8.8f, c.jumps);
        }
    }
}

TEST(PortKeys, CraneLeverOnceThenTheHatch) {
    Game g = quiet_fight(3);
    g.player.pos = glm::vec3(-20.0f, HARBOUR.crane.platform, 4.0f);
    Input c;
    c.use_key = true;
    g.update(c, 0.0f);
    ASSERT_TRUE(g.port.sabotage_at);
    EXPECT_EQ(g.score.points, 300u);
    EXPECT_EQ(g.display.banner, "CRANE SABOTAGE");
    EXPECT_EQ(g.display.message, "COUNTERWEIGHT RELEASED - CROSS THE GANTRY");
    // Moving the clock and clearing the message would expose a second pull: it would overwrite the
    // time of 0, pay again or show the text once more.
    g.run.clock = 5.0f;
    g.display.message = "";
    g.update(c, 0.0f);
    EXPECT_EQ(*g.port.sabotage_at, 0.0f);
    EXPECT_EQ(g.score.points, 300u);
    EXPECT_EQ(g.display.message, "");

    Game h = quiet_fight(3);
    h.player.pos = h.giant.root + glm::vec3(0.0f, DECK_HEIGHT, 8.0f);
    h.update(c, 0.0f);
    EXPECT_EQ(h.display.message, "HATCH LOCKED - BREAK ARMOR OR CONNECT A SALVAGE BRIDGE");
    EXPECT_FALSE(h.giant.heart_free);

    // One broken node is enough to unlock the hatch. Using it then frees the heart, takes hp[2] to
    // zero and appends the heart as the last prop.
    h.giant.hp[1] = 0.0f;
    h.update(c, 0.0f);
    EXPECT_TRUE(h.giant.heart_free);
    EXPECT_EQ(h.giant.hp[2], 0.0f);
    ASSERT_TRUE(h.port.heart_at);
    EXPECT_EQ(h.objects.props.back().kind, PropKind::Heart);
    EXPECT_EQ(h.display.message, "HEART FREE - GANTRY FALLS IN 7S - ESCAPE NORTH");
}

TEST(PortKeys, RightButtonSetsPlatesIntoTheSocketAndAcrossTheCanal) {
    struct Case {
        glm::vec3 where;
        PropKind kind;
        int slot;  // -1: a plain drop
        const char* banner;
    };
    // The third row repeats the first place with scrap, showing that the kind matters. The fourth
    // has a plate away from both places, showing that the position matters.
    const Case cases[] = {
        {{18.0f, 6.0f, 8.0f}, PropKind::Plate, 0, "SALVAGE ROUTE OPEN"},
        {{1.0f, 0.0f, -9.0f}, PropKind::Plate, 1, "ESCAPE SHORTCUT"},
        {{18.0f, 6.0f, 8.0f}, PropKind::Scrap, -1, ""},
        {{5.0f, 0.0f, 10.0f}, PropKind::Plate, -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        Game g = quiet_fight(3);
        g.player.pos = c.where;
        g.objects.props.push_back(prop_at(c.kind, c.where + glm::vec3(0.0f, 1.85f, -2.7f)));
        g.player.held = 0;
        Input in;
        in.drop = true;
        in.throw_ = true;  // the right button wins
        g.update(in, 0.0f);
        EXPECT_FALSE(g.player.held);
        EXPECT_FALSE(g.objects.props[0].flying);
        EXPECT_EQ(g.score.throws, 0u);
        EXPECT_EQ(g.display.banner, c.banner);
        if (c.slot >= 0) {
            EXPECT_EQ(g.port.bridges[c.slot], std::optional<std::size_t>(0));
            EXPECT_EQ(g.score.points, 250u);
        } else {
            EXPECT_FALSE(g.port.bridges[0] || g.port.bridges[1]);
            // A plain drop gives 2 m/s along the facing. It can be compared exactly because no
            // step has acted on the prop yet.
            EXPECT_EQ(g.objects.props[0].vel, g.player.facing * 2.0f);
        }
    }
}

}  // namespace
}  // namespace game
