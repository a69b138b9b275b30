// The board the player opted into (online.server): the play core hands it
// each personal best's journal as the fight is won and asks it, frame by
// frame, what the victory card should say. Everything it does happens off
// the frame; asking never waits. The window sets the board's calls when the
// build has the board's client (`set_board_calls`); otherwise, or while no
// board is named, the game never goes online.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>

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
};
void set_board_calls(const BoardCalls& calls);
const BoardCalls& board_calls();

// REGISTER on the options screen: one registration at a time, on a thread of
// its own; the game asks how it goes every frame without waiting. Dropping
// it abandons a registration in flight.
class Registration {
public:
    Registration() = default;
    Registration(Registration&&) = default;
    Registration& operator=(Registration&&) = default;
    ~Registration();

    // Starts registering `name` on `server`, unless one is under way.
    void start(const std::string& server, const std::string& name);
    bool busy() const;
    // "REGISTERING...", "REGISTERED AS ALEX", "NOT REGISTERED: <why>";
    // empty before the first REGISTER.
    std::string status();
    // Forgets the last outcome (the board's address changed).
    void forget();

private:
    std::shared_ptr<std::atomic<bool>> abandon_ = std::make_shared<std::atomic<bool>>(false);
    std::future<std::optional<std::string>> running_;
    std::string name_;
    std::string status_;
};

}  // namespace play
