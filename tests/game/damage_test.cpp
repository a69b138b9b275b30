/*
 * Puts a Game into a known state, applies a hit, a hurt, a burst, an award or one fixed step, and
 * checks the exact fields that result. The tests follow one chain of effects: a struck node pays
 * awards and throws sparks, a broken one adds debris, and a broken core frees the heart, whose
 * delivery wins the run. Score, phase and random state live in the Game value, so a copy can serve
 * as the reference.
 */
#include <gtest/gtest.h>

#include "game/game.h"
#include "helpers.h"

namespace game {
namespace {

using test_util::looking_at;
using test_util::one_step;
using test_util::prop_at;
using test_util::quiet_fight;

TEST(HitNode, BreakingTheCoreReleasesDebrisThenTheHeart) {
    Game g = quiet_fight(0);
    g.giant.hp[0] = 0.0f;
    glm::vec3 core = g.weak_point(CORE);
    std::uint32_t rng_before = g.run.rng;
    g.hit_node(CORE, core, 9999.0f);

    EXPECT_EQ(g.giant.hp[2], 0.0f);
    EXPECT_EQ(g.score.hits, 1u);
    EXPECT_EQ(g.score.destroyed, 1u);
    EXPECT_EQ(g.score.points, 100u + 350u);  // chains 1 and 2 both pay x1
    EXPECT_EQ(g.score.chain, 2u);
    EXPECT_EQ(g.display.banner, "MODULE DESTROYED");
    EXPECT_EQ(g.display.message, "HEART RELEASED - LIFT IT AND REACH THE BEACON");
    EXPECT_EQ(g.effects.hit_stop, 0.13f);
    EXPECT_TRUE(g.giant.heart_free);

    ASSERT_EQ(g.objects.props.size(), 6u);
    // The debris draws two values each, after the 55 sparks of the hit.
    Game draws = quiet_fight(0);
    draws.run.rng = rng_before;
    // Each spark takes five draws, so 55 * 5 = 275 values pass before the first piece of debris
    // gets its own.
    for (int i = 0; i < 55 * 5; ++i) draws.next_unit();
    const PropKind kinds[5] = {PropKind::Plate, PropKind::Scrap, PropKind::Plate, PropKind::Scrap, PropKind::Plate};
    for (std::size_t j = 0; j < 5; ++j) {
        SCOPED_TRACE(j);
        // Two statements fix the order of the draws, x before z. As constructor arguments they
        // could be evaluated in either order.
        float r1 = draws.next_unit();
        float r2 = draws.next_unit();
        const Prop& d = g.objects.props[j];
        EXPECT_EQ(d.kind, kinds[j]);
        EXPECT_EQ(d.pos, core + glm::vec3(0.3f * static_cast<float>(j), 0.0f, 0.0f));
        // A draw becomes a sideways speed from -6 to 6: 0.25 gives 12 * 0.25 - 6 = -3. The upward
        // speed needs no draw.
        EXPECT_EQ(d.vel, glm::vec3(12.0f * r1 - 6.0f, 5.0f + static_cast<float>(j), 12.0f * r2 - 6.0f));
    }
    const Prop& heart = g.objects.props[5];
    EXPECT_EQ(heart.kind, PropKind::Heart);
    EXPECT_EQ(heart.pos, core);
    EXPECT_EQ(heart.vel, glm::vec3(0.0f, 3.0f, 6.0f));
    // 55 sparks for the hit; the destruction adds none of its own.
    EXPECT_EQ(g.effects.particles.size(), 55u);
}

TEST(HitNode, MessagesFollowWhetherTheCoreIsNowOpen) {
    struct Case {
        std::size_t level;
        float other_node;  // hit points of the node not struck
        std::size_t node;
        const char* message;
    };
    const Case cases[] = {
        {0, 130.0f, LEG_NODE, "LEG BROKEN - THE HEART IS EXPOSED"},
        {1, 150.0f, CANNON_NODE, "CANNON TORN OFF - THE HEART IS EXPOSED"},
        {2, 180.0f, LEG_NODE, "LEG BROKEN - DESTROY THE CANNON TOO"},
        {2, 190.0f, CANNON_NODE, "CANNON BROKEN - DESTROY THE LEG TOO"},
        {2, 0.0f, CANNON_NODE, "CANNON TORN OFF - THE HEART IS EXPOSED"},
        {2, 0.0f, LEG_NODE, "LEG BROKEN - THE HEART IS EXPOSED"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Game g = quiet_fight(c.level);
        // The two armour nodes are 0 and 1, so 1 - node picks the other one: striking the cannon
        // (1) sets up the leg (0).
        g.giant.hp[1 - c.node] = c.other_node;
        g.hit_node(c.node, g.weak_point(c.node), 9999.0f);
        EXPECT_EQ(g.display.message, c.message);
        EXPECT_EQ(g.objects.props.size(), 5u);
        EXPECT_FALSE(g.giant.heart_free);
    }
}

TEST(HitNode, ArmouredDeadOrFinishedTargetsAreRefused) {
    struct Case {
        const char* what;
        std::size_t level;
        std::size_t node;
        const char* message;
    };
    const Case cases[] = {
        {"armoured core", 0, CORE, "CORE ARMORED - BREAK A LEG OR THE CANNON FIRST"},
        {"armoured core, both nodes needed", 2, CORE, "CORE ARMORED - BREAK BOTH ARMOR NODES FIRST"},
        {"port core from the quay", 3, CORE, "HEART INSIDE - BOARD THE COLOSSARD AND OPEN HATCH [C]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Game g = quiet_fight(c.level);
        if (c.level == 2) g.giant.hp[0] = 0.0f;
        g.hit_node(c.node, g.weak_point(c.node), 50.0f);
        EXPECT_EQ(g.display.message, c.message);
        EXPECT_EQ(g.giant.hp[2], LEVELS[c.level].node_hp[2]);
        EXPECT_EQ(g.score.points, 0u);
    }

    Game dead = quiet_fight(0);
    dead.giant.hp[0] = 0.0f;
    // A dead node or a finished run refuses the hit without a trace, so the whole Game must stay
    // equal, message and random state included.
    Game before = dead;
    dead.hit_node(LEG_NODE, dead.weak_point(LEG_NODE), 50.0f);
    EXPECT_EQ(dead, before);

    Game won = quiet_fight(0);
    won.run.phase = Phase::Won;
    before = won;
    won.hit_node(CANNON_NODE, won.weak_point(CANNON_NODE), 50.0f);
    EXPECT_EQ(won, before);
}

// Damage taken is capped at the health left: 30 against 20 health counts as 20, leaves 0 and turns
// the phase to Lost. While invulnerable time remains, the blow costs nothing and the chain of 5
// survives.
TEST(Hurt, DamageIsCountedUpToTheHealthLeftAndEndsTheRunAtZero) {
    struct Case {
        float health;
        float amount;
        float invulnerable;
        float health_after;
        float taken;
        Phase phase;
    };
    const Case cases[] = {
        {100.0f, 16.0f, 0.0f, 84.0f, 16.0f, Phase::Fight},
        {20.0f, 30.0f, 0.0f, 0.0f, 20.0f, Phase::Lost},
        {100.0f, 16.0f, 0.5f, 100.0f, 0.0f, Phase::Fight},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amount);
        Game g = quiet_fight(0);
        g.player.health = c.health;
        g.player.invulnerable = c.invulnerable;
        g.score.chain = 5;
        g.hurt(c.amount);
        EXPECT_EQ(g.player.health, c.health_after);
        EXPECT_EQ(g.score.damage_taken, c.taken);
        EXPECT_EQ(g.run.phase, c.phase);
        bool hurt = c.taken > 0.0f;
        EXPECT_EQ(g.score.chain, hurt ? 0u : 5u);
        if (hurt) {
            EXPECT_EQ(g.player.invulnerable, 0.85f);
        }
        if (c.phase == Phase::Lost) {
            EXPECT_EQ(g.display.message, "MACHINE LOST - R TO TRY ANOTHER APPROACH");
        }
    }

    // Invulnerable after a hurt: the second one in a row costs nothing.
    Game twice = quiet_fight(0);
    // No step runs between the two calls, so the 0.85 s set by the first has not begun to run
    // down.
    twice.hurt(SHELL_DAMAGE);
    twice.hurt(OVERHEAT_DAMAGE);
    EXPECT_EQ(twice.player.health, MAX_HEALTH - SHELL_DAMAGE);
}

TEST(Burst, KeepsTheNewestNineHundredAndDrawsEverySpark) {
    Game g = quiet_fight(0);
    g.burst(glm::vec3(0.0f), glm::vec3(1.0f), 850, 1.0f);
    ASSERT_EQ(g.effects.particles.size(), 850u);
    // 850 + 100 is 50 over the limit of 900, so the 50 oldest go and this one, at index 50, moves
    // to the front.
    Particle oldest_kept = g.effects.particles[50];
    Game draws = g;
    g.burst(glm::vec3(5.0f), glm::vec3(2.0f), 100, 1.0f);
    EXPECT_EQ(g.effects.particles.size(), 900u);
    EXPECT_EQ(g.effects.particles.front(), oldest_kept);
    EXPECT_EQ(g.effects.particles.back().color, glm::vec3(2.0f));
    // Five draws for each of the 100 new sparks. Dropping old ones must not change the number
    // drawn, or later random events would shift.
    for (int i = 0; i < 500; ++i) draws.next_random();
    EXPECT_EQ(g.run.rng, draws.run.rng);
    for (const Particle& p : g.effects.particles) {
        EXPECT_GE(p.vel.y, 0.0f);
        EXPECT_GE(p.life, 0.4f);
        EXPECT_LE(p.life, 1.8f);
    }
}

TEST(Award, ChainMultiplierSteps) {
    struct Case {
        std::uint32_t chain_before;
        std::uint32_t paid;
    };
    // The chain is raised before the multiplier is read. The rows fit 1 + chain / 3 in whole
    // numbers, at most 5: from 2 the chain becomes 3 and pays 200, from 30 it becomes 31 and stops
    // at 500.
    const Case cases[] = {{0, 100}, {1, 100}, {2, 200}, {4, 200}, {5, 300}, {8, 400}, {11, 500}, {30, 500}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chain_before);
        Game g = quiet_fight(0);
        g.score.chain = c.chain_before;
        g.score.max_chain = c.chain_before;
        g.award(100);
        EXPECT_EQ(g.score.points, c.paid);
        EXPECT_EQ(g.score.chain, c.chain_before + 1);
        EXPECT_EQ(g.score.max_chain, c.chain_before + 1);
        EXPECT_EQ(g.score.chain_time, CHAIN_WINDOW);
    }

    // The chain lapses 7 s after the last chained award.
    Game g = quiet_fight(0);
    g.award(100);
    // 839 steps fall just short of the 7 s. Two more carry the timer past its end, with room for
    // rounding.
    for (int i = 0; i < 839; ++i) one_step(g, Input{});
    EXPECT_EQ(g.score.chain, 1u);
    one_step(g, Input{});
    one_step(g, Input{});
    EXPECT_EQ(g.score.chain, 0u);
}

// The heart carried to the beacon of level 1 (par 90 s) at 80 health.
Game at_the_beacon(float clock) {
    Game g = quiet_fight(0);
    g.player.pos = LEVELS[0].beacon;
    g.objects.props.push_back(prop_at(PropKind::Heart, g.player.pos + glm::vec3(1.25f, 1.85f, -2.7f)));
    // Index 0 is the heart, since quiet_fight cleared the list before it was added.
    g.player.held = 0;
    g.player.carrying_heart = true;
    g.giant.heart_free = true;
    g.player.health = 80.0f;
    g.run.clock = clock;
    return g;
}

TEST(Win, DeliveryPaysHealthAndTheWholeSecondsUnderPar) {
    struct Case {
        float clock;
        std::uint32_t score;
    };
    // The 80 health gives 640, 8 for each point, and the delivery 1000. At 59.9 s there are 30
    // whole seconds left under the par of 90, worth 15 each, so 450; at 100 s the par is past and
    // nothing is added.
    const Case cases[] = {{100.0f, 640 + 1000}, {59.9f, 640 + 1000 + 450}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clock);
        Game g = at_the_beacon(c.clock);
        one_step(g, looking_at(glm::vec3(0.0f)));
        EXPECT_EQ(g.run.phase, Phase::Won);
        EXPECT_EQ(g.score.points, c.score);
        EXPECT_EQ(g.display.message, "HEART SECURED - THE COLOSSARD FALLS SILENT");
    }

