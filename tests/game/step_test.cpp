/*
 * Drives the simulation one fixed step at a time and checks what a step does to shells, props,
 * nodes, score and player. Tests start from a quiet fight, place bolts or props by hand so that
 * the event of interest falls within a known step, then call one_step and read the state back.
 * Held props are indices into the prop list, so a test pushes the prop first and then sets the
 * index. A step lasts 1/120 s, which is where most of the placement distances come from.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "game/game.h"
#include "game/math.h"
#include "helpers.h"

namespace game {
// Named: the unity build compiles this file together with others that have helpers of the same names.
namespace step_test {

using test_util::looking_at;
using test_util::one_step;
using test_util::prop_at;
using test_util::quiet_fight;

const glm::vec3 AHEAD{0.0f, 1.0f, 0.0f};  // toward the giant from the start

TEST(HitStop, FreezesEverythingButTheDecays) {
    Game g = quiet_fight(0);
    g.effects.hit_stop = 0.05f;
    g.display.shake = 0.5f;
    g.objects.bolts.push_back(Bolt{glm::vec3(5.0f, 5.0f, 5.0f), glm::vec3(0.0f, 0.0f, 12.0f)});
    // The scrap hangs well above its rest height of 0.65, so an ordinary step would make it fall.
    // The moving bolt and the move input below serve the same purpose: each would show up if the
    // freeze leaked.
    g.objects.props.push_back(prop_at(PropKind::Scrap, glm::vec3(3.0f, 4.0f, 3.0f)));
    Game before = g;
    Input in = looking_at(glm::vec3(10.0f, 0.0f, 0.0f));
    in.move_x = 1.0f;
    one_step(g, in);
    EXPECT_EQ(g.effects.hit_stop, 0.05f - DT);
    // The shake loses 0.025 in one step, which is 3 per second, and it does so even while the
    // clock stands still.
    EXPECT_EQ(g.display.shake, 0.5f - 0.025f);
    EXPECT_EQ(g.run.clock, before.run.clock);
    EXPECT_EQ(g.player.pos, before.player.pos);
    EXPECT_EQ(g.player.facing, before.player.facing);
    EXPECT_EQ(g.objects.bolts, before.objects.bolts);
    EXPECT_EQ(g.objects.props, before.objects.props);
}

// A shell placed so that after one step it is `range` metres in front of the chest.
Game incoming_shell(float range) {
    Game g = quiet_fight(0);
    glm::vec3 chest = g.player.pos + glm::vec3(0.0f, 1.0f, 0.0f);
    glm::vec3 vel(0.0f, 0.0f, 12.0f);
    // The start is set back by one step of travel, 12 / 120 = 0.1 m, because the shell moves
    // before its range is judged. For range 2 it starts 2.1 m away and is tested at 2 m.
    g.objects.bolts.push_back(Bolt{chest - glm::vec3(0.0f, 0.0f, range) - vel * DT, vel});
    return g;
}

TEST(Catch, ThePressTimingAndRangeDecidePerfectOrOrdinary) {
    struct Case {
        float range;
        bool fresh_press;
        bool caught;
        bool perfect;
    };
    const Case cases[] = {
        {2.0f, true, true, true},
        {2.0f, false, true, false},  // held down long before
        {3.0f, true, true, false},   // too far for a perfect catch
        {3.6f, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.range << " " << c.fresh_press);
        Game g = incoming_shell(c.range);
        if (!c.fresh_press) {
            // With the magnet already down in the previous step there is no new press, and 0.5 s
            // since the last one is too long ago for a perfect catch.
            g.player.magnet_was = true;
            g.player.since_press = 0.5f;
        }
        // A running cooldown makes the reward visible: a perfect catch clears it to exactly zero,
        // while in the other cases some of it is left.
        g.player.dash_cooldown = 1.0f;
        Input in = looking_at(AHEAD);
        in.magnet = true;
        one_step(g, in);
        EXPECT_EQ(g.objects.bolts.empty(), c.caught);
        EXPECT_EQ(g.player.held.has_value(), c.caught);
        EXPECT_EQ(g.player.health, 100.0f);
        if (!c.caught) continue;
        // The caught bolt leaves the bolt list and lives on as a Shell prop, which held refers to
        // by index.
        const Prop& shell = g.objects.props[*g.player.held];
        EXPECT_EQ(shell.kind, PropKind::Shell);
        EXPECT_EQ(g.score.catches, 1u);
        EXPECT_EQ(g.score.perfect_catches, c.perfect ? 1u : 0u);
        EXPECT_EQ(shell.charge, c.perfect ? 1.8f : 1.0f);
        EXPECT_EQ(g.score.points, c.perfect ? 220u : 60u);
        EXPECT_EQ(g.display.banner, c.perfect ? "PERFECT CATCH" : "SHELL CAUGHT");
        EXPECT_EQ(g.player.dash_cooldown == 0.0f, c.perfect);
        EXPECT_EQ(g.display.message, "SHELL CAUGHT - RELEASE TO RETURN FIRE");
    }
}

TEST(Catch, OnlyOneShellPerStepTheOtherIsTestedNormally) {
    Game g = incoming_shell(2.0f);
    Game close = incoming_shell(0.5f);
    // Both shells are within catching range, at 2 m and 0.5 m. The one listed first is caught, and
    // the magnet gives no protection from the second.
    g.objects.bolts.push_back(close.objects.bolts[0]);
    Input in = looking_at(AHEAD);
    in.magnet = true;
    one_step(g, in);
    EXPECT_TRUE(g.player.held);
    EXPECT_EQ(g.score.catches, 1u);
    EXPECT_TRUE(g.objects.bolts.empty());  // the second went on into the player
    EXPECT_EQ(g.player.health, MAX_HEALTH - SHELL_DAMAGE);
}

TEST(Shells, APlateInTheWayBlocksBeforeThePlayerIsHit) {
    struct Case {
        const char* what;
        bool plate;
        bool plate_flying;
        float health;
    };
    const Case cases[] = {
        {"resting plate", true, false, MAX_HEALTH},
        {"thrown plate", true, true, MAX_HEALTH - SHELL_DAMAGE},
        {"no plate", false, false, MAX_HEALTH - SHELL_DAMAGE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Game g = quiet_fight(0);
        // The step from 16.5 to 17 passes 1 m from the chest and 0.7 m from the plate.
        g.objects.bolts.push_back(Bolt{glm::vec3(0.0f, 1.0f, 16.5f), glm::vec3(0.0f, 0.0f, 60.0f)});
        if (c.plate) {
            Prop plate = prop_at(PropKind::Plate, glm::vec3(0.0f, 0.38f, 17.0f));
            plate.flying = c.plate_flying;
            // The upward speed keeps the thrown plate from landing during the step. If it came to
            // rest it could count as cover, and the case would no longer test a flying plate.
            plate.vel = c.plate_flying ? glm::vec3(0.0f, 3.0f, 0.0f) : glm::vec3(0.0f);
            g.objects.props.push_back(plate);
        }
        one_step(g, looking_at(AHEAD));
        EXPECT_TRUE(g.objects.bolts.empty());
        EXPECT_EQ(g.player.health, c.health);
        EXPECT_GE(g.effects.particles.size(), 20u);
    }
}

TEST(Shells, TwoHitsInOneStepCostOneHurt) {
    Game g = quiet_fight(0);
    // The shells sit 0.2 m either side of the centre line, so both strike in the same step. Both
    // are used up, but the damage is taken once, in the health as well as in the tally.
    for (float x : {-0.2f, 0.2f})
        g.objects.bolts.push_back(Bolt{glm::vec3(x, 1.0f, 17.0f), glm::vec3(0.0f, 0.0f, 12.0f)});
    one_step(g, looking_at(AHEAD));
    EXPECT_TRUE(g.objects.bolts.empty());
    EXPECT_EQ(g.player.health, MAX_HEALTH - SHELL_DAMAGE);
    EXPECT_EQ(g.score.damage_taken, SHELL_DAMAGE);
}

TEST(Shells, FlyStraightUntilTheGroundOrOutOfRange) {
    Game g = quiet_fight(0);
    g.objects.bolts.push_back(Bolt{glm::vec3(0.0f, 0.25f, 0.0f), glm::vec3(0.0f, -12.0f, 0.0f)});  // into the ground
    // One step moves it 0.1 m, from 64.95 to 65.05, just past the limit. The shell above drops
    // from 0.25 to 0.15 in the same step.
    g.objects.bolts.push_back(Bolt{glm::vec3(64.95f, 5.0f, 0.0f), glm::vec3(12.0f, 0.0f, 0.0f)});  // leaves 65 m
    g.objects.bolts.push_back(Bolt{glm::vec3(-10.0f, 5.0f, 0.0f), glm::vec3(0.0f, 0.0f, -12.0f)});
    one_step(g, looking_at(AHEAD));
    ASSERT_EQ(g.objects.bolts.size(), 1u);
    // The height is still exactly 5, so no gravity acts on shells.
    EXPECT_EQ(g.objects.bolts[0].pos, glm::vec3(-10.0f, 5.0f, -12.0f * DT));
    EXPECT_EQ(g.effects.particles.size(), 40u);
}

TEST(Shells, AHeldShellOverheatsAfterThreeAndAHalfSeconds) {
    Game g = quiet_fight(0);
    g.objects.props.push_back(prop_at(PropKind::Shell, glm::vec3(1.25f, 1.85f, 15.3f)));
    g.player.held = 0;
    int steps = 0;
    // The step limit ends the loop if the shell never overheats, so the test fails instead of
    // hanging.
    while (g.player.held && steps < 1000) {
        one_step(g, looking_at(AHEAD));
        ++steps;
    }
    // 420 steps of DT summed in single precision come to just over 3.5 s.
    EXPECT_EQ(steps, 420);
    // The overheated shell is turned into scrap in place rather than erased, so its index in the
    // list remains valid.
    EXPECT_EQ(g.objects.props[0].kind, PropKind::Scrap);
    EXPECT_EQ(g.objects.props[0].heat, 0.0f);
    EXPECT_EQ(g.player.health, MAX_HEALTH - OVERHEAT_DAMAGE);
    EXPECT_EQ(g.display.message, "OVERHEATED - THROW CHARGED SHELLS QUICKLY");
}

TEST(Props, AThrowThatLandsShortResetsTheChainButTheHeartNeverDoes) {
    for (PropKind kind : {PropKind::Scrap, PropKind::Plate, PropKind::Shell, PropKind::Heart}) {
        SCOPED_TRACE(static_cast<int>(kind));
        Game g = quiet_fight(0);
        g.score.chain = 4;
        // Time left on the chain rules out its running out by itself, so a reset can come from the
        // landing alone.
        g.score.chain_time = 7.0f;
        float rest = kind == PropKind::Plate ? 0.38f : 0.65f;
        // At 5 m/s downwards a step covers about 0.04 m, more than the 0.01 m gap, so the prop
        // lands in this very step. Plates rest lower than the other kinds, hence the separate
        // height.
        Prop p = prop_at(kind, glm::vec3(10.0f, rest + 0.01f, 20.0f));
        p.vel = glm::vec3(0.0f, -5.0f, 0.0f);
        p.flying = true;
        g.objects.props.push_back(p);
        one_step(g, looking_at(AHEAD));
        EXPECT_FALSE(g.objects.props[0].flying);
        bool reset = kind != PropKind::Heart;
        EXPECT_EQ(g.score.chain, reset ? 0u : 4u);
        EXPECT_EQ(g.display.banner, reset ? "MISS - CHAIN RESET" : "");
    }
}

TEST(Props, ThrownMetalHitsTheFirstLivingNodeOnItsPath) {
    // Thrown straight through the leg node toward the core behind it.
    for (bool leg_alive : {true, false}) {
        SCOPED_TRACE(leg_alive);
        Game g = quiet_fight(0);
        g.giant.hp[0] = leg_alive ? 150.0f : 0.0f;
        g.giant.kneel = 0.0f;
        Prop p = prop_at(PropKind::Plate, glm::vec3(-9.0f, 1.5f, 4.3f));
        // Normalising first fixes the speed at 60 m/s whatever the direction, which is 0.5 m per
        // step along the path from the leg to the core.
        p.vel = 60.0f * unit_or_zero(glm::vec3(9.0f, 9.0f, 0.3f));
        p.flying = true;
        g.objects.props.push_back(p);
        int steps = 0;
        // 60 steps are half a second of flight, enough for about 30 m at the launch speed.
        while (g.objects.props[0].flying && steps < 60) {
            one_step(g, looking_at(AHEAD));
            ++steps;
        }
        EXPECT_EQ(g.score.hits, 1u);
        if (leg_alive) {
            // A plate deals 52, leaving 98 on the leg. The core keeps its full 200 because the
            // plate stops at the first living node.
            EXPECT_EQ(g.giant.hp[0], 150.0f - 52.0f);
            EXPECT_EQ(g.giant.hp[2], 200.0f);
        } else {
            EXPECT_EQ(g.giant.hp[2], 200.0f - 52.0f);  // the leg is open, so is the core
        }
        // It was thrown with positive x speed, so a negative value shows the rebound.
        EXPECT_LT(g.objects.props[0].vel.x, 0.0f);  // it bounced back
    }
}

TEST(Props, AirborneThrowsPayTheBonusOnlyOnADamagingHit) {
    struct Case {
        const char* what;
        glm::vec3 from;
        std::uint32_t chain_before;
        std::uint32_t score;
        std::uint32_t air_hits;
    };
    const Case cases[] = {
        // DIRECT HIT at chain 3 (x2), then 150 at the chain just raised (x2).
        {"leg", {-6.0f, 4.5f, 5.0f}, 2, 200 + 300, 1},
        {"armoured core", {0.0f, 10.5f, 5.6f}, 2, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Game g = quiet_fight(0);
        // The hit itself raises the chain from 2 to 3 before the points are worked out, which is
        // what brings in the doubling. A hit on armour leaves the score at zero.
        g.score.chain = c.chain_before;
        g.score.chain_time = 7.0f;
        Prop p = prop_at(PropKind::Scrap, c.from);
        p.vel = glm::vec3(0.0f, 0.0f, -60.0f);
        p.flying = true;
        p.airborne = true;
        g.objects.props.push_back(p);
        one_step(g, looking_at(AHEAD));
        EXPECT_EQ(g.score.points, c.score);
        EXPECT_EQ(g.score.air_hits, c.air_hits);
        if (c.air_hits > 0) {
            // Scrap deals 28 and the airborne factor makes it 35, so the leg drops from 150 to
            // 115.
            EXPECT_EQ(g.giant.hp[0], 150.0f - 28.0f * 1.25f);
            EXPECT_EQ(g.display.banner, "AIRBORNE HIT");
        } else {
            EXPECT_EQ(g.display.message, "CORE ARMORED - BREAK A LEG OR THE CANNON FIRST");
            EXPECT_EQ(g.giant.hp[2], 200.0f);
        }
    }
}

TEST(Movement, SpeedDependsOnDashLoadAndSprint) {
    struct Case {
        const char* what;
        std::optional<PropKind> held;
        bool sprint;
        bool dashing;
        float speed;
    };
    // The plate row has sprint pressed and still gets 7.5, so a heavy load overrides sprinting. A
    // shell does not slow the player, and a dash ignores the load altogether.
    const Case cases[] = {
        {"walk", std::nullopt, false, false, 10.5f},   {"sprint", std::nullopt, true, false, 14.5f},
        {"plate", PropKind::Plate, true, false, 7.5f}, {"heart", PropKind::Heart, false, false, 7.5f},
        {"shell", PropKind::Shell, true, false, 14.5f}, {"dash", PropKind::Plate, false, true, 34.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Game g = quiet_fight(0);
        if (c.held) {
            g.objects.props.push_back(prop_at(*c.held, glm::vec3(1.25f, 1.85f, 15.3f)));
            g.player.held = 0;
        }
        g.player.dash_time = c.dashing ? 0.2f : 0.0f;
        Input in = looking_at(AHEAD);
        // The input gives direction, not speed: walking must cover 10.5 / 120 = 0.0875 m in the
        // step, not three times that.
        in.move_x = 3.0f;  // any length
        in.sprint = c.sprint;
        one_step(g, in);
        EXPECT_FLOAT_EQ(g.player.pos.x, c.speed * DT);
        EXPECT_EQ(g.player.pos.z, 18.0f);
    }
}

TEST(Movement, ADashWithoutDirectionGoesAlongTheFacing) {
    Game g = quiet_fight(0);
    // Starting near the left side leaves room for the dash of 34 * 0.23 = 7.82 m without touching
    // the arena bounds.
    g.player.pos = glm::vec3(-20.0f, 0.0f, 20.0f);
    Input in = looking_at(glm::vec3(20.0f, 0.0f, 20.0f));
    in.dash = true;
    one_step(g, in);
    in.dash = false;
    // 60 steps are 0.5 s, well past the 0.23 s dash. With no move input the player then stays
    // where the dash ended.
    for (int i = 0; i < 60; ++i) one_step(g, in);
    // One dash step covers about 0.28 m, so the tolerance allows for the dash ending a step early
    // or late.
    EXPECT_NEAR(g.player.pos.x + 20.0f, 34.0f * 0.23f, 0.3f);
    EXPECT_EQ(g.player.pos.z, 20.0f);
}

TEST(Movement, ArenaBoundsAndNonFiniteInput) {
    Game g = quiet_fight(0);
    // Both axes start 0.01 m inside their limits and are pushed outwards together. The player must
    // end exactly on both, so clamping one axis may not disturb the other.
    g.player.pos = glm::vec3(24.99f, 0.0f, -22.99f);
    Input in = looking_at(AHEAD);
    in.move_x = 1.0f;
    in.move_z = -1.0f;
    for (int i = 0; i < 10; ++i) one_step(g, in);
    EXPECT_EQ(g.player.pos.x, 25.0f);
    EXPECT_EQ(g.player.pos.z, -23.0f);

    Game h = quiet_fight(0);
    Input bad = looking_at(AHEAD);
    // A NaN on one axis discards the whole move, including the valid z part. Otherwise the NaN
    // would spread through the normalisation into the position.
    bad.move_x = std::nanf("");
    bad.move_z = 1.0f;
    one_step(h, bad);
    EXPECT_EQ(h.player.pos, glm::vec3(0.0f, 0.0f, 18.0f));
    EXPECT_EQ(h.player.stride, 0.0f);
}

TEST(Cover, ARestingPlatePushesThePlayerOut) {
    Game g = quiet_fight(0);
    g.objects.props.push_back(prop_at(PropKind::Plate, glm::vec3(0.0f, 0.38f, 17.0f)));
    one_step(g, looking_at(AHEAD));
    // The player starts 1 m from the plate's centre and is moved straight back to 1.5 m. Nothing
    // shifts sideways, as the two are in line along z.
    EXPECT_NEAR(g.player.pos.z, 18.5f, 1e-5);
    EXPECT_EQ(g.player.pos.x, 0.0f);
}

}  // namespace step_test
}  // namespace game
