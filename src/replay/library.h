// The replays folder: every attempt of the windowed game, kept as a journal.
//
// Files are named by level, local date and time, result and game time, e.g.
// "L1-20261218-143015-won-19.94.ossrep". After each save the folder is
// pruned: the 30 most recent journals stay, and so does every journal that
// proves it set a best score or a best time, and the fastest won journal of
// each level for the current rules that proves its header, of plain and of
// assisted fights apart (the ones `fastest_win` finds, the ghosts to race).
// Runs are ranked by the verdict
// (replay/verdict.h), never by their name or header alone. Files the reader
// does not recognise as journals are never touched.
#pragma once

#include <cstddef>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "replay/journal.h"
#include "replay/verdict.h"

namespace replay {

constexpr std::size_t KEEP_RECENT = 30;
constexpr std::string_view EXTENSION = ".ossrep";

// "L{level}-{YYYYMMDD}-{HHMMSS}-{result}-{clock:.2f}" without the extension,
// from the header and its `recorded_at` in local time.
std::string file_stem(const Header& header);

// Writes the journal into `dir` (created if missing) under its name (with
// "-2", "-3", ... when taken), atomically, then prunes the folder. Returns the
// file written or the error.
std::variant<std::filesystem::path, std::string> save_to_library(const std::filesystem::path& dir,
                                                                  const Journal& journal);

// Writes the journal into `dir` as `save_to_library` does, without pruning.
std::variant<std::filesystem::path, std::string> write_to_library(const std::filesystem::path& dir,
                                                                   const Journal& journal);

// Removes the journals the rules above do not keep; once `stop` is raised it
// ends without removing anything.
void prune(const std::filesystem::path& dir, StopFlag stop = nullptr);

// Which fights a best run is looked for among: an assisted fight is another
// game, so it is only ever raced by assisted fights, and a plain one by plain
// ones. The verdict's replay says which a journal is, not its header.
enum class Fight { Plain, Assisted };

// The won journal of `level` (index) for this build's rules with the
// shortest game time (the most recent of equal ones) that proves its header,
// among `kind`'s fights; none if there is none (or when stopped). A "--time"
// practice run is never one.
std::optional<std::filesystem::path> fastest_win(const std::filesystem::path& dir, std::size_t level,
                                                 StopFlag stop = nullptr, Fight kind = Fight::Plain);

}  // namespace replay
