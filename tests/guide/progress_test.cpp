/*
 * Checks what the game works out from a player's past: the level to open on, the level last
 * played, the lines about bests, and the rank beside a best score. Part of this comes from plain
 * record values, tested as tables of cases, and part from journal files in a folder. The folder
 * tests each make a temporary directory of their own, ask about a missing folder first, then save
 * files and ask again, and remove the directory at the end.
 */
#include "guide/progress.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "replay/library.h"
#include "replay/runs.h"

namespace fs = std::filesystem;

namespace {

// Levels are indices from 0, and one not listed keeps its empty record: {0, 2} leaves index 1 as
// the first gap.
records::Records won_levels(std::initializer_list<std::size_t> levels) {
    records::Records r{};
    for (std::size_t i : levels) r[i] = records::Record{1200, 40.5f};
    return r;
}

records::Records all_won() {
    records::Records r{};
    r.fill(records::Record{1200, 40.5f});
    return r;
}

// Taken from the table's size, so these cases follow when levels are added; the row expecting 3
// needs at least four levels.
constexpr std::size_t LAST_LEVEL = game::LEVEL_COUNT - 1;

TEST(ContinueLevel, OpensOnTheFirstLevelNotYetWonAndTheLastPlayedOnceAllAre) {
    struct Case {
        records::Records records;
        std::optional<std::size_t> last_played;
        std::size_t expected;
    };
    // The last played level decides only in the all-won rows: an index inside the table comes back
    // as it is, while none, or one past the table, gives LAST_LEVEL.
    const Case cases[] = {
        {won_levels({}), std::nullopt, 0},       // a new player starts with the first fight
        {won_levels({}), LAST_LEVEL, 0},         // playing the last level without a win changes nothing
        {won_levels({0}), 0, 1},
        {won_levels({0, 2}), 2, 1},              // a skipped level is the next one
        {won_levels({0, 1, 2}), 1, 3},
        {all_won(), 1, 1},                       // all won: where the player left off
        {all_won(), std::nullopt, LAST_LEVEL},
        {all_won(), game::LEVEL_COUNT + 5, LAST_LEVEL},  // a level this build does not have
    };
    for (const Case& c : cases) {
        EXPECT_EQ(guide::continue_level(c.records, c.last_played), c.expected);
    }
    // A time alone (a win with no points) counts as won, as does a score alone.
    records::Records time_only{};
    time_only[0].time = 80.0f;
    EXPECT_EQ(guide::continue_level(time_only, std::nullopt), 1u);
    EXPECT_FALSE(guide::won_any(records::Records{}));
    EXPECT_TRUE(guide::won_any(time_only));
}

TEST(LastPlayedLevel, TheNewestJournalNameGivesTheLevelAndOtherFilesAreIgnored) {
    // Names count levels from 1 and the result counts from 0, so L3 gives 2.
    EXPECT_EQ(guide::played_name("L3-20261218-143015-won-19.94.ossrep")->level, 2u);
    EXPECT_EQ(guide::played_name("L3-20261218-143015-won-19.94.ossrep")->when, "20261218-143015");
    // the first level past the table, then names of other shapes
    const std::string past_the_table = "L" + std::to_string(game::LEVEL_COUNT + 1) + "-20261218-143015-won-1.00.ossrep";
    // Among these, L0 would have no index, and 2026121 is one digit short of a date.
    for (const std::string& bad : {past_the_table, std::string("L0-20261218-143015-won-1.00.ossrep"),
                                  std::string("L1-2026121-143015-won-1.00.ossrep"),
                                  std::string("L1-20261218-143015-won-1.00.txt"),
                                  std::string("X1-20261218-143015-won-1.00.ossrep"),
                                  std::string("L1-20261218x143015-won-1.ossrep"), std::string()}) {
        EXPECT_FALSE(guide::played_name(bad).has_value()) << bad;
    }

    std::string pattern = (fs::temp_directory_path() / "ossuvane-played-XXXXXX").string();
    // mkdtemp writes the folder's real name over the six X's, so `dir` must be taken from the
    // string after this call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path dir = pattern;
    EXPECT_EQ(guide::last_played_level(dir / "missing"), std::nullopt);
    EXPECT_EQ(guide::last_played_level(dir), std::nullopt);
    // Written in an order unrelated to their dates: the listing order must not matter.
    for (const char* name : {"L2-20261219-090000-lost-30.00.ossrep", "L4-20261220-080000-quit-3.00.ossrep",
                             "L1-20261220-075959-won-20.00.ossrep", "L3-20991231-235959-won-1.00.txt"}) {
        // The content is no journal, so the answer below can come only from the names.
        std::ofstream(dir / name) << "x";
    }
    // L4 is index 3: its 08:00:00 is one second after L1's 07:59:59 on the same day. A run that
    // was quit counts as played, and the 2099 name is passed over for its .txt ending.
    EXPECT_EQ(guide::last_played_level(dir), 3u);
    fs::remove_all(dir);
}

}  // namespace

