// Best results: the best score and the best clear time of each level, kept
// between runs in one small text file under the home directory.
//
// The file is four lines, one per level in level order, each "score time"
// with the time to three decimals ("4210 87.500"); a level never won reads
// "0 0.000". Reading never fails: a missing, unreadable or malformed file, or
// a bad line, only leaves the affected records at zero, and line k can only
// fill level k. Writing goes through a temporary file in the same folder that
// is flushed to disk and then renamed over the old one, so a reader (or a
// power cut) sees the old file or the new one, never a partial one.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace game {
struct Game;
}

namespace records {

// One level's best result. The two bests are independent: the best time may
// come from another run than the best score.
struct Record {
    std::uint32_t score = 0;  // best score of a won run; 0 = none
    float time = 0.0f;        // shortest winning clock, s; 0 = none
    bool operator==(const Record&) const = default;
};

// Always exactly four, indexed by level index 0..3.
using Records = std::array<Record, 4>;

// Location of the file under the home directory.
constexpr std::string_view RELATIVE_PATH = "Library/Application Support/BRAXO/Ossuvane/records-v1.txt";

// $HOME joined with RELATIVE_PATH; absent when HOME is unset or empty (an empty
// HOME would otherwise put the file in the current directory).
std::optional<std::filesystem::path> path();
// The same from a given home directory value (null or empty gives none).
std::optional<std::filesystem::path> path_in(const char* home);

// The four records in the file at `file`, or zero records for whatever cannot
// be read. Never fails.
Records load(const std::filesystem::path& file);
// Same as `load` without a file: nothing to read.
Records load(const std::optional<std::filesystem::path>& file);

// Writes the four records to `file`, creating missing folders. Returns nothing
// on success or the system's error text of the first step that failed; the old
// file is then left as it was (a temporary file may remain beside it).
std::optional<std::string> save(const std::filesystem::path& file, const Records& records);

// The file text and its reading, exposed for the tests.
std::string format(const Records& records);
Records parse(std::string_view text);

// After a win: raises the record of the game's level with this run (best
// score; best time when there was none or this one is shorter) and shows the
// best score as the game's `best`. Does not touch the file.
void note_win(Records& records, game::Game& game);

// The whole update after a win, done once per win by the window handler:
// `note_win`, then, when `path()` gives a file, `save` to it. A failed save
// prints "Could not save records: <text>" on standard error and is returned;
// play continues either way and the in-memory records stay updated.
std::optional<std::string> record_win(Records& records, game::Game& game);

}  // namespace records
