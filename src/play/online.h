// The board the player opted into (online.server): the play core hands it
// each personal best's journal as the fight is won and asks it, frame by
// frame, what the victory card should say. Everything it does happens off
// the frame; asking never waits. The window sets the board's calls when the
// build has the board's client (`set_board_calls`); otherwise, or while no
// board is named, the game never goes online.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace play {

class Online {
public:
    virtual ~Online() = default;
    // Sends a won run's journal (its bytes), or queues it when the board
    // cannot be reached; returns the submission's ticket.
    virtual std::uint64_t submit(std::string journal) = 0;
    // What the card says of a ticket: "SUBMITTING...", "WORLD RANK 12 OF 340",
    // "QUEUED: ..." or the board's reason for refusing the run.
    virtual std::string line(std::uint64_t ticket) const = 0;
};

// A level's board as the LEADERBOARD card shows it.
struct BoardRow {
    long long rank = 0;
    std::string name;
    std::string time;  // "19.94"
    long long score = 0;
    bool operator==(const BoardRow&) const = default;
};
struct BoardView {
    long long rules = 0;  // the rules version the board ranks
    long long total = 0;  // players on the board
    std::vector<BoardRow> top;    // the top ten
    std::optional<BoardRow> own;  // the player's own best, when ranked
    std::string fetched;  // when the list was fetched ("2026-12-19 18:03 UTC"); empty: never
    std::string offline;  // why the board cannot be reached now (the list is the last one fetched); empty: fresh
};

// The board's fastest run of a level under this build's rules, for the
// world's ghost: its player's name and its journal's bytes, or why there is
// none (`error`, one line).
struct WorldRun {
    std::string name;
    std::string journal;
    std::string error;
};

// What the game asks of a board. Each call but `make_queue` may wait for the
// board (up to the request's deadline), so the core makes them off the frame.
struct BoardCalls {
    // The board client for `server`, its queue in `queue_dir`.
    std::unique_ptr<Online> (*make_queue)(const std::string& server, const std::filesystem::path& queue_dir) = nullptr;
    // Registers `name` on `server` and keeps the token it gets; the reason
    // it could not, in one line, or nothing. `abandon` set: given up at once.
    std::optional<std::string> (*register_player)(const std::string& server, const std::string& name,
                                                  const std::atomic<bool>* abandon) = nullptr;
    // The name this machine registered on `server`; empty: none.
    std::string (*account_name)(const std::string& server) = nullptr;
    // Level `level`'s board (0-based) under this build's rules, with `name`'s
    // own row; kept in `cache_dir`, from where the last list fetched comes
    // when the board cannot be reached.
    BoardView (*fetch_board)(const std::string& server, std::size_t level, const std::string& name,
                             const std::filesystem::path& cache_dir, const std::atomic<bool>* abandon) = nullptr;
    // The fastest run of `level` (0-based), refused before any replay unless
    // its header says a won run of this level and rules of at most 30
    // minutes; kept in `cache_dir` (and taken from there while the board's
    // fastest is the same run, or the board cannot be reached).
    WorldRun (*world_run)(const std::string& server, std::size_t level, const std::filesystem::path& cache_dir,
                          const std::atomic<bool>* abandon) = nullptr;
};
void set_board_calls(const BoardCalls& calls);

// Words from the board as a screen shows them: capitals, printable ASCII,
// at most 60 characters; longer words are cut at a word and end in "...".
constexpr std::size_t SHOWN_WORDS_LONGEST = 60;
std::string shown_words(const std::string& words);
const BoardCalls& board_calls();

// One call to the board at a time on a thread of its own, which the game
// asks about every frame without waiting. Dropping it abandons the call.
template <typename T>
class Errand {
public:
    Errand() = default;
    Errand(Errand&&) = default;
    Errand& operator=(Errand&&) = default;
    ~Errand() {
        if (abandon_) *abandon_ = true;
        if (running_.valid()) running_.wait();
    }
    // Runs `call(abandon)` unless a call is under way.
    template <typename Call>
    void start(Call call) {
        if (busy()) return;
        running_ = std::async(std::launch::async, [call = std::move(call), abandon = abandon_] { return call(abandon.get()); });
    }
    bool busy() const {
        return running_.valid() && running_.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
    }
    // The call's outcome once, when it is done.
    std::optional<T> take() {
        if (!running_.valid() || busy()) return std::nullopt;
        return running_.get();
    }

private:
    std::shared_ptr<std::atomic<bool>> abandon_ = std::make_shared<std::atomic<bool>>(false);
    std::future<T> running_;
};

// REGISTER on the options screen: one registration at a time, off the frame.
class Registration {
public:

    // Starts registering `name` on `server`, unless one is under way.
    void start(const std::string& server, const std::string& name);
    bool busy() const;
    // "REGISTERING...", "REGISTERED AS ALEX", "NOT REGISTERED: <why>";
    // empty before the first REGISTER.
    std::string status();
    // Forgets the last outcome (the board's address changed).
    void forget();

private:
    Errand<std::optional<std::string>> running_;
    std::string name_;
    std::string status_;
};

}  // namespace play
