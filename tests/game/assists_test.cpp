// The assists the rules read: each one does what it says and nothing else,
// and with every assist at its default the game is the game without them.
#include "game/assists.h"

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "game/game.h"
#include "helpers.h"

namespace {

using game::Assists;
using game::Game;
using game::test_util::quiet_fight;

TEST(Assists, PackedIntoOneWordAndClampedWhenReadBack) {
    Assists a;
    EXPECT_FALSE(a.any());
    a.speed = 70;
    a.damage = 50;
    a.catch_window = 3;
    a.shells_need_tap = true;
    a.slower_salvoes = true;
    EXPECT_TRUE(a.any());
    EXPECT_EQ(game::unpack_assists(game::pack(a)), a);
    EXPECT_EQ(game::unpack_assists(game::pack(Assists{})), Assists{});
    // Out of range: speed 10 %, damage 250 %, window x9 are what the rules allow.
    const Assists wild = game::unpack_assists(10u | 250u << 8 | 9u << 16);
    EXPECT_EQ(wild.speed, 50);
    EXPECT_EQ(wild.damage, 100);
    EXPECT_EQ(wild.catch_window, 3);
}

TEST(Assists, GameSpeedPlaysLessGameTimeAFrame) {
    for (std::uint8_t speed : {100, 70, 50}) {
        Game g = quiet_fight(0);
        g.run.assists.speed = speed;
        for (int i = 0; i < 10; ++i) g.update(game::Input{}, 0.1f);
        // One second of frames; the clock runs at the chosen share, to a step.
        EXPECT_NEAR(g.run.clock, static_cast<float>(speed) / 100.0f, game::DT) << int(speed);
    }
}

TEST(Assists, DamageTakenIsItsShareOfEveryHit) {
    for (std::uint8_t damage : {100, 50, 0}) {
        Game g = quiet_fight(0);
        g.run.assists.damage = damage;
        g.hurt(game::SHELL_DAMAGE);
        EXPECT_FLOAT_EQ(g.player.health, game::MAX_HEALTH - game::SHELL_DAMAGE * static_cast<float>(damage) / 100.0f);
        EXPECT_FLOAT_EQ(g.score.damage_taken, game::SHELL_DAMAGE * static_cast<float>(damage) / 100.0f);
    }
    // At no damage the fight cannot be lost to hits.
    Game g = quiet_fight(0);
    g.run.assists.damage = 0;
    for (int i = 0; i < 20; ++i) {
        g.player.invulnerable = 0.0f;
        g.hurt(game::OVERHEAT_DAMAGE);
    }
    EXPECT_EQ(g.run.phase, game::Phase::Fight);
}

// A shell flying at the player's chest from 6 m ahead; the magnet held since
// `held_for` seconds.
struct Incoming {
    Game g = quiet_fight(0);
    explicit Incoming(const Assists& a) {
        g.run.assists = a;
        const glm::vec3 chest = g.player.pos + glm::vec3(0.0f, game::CHEST_HEIGHT, 0.0f);
        g.objects.bolts.push_back(game::Bolt{chest + glm::vec3(0.0f, 0.0f, -6.0f), glm::vec3(0.0f, 0.0f, 30.0f)});
        g.player.facing = glm::vec3(0.0f, 0.0f, -1.0f);
    }
    // Plays until the shell is caught or gone; the press happens `press_before`
    // seconds of game time before the shell is 1 m away.
    bool caught(float held_for) {
        game::Input in;
        in.aim = g.player.pos + glm::vec3(0.0f, 1.0f, -10.0f);
        in.magnet = true;
        g.update(in, game::DT);  // the press
        g.player.since_press = held_for;
        for (int i = 0; i < 60 && !g.objects.bolts.empty() && !g.player.held; ++i) g.update(in, game::DT);
        return g.player.held.has_value();
    }
};

TEST(Assists, CatchingOnlyOnATapAndAWiderWindow) {
    Assists plain;
    EXPECT_TRUE(Incoming(plain).caught(2.0f)) << "a magnet held for long still takes the shell";
    Assists tap;
    tap.shells_need_tap = true;
    EXPECT_FALSE(Incoming(tap).caught(2.0f)) << "held down to lift metal, it lets the shell by";
    EXPECT_TRUE(Incoming(tap).caught(0.0f)) << "a fresh tap catches";
    // Pressed as the shell comes into reach: a plain catch at x1, perfect at x3.
    Incoming one(plain);
    ASSERT_TRUE(one.caught(0.0f));
    EXPECT_EQ(one.g.score.perfect_catches, 0u);
    Assists wide;
    wide.catch_window = 3;
    Incoming three(wide);
    ASSERT_TRUE(three.caught(0.0f));
    EXPECT_EQ(three.g.score.perfect_catches, 1u);
    // Pressed long before, it is no perfect catch at any window.
    Incoming late(wide);
    ASSERT_TRUE(late.caught(1.0f));
    EXPECT_EQ(late.g.score.perfect_catches, 0u);
}

TEST(Assists, SlowerSalvoesFlySlower) {
    for (bool slower : {false, true}) {
        Game g = quiet_fight(0);
        g.run.assists.slower_salvoes = slower;
        g.giant.next_salvo = 0.0f;
        game::test_util::one_step(g, game::Input{});
        ASSERT_FALSE(g.objects.bolts.empty());
        const float speed = glm::length(g.objects.bolts[0].vel);
        EXPECT_NEAR(speed, g.info().shell_speed * (slower ? game::SLOW_SALVO : 1.0f), 0.01f);
    }
}

TEST(Assists, KeptThroughARestartAndEqualWhenOff) {
    Game g = Game::for_level(0);
    g.run.assists.damage = 40;
    g.begin();
    EXPECT_EQ(g.run.assists.damage, 40);
    // Off is the very same game.
    Game a = quiet_fight(1);
    Game b = quiet_fight(1);
    b.run.assists = Assists{};
    for (int i = 0; i < 240; ++i) {
        a.update(game::Input{}, 1.0f / 60.0f);
        b.update(game::Input{}, 1.0f / 60.0f);
    }
    EXPECT_TRUE(a == b);
}

}  // namespace
