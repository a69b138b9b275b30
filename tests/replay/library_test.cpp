#include "replay/library.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <unistd.h>

#include <fmt/core.h>
#include <gtest/gtest.h>

#include "pilots/pilot.h"
#include "replay/runs.h"

namespace {

namespace fs = std::filesystem;
using replay::Header;
using replay::Result;

// One folder per test: ctest runs them side by side.
fs::path fresh_dir() {
    fs::path dir = fs::path(testing::TempDir()) /
                   (std::string("ossuvane_library_") + testing::UnitTest::GetInstance()->current_test_info()->name() +
                    "-" + std::to_string(getpid()));
    fs::remove_all(dir);
    return dir;
}

// A minimal journal with the given summary.
replay::Journal journal(std::uint8_t level, Result result, float clock, std::int64_t when, bool best = false) {
    replay::Writer w;
    w.level_start(level, true);
    game::Game g = game::Game::for_level(level);
    g.begin();
    replay::Journal j = w.finish(g, result);
    j.header.clock = clock;
    j.header.recorded_at = when;
    j.header.best_score = best;
    return j;
}

std::set<std::string> names(const fs::path& dir) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
    return out;
}

TEST(Library, NamesByLevelTimeResultAndClock) {
    Header h;
    h.level = 0;
    h.result = Result::Won;
    h.clock = 19.94f;
    h.recorded_at = 0;
    std::string stem = replay::file_stem(h);
    EXPECT_EQ(stem.substr(0, 3), "L1-");
    EXPECT_EQ(stem.substr(stem.size() - 10), "-won-19.94");
    EXPECT_EQ(stem.size(), std::string("L1-20261218-143015-won-19.94").size());
}

// A real win of `level` by the pilot's `route`, recorded at `when`; with
// `raced` it played for empty records and so set both bests.
replay::Journal pilot_win(std::size_t level, std::uint32_t route, std::int64_t when, bool raced = false) {
    game::Game g;
    replay::Journal j = replay::record_pilot(level, route, g);
    if (raced) {
        j.events.insert(j.events.begin() + 1, replay::Event{replay::EventKind::SetBest, 0, 0, 0});
        j.header.time_to_beat = 0.0f;
        j.header.best_score = true;
        j.header.best_time = true;
    }
    j.header.recorded_at = when;
    return j;
}

bool kept_with(const std::set<std::string>& kept, std::string_view part) {
    for (const auto& n : kept) {
        if (n.find(part) != std::string::npos) return true;
    }
    return false;
}

TEST(Library, KeepsRecentBestsAndTheFastestWinOfEachLevel) {
    fs::path dir = fresh_dir();
    const std::int64_t t0 = 1'800'000'000;
    // Old ones first: a run that set both bests, the fastest level-2 win, a
    // slower one, a win of other rules, and three whose headers lie: a loss
    // claiming a best score, a win claiming 5 s, another rules' win.
    replay::save_to_library(dir, pilot_win(0, 1, t0, true));
    const replay::Journal a = pilot_win(1, 0, t0 + 1);
    const replay::Journal b = pilot_win(1, 1, t0 + 2);
    const replay::Journal& fast_run = a.header.clock < b.header.clock ? a : b;
    const replay::Journal& slow_run = a.header.clock < b.header.clock ? b : a;
    auto fast = replay::save_to_library(dir, fast_run);
    replay::save_to_library(dir, slow_run);
    replay::Journal other_rules = pilot_win(1, 0, t0 + 3);
    other_rules.header.rules = game::RULES_VERSION + 1;
    other_rules.header.clock = 3.0f;
    replay::save_to_library(dir, other_rules);
    replay::save_to_library(dir, journal(0, Result::Lost, 10.0f, t0 + 4, true));
    replay::Journal forged = pilot_win(1, 0, t0 + 5);
    forged.header.clock = 5.0f;
    replay::save_to_library(dir, forged);
    // A file that is not ours stays whatever happens.
    std::ofstream(dir / "notes.ossrep") << "mine";
    // Then 30 plain losses, all newer.
    for (int i = 0; i < 30; ++i) replay::save_to_library(dir, journal(2, Result::Lost, 5.0f, t0 + 10 + i));

    std::set<std::string> kept = names(dir);
    EXPECT_EQ(kept.size(), 30u + 3u);
    EXPECT_TRUE(kept.count(std::get<fs::path>(fast).filename().string()));
    EXPECT_TRUE(kept.count("notes.ossrep"));
    EXPECT_TRUE(kept_with(kept, "L1-")) << "the journal that set the bests stays";
    EXPECT_FALSE(kept_with(kept, fmt::format("-won-{:.2f}", slow_run.header.clock))) << "slower win pruned";
    EXPECT_FALSE(kept_with(kept, "-won-3.00")) << "other rules pruned";
    EXPECT_FALSE(kept_with(kept, "-won-5.00")) << "a forged clock proves nothing";
    EXPECT_FALSE(kept_with(kept, "-lost-10.00")) << "a loss sets no best";

    EXPECT_EQ(replay::fastest_win(dir, 1), std::get<fs::path>(fast));
    EXPECT_NE(replay::fastest_win(dir, 0), std::nullopt) << "the level-1 win that set the bests";
    EXPECT_EQ(replay::fastest_win(dir, 2), std::nullopt);
    fs::remove_all(dir);
}

