#include "ghost/race.h"

#include <vector>

#include <gtest/gtest.h>

#include "pilots/pilot.h"
#include "replay/runs.h"
#include "replay/state_hash.h"
#include "../replay/journal_states.h"

namespace {

using game::Game;

// A won pilot run of `level` as its journal; `end` receives its last state.
replay::Journal pilot_journal(std::size_t level, std::uint32_t route, Game& end) {
    replay::Journal j = replay::record_pilot(level, route, end);
    j.header.result = replay::Result::Won;  // as the window saves a won attempt
    return j;
}

using journal_states::states_of;

TEST(BestRun, OnlyAWonRunOfThisLevelAndRules) {
    Game end;
    const replay::Journal won = pilot_journal(0, 0, end);
    auto best = ghost::best_run_from(won, 0);
    ASSERT_TRUE(best);
    EXPECT_EQ(best->splits.ms[3], ghost::clock_ms(end.run.clock)) << "the win's split is the run's time";

    EXPECT_FALSE(ghost::best_run_from(won, 1)) << "another level";
    replay::Journal other_rules = won;
    other_rules.header.rules += 1;
    EXPECT_FALSE(ghost::best_run_from(other_rules, 0));
    replay::Journal lost = won;
    lost.header.result = replay::Result::Lost;
    EXPECT_FALSE(ghost::best_run_from(lost, 0));
    Game idle_end;
    replay::Journal idle = replay::record_pilot(0, std::nullopt, idle_end);
    idle.header.result = replay::Result::Won;  // a header that lies
    EXPECT_FALSE(ghost::best_run_from(idle, 0)) << "the replay must really be won";
    replay::Journal tampered = won;
    tampered.frames[100].input.move_x += 1.0f;
    EXPECT_FALSE(ghost::best_run_from(tampered, 0)) << "a journal that diverges";
}

TEST(BestRun, SplitsOfTheReplayAreThoseOfThePlay) {
    for (std::uint32_t route : {0u, 3u}) {
        Game end;
        const replay::Journal j = pilot_journal(3, route, end);
        // The same run played directly, noted frame by frame.
        ghost::RunSplits played = ghost::start_splits(3);
        for (const Game& g : states_of(j)) played.note(g);
        EXPECT_EQ(ghost::replay_splits(j, 3), played) << route;
    }
}

// A live run of other inputs than the ghost's: the ghost is at every frame
// exactly the journal's state at the frame it has reached, never behind the
// live clock unless its run is over, and then it stays at its end.
TEST(Race, TheGhostIsTheJournalsStateAtTheLiveClock) {
    Game end;
    const replay::Journal j = pilot_journal(0, 1, end);
    const std::vector<Game> states = states_of(j);
    ghost::GhostRace race;
    race.start(0);
    race.set_best(std::make_shared<const ghost::BestRun>(*ghost::best_run_from(j, 0)));

    Game live = Game::for_level(0);
    live.begin();
    app::Pilot other;  // route 0: another way through the level
    for (int frame = 0; frame < 60 * 30 && live.run.phase == game::Phase::Fight; ++frame) {
        const float dt = frame % 7 == 0 ? 0.05f : 1.0f / 60.0f;
        live.update(other.input(live, dt), dt);
        race.after_update(live);
        ASSERT_LT(race.cursor.frames, states.size());
        ASSERT_EQ(race.ghost, states[race.cursor.frames]) << "frame " << frame;
        if (race.cursor.frames + 1 < states.size()) {
            ASSERT_GE(race.ghost.run.clock, live.run.clock);
            ASSERT_LT(states[race.cursor.frames - 1].run.clock, live.run.clock) << "not one frame more than needed";
        }
        ASSERT_FALSE(race.cursor.diverged);
    }
    EXPECT_EQ(race.ghost, end) << "the ghost's run ended and it stays there";
    EXPECT_EQ(race.ghost.run.phase, game::Phase::Won);
}

TEST(Race, SplitsAndTheirDifferencesReachTheView) {
    Game end;
    const replay::Journal j = pilot_journal(0, 1, end);
    auto best = std::make_shared<const ghost::BestRun>(*ghost::best_run_from(j, 0));
    ghost::GhostRace race;
    race.start(0);
    race.set_best(best);
    ghost::SplitsBook book;

    // The same run played again: every split equal to the best.
    replay::Cursor cursor;
    Game live = Game::for_level(0);
    bool saw_split = false;
    while (replay::step_frame(j, cursor, live)) {
        race.after_update(live);
        const scene::RaceView v = race.view(live, book);
        EXPECT_EQ(v.ghost, &race.ghost);
        if (v.split) {
            saw_split = true;
            ASSERT_TRUE(v.split->delta);
            EXPECT_EQ(*v.split->delta, 0);
        }
    }
    EXPECT_TRUE(saw_split);
    book.note_run(race.live);
    const scene::RaceView won = race.view(live, book);
    ASSERT_EQ(won.row_count, game::level_milestones(0).size());
    EXPECT_EQ(won.rows[3].name, "BEACON");
    EXPECT_EQ(won.rows[3].ms, best->splits.ms[3]);
    EXPECT_EQ(won.rows[3].best, best->splits.ms[3]);
    EXPECT_FALSE(won.rows[1].ms) << "no second module on this route";
    EXPECT_EQ(won.sum_of_best, best->splits.ms[3]);

    // Turned off: no ghost drawn, the splits stay.
    race.ghost_enabled = false;
    EXPECT_EQ(race.view(live, book).ghost, nullptr);
    EXPECT_EQ(race.view(live, book).row_count, won.row_count);

    // Restarted: fresh splits, the ghost back at the start.
    race.start(0);
    Game fresh = Game::for_level(0);
    fresh.begin();
    EXPECT_EQ(race.ghost, fresh);
    EXPECT_FALSE(race.view(fresh, book).split);
}

TEST(Race, WithoutABestRunThereIsNoGhostAndNoDifference) {
    ghost::GhostRace race;
    race.start(0);
    Game live = Game::for_level(0);
    live.begin();
    live.giant.hp[0] = 0.0f;
    live.run.clock = 5.0f;
    race.after_update(live);
    const scene::RaceView v = race.view(live, ghost::SplitsBook{});
    EXPECT_EQ(v.ghost, nullptr);
    ASSERT_TRUE(v.split);
    EXPECT_EQ(v.split->ms, 5000u);
    EXPECT_FALSE(v.split->delta);
}

}  // namespace