namespace {

TEST(ProgressLines, TheTitleShowsTheBestsAndTheVictorySaysWhatIsNew) {
    const records::Record none{};
    const records::Record old{4800, 44.1f};
    EXPECT_EQ(guide::bests_line(none), "");
    EXPECT_EQ(guide::bests_line(old), "YOUR BEST 44.10S / 4800 POINTS");
    struct Case {
        records::Record before, after;
        const char* line;
    };
    // Lower times and higher scores are news, each judged by itself; an equal value is not, so the
    // unchanged record gets the line to beat instead.
    const Case cases[] = {
        {none, {3000, 50.0f}, "FIRST WIN HERE"},
        {old, {4800, 41.2f}, "NEW BEST TIME 41.20S (WAS 44.10S)"},
        {old, {5210, 44.1f}, "NEW BEST SCORE 5210 (WAS 4800)"},
        {old, {5210, 41.2f}, "NEW BEST TIME 41.20S (WAS 44.10S) / NEW BEST SCORE 5210 (WAS 4800)"},
        {old, old, "TO BEAT: 44.10S / 4800 POINTS"},
    };
    for (const Case& c : cases) EXPECT_EQ(guide::news_line(c.before, c.after), c.line);
}

}  // namespace

namespace {

TEST(ProgressRanks, TheNewestJournalThatSetTheBestScoreGivesTheTitleCardItsRank) {
    std::string pattern = (fs::temp_directory_path() / "ossuvane-ranks-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path dir = pattern;
    EXPECT_EQ(guide::best_score_ranks(dir / "missing"), guide::BestRanks{});
    // The pilot's win of level 1 as a run that raced empty records: both bests.
    game::Game end;
    // The run leaves its final state in `end`, from which the expected rank is taken below.
    replay::Journal j = replay::record_pilot(0, 0, end);
    // The event goes in after the first one, so the recording must hold at least one.
    j.events.insert(j.events.begin() + 1, replay::Event{replay::EventKind::SetBest, 0, 0, 0});
    j.header.time_to_beat = 0.0f;
    j.header.best_score = true;
    j.header.best_time = true;
    j.header.recorded_at = 1'800'000'000;
    ASSERT_TRUE(std::holds_alternative<fs::path>(replay::save_to_library(dir, j)));
    // A loss of level 2 sets nothing.
    game::Game lost;
    replay::Journal idle = replay::record_pilot(1, std::nullopt, lost);
    replay::save_to_library(dir, idle);
    const guide::BestRanks ranks = guide::best_score_ranks(dir);
    EXPECT_EQ(ranks[0], std::string(game::rank(end)));
    // Without this, two empty strings would pass the comparison above.
    EXPECT_FALSE(ranks[0].empty());
    EXPECT_TRUE(ranks[1].empty());
    // The rank is added in brackets only when there is one; the call without it in the test above
    // ends at POINTS.
    EXPECT_EQ(guide::bests_line(records::Record{4800, 44.1f}, ranks[0]),
              "YOUR BEST 44.10S / 4800 POINTS (RANK " + ranks[0] + ")");
    fs::remove_all(dir);
}

}  // namespace
