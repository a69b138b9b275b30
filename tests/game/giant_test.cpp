/*
 * Exercises the giant's attacks and movement by setting a clock, timer or hazard in an otherwise
 * quiet fight and running fixed steps. Timers in giant start an attack, the lists in objects carry
 * its rings, shells and marks, and the player's health or score shows the outcome. Expected
 * positions are read after the step, because the giant moves with the clock.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "game/game.h"
#include "game/math.h"
#include "helpers.h"

namespace game {
namespace {

using test_util::looking_at;
using test_util::one_step;
using test_util::quiet_fight;

const glm::vec3 AHEAD{0.0f, 1.0f, 0.0f};

// A ring whose front reaches the player's position in this coming step.
Ring ring_arriving(const Game& g, float distance) {
    // The front spreads at 13 m/s. The age starts one step early, so after the step it has covered
    // exactly this distance: for 6.5 m the age goes from 0.5 - DT to 0.5 s.
    return Ring{g.player.pos - glm::vec3(0.0f, 0.0f, distance), distance / 13.0f - DT, false};
}

TEST(Shockwave, EvadedInTheAirOrDashingElseHurtOnce) {
    struct Case {
        const char* what;
        float y;
        float dash_time;
        bool evaded;
    };
    const Case cases[] = {
        {"standing", 0.0f, 0.0f, false},
        {"jumping", 1.5f, 0.0f, true},
        {"dashing", 0.0f, 0.2f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Game g = quiet_fight(0);
        g.player.pos.y = c.y;
        g.player.dash_time = c.dash_time;
        g.player.dash_cooldown = 1.0f;
        g.objects.rings.push_back(ring_arriving(g, 6.5f));
        one_step(g, looking_at(AHEAD));
        EXPECT_TRUE(g.objects.rings[0].hit);
        EXPECT_EQ(g.score.evades, c.evaded ? 1u : 0u);
        EXPECT_EQ(g.player.health, c.evaded ? MAX_HEALTH : MAX_HEALTH - RING_DAMAGE);
        EXPECT_EQ(g.score.points, c.evaded ? 120u : 0u);
        if (c.evaded) {
            EXPECT_EQ(g.display.banner, "CLEAN EVADE");
            EXPECT_FLOAT_EQ(g.player.dash_cooldown, 1.0f - DT - 0.35f);
        }
        // The same front does not test the player again.
        g.player.invulnerable = 0.0f;
        g.player.pos.y = 0.0f;
        g.player.vertical_speed = 0.0f;
        g.player.dash_time = 0.0f;
        // With jump, dash and invulnerable time all cleared, nothing about the player would stop a
        // second hurt.
        one_step(g, looking_at(AHEAD));
        EXPECT_EQ(g.player.health, c.evaded ? MAX_HEALTH : MAX_HEALTH - RING_DAMAGE);
    }
}

TEST(Shockwave, TwoRingsInOneStepGiveTwoAwards) {
    Game g = quiet_fight(0);
    g.player.pos.y = 1.5f;
    g.objects.rings.push_back(ring_arriving(g, 6.5f));
    // Ages of 0.5 s and 0.7 s, less a step, bring both fronts to the player together. The awards
    // are made at chains 1 and 2, which both pay the plain 120.
    g.objects.rings.push_back(ring_arriving(g, 9.1f));
    one_step(g, looking_at(AHEAD));
    EXPECT_EQ(g.score.evades, 2u);
    EXPECT_EQ(g.score.points, 240u);
    EXPECT_EQ(g.score.chain, 2u);
}

TEST(Stomp, NearestFootWindsUpThenRingsAndRepeatsSoonerWhenOpen) {
    for (bool open : {false, true}) {
        SCOPED_TRACE(open);
        Game g = quiet_fight(0);
        // A broken leg opens the core on level 0, which shortens the stomp interval from 7 s to 6
        // s.
        if (open) g.giant.hp[0] = 0.0f;
        g.giant.next_stomp = 0.0f;
        g.player.pos = glm::vec3(9.0f, 0.0f, -9.0f);  // near foot 3
        one_step(g, looking_at(AHEAD));
        EXPECT_FLOAT_EQ(g.giant.stomp_time, 1.4f - DT);
        EXPECT_EQ(g.display.message, "SHOCKWAVE - SPACE TO JUMP / E TO DASH");
        glm::vec3 foot3 = g.foot(3);
        EXPECT_NEAR(g.giant.stomp_at.x, foot3.x, 0.01f);
        EXPECT_EQ(g.giant.stomp_at.y, 0.0f);
        EXPECT_FLOAT_EQ(g.giant.next_stomp - g.run.clock, open ? 6.0f : 7.0f);

        int steps = 1;
        while (g.objects.rings.empty() && steps < 400) {
            g.player.pos = glm::vec3(20.0f, 0.0f, 20.0f);
            one_step(g, looking_at(AHEAD));
            ++steps;
        }
        EXPECT_NEAR(static_cast<float>(steps) * DT, 1.4f, 2.0f * DT);
        EXPECT_EQ(g.objects.rings[0].pos, g.giant.stomp_at);
        EXPECT_EQ(g.display.shake, 0.8f);
    }
}

TEST(Stomp, TheBlastThrowsNearbyMetalOutAndUp) {
    Game g = quiet_fight(0);
    // Half a step of wind-up is left, so the blast falls within the next step. The props lie 3 m
    // and 8 m from it, one inside its reach and one outside.
    g.giant.stomp_time = DT / 2.0f;
    g.giant.stomp_at = glm::vec3(5.0f, 0.0f, 5.0f);
    g.objects.props.push_back(test_util::prop_at(PropKind::Scrap, glm::vec3(8.0f, 0.65f, 5.0f)));
    g.objects.props.push_back(test_util::prop_at(PropKind::Scrap, glm::vec3(13.0f, 0.65f, 5.0f)));
    one_step(g, looking_at(AHEAD));
    EXPECT_GT(g.objects.props[0].vel.x, 6.0f);
    EXPECT_GT(g.objects.props[0].vel.y, 6.0f);
    EXPECT_EQ(g.objects.props[1].vel, glm::vec3(0.0f));
}

TEST(Salvo, ShellsPerLevelAndTheSlowerChestFire) {
    struct Case {
        std::size_t level;
        bool cannon;
        std::size_t shells;
        float interval;
        float speed;
    };
    // Without the cannon the shots come from the core and the interval is 1.8 times as long, 4.8 s
    // becoming 8.64 s. Level 1 then drops from three shells to one; level 2 keeps both.
    const Case cases[] = {
        {0, true, 1, 4.8f, 12.0f},  {0, false, 1, 4.8f * 1.8f, 12.0f}, {1, true, 3, 3.8f, 14.0f},
        {1, false, 1, 3.8f * 1.8f, 14.0f}, {2, true, 2, 3.5f, 16.0f}, {2, false, 2, 3.5f * 1.8f, 16.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.level << " " << c.cannon);
        Game g = quiet_fight(c.level);
        if (!c.cannon) g.giant.hp[1] = 0.0f;
        g.giant.next_salvo = 0.0f;
        one_step(g, looking_at(AHEAD));
        ASSERT_EQ(g.objects.bolts.size(), c.shells);
        EXPECT_FLOAT_EQ(g.giant.next_salvo - g.run.clock, c.interval);
        for (const Bolt& b : g.objects.bolts) EXPECT_NEAR(length(b.vel), c.speed, 1e-4f);
        glm::vec3 muzzle = c.cannon ? g.weak_point(CANNON_NODE) : g.weak_point(CORE);
        // New shells already fly in the step that fires them, so one step of travel is taken back
        // to find the muzzle.
        EXPECT_NEAR(distance(g.objects.bolts[0].pos - g.objects.bolts[0].vel * DT, muzzle), 0.0f, 0.01f);
    }
}

TEST(Lightning, AMarkStrikesWithinItsRadiusOnly) {
    struct Case {
        float offset;
        float health;
    };
    const float struck = MAX_HEALTH - LIGHTNING_DAMAGE;
    const Case cases[] = {{0.0f, struck}, {3.1f, struck}, {3.2f, MAX_HEALTH}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        Game g = quiet_fight(2);
        // A mark strikes at an age of 1.6 s; half a step less makes it fall due in the coming
        // step.
        g.objects.strikes.push_back(
            Strike{glm::vec3(g.player.pos.x + c.offset, 0.0f, g.player.pos.z), 1.6f - DT / 2.0f, false});
        one_step(g, looking_at(AHEAD));
        // A miss also uses up the mark and lights the flash; only the damage depends on the
        // distance.
        EXPECT_TRUE(g.objects.strikes[0].struck);
        EXPECT_EQ(g.player.health, c.health);
        EXPECT_EQ(g.effects.lightning_flash, 1.0f);
    }

    // The citadel marks the player's spot every 5.5 s from 7 s on.
    Game g = quiet_fight(2);
    ASSERT_EQ(g.info().lightning, &CITADEL_STORM);
    g.giant.next_lightning = CITADEL_STORM.first;
    g.run.clock = CITADEL_STORM.first - DT / 2.0f;
    one_step(g, looking_at(AHEAD));
    ASSERT_EQ(g.objects.strikes.size(), 1u);
    EXPECT_EQ(g.objects.strikes[0].pos, glm::vec3(g.player.pos.x, 0.0f, g.player.pos.z));
    EXPECT_FLOAT_EQ(g.giant.next_lightning, g.run.clock + CITADEL_STORM.interval);
    EXPECT_EQ(g.display.message, "LIGHTNING MARKED - MOVE OUT OF THE CIRCLE");
}

TEST(HotRails, BurnFeetOnTheRailLinesDuringTheirHotSpan) {
    struct Case {
        float clock;
        float x;
        float y;
        bool burnt;
    };
    // Rails lie on both sides of the centre. Feet at 10.5 are still burnt and at 10.7 are not; a
    // height of 0.9 or a clock of 2.5 also spares the player.
    const Case cases[] = {
        {4.0f, 9.0f, 0.0f, true},   {4.0f, -10.5f, 0.0f, true}, {4.0f, 10.7f, 0.0f, false},
        {4.0f, 9.0f, 0.9f, false},  {2.5f, 9.0f, 0.0f, false},  {12.0f, -9.0f, 0.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.clock << " " << c.x << " " << c.y);
        Game g = quiet_fight(1);
        g.run.clock = c.clock;
        g.player.pos = glm::vec3(c.x, c.y, 20.0f);
        g.player.vertical_speed = 0.0f;
        one_step(g, looking_at(AHEAD));
        EXPECT_EQ(g.player.health, c.burnt ? MAX_HEALTH - FOUNDRY_RAILS.damage : MAX_HEALTH);
    }
}

TEST(Giant, SwaysUntilTheHeartIsTakenThenFollowsThePlayer) {
    Game g = quiet_fight(0);
    g.run.clock = 10.0f;
    one_step(g, looking_at(AHEAD));
    // The clock advances before the root is set, so the expected sway uses the time after the
    // step. Near 10 s that is about 2.89 in x and 1.57 in z.
    EXPECT_EQ(g.giant.root,
              glm::vec3(3.0f * std::sin(0.13f * g.run.clock), 0.0f, 2.0f * std::sin(0.09f * g.run.clock)));

    for (bool leg_alive : {true, false}) {
        SCOPED_TRACE(leg_alive);
        Game h = quiet_fight(0);
        h.giant.heart_free = true;
        h.giant.hp[0] = leg_alive ? 150.0f : 0.0f;
        // The player stands at x 0 and z 18, so the giant walks straight along z. In the same 120
        // steps it covers 1.25 m on a whole leg and 0.45 m on a broken one.
        for (int i = 0; i < 120; ++i) one_step(h, looking_at(AHEAD));
        EXPECT_NEAR(h.giant.root.z, leg_alive ? 1.25f : 0.45f, 1e-3f);
        EXPECT_NEAR(h.giant.root.x, 0.0f, 1e-6f);
    }
}

TEST(Giant, LowFeetShoveThePlayerRaisedFeetLetThemPass) {
    Game g = quiet_fight(0);
    g.giant.hp[0] = 0.0f;  // feet stay down at 0.45 m
    g.run.clock = 1.0f;
    glm::vec3 f = g.foot(0);
    // Half a metre from the foot's centre is inside its reach; the shove must leave the player
    // 1.75 m away, measured from where the foot is after the step.
    g.player.pos = glm::vec3(f.x + 0.5f, 0.0f, f.z);
    one_step(g, looking_at(AHEAD));
    EXPECT_NEAR(horizontal_distance(g.player.pos, g.foot(0)), 1.75f, 1e-3f);
    EXPECT_EQ(g.foot(0).y, 0.45f);

    // A player in the air above 2 m passes over.
    Game h = quiet_fight(0);
    h.giant.hp[0] = 0.0f;
    h.run.clock = 1.0f;
    h.player.pos = glm::vec3(h.foot(0).x + 0.5f, 2.5f, h.foot(0).z);
    glm::vec3 before = h.player.pos;
    one_step(h, looking_at(AHEAD));
    EXPECT_LT(horizontal_distance(h.player.pos, before), 0.01f);
}

TEST(Core, WhileExposedItGlowsAndPullsLooseMetalUp) {
    Game g = quiet_fight(0);
    g.giant.hp[1] = 0.0f;
    g.run.clock = 8.0f;  // 1.6 sin(1.44) is above 1
    g.objects.props.push_back(test_util::prop_at(PropKind::Scrap, glm::vec3(10.0f, 0.65f, 10.0f)));
    one_step(g, looking_at(AHEAD));
    EXPECT_EQ(g.giant.core_glow, 1.0f);
    // The pull goes up and in towards the giant: from x 10 that means a negative x speed.
    EXPECT_GT(g.objects.props[0].vel.y, 0.0f);
    EXPECT_LT(g.objects.props[0].vel.x, 0.0f);

    Game closed = quiet_fight(2);
    closed.giant.hp[1] = 0.0f;  // the citadel needs both nodes broken
    closed.run.clock = 8.0f;
    one_step(closed, looking_at(AHEAD));
    EXPECT_EQ(closed.giant.core_glow, 0.0f);
}

}  // namespace
}  // namespace game

namespace game {
namespace {

// The two ways of asking must agree exactly, not just closely. Both leg states are tried because a
// broken leg keeps the feet down, which changes how their height is found.
TEST(Giant, AllFeetAtOnceMatchEachFoot) {
    Game g = test_util::quiet_fight(0);
    for (float t : {0.0f, 1.2f, 7.77f, 123.4f}) {
        g.run.clock = t;
        for (float leg : {150.0f, 0.0f}) {
            g.giant.hp[0] = leg;
            const std::array<glm::vec3, 4> all = g.feet();
            for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(all[i], g.foot(i)) << t << " " << i;
        }
    }
}

}  // namespace
}  // namespace game
