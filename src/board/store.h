// What the board keeps: players, runs and the queue of runs to verify, the
// per-player best of each board, and the shared rate counters. Every call
// takes a session of its own from the pool, so any thread may call any of
// them; every statement binds its values (no value is ever spliced into SQL).
// Database failures come out as soci exceptions; the API answers them with
// 503.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board/database.h"
#include "board/verdict.h"

namespace board {

struct RunStatus {
    long long id = 0;
    std::string player;
    long long rules = 0;
    std::string state;    // "queued", "verifying", "accepted" or "rejected"
    std::string reason;   // a rejected run's, in words
    long long level = 0;  // level index, when accepted
    double clock = 0.0;
    long long score = 0;
    long long frames = 0;
    long long rank = 0;          // rank at acceptance
    long long submitted_at = 0;  // ms since 1970, database clock
    long long accepted_at = 0;
};

// A best on a board: an entry of the board's list, or of a player's bests.
struct Ranked {
    long long rank = 0;
    std::string name;
    long long level = 0;  // level index
    long long rules = 0;
    double clock = 0.0;
    long long score = 0;
    long long run_id = 0;
    long long accepted_at = 0;
};

struct Job {
    long long id = 0;
    long long player_id = 0;
    std::string journal;  // the bytes
};

class Store {
public:
    // `reads`, when given, answers the board and player queries (a read
    // replica); everything else goes to `db`.
    explicit Store(Database& db, Database* reads = nullptr);

    // A new player; nothing when the name is taken (in any case). The token
    // is stored as its hash only.
    std::optional<long long> add_player(const std::string& name, const std::string& token);
    // The player whose name and token these are, or nothing; an unknown name
    // takes the same time as a wrong token.
    std::optional<long long> authenticate(const std::string& name, const std::string& token);

    // Keeps the journal (committed when this returns) and queues it, or
    // stores it straight as rejected with `refusal`.
    long long add_run(long long player_id, std::string_view journal, long long rules,
                      const std::optional<std::string>& refusal);
    std::optional<RunStatus> run(long long id);
    // An accepted run's journal bytes.
    std::optional<std::string> journal(long long id);
    // Ranks from..from+count-1 (from >= 1) of a board.
    std::vector<Ranked> board(long long level, long long rules, long long from, long long count);
    // How many players a board ranks.
    long long board_size(long long level, long long rules);
    // A player's name as registered and bests, or nothing.
    std::optional<std::pair<std::string, std::vector<Ranked>>> player(const std::string& name);

    // Counts one request against `key` in the current minute; false when that
    // makes more than `limit`.
    bool allow(const std::string& key, long long limit);
    // Forgets the counters of past minutes.
    void forget_old_counters();

    // The verifiers' side. A claim takes the oldest queued run of `rules`
    // (or one whose lease ran out) for `lease_ms` of database time.
    std::optional<Job> claim(const std::string& owner, long long rules, long long lease_ms);
    bool renew(long long id, const std::string& owner, long long lease_ms);
    // Stores the verdict while the lease is still held; false when it is not
    // (another verifier will do or has done the job).
    bool finish(const Job& job, const std::string& owner, long long rules, const Verdict& verdict);
    // Gives back one job, or every job of `owner`, to the queue.
    void release(const std::string& owner, std::optional<long long> id = std::nullopt);

private:
    Database& db_;
    Database& reads_;
    std::string token_key_;  // the key of the token hashes, read once
};

// The name rule: 3..16 of A-Z a-z 0-9 _ -.
bool valid_name(std::string_view name);

}  // namespace board
