#include "replay/library.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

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

TEST(Library, KeepsRecentBestsAndTheFastestWinOfEachLevel) {
    fs::path dir = fresh_dir();
    const std::int64_t t0 = 1'800'000'000;
    // Old ones first: a best-score run, the fastest level-2 win, a slower one,
    // a win of other rules that is faster still.
    replay::save_to_library(dir, journal(0, Result::Lost, 10.0f, t0, true));
    auto fast = replay::save_to_library(dir, journal(1, Result::Won, 30.0f, t0 + 1));
    replay::save_to_library(dir, journal(1, Result::Won, 40.0f, t0 + 2));
    replay::Journal other_rules = journal(1, Result::Won, 20.0f, t0 + 3);
    other_rules.header.rules = game::RULES_VERSION + 1;
    replay::save_to_library(dir, other_rules);
    // A file that is not ours stays whatever happens.
    std::ofstream(dir / "notes.ossrep") << "mine";
    // Then 30 plain losses, all newer.
    for (int i = 0; i < 30; ++i) replay::save_to_library(dir, journal(2, Result::Lost, 5.0f, t0 + 10 + i));

    std::set<std::string> kept = names(dir);
    EXPECT_EQ(kept.size(), 30u + 3u);
    EXPECT_TRUE(kept.count(std::get<fs::path>(fast).filename().string()));
    EXPECT_TRUE(kept.count("notes.ossrep"));
    std::size_t bests = 0;
    for (const auto& n : kept) bests += n.find("-lost-10.00") != std::string::npos;
    EXPECT_EQ(bests, 1u) << "the best-score journal stays";
    for (const auto& n : kept) EXPECT_EQ(n.find("-won-40.00"), std::string::npos) << "slower win pruned";
    for (const auto& n : kept) EXPECT_EQ(n.find("-won-20.00"), std::string::npos) << "other rules pruned";

    EXPECT_EQ(replay::fastest_win(dir, 1), std::get<fs::path>(fast));
    EXPECT_EQ(replay::fastest_win(dir, 0), std::nullopt);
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
