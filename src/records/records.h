// Best results: the best score and the best clear time of each level, kept
// between runs in one small text file under the home directory.
//
// The file is one line per level in level order, each "score time"
// with the time to three decimals ("4210 87.500"); a level never won reads
// "0 0.000". Reading never fails: a missing, unreadable or malformed file, or
// a bad line, only leaves the affected records at zero, and line k can only
// fill level k; a file that cannot be read at all is kept aside, never
// overwritten. Writing goes through a temporary file in the same folder that
// is flushed to disk and then renamed over the old one, so a reader (or a
// power cut) sees the old file or the new one, never a partial one.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/durable_file.h"
#include "game/rules.h"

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

// One per level, indexed by level index.
using Records = std::array<Record, game::LEVEL_COUNT>;

// Where the file is kept: paths::records_file() (on Linux
// $XDG_DATA_HOME/ossuvane/records-v1.txt, by default under
// ~/.local/share/ossuvane); absent when there is no usable home.
std::optional<std::filesystem::path> path();
// The assisted fights' records, in the same form beside them:
// "records-assisted-v1.txt"; absent when `path()` is.
std::optional<std::filesystem::path> assisted_path();

// The records in the file at `file`, or zero records for whatever cannot
// be read (a UTF-8 byte-order mark at the start is skipped). Never fails.
// Also removes the temporary files a crashed save left in the folder.
Records load(const std::filesystem::path& file);
// Same as `load` without a file: nothing to read.
Records load(const std::optional<std::filesystem::path>& file);

// The records a game starts with. While `file` does not exist yet, the file
// earlier builds kept at `legacy` (~/Library/Application Support/BRAXO/...)
// is read instead; the next save then writes `file`. The legacy file and its
// folder are only ever read, never changed, moved or removed.
Records load_migrating(const std::optional<std::filesystem::path>& file,
                       const std::optional<std::filesystem::path>& legacy);
// `load_migrating(path(), paths::legacy_records_file())`.
Records load_saved();

// Writes the records to `file`, creating missing folders, under the one
// rule for the game's files (common/durable_file.h): only a regular file or
// a link to a records file is replaced; a folder, pipe, device or socket is
// refused; a file there that does not read as records (notes, a hand-edited
// line the game cannot read) is kept aside as "<name>.bad-YYYYmmdd-HHMMSS"
// first, with one line on standard error. The file is read again under an
// advisory lock on "<file>.lock" and the better of its and `records`' score
// and time is kept for every level, so two copies of the game saving at once
// lose nothing. Returns nothing on success or one line saying what failed;
// the old file is then left as it was.
std::optional<std::string> save(const std::filesystem::path& file, const Records& records);

// Syncs a folder to disk: nothing, or the system's error text.
using SyncFolder = common::SyncFolder;
// `save` with the folder sync given, so the tests can make it fail.
std::optional<std::string> save_with(const std::filesystem::path& file, const Records& records,
                                     SyncFolder sync_folder);

// The records file as the write rule knows it.
extern const common::FileKind RECORDS_FILE;

// What reading the file found.
enum class FileState : std::uint8_t {
    Missing,     // no file
    Read,        // a regular file of UTF-8 text (its lines may still be bad)
    Unreadable,  // a regular file that cannot be opened or read, is not UTF-8, or is over 1 MiB
    NotAFile,    // a folder, pipe or device
};
struct Reading {
    Records records;
    FileState state = FileState::Missing;
};
Reading read_file(const std::filesystem::path& file);

// For every level the higher score and the shorter non-zero time of the two.
Records best_of(const Records& a, const Records& b);

// Removes the temporary files of ours that a save interrupted by a crash left
// beside `file` (common::remove_stale_temporaries: a process no longer running).
void remove_stale_temporaries(const std::filesystem::path& file);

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