    Game far = at_the_beacon(30.0f);
    far.player.pos.x += 3.4f;
    one_step(far, looking_at(glm::vec3(0.0f)));
    EXPECT_EQ(far.run.phase, Phase::Fight);
}

// Dying to a shell in the very step the heart reaches the beacon is a loss.
TEST(Win, ARunLostInTheSameStepStaysLost) {
    Game g = at_the_beacon(30.0f);
    g.player.health = 10.0f;
    glm::vec3 chest = g.player.pos + glm::vec3(0.0f, 1.0f, 0.0f);
    // The shell starts 0.05 m short of the chest and flies towards it, so it strikes in the coming
    // step, while the heart is already at the beacon.
    g.objects.bolts.push_back(Bolt{chest - glm::vec3(0.0f, 0.0f, 0.05f), glm::vec3(0.0f, 0.0f, 1.0f)});
    one_step(g, looking_at(glm::vec3(0.0f)));
    EXPECT_EQ(g.run.phase, Phase::Lost);
    EXPECT_EQ(g.display.message, "MACHINE LOST - R TO TRY ANOTHER APPROACH");
}

// S needs no damage, a clock within par (90 s still counts) and a chain of 8. A allows 32 damage,
// also within par, with a chain of 5. B asks only for at most 80 damage, and a win with more is C.
// A run not won has no rank.
TEST(Rank, FromDamageTimeAndBestChain) {
    struct Case {
        Phase phase;
        float damage;
        float clock;
        std::uint32_t max_chain;
        const char* rank;
    };
    const Case cases[] = {
        {Phase::Won, 0.0f, 85.0f, 8, "S"},   {Phase::Won, 0.0f, 85.0f, 7, "A"},  {Phase::Won, 0.0f, 90.0f, 8, "S"},
        {Phase::Won, 0.0f, 91.0f, 8, "B"},   {Phase::Won, 32.0f, 85.0f, 5, "A"}, {Phase::Won, 33.0f, 85.0f, 9, "B"},
        {Phase::Won, 32.0f, 85.0f, 4, "B"},  {Phase::Won, 80.0f, 200.0f, 0, "B"}, {Phase::Won, 81.0f, 10.0f, 20, "C"},
        {Phase::Lost, 0.0f, 10.0f, 20, "-"}, {Phase::Fight, 0.0f, 10.0f, 20, "-"},
    };
    for (const Case& c : cases) {
        Game g = Game::for_level(0);
        g.run.phase = c.phase;
        g.score.damage_taken = c.damage;
        g.run.clock = c.clock;
        g.score.max_chain = c.max_chain;
        EXPECT_EQ(rank(g), c.rank) << c.damage << " " << c.clock << " " << c.max_chain;
    }
}

}  // namespace
}  // namespace game
