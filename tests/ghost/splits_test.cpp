/*
 * Follows a run's times from the clock to the saved file. RunSplits holds the time in milliseconds
 * at which each milestone of one level was passed, segments turns those into the stretches between
 * segment milestones, and SplitsBook keeps the shortest stretch seen for each. format and parse
 * turn the book into text and back, and save and load do the same on disk, where a save merges
 * with what the file already holds. Levels count from 0 in the code and from 1 in the text.
 */
#include "ghost/splits.h"

#include <cstdlib>
#include <limits>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include <gtest/gtest.h>

#include "game/game.h"
#include "paths/paths.h"

namespace {

using game::Milestone;
using ghost::RunSplits;
using ghost::SplitsBook;

// A won level-1 run: module at 6.24 s, heart free at 16.8 s, won at 19.94 s.
RunSplits level1_run(std::uint32_t module, std::uint32_t free, std::uint32_t won) {
    // Index 1, the second module, stays empty, so tests that need it set it themselves.
    RunSplits r = ghost::start_splits(0);
    r.ms[0] = module;  // MODULE 1
    r.ms[2] = free;    // HEART FREE
    r.ms[3] = won;     // BEACON
    return r;
}

// Rounding to the nearest millisecond matters because 6.24f lies just below 6.24: cutting off the
// exact product would give 6239. NaN and values outside the unsigned range have no defined
// conversion in C++, so they need fixed answers: 0 for NaN and negative clocks, the largest 32-bit
// value for huge ones.
TEST(Splits, ClockInMillisecondsRoundsAndSaturates) {
    EXPECT_EQ(ghost::clock_ms(19.94f), 19940u);
    EXPECT_EQ(ghost::clock_ms(0.0004f), 0u);
    EXPECT_EQ(ghost::clock_ms(0.0006f), 1u);
    EXPECT_EQ(ghost::clock_ms(-3.0f), 0u);
    EXPECT_EQ(ghost::clock_ms(std::numeric_limits<float>::quiet_NaN()), 0u);
    EXPECT_EQ(ghost::clock_ms(1e30f), 4294967295u);
}

TEST(Splits, NoteTimesEachMilestoneOnceAtTheLaterClock) {
    game::Game before = game::Game::for_level(0);
    before.begin();
    game::Game after = before;
    after.run.clock = 6.24f;
    after.giant.hp[game::LEG_NODE] = 0.0f;
    RunSplits run = ghost::start_splits(0);
    game::Passed fresh = run.note(before, after);
    ASSERT_EQ(fresh.count, 1u);
    EXPECT_EQ(fresh.index[0], 0u);
    EXPECT_EQ(run.ms[0], 6240u);
    EXPECT_EQ(run.last_passed(), 0u);
    // The same crossing seen again (a state of this run going back and forth)
    // keeps the first time.
    after.run.clock = 9.0f;
    // before still has its leg, so this pair crosses the milestone again; only the time already
    // stored keeps 9000 from replacing 6240 and the milestone from being reported twice.
    EXPECT_EQ(run.note(before, after).count, 0u);
    EXPECT_EQ(run.ms[0], 6240u);
    // A state of another level is not this run's.
    game::Game other = game::Game::for_level(2);
    // This would pass the first module on level 2, but run was started for level 0, so nothing may
    // be noted.
    other.giant.hp[0] = 0.0f;
    EXPECT_EQ(run.note(game::Game::for_level(2), other).count, 0u);
}

TEST(Splits, SegmentsRunBetweenSegmentMilestonesOnly) {
    RunSplits run = level1_run(6240, 16800, 19940);
    // The heart's segment still starts at the first module: 16800 - 6240 = 10560, not 16800 - 9000
    // = 7800. The first segment starts at clock 0, and the last is 19940 - 16800 = 3140.
    run.ms[1] = 9000;  // a second module, which ends no segment
    const auto seg = ghost::segments(run);
    EXPECT_EQ(seg[0], 6240u);
    EXPECT_FALSE(seg[1].has_value());
    EXPECT_EQ(seg[2], 10560u);
    EXPECT_EQ(seg[3], 3140u);

    RunSplits lost = ghost::start_splits(0);
    lost.ms[2] = 12000;  // no module time: the segment into the heart is unknown
    EXPECT_FALSE(ghost::segments(lost)[2].has_value());
}

// The difference is live minus best, so it must be signed although the times are not: 5000 - 6240
// = -1240 is ahead and 17600 - 16800 = 800 is behind. A time missing on either side gives no
// difference rather than zero.
TEST(Splits, DeltaIsNegativeWhenAhead) {
    const RunSplits best = level1_run(6240, 16800, 19940);
    const RunSplits live = level1_run(5000, 17600, 19940);
    EXPECT_EQ(ghost::split_delta(live, best, 0), -1240);
    EXPECT_EQ(ghost::split_delta(live, best, 2), 800);
    EXPECT_EQ(ghost::split_delta(live, best, 3), 0);
    EXPECT_FALSE(ghost::split_delta(live, best, 1).has_value());
    EXPECT_FALSE(ghost::split_delta(live, ghost::start_splits(2), 0).has_value());
}

// note_run returns true when at least one segment got shorter. The second run's segments are 5000,
// 12000 and 3500, so only the first replaces a best and the sum becomes 18700, less than either
// whole run took. The third run's 7000, 13000 and 4000 improve nothing.
TEST(SplitsBook, KeepsTheBestOfEverySegmentAndSumsThem) {
    SplitsBook book;
    EXPECT_FALSE(book.sum_of_best(0).has_value());
    EXPECT_TRUE(book.note_run(level1_run(6240, 16800, 19940)));
    EXPECT_EQ(book.sum_of_best(0), 19940u);
    // Faster to the module, slower after it: only the first segment improves.
    EXPECT_TRUE(book.note_run(level1_run(5000, 17000, 20500)));
    EXPECT_EQ(book.best_segment(0, Milestone::FirstModule), 5000u);
    EXPECT_EQ(book.best_segment(0, Milestone::HeartFree), 10560u);
    EXPECT_EQ(book.sum_of_best(0), 5000u + 10560u + 3140u);
    EXPECT_FALSE(book.note_run(level1_run(7000, 20000, 24000)));
    // A lost run still plays its segments.
    RunSplits lost = ghost::start_splits(0);
    // Only the first segment has a time, and it still counts: the sum falls from 18700 to 17700
    // with the other two bests unchanged.
    lost.ms[0] = 4000;
    EXPECT_TRUE(book.note_run(lost));
    EXPECT_EQ(book.sum_of_best(0), 4000u + 10560u + 3140u);
    EXPECT_FALSE(book.sum_of_best(1).has_value());
}

TEST(SplitsFile, RoundTrips) {
    SplitsBook book;
    book.note_run(level1_run(6240, 16800, 19940));
    RunSplits port = ghost::start_splits(3);
    // On level 3 the positions 0, 5 and 6 are boarding, the free heart and the win, so the
    // segments written are 4820, 5740 - 4820 = 920 and 14670 - 5740 = 8930.
    port.ms[0] = 4820;
    port.ms[5] = 5740;
    port.ms[6] = 14670;
    book.note_run(port);
    book.kept_lines.push_back("# a note of the player's");
    const std::string text = ghost::format(book);
    EXPECT_EQ(text,
              "ossuvane splits 1\n"
              "1 module-1=6240 heart-free=10560 won=3140\n"
              "4 boarded=4820 heart-free=920 won=8930\n"
              "# a note of the player's\n");
    const ghost::Parsed back = ghost::parse(text);
    EXPECT_EQ(back.book, book);
    EXPECT_FALSE(back.newer);
    // The note is the fourth line, after the header and two levels. The problem text only reports
    // it; the line is kept and formats back to the same text.
    EXPECT_EQ(back.problem, "line 4 not understood; kept as it is");
    EXPECT_EQ(ghost::format(back.book), text);
}

// A line is taken whole or not at all: with won=3 won=4 not even the first value is read. A second
// line for a level is kept aside even when its time is smaller. A bare level number does not count
// as that level's line, so the full line after it is still read.
TEST(SplitsFile, BadInputGivesOneClearLineAndLosesNothing) {
    struct Case {
        const char* name;
        std::string text;
        std::string problem;
        std::size_t levels_read;  // levels with bests
        std::size_t kept;         // lines kept as they were
    };
    const std::vector<Case> cases = {
        {"empty", "", "", 0, 0},
        {"header only", "ossuvane splits 1\n", "", 0, 0},
        {"crlf", "ossuvane splits 1\r\n1 won=3\r\n", "", 1, 0},
        {"blank lines", "ossuvane splits 1\n\n   \n2 won=3\n", "", 1, 0},
        {"no header", "1 won=3\n", "no splits header; its lines are kept as they are", 1, 0},
        {"garbage", "\x01\x02 hello\n", "no splits header; its lines are kept as they are", 0, 1},
        {"level out of range", "ossuvane splits 1\n99 won=3\n0 won=3\n",
         "2 lines not understood (the first is line 2); kept as they are", 0, 2},
        {"negative time", "ossuvane splits 1\n1 won=-3\n", "line 2 not understood; kept as it is", 0, 1},
        {"time too large", "ossuvane splits 1\n1 won=99999999999\n",
         "line 2 not understood; kept as it is", 0, 1},
        {"missing value", "ossuvane splits 1\n1 won=\n", "line 2 not understood; kept as it is", 0, 1},
        {"repeated key", "ossuvane splits 1\n1 won=3 won=4\n", "line 2 not understood; kept as it is", 0, 1},
        {"second line of a level", "ossuvane splits 1\n1 won=3\n1 won=2\n",
         "line 3 not understood; kept as it is", 1, 1},
        {"unknown key kept", "ossuvane splits 1\n1 won=3 spare-part=9\n", "", 1, 0},
        {"no trailing newline", "ossuvane splits 1\n3 won=3", "", 1, 0},
        {"a level without segments", "ossuvane splits 1\n3\n3 won=3\n", "line 2 not understood; kept as it is", 1, 1},
    };
    for (const Case& c : cases) {
        const ghost::Parsed p = ghost::parse(c.text);
        EXPECT_EQ(p.problem, c.problem) << c.name;
        EXPECT_FALSE(p.newer) << c.name;
        std::size_t levels = 0;
        for (const auto& l : p.book.best) levels += l.empty() ? 0 : 1;
        EXPECT_EQ(levels, c.levels_read) << c.name;
        EXPECT_EQ(p.book.kept_lines.size(), c.kept) << c.name;
        // Whatever was not understood goes back into the file unchanged.
        const std::string again = ghost::format(p.book);
        // The newline is part of the search so that a kept line cut short or run into the next one
        // would not match.
        for (const std::string& line : p.book.kept_lines) {
            EXPECT_NE(again.find(line + "\n"), std::string::npos) << c.name;
        }
        EXPECT_EQ(ghost::parse(again).book, p.book) << c.name;
    }
    // An unknown key survives a save next to the game's own.
    SplitsBook book = ghost::parse("ossuvane splits 1\n1 won=3 spare-part=9\n").book;
    // The 3 already stored for won beats this run's 3140 and stays. Existing keys hold their
    // places, and the new ones are added after them.
    book.note_run(level1_run(6240, 16800, 19940));
    EXPECT_EQ(ghost::format(book), "ossuvane splits 1\n1 won=3 spare-part=9 module-1=6240 heart-free=10560\n");
}

// The level line would be valid in format 1, but under a higher format number nothing is read from
// it, since its meaning may have changed. The newer flag is what keeps a later save off the file.
TEST(SplitsFile, NewerFormatIsReadAsEmptyAndMarked) {
    const ghost::Parsed p = ghost::parse("ossuvane splits 2\n1 won=3\n");
    EXPECT_TRUE(p.newer);
    EXPECT_EQ(p.book, SplitsBook{});
    EXPECT_EQ(p.problem, "it was written by a newer version (format 2); left untouched");
}

// Gives each test its own folder path, built from the process id and the test's name so that tests
// running at once do not share files. SetUp removes leftovers but does not create the folder; save
// has to do that.
class SplitsDisk : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("ossuvane-splits-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
};

TEST_F(SplitsDisk, SavesAndLoadsCreatingTheFolder) {
    SplitsBook book;
    book.note_run(level1_run(6240, 16800, 19940));
    const auto file = dir / "deep" / ghost::SPLITS_FILE_NAME;
    // save returns a value only when it fails, so an empty result is success.
    ASSERT_FALSE(ghost::save(file, book).has_value());
    const ghost::Parsed back = ghost::load(file);
    EXPECT_EQ(back.book, book);
    EXPECT_EQ(back.problem, "");
}

// Two copies of the game, each with its own book read at the start: the
// second save keeps what the first wrote.
TEST_F(SplitsDisk, SavesMergeWithWhatAnotherCopySavedMeanwhile) {
    const auto file = dir / ghost::SPLITS_FILE_NAME;
    SplitsBook first;
    first.note_run(level1_run(5000, 17000, 20500));
    first.kept_lines.push_back("# kept");
    SplitsBook second;
    // This run's segments are 6240, 10560 and 3140 against the first book's 5000, 12000 and 3500.
    // second never saw the 5000, so that best survives only if save reads the file and merges
    // before it writes.
    second.note_run(level1_run(6240, 16800, 19940));
    RunSplits port = ghost::start_splits(3);
    port.ms[0] = 4820;
    second.note_run(port);
    ASSERT_FALSE(ghost::save(file, first).has_value());
    ASSERT_FALSE(ghost::save(file, second).has_value());
    const ghost::Parsed back = ghost::load(file);
    EXPECT_EQ(back.book.best_segment(0, Milestone::FirstModule), 5000u);
    EXPECT_EQ(back.book.best_segment(0, Milestone::HeartFree), 10560u);
    EXPECT_EQ(back.book.best_segment(0, Milestone::Won), 3140u);
    EXPECT_EQ(back.book.best_segment(3, Milestone::Boarded), 4820u);
    EXPECT_EQ(back.book.kept_lines, std::vector<std::string>{"# kept"});

    // A newer format's file is never written over.
    {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before save reads it.
        std::ofstream(file) << "ossuvane splits 9\n1 won=1\n";
    }
    EXPECT_TRUE(ghost::save(file, second).has_value());
    EXPECT_TRUE(ghost::load(file).newer);
}

// A missing file is the normal first start and gives an empty book with no problem. A folder at
// the path sets newer although no format number was read, because that flag is what blocks
// writing.
TEST_F(SplitsDisk, MissingFileIsNoBestsAndAFolderIsNotOurs) {
    const ghost::Parsed missing = ghost::load(dir / "none.txt");
    EXPECT_EQ(missing.book, SplitsBook{});
    EXPECT_EQ(missing.problem, "");
    EXPECT_FALSE(missing.newer);

    std::filesystem::create_directories(dir / "folder");
    const ghost::Parsed folder = ghost::load(dir / "folder");
    EXPECT_TRUE(folder.newer);  // never written over
    EXPECT_FALSE(folder.problem.empty());
}

TEST(SplitsPath, LivesInTheDataFolderBesideTheRecords) {
    const auto file = ghost::splits_path();
    const auto data = paths::data_dir();
    // The two paths exist together or not at all: without a data folder there is no place for the
    // splits either.
    ASSERT_EQ(file.has_value(), data.has_value());
    if (file) {
        EXPECT_EQ(*file, *data / "splits-v1.txt");
    }
}

}  // namespace

// An editor's byte-order mark does not hide the header (it once made the
// whole file read as lines without one).
TEST(SplitsFile, AByteOrderMarkAtTheStartIsSkipped) {
    // These three bytes are the UTF-8 byte-order mark. They must be dropped before the header is
    // compared, and the level line after it must still give its one best.
    const ghost::Parsed read = ghost::parse("\xEF\xBB\xBF" "ossuvane splits 1\n1 won=3140\n");
    EXPECT_EQ(read.problem, "");
    EXPECT_EQ(read.book.best[0].size(), 1u);
    EXPECT_TRUE(read.book.kept_lines.empty());
}
