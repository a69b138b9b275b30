// A board's page as the game reads it, for `--leaderboard` and the
// LEADERBOARD card. Everything in it was checked on the way in: names are
// the board's characters (A-Z a-z 0-9 _ -, 3 to 16 of them), times are
// digits and a point, and a page that is anything else is refused whole.
#pragma once

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "play/online.h"

namespace board_client {

struct Entry {
    long long rank = 0;
    std::string name;
    std::string time;  // "19.94"
    long long score = 0;
    long long run = 0;  // the run's id on the board, for its journal
};

struct Page {
    long long level = 0;  // 1-based
    long long rules = 0;
    long long total = 0;  // players on the board
    std::vector<Entry> entries;
};

// A player's name as the board allows it.
bool board_name(const std::string& name);

// The page of `level` (1-based) under `rules` from rank `from`, `count` entries.
std::variant<Page, std::string> fetch_board(const std::string& server, long long level, long long rules,
                                            long long from, long long count,
                                            const std::atomic<bool>* abandon = nullptr);

// Reads a board page's JSON, or says why it is not one.
std::variant<Page, std::string> read_page(const std::string& body);

// The LEADERBOARD card's list of `level` (0-based) under this build's rules
// with `name`'s own row (play::BoardCalls::fetch_board): fetched and kept in
// `cache_dir`, or, when the board cannot be reached, the list kept there
// with the reason.
play::BoardView leaderboard_view(const std::string& server, std::size_t level, const std::string& name,
                                 const std::filesystem::path& cache_dir, const std::atomic<bool>* abandon);

// "--leaderboard N --server URL": the level's top ten on standard output,
// one line each ("1 ann 19.94 12345"), after "LEADERBOARD level=1 rules=8".
std::optional<std::string> run_leaderboard(long long level, const std::string& server);

}  // namespace board_client
