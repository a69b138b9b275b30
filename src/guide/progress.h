// The player's progress between runs, read from what the game already keeps:
// the records say which levels were won, the replays folder's file names say
// which level was played last. Nothing here writes a file.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "records/records.h"

namespace guide {

// A level counts as won once its record holds a winning time or score.
bool won(const records::Record& record);
bool won_any(const records::Records& records);

// Where "--continue" opens: the first level (index) not yet won; once every
// level is won, `last_played` (the last level when it is unknown or out of
// range).
std::size_t continue_level(const records::Records& records, std::optional<std::size_t> last_played);

// The title card's line of a level's bests: "YOUR BEST 41.20S / 5210 POINTS",
// with " (RANK A)" when the kept journal that set the best score is known;
// empty for a level not yet won.
std::string bests_line(const records::Record& record, std::string_view rank = {});

// The rank ("S", "A", "B", "C") of the newest unassisted journal in the
// replays folder `dir` that set a best score, for each level, as its replay
// proves it; empty where there is none. Reads at most `MAX_LISTED` entries;
// once `stop` holds true it ends at once with what it has.
using BestRanks = std::array<std::string, game::LEVEL_COUNT>;
BestRanks best_score_ranks(const std::filesystem::path& dir, const std::atomic<bool>* stop = nullptr);

// The victory card's line of what the win made new, from the level's record
// before and after it: "FIRST WIN HERE", "NEW BEST TIME 41.20S (WAS
// 44.10S)", "NEW BEST SCORE 5210 (WAS 4800)", both joined by " / ", or the
// bests still to beat.
std::string news_line(const records::Record& before, const records::Record& after);

// The level (index) of a journal's file name in the replays folder,
// "L{level}-{YYYYMMDD}-{HHMMSS}-...", with the date and time as one sortable
// text; none for any other name.
struct PlayedName {
    std::size_t level = 0;
    std::string_view when;  // "YYYYMMDD-HHMMSS", a view into the name
};
std::optional<PlayedName> played_name(std::string_view file_name);

// The level of the most recent journal in `dir` by the date and time in its
// name; none when the folder is missing or holds no journal. Reads only the
// folder's listing (at most `MAX_LISTED` entries).
constexpr std::size_t MAX_LISTED = 10000;
std::optional<std::size_t> last_played_level(const std::filesystem::path& dir);

}  // namespace guide
