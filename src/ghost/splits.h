// Split times: when a run passed each milestone of its level, the segments
// between them, and the best segment of each level ever played, kept in a
// small file of its own beside the records.
//
// Times are whole milliseconds of the game clock, taken after the frame's
// update in which the milestone was passed; the same journal therefore always
// gives the same splits.
//
// The splits file ("splits-v1.txt" in the data folder) is text:
//
//     ossuvane splits 1
//     1 module-1=6240 heart-free=10560 won=3140
//     4 boarded=4820 heart-free=920 won=8930
//
// a header with the format version, then one line per level (numbered from 1) with the
// best segment of each milestone that ends one, by the milestone's key. The
// records file is not touched. Reading never fails: a missing file is no
// bests; a line that cannot be read is reported in one line on standard error
// and kept as it is, so saving writes it back unchanged; a key the game does
// not know (from a later version's level list) is kept too. A file of a newer
// format is read as no bests and never overwritten.
//
// Assisted fights are another game: their best segments are kept in a file
// of their own of the same form beside it ("splits-assisted-v1.txt").
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "game/milestones.h"

namespace game {
struct Game;
}

namespace ghost {

constexpr std::uint32_t SPLITS_FORMAT = 1;
constexpr std::string_view SPLITS_FILE_NAME = "splits-v1.txt";
constexpr std::string_view ASSISTED_SPLITS_FILE_NAME = "splits-assisted-v1.txt";

// The clock in whole milliseconds, rounded to the nearest; NaN and negative
// times are 0.
std::uint32_t clock_ms(float clock);

// When one run passed each milestone of its level, by position in the level's
// list (game::level_milestones); empty where not (yet) passed.
struct RunSplits {
    std::size_t level = 0;
    std::array<std::optional<std::uint32_t>, game::MAX_MILESTONES> ms{};

    // Times the milestones `after` passed since `before` (two successive states
    // of this run) at `after`'s clock; a milestone already timed keeps its
    // time. Returns the positions newly timed, in list order.
    game::Passed note(const game::Game& before, const game::Game& after);

    // The same against the milestones already timed: what the live run uses,
    // so it need not keep the previous state. Equal to the above for two
    // successive states, milestones being facts that stay true.
    game::Passed note(const game::Game& after);

    // The latest newly timed milestone's position, or none.
    std::optional<std::size_t> last_passed() const;

    bool operator==(const RunSplits&) const = default;
};

// A fresh record for a run of `level` (index; above 3 reads as 3).
RunSplits start_splits(std::size_t level);

// The segment each segment-ending milestone closes: its time minus the time of
// the segment milestone before it (or minus 0 for the first). Empty where the
// milestone, or the one before it, was not passed, and at positions that end
// no segment.
std::array<std::optional<std::uint32_t>, game::MAX_MILESTONES> segments(const RunSplits& run);

// The difference of a live split to the best run's same split, in
// milliseconds: negative when ahead. None when either is missing.
std::optional<std::int64_t> split_delta(const RunSplits& live, const RunSplits& best,
                                        std::size_t position);

struct SplitsBook;

// The segment of a run nearest the level's best segment in a book: the one
// with the smallest difference (a segment with no best yet counts as equal
// to it; the earlier of equals wins).
struct BestSplit {
    std::size_t position = 0;             // of the milestone that ends it
    std::uint32_t ms = 0;                 // the segment's length
    std::optional<std::int64_t> behind;   // ms over the best segment; none without one
};
// None before the run's first segment is passed.
std::optional<BestSplit> best_split(const RunSplits& run, const SplitsBook& book);

// Best segments of every level, by milestone key, with whatever the file held
// that this build cannot read.
struct SplitsBook {
    // Per level index: (key, best segment ms) in the order first seen.
    std::array<std::vector<std::pair<std::string, std::uint32_t>>, game::LEVEL_COUNT> best{};
    std::vector<std::string> kept_lines;  // unreadable lines, written back as they were

    std::optional<std::uint32_t> best_segment(std::size_t level, game::Milestone m) const;
    // Lowers the level's best segments with this run's; true when one changed.
    bool note_run(const RunSplits& run);
    // Takes in another book's bests (the smaller of each segment) and the
    // lines it kept that this one has not.
    void merge(const SplitsBook& other);
    // The sum of the best segments of the level's list; none until every
    // segment of the list has been played at least once.
    std::optional<std::uint32_t> sum_of_best(std::size_t level) const;

    bool operator==(const SplitsBook&) const = default;
};

// The file's text and its reading. `problem` is the one line to print about
// a file that was not entirely understood (no newline), or empty.
struct Parsed {
    SplitsBook book;
    std::string problem;
    bool newer = false;  // a newer format: read as empty, never to be written
};
std::string format(const SplitsBook& book);
Parsed parse(std::string_view text);

// The file beside the records: <data folder>/splits-v1.txt; none without a
// data folder.
std::optional<std::filesystem::path> splits_path();
// The assisted fights' splits file in the folder of `splits_file`.
std::filesystem::path assisted_splits_beside(const std::filesystem::path& splits_file);

// Reads the file; a missing or unreadable file gives an empty book, other
// troubles a `problem` line. Never fails.
Parsed load(const std::filesystem::path& file);

// Writes the book atomically, creating the folder. The file is read again
// first and its bests merged in, so two copies of the game running at once
// do not undo each other's; a file of a newer format, or one that cannot be
// read, is left as it is and the save refused. Returns the error text of the
// step that failed, the old file then left as it was.
std::optional<std::string> save(const std::filesystem::path& file, const SplitsBook& book);

}  // namespace ghost