// The ghost is the fastest win that proves itself, not the fastest name.
TEST(Library, TheFastestWinIsTheFastestThatProvesItself) {
    fs::path dir = fresh_dir();
    const replay::Journal real = pilot_win(0, 0, 1'800'000'000);
    auto saved = replay::save_to_library(dir, real);
    replay::Journal forged = real;
    forged.header.clock = 5.0f;
    forged.header.recorded_at += 1;
    replay::save_to_library(dir, forged);
    EXPECT_EQ(replay::fastest_win(dir, 0), std::get<fs::path>(saved));
    fs::remove_all(dir);
}

// A prune that is stopped (the game quitting) removes nothing.
TEST(Library, AStoppedPruneRemovesNothing) {
    fs::path dir = fresh_dir();
    fs::create_directories(dir);
    for (int i = 0; i < 32; ++i) {
        const replay::Journal j = journal(2, Result::Lost, 5.0f, 1'800'000'000 + i);
        replay::write_file((dir / fmt::format("{}.ossrep", i)).string(), replay::encode(j));
    }
    std::atomic<bool> stop{true};
    replay::prune(dir, &stop);
    EXPECT_EQ(names(dir).size(), 32u);
    replay::prune(dir);
    EXPECT_EQ(names(dir).size(), replay::KEEP_RECENT);
    fs::remove_all(dir);
}

TEST(Library, TakenNamesGetANumber) {
    fs::path dir = fresh_dir();
    auto a = replay::save_to_library(dir, journal(0, Result::Lost, 1.0f, 1'800'000'000));
    auto b = replay::save_to_library(dir, journal(0, Result::Lost, 1.0f, 1'800'000'000));
    ASSERT_TRUE(std::holds_alternative<fs::path>(a));
    ASSERT_TRUE(std::holds_alternative<fs::path>(b));
    EXPECT_NE(std::get<fs::path>(a), std::get<fs::path>(b));
    EXPECT_NE(std::get<fs::path>(b).filename().string().find("-2.ossrep"), std::string::npos);
    fs::remove_all(dir);
}

TEST(Library, AFailedSaveIsAnError) {
    fs::path dir = fresh_dir();
    fs::create_directories(dir);
    std::ofstream(dir / "file") << "x";
    auto r = replay::save_to_library(dir / "file" / "sub", journal(0, Result::Lost, 1.0f, 1));
    EXPECT_TRUE(std::holds_alternative<std::string>(r));
    fs::remove_all(dir);
}

}  // namespace

namespace {

// A "--time" run is practice: however fast its win, it is never the ghost.
TEST(Library, APracticeWinIsNeverTheGhost) {
    fs::path dir = fresh_dir();
    const replay::Journal real = pilot_win(0, 0, 1'800'000'000);
    auto saved = replay::save_to_library(dir, real);
    // The same win, with the first 2 s played by a "--time" advance.
    replay::Writer w;
    w.level_start(0, true);
    w.advance(240, 0);
    game::Game g = game::Game::for_level(0);
    g.begin();
    app::Pilot pilot;
    pilot.route = 0;
    for (int i = 0; i < 240; ++i) g.update(pilot.input(g, game::DT), game::DT);
    for (int i = 0; i < 36000 && g.run.phase == game::Phase::Fight; ++i) {
        const game::Input input = pilot.input(g, game::DT);
        g.update(input, game::DT);
        w.frame(game::DT, input, replay::View{}, g);
    }
    replay::Journal practice = w.finish(g, Result::Won);
    practice.header.recorded_at = 1'800'000'001;
    ASSERT_EQ(practice.header.clock, real.header.clock) << "the same run";
    replay::save_to_library(dir, practice);
    EXPECT_EQ(replay::fastest_win(dir, 0), std::get<fs::path>(saved));
    fs::remove_all(dir);
}

}  // namespace
