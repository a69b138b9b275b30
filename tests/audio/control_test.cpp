/*
 * Checks the control block that passes sound levels to the synthesiser, and the functions that
 * work those levels out from a game state. The block tests publish or toggle and then read back.
 * The level tests set up a game by hand and never step it, so each expected value follows from the
 * fields written just before.
 */
#include "audio/control.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "game/game.h"

namespace {

// Gives the giant's parts health above zero, so nothing counts as broken until a case overwrites
// it.
game::Game fighting(std::size_t level) {
    game::Game g;
    g.run.level = level;
    g.run.phase = game::Phase::Fight;
    g.giant.hp[0] = 100.0f;
    g.giant.hp[1] = 100.0f;
    g.giant.hp[2] = 100.0f;
    return g;
}

TEST(ControlBlock, NewBlockIsSilentAndZero) {
    audio::Control control;
    EXPECT_EQ(control.read(), audio::Levels{});
}

TEST(ControlBlock, PublishCarriesEveryLevelButNeverTheMute) {
    audio::Control control;
    // Muted before the publish, so a publish that copied the flag would clear it and fail the
    // comparison below.
    control.toggle_mute();
    audio::Levels levels;
    levels.clock = 12.5f;
    levels.intensity = 0.9f;
    levels.lift = 0.25f;
    levels.flash = 0.6f;
    levels.health = 29;
    levels.active = true;
    levels.muted = false;  // whatever the game side holds, the player's mute stands
    levels.holding = true;
    control.publish(levels);

    audio::Levels expected = levels;
    expected.muted = true;
    EXPECT_EQ(control.read(), expected);
}

TEST(ControlBlock, MuteTwiceRestoresTheSound) {
    audio::Control control;
    control.toggle_mute();
    EXPECT_TRUE(control.read().muted);
    control.toggle_mute();
    EXPECT_FALSE(control.read().muted);
}

// Truncation gives 29 for 29.9 where rounding would give 30. NaN and -12 have to be caught ahead
// of the conversion, because turning either into an unsigned integer is undefined.
TEST(ControlLevels, HealthIsTruncatedAndNeverNegative) {
    struct Case {
        float health;
        std::uint32_t stored;
    } cases[] = {
        {100.0f, 100}, {29.9f, 29}, {30.0f, 30}, {0.4f, 0}, {-12.0f, 0},
        {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const Case& c : cases) {
        game::Game g = fighting(0);
        g.player.health = c.health;
        EXPECT_EQ(audio::levels_for(g, false).health, c.stored) << "health " << c.health;
    }
}

// The clocks 3.5, 27.5 and 51.5 are the same point of a 24 s cycle, so all three expect 0.25.
TEST(ControlLevels, SurgeRampOnThePortLevel) {
    struct Case {
        std::size_t level;
        float clock;
        float gravity_hp;
        float surge;
    } cases[] = {
        {3, 1.9f, 180.0f, 0.0f},   // before the first cycle
        {3, 2.0f, 180.0f, 0.0f},   // the ramp starts from 0
        {3, 3.5f, 180.0f, 0.25f},  // halfway through the surge
        {3, 5.0f, 180.0f, 0.0f},   // the surge is over
        {3, 20.0f, 180.0f, 0.0f},
        {3, 27.5f, 180.0f, 0.25f},  // the next cycle repeats it
        {3, 51.5f, 180.0f, 0.25f},
        {3, 3.5f, 0.0f, 0.0f},  // the node is destroyed: no more cycles
        {0, 3.5f, 180.0f, 0.0f},  // other levels have no harbor
        {2, 27.5f, 180.0f, 0.0f},
    };
    for (const Case& c : cases) {
        game::Game g = fighting(c.level);
        g.run.clock = c.clock;
        g.giant.hp[game::GRAVITY_NODE] = c.gravity_hp;
        EXPECT_NEAR(audio::surge_ramp(g), c.surge, 1e-5f) << "level " << c.level << " clock " << c.clock;
    }
}

TEST(ControlLevels, LiftAddsTheHarborLevelToTheSurge) {
    game::Game g = fighting(3);
    g.run.clock = 3.5f;  // surge, harbor still down
    EXPECT_NEAR(audio::levels_for(g, false).lift, 0.25f, 1e-5f);
    g.run.clock = 12.0f;  // node exposed, harbor fully up, no surge
    // Compared with the game's own harbor level; the next check then rules out that both are
    // simply zero.
    EXPECT_NEAR(audio::levels_for(g, false).lift, g.harbor_lift(), 1e-6f);
    EXPECT_GT(audio::levels_for(g, false).lift, 0.99f);
}

// The level with index 2 needs both nodes broken before intensity goes from 0.45 to 0.9. On index
// 3 a bridged socket, a dead gravity node or a broken leg is enough alone. The cannon at -3 shows
// that health below zero counts as broken.
TEST(ControlLevels, IntensityRisesOnceTheCoreIsExposed) {
    struct Case {
        const char* what;
        std::size_t level;
        float leg;
        float cannon;
        float gravity_hp;
        bool bridge;
        float intensity;
    } cases[] = {
        {"level 1 armoured", 0, 50.0f, 50.0f, 180.0f, false, 0.45f},
        {"level 1 leg broken", 0, 0.0f, 50.0f, 180.0f, false, 0.9f},
        {"level 2 cannon broken", 1, 50.0f, -3.0f, 180.0f, false, 0.9f},
        {"level 3 one node broken", 2, 0.0f, 50.0f, 180.0f, false, 0.45f},
        {"level 3 both nodes broken", 2, 0.0f, 0.0f, 180.0f, false, 0.9f},
        {"level 4 armoured", 3, 50.0f, 50.0f, 180.0f, false, 0.45f},
        {"level 4 socket bridged", 3, 50.0f, 50.0f, 180.0f, true, 0.9f},
        {"level 4 gravity node down", 3, 50.0f, 50.0f, 0.0f, false, 0.9f},
        {"level 4 leg broken", 3, 0.0f, 50.0f, 180.0f, false, 0.9f},
    };
    for (const Case& c : cases) {
        game::Game g = fighting(c.level);
        g.giant.hp[0] = c.leg;
        g.giant.hp[1] = c.cannon;
        g.giant.hp[game::GRAVITY_NODE] = c.gravity_hp;
        // The giant's parts all keep health in this case, so the bridge alone has to raise the
        // intensity.
        if (c.bridge) g.port.bridges[0] = 4;
        EXPECT_EQ(audio::levels_for(g, false).intensity, c.intensity) << c.what;
    }
}

TEST(ControlLevels, FlashHoldingAndActive) {
    game::Game g = fighting(0);
    g.effects.flash = 0.1f;
    g.effects.magnet_pulse = 1.0f;
    g.run.clock = 42.0f;
    audio::Levels levels = audio::levels_for(g, false);
    // The pulse of 1.0 counts as 0.3 and beats the flash of 0.1; further down a flash of 0.8 wins
    // unchanged. The larger of the two is taken, as a sum would exceed 0.8 there.
    EXPECT_NEAR(levels.flash, 0.3f, 1e-6f);
    EXPECT_EQ(levels.clock, 42.0f);
    EXPECT_FALSE(levels.holding);
    EXPECT_TRUE(levels.active);
    EXPECT_FALSE(levels.muted);

    g.effects.flash = 0.8f;
    g.player.held = 2;
    levels = audio::levels_for(g, false);
    EXPECT_EQ(levels.flash, 0.8f);
    EXPECT_TRUE(levels.holding);

    EXPECT_FALSE(audio::levels_for(g, true).active);  // paused
    // None of these is paused, so the phase alone must make the levels inactive.
    for (game::Phase phase : {game::Phase::Title, game::Phase::Won, game::Phase::Lost}) {
        g.run.phase = phase;
        EXPECT_FALSE(audio::levels_for(g, false).active);
    }
}

}  // namespace
