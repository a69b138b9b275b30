// Racing the best run in the window app, driven headless through `advance`
// with synthetic events through the app's own input handlers.
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "game/milestones.h"
#include "ghost/race.h"
#include "main/prepare.h"
#include "main/app_window.h"
#include "replay/journal.h"
#include "replay/library.h"
#include "replay/state_hash.h"
#include "app_fixture.h"
#include "synthetic_player.h"
#include "../replay/journal_states.h"

// Named: the unity build compiles this file together with others that have helpers of the same names.
namespace app_race_test {

using app::App;
namespace fs = std::filesystem;
using app_fixture::fresh_dir;
using app_fixture::tap;

constexpr play::RenderSize SIZE{1440, 900};

// A free-play app on level 1's title screen keeping its attempts and splits
// in `dir`; the best runs already there are loaded before it returns.
std::unique_ptr<App> free_play(const fs::path& dir) {
    auto a = std::make_unique<App>(game::Game::for_level(0), app::Pilot{}, false, records::Records{},
                                   std::nullopt);
    a->grabbed = true;  // as if the window had the mouse
    a->core.recording.replays_dir = dir / "replays";
    a->core.racing.open(a->core.recording.replays_dir, dir / "splits-v1.txt", *a->core.worker);
    a->core.worker->drain();
    return a;
}

float frame_time(int frame, int uneven) { return frame % uneven == 0 ? 0.034f : 1.0f / 60.0f; }

// Plays the fight until it ends; `each` runs after every frame.
template <typename Each>
void play_out(App& a, synthetic::Player& player, int uneven, Each each) {
    for (int i = 0; i < 60 * 90 && a.core.game.run.phase == game::Phase::Fight; ++i) {
        const float dt = frame_time(i, uneven);
        player.act(a, dt);
        a.advance(dt, SIZE);
        each();
    }
}

using journal_states::states_of;

struct Won {
    replay::Journal journal;
    game::Game end;
};

// Starts level 1 with Enter and wins it with the synthetic player.
Won win_level_1(App& a, int uneven) {
    tap(a, SDL_SCANCODE_RETURN);
    synthetic::Player player;
    player.pilot.route = 1;
    play_out(a, player, uneven, [] {});
    EXPECT_EQ(a.core.game.run.phase, game::Phase::Won);
    EXPECT_TRUE(a.core.recording.last_attempt);
    return {*a.core.recording.last_attempt, a.core.game};
}

// Two wins of level 1: the second races the first's ghost, which is at every
// frame the first journal replayed to the live clock; the live game is the
// same, hash for hash, with the ghost shown or hidden; the second win's card
// lists both runs' splits and the sum of the best segments, which the splits
// file keeps.
TEST(AppRace, TheSecondWinRacesTheFirst) {
    const fs::path dir = fresh_dir("ossuvane_app_race");
    auto a = free_play(dir);
    EXPECT_EQ(a->core.racing.view(a->core.game).ghost, nullptr) << "nothing to race yet";
    const Won first = win_level_1(*a, 97);
    a->core.worker->drain();
    EXPECT_EQ(replay::fastest_win(dir / "replays", 0).has_value(), true);
    const std::vector<game::Game> ghost_states = states_of(first.journal);

    // The same level again, hidden ghost in a second app for the hash check.
    auto hidden = free_play(fresh_dir("ossuvane_app_race_hidden"));
    hidden->core.racing.plain.best[0] = a->core.racing.plain.best[0];
    hidden->core.records = a->core.records;  // the first win's score is the next fight's `best`
    tap(*a, SDL_SCANCODE_R);
    tap(*hidden, SDL_SCANCODE_RETURN);
    tap(*hidden, SDL_SCANCODE_H);
    ASSERT_TRUE(a->core.racing.race.best) << "the first win is raced straight from memory";
    EXPECT_EQ(a->core.game.run.clock, 0.0f) << "the restart is the new fight's start";
    EXPECT_EQ(hidden->core.settings.ghost, settings::GHOST_WORLD) << "H cycles the ghost: mine, then the world's";
    EXPECT_EQ(hidden->core.racing.view(hidden->core.game).ghost, nullptr);

    synthetic::Player player;
    player.pilot.route = 1;
    synthetic::Player twin = player;
    bool saw_delta = false;
    bool saw_ghost = false;
    for (int i = 0; i < 60 * 90 && a->core.game.run.phase == game::Phase::Fight; ++i) {
        const float dt = frame_time(i, 61);  // other frame times than the first run's
        player.act(*a, dt);
        twin.act(*hidden, dt);
        a->advance(dt, SIZE);
        hidden->advance(dt, SIZE);
        ASSERT_EQ(replay::state_hash(a->core.game), replay::state_hash(hidden->core.game)) << "frame " << i;
        const ghost::GhostRace& race = a->core.racing.race;
        ASSERT_LT(race.cursor.frames, ghost_states.size());
        ASSERT_EQ(race.ghost, ghost_states[race.cursor.frames]) << "frame " << i;
        const scene::RaceView view = a->core.racing.view(a->core.game);
        saw_ghost = saw_ghost || view.ghost == &race.ghost;
        if (view.split && view.split->delta) saw_delta = true;
    }
    ASSERT_EQ(a->core.game.run.phase, game::Phase::Won);
    EXPECT_EQ(a->core.game, hidden->core.game);
    EXPECT_TRUE(saw_ghost);
    EXPECT_TRUE(saw_delta);

    const scene::RaceView card = a->core.racing.view(a->core.game);
    ASSERT_EQ(card.row_count, game::level_milestones(0).size());
    const std::size_t win = card.row_count - 1;
    EXPECT_EQ(card.rows[win].ms, ghost::clock_ms(a->core.game.run.clock));
    EXPECT_EQ(card.rows[win].best, ghost::clock_ms(first.end.run.clock));
    ASSERT_TRUE(card.sum_of_best);
    EXPECT_LE(*card.sum_of_best, std::min(*card.rows[win].ms, *card.rows[win].best));

    a->core.worker->drain();
    const ghost::Parsed file = ghost::load(dir / "splits-v1.txt");
    EXPECT_EQ(file.problem, "");
    EXPECT_EQ(file.book.sum_of_best(0), card.sum_of_best);
    // The faster of the two is the level's best run from now on.
    const float faster = std::min(first.end.run.clock, a->core.game.run.clock);
    EXPECT_EQ(a->core.racing.plain.best[0]->journal.header.clock, faster);

    // A new session finds it on disk.
    auto next = free_play(dir);
    tap(*next, SDL_SCANCODE_RETURN);
    ASSERT_TRUE(next->core.racing.race.best);
    EXPECT_EQ(next->core.racing.race.best->journal.header.clock, faster);
    EXPECT_EQ(next->core.racing.plain.book, a->core.racing.plain.book);
}

// An assisted win is raced by the next assisted fight only, and its splits
// go to a file of their own: a plain fight finds no ghost and no splits,
// this session or the next, and the plain records stay empty.
TEST(AppRace, AssistedFightsRaceAndTimeOnlyEachOther) {
    const fs::path dir = fresh_dir("ossuvane_app_race_assisted");
    auto a = free_play(dir);
    a->core.settings.damage_taken = 50;
    win_level_1(*a, 97);
    ASSERT_TRUE(a->core.game.run.assists.any());
    a->core.worker->drain();
    a->core.replayer->drain();
    EXPECT_EQ(a->core.records[0], records::Record{});
    EXPECT_NE(a->core.assisted_records[0], records::Record{});
    EXPECT_FALSE(fs::exists(dir / "splits-v1.txt"));
    const ghost::Parsed assisted_splits = ghost::load(dir / "splits-assisted-v1.txt");
    EXPECT_EQ(assisted_splits.problem, "");
    EXPECT_TRUE(assisted_splits.book.best_segment(0, game::level_milestones(0).back().milestone));
    EXPECT_EQ(replay::fastest_win(dir / "replays", 0), std::nullopt);
    EXPECT_TRUE(replay::fastest_win(dir / "replays", 0, nullptr, replay::Fight::Assisted));

    // Per kind of fight, what the next one races.
    struct Case {
        std::uint32_t damage;
        bool races;
    };
    for (const Case c : {Case{100, false}, Case{50, true}, Case{100, false}}) {
        a->core.settings.damage_taken = c.damage;
        tap(*a, SDL_SCANCODE_R);
        EXPECT_EQ(a->core.racing.race.best != nullptr, c.races) << "damage " << c.damage;
        a->advance(1.0f / 60.0f, SIZE);
        EXPECT_EQ(a->core.racing.view(a->core.game).ghost != nullptr, c.races) << "damage " << c.damage;
    }
    // The plain fight's end offers nothing to the assisted book, and its
    // splits (a first module not reached) make no plain file either.
    tap(*a, SDL_SCANCODE_R);
    a->core.worker->drain();
    EXPECT_EQ(ghost::load(dir / "splits-assisted-v1.txt").book, assisted_splits.book);

    // The next session finds the assisted run on disk for assisted fights only.
    for (const Case c : {Case{50, true}, Case{100, false}}) {
        auto next = free_play(dir);
        next->core.replayer->drain();
        next->core.settings.damage_taken = c.damage;
        tap(*next, SDL_SCANCODE_RETURN);
        EXPECT_EQ(next->core.racing.race.best != nullptr, c.races) << "damage " << c.damage;
        EXPECT_EQ(next->core.racing.kept().book, c.races ? assisted_splits.book : ghost::SplitsBook{});
    }
}

// A fight shown after a "--time" advance: the splits the advance passed are
// timed when each milestone happened in it, not when the frames begin.
TEST(AppRace, SplitsOfAnAdvanceAreTimedWhenEachMilestoneHappened) {
    for (const float seconds : {10.0f, 15.0f, 19.5f}) {
        app::Options options;
        options.level = 0;
        options.time = seconds;
        const app::Prepared prepared = app::prepare(options);
        ASSERT_TRUE(prepared.passed_at[0]) << seconds << " s: the first module is down";
        ASSERT_LT(*prepared.passed_at[0], prepared.game.run.clock);

        // The same moments, found one step at a time.
        game::Game g = game::Game::for_level(0);
        g.begin();
        app::Pilot pilot;
        game::MilestoneClocks expected{};
        for (std::uint32_t i = 0; i < app::advance_steps(seconds); ++i) {
            g.update(pilot.input(g, game::DT), game::DT);
            for (std::size_t k = 0; k < game::level_milestones(0).size(); ++k) {
                if (!expected[k] && game::passed(g, game::level_milestones(0)[k].milestone)) expected[k] = g.run.clock;
            }
        }
        EXPECT_EQ(prepared.passed_at, expected) << seconds << " s";

        auto a = free_play(fresh_dir("ossuvane_app_race_advance"));
        a->core.game = prepared.game;
        a->core.racing.practice = true;
        a->core.racing.level_start(0);
        a->core.racing.advanced(prepared.passed_at);
        a->advance(1.0f / 60.0f, SIZE);
        const ghost::RunSplits& live = a->core.racing.race.live;
        for (std::size_t k = 0; k < game::level_milestones(0).size(); ++k) {
            if (!expected[k]) continue;
            EXPECT_EQ(live.ms[k], ghost::clock_ms(*expected[k])) << seconds << " s, milestone " << k;
        }
        const scene::RaceView shown = a->core.racing.view(a->core.game);
        ASSERT_TRUE(shown.split) << seconds << " s";
        EXPECT_EQ(shown.split->ms, live.ms[*live.last_passed()]);
    }
}

TEST(AppRace, OtherRulesOrNoJournalMeanNoGhostAndNoMessage) {
    const fs::path dir = fresh_dir("ossuvane_app_race_rules");
    {
        auto a = free_play(dir);
        win_level_1(*a, 97);
        a->core.worker->drain();
    }
    // The saved win, rewritten as if recorded with other rules.
    for (const auto& e : fs::directory_iterator(dir / "replays")) {
        auto read = replay::read_file(e.path().string());
        ASSERT_TRUE(std::holds_alternative<replay::Journal>(read));
        replay::Journal j = std::get<replay::Journal>(read);
        j.header.rules += 1;
        ASSERT_FALSE(replay::write_file(e.path().string(), replay::encode(j)));
    }
    testing::internal::CaptureStderr();
    auto a = free_play(dir);
    tap(*a, SDL_SCANCODE_RETURN);
    a->advance(1.0f / 60.0f, SIZE);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(a->core.racing.race.best);
    EXPECT_EQ(a->core.racing.view(a->core.game).ghost, nullptr);
}

// R in the middle of a fight: the next frame is the new fight's first, with
// fresh splits and the ghost back at the start of its run.
TEST(AppRace, FastRetryRestartsTheGhostAndTheSplits) {
    const fs::path dir = fresh_dir("ossuvane_app_race_retry");
    auto a = free_play(dir);
    win_level_1(*a, 97);
    tap(*a, SDL_SCANCODE_R);
    synthetic::Player player;
    player.pilot.route = 1;
    for (int i = 0; i < 600; ++i) {
        player.act(*a, 1.0f / 60.0f);
        a->advance(1.0f / 60.0f, SIZE);
    }
    ASSERT_TRUE(a->core.racing.race.live.ms[0]) << "a module down before the retry";
    tap(*a, SDL_SCANCODE_R);
    a->advance(1.0f / 60.0f, SIZE);
    EXPECT_LT(a->core.game.run.clock, 0.02f);
    EXPECT_FALSE(a->core.racing.race.live.ms[0]);
    EXPECT_LT(a->core.racing.race.cursor.frames, 4u);
    EXPECT_LT(a->core.racing.race.ghost.run.clock, 0.05f);
}

TEST(AppRace, VWatchesTheRunJustPlayedAndEscapeGoesBack) {
    const fs::path dir = fresh_dir("ossuvane_app_race_watch");
    auto a = free_play(dir);
    const Won won = win_level_1(*a, 97);
    tap(*a, SDL_SCANCODE_V);
    ASSERT_TRUE(a->core.playback);
    for (int i = 0; i < 60 * 60 && !a->core.playback->ended; ++i) a->advance(1.0f / 60.0f, SIZE);
    EXPECT_TRUE(a->core.playback->ended);
    // It ends where the played run did, but for the best score the win raised.
    game::Game played = won.end;
    played.display.best = a->core.game.display.best;
    EXPECT_EQ(a->core.game, played) << "the watched run ends where the played one did";
    tap(*a, SDL_SCANCODE_ESCAPE);
    EXPECT_FALSE(a->core.playback);
    EXPECT_TRUE(a->core.running) << "back on the card, not quit";
    EXPECT_EQ(a->core.game, won.end);
    tap(*a, SDL_SCANCODE_RETURN);
    EXPECT_EQ(a->core.game.run.level, 1u) << "the card's keys work again";
    // V while fighting does nothing.
    tap(*a, SDL_SCANCODE_V);
    EXPECT_FALSE(a->core.playback);
}

}  // namespace app_race_test
