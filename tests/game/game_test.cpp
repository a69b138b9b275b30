/*
 * Checks that a Game is built from its level's table row and that a run is repeatable from then
 * on. Construction tests compare fresh games with the rows; the later ones play long runs in which
 * a pilot reads the Game and returns the Input for the next update. Whole Game values are
 * compared, because restarting, copying and replaying must lead to identical state. A new game
 * waits on the title, so begin comes before any play.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "game/game.h"
#include "helpers.h"
#include "pilots/pilot.h"

namespace game {
namespace {

TEST(Construction, BuildsEachLevelFromItsRow) {
    // Every index in the table builds its own row; an index past the table
    // asks for the last level.
    const std::size_t asked[] = {0, 1, 2, 3, LEVEL_COUNT, 7};
    for (std::size_t k : asked) {
        SCOPED_TRACE(k);
        const std::size_t index = std::min(k, LEVEL_COUNT - 1);
        const LevelInfo& row = LEVELS[index];
        Game g = Game::for_level(k);
        EXPECT_EQ(g.run.level, index);
        // Compares addresses: info must return the table's own row, not a copy.
        EXPECT_EQ(&g.info(), &row);
        EXPECT_EQ(g.run.phase, Phase::Title);
        EXPECT_EQ(g.display.message, row.briefing);
        EXPECT_EQ(g.display.message_time, 8.0f);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(g.giant.hp[i], row.node_hp[i]);
        EXPECT_EQ(g.giant.next_stomp, row.first_stomp);
        EXPECT_EQ(g.giant.next_salvo, row.first_salvo);
        // row.lightning is null on levels without storms, which get a marker value as the time of
        // the next strike instead.
        EXPECT_EQ(g.giant.next_lightning, row.lightning ? row.lightning->first : NO_LIGHTNING_MARK);
        EXPECT_EQ(g.player.health, MAX_HEALTH);
        EXPECT_EQ(g.giant.hp[GRAVITY_NODE], GRAVITY_NODE_HP);
        EXPECT_EQ(g.objects.props.size(), 18u);
        EXPECT_EQ(g.player.pos, glm::vec3(0.0f, 0.0f, 18.0f));
        EXPECT_EQ(g.run.rng, 84651u);
    }
}

TEST(LevelTable, NumberedTitlesAndTheFeaturesThatGoTogether) {
    std::size_t ports = 0;
    for (std::size_t k = 0; k < LEVEL_COUNT; ++k) {
        SCOPED_TRACE(k);
        const LevelInfo& row = LEVELS[k];
        // "01 / ..." up to the last level's number.
        const std::string number = {'0', static_cast<char>('1' + k), ' ', '/', ' '};
        EXPECT_EQ(row.title.substr(0, 5), number);
        EXPECT_FALSE(row.briefing.empty());
        for (float hp : row.node_hp) EXPECT_GT(hp, 0.0f);
        EXPECT_GT(row.salvo_interval, 0.0f);
        EXPECT_GT(row.stomp_interval, 1.0f);  // still positive once the core is open
        EXPECT_GT(row.par_time, 0.0f);
        EXPECT_EQ(row.beacon.y, 0.0f);
        EXPECT_EQ(&level_info(k), &row);
        EXPECT_EQ(Game::for_level(k).on_port(), row.port != nullptr);
        if (row.port) {
            ++ports;
            // The port's own rules replace the arena hazards and salvos, and
            // its quays replace the arena's scenery.
            EXPECT_FALSE(row.hot_rails || row.lightning || row.both_nodes || row.spread_salvo || row.side_salvo);
            EXPECT_EQ(row.look.scenery, Scenery::Harbour);
            const HarborCycle& h = row.port->harbor;
            EXPECT_LT(0.0f, h.surge_end);
            EXPECT_LT(h.surge_end, h.rising_end);
            EXPECT_LT(h.rising_end, h.exposed_end);
            EXPECT_LT(h.exposed_end, h.slam_end);
            EXPECT_LE(h.slam_end, h.period);
            // Each level lays 18 props, so a larger index would name one that does not exist.
            for (const Placement& p : row.port->placements) EXPECT_LT(p.prop, 18u);
        } else {
            EXPECT_NE(row.look.scenery, Scenery::Harbour);
        }
        if (row.hot_rails) {
            EXPECT_LT(row.hot_rails->on, row.hot_rails->off);
        }
    }
    EXPECT_GE(ports, 1u);
    // Unlike for_level, which falls back to the last level, level_info refuses an index past the
    // table.
    EXPECT_THROW(level_info(LEVEL_COUNT), std::out_of_range);
}

TEST(Construction, LaysPropsOnTheSpiralAndMovesThePlacedOnes) {
    Game first = Game::for_level(0);
    EXPECT_EQ(first.objects.props[0].pos, glm::vec3(-2.0f, 0.7f, 15.0f));
    EXPECT_EQ(first.objects.props[1].pos, glm::vec3(3.0f, 0.65f, 16.0f));
    // Each prop turns 2.39996 rad further than the one before, while the radius cycles through 11,
    // 14, 17 and 20. Prop 6 gives 6 % 4 = 2, so radius 17, and 6 % 3 = 0, so a plate.
    for (std::size_t i = 2; i < 18; ++i) {
        SCOPED_TRACE(i);
        float a = 2.39996f * static_cast<float>(i);
        float r = 11.0f + 3.0f * static_cast<float>(i % 4);
        EXPECT_NEAR(first.objects.props[i].pos.x, r * std::cos(a), 1e-4);
        EXPECT_NEAR(first.objects.props[i].pos.z, r * std::sin(a), 1e-4);
        EXPECT_EQ(first.objects.props[i].pos.y, 0.65f);
        EXPECT_EQ(first.objects.props[i].kind, i % 3 == 0 ? PropKind::Plate : PropKind::Scrap);
        EXPECT_EQ(first.objects.props[i].charge, 1.0f);
    }

    Game port = Game::for_level(3);
    EXPECT_EQ(port.objects.props[0].pos, glm::vec3(18.0f, 0.65f, 20.0f));
    EXPECT_EQ(port.objects.props[3].pos, glm::vec3(3.0f, 0.65f, -6.0f));
    EXPECT_EQ(port.objects.props[10].pos, glm::vec3(-14.0f, 0.65f, 12.0f));
    EXPECT_EQ(port.objects.props[11].pos, glm::vec3(-14.0f, 0.65f, 15.0f));
    // These props have no placement and stay where level 0 has them.
    EXPECT_EQ(port.objects.props[1].pos, first.objects.props[1].pos);
    EXPECT_EQ(port.objects.props[2].pos, first.objects.props[2].pos);
    EXPECT_EQ(port.objects.props[17].pos, first.objects.props[17].pos);
}

TEST(Construction, BeginRestartsTheSameLevelKeepingTheBest) {
    Game g = Game::for_level(1);
    g.display.best = 777;
    g.begin();
    app::Pilot pilot;
    // Two thousand played steps disturb the state, so that the restart below has something to
    // clear.
    for (int i = 0; i < 2000; ++i) g.update(pilot.input(g, DT), DT);
    ASSERT_GT(g.run.clock, 1.0f);

    g.begin();
    Game fresh = Game::for_level(1);
    // These two fields are all that may tell a restarted game from a new one.
    fresh.display.best = 777;
    fresh.run.phase = Phase::Fight;
    EXPECT_EQ(g, fresh);
    Game again = g;
    again.begin();
    EXPECT_EQ(again, g);
}

TEST(Random, XorshiftFromTheFixedSeed) {
    Game g = Game::for_level(0);
    EXPECT_EQ(g.next_random(), 64224801u);
    EXPECT_EQ(g.next_random(), 4276872554u);
    EXPECT_EQ(g.next_random(), 3399118185u);
    EXPECT_EQ(g.run.rng, 3399118185u);

    Game h = Game::for_level(2);
    // The unit value is the random integer times 2^-32: 64224801 becomes about 0.015. Level 2
    // starts from the same seed as level 0.
    EXPECT_EQ(h.next_unit(), 64224801.0f * 0x1p-32f);
    float u = h.next_unit();
    EXPECT_GE(u, 0.0f);
    // 1 itself is allowed: an integer close to 2^32 can round up to 2^32 as a float.
    EXPECT_LE(u, 1.0f);
}

// The whole run lives in the Game value and the pilot: a run that is copied
// halfway and carried on ends exactly like an uninterrupted one played after it.
TEST(Determinism, ACopyTakenMidRunEndsLikeAnUnbrokenRun) {
    for (std::size_t level : {0u, 1u, 2u}) {
        SCOPED_TRACE(level);
        auto fresh = [level] {
            Game g = Game::for_level(level);
            g.begin();
            return g;
        };
        Game half = fresh();
        app::Pilot half_pilot;
        half_pilot.route = 1;
        for (int i = 0; i < 3000; ++i) half.update(half_pilot.input(half, DT), DT);
        Game copy = half;
        app::Pilot copy_pilot = half_pilot;
        // Wipes the source, so the copy cannot go on leaning on anything it held.
        half = Game{};
        for (int i = 0; i < 3000; ++i) copy.update(copy_pilot.input(copy, DT), DT);

        Game whole = fresh();
        app::Pilot whole_pilot;
        whole_pilot.route = 1;
        // 3000 steps before the copy and 3000 after it make the same 6000.
        for (int i = 0; i < 6000; ++i) whole.update(whole_pilot.input(whole, DT), DT);
        EXPECT_EQ(whole, copy);
        EXPECT_EQ(whole_pilot, copy_pilot);
        // Guards against two idle runs being equal for no good reason.
        EXPECT_GT(whole.score.throws, 3u);
    }
}

}  // namespace
}  // namespace game
