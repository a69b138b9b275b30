// The world's ghost as the game fetches it: the board's fastest run of a
// level under this build's rules (play::BoardCalls::world_run).
//
// Its journal is refused before any replay unless its header says a won run
// of that level and these rules of at most 30 minutes of game time; the play
// core then checks it with the rules before racing it. The journal and its
// player's name are kept in the data folder's board-cache/, so the last
// world's best is raced while the board cannot be reached, and is fetched
// again only when the board's fastest is another run.
#pragma once

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "play/online.h"
#include "replay/journal.h"

namespace board_client {

constexpr float WORLD_RUN_LONGEST = 30.0f * 60.0f;  // s of game time

// Why a journal's header is no world's best of `level` (0-based), or nothing.
std::optional<std::string> refused_world_header(const replay::Header& header, std::size_t level);

play::WorldRun world_run(const std::string& server, std::size_t level, const std::filesystem::path& cache_dir,
                         const std::atomic<bool>* abandon);

}  // namespace board_client
