// The window's submissions: each personal best goes to the board on a
// thread of its own, never in the frame.
//
// A journal is first written into the queue folder beside the replays
// (board-queue/), so a run the board could not take yet survives the game.
// When the board cannot be reached, times out or answers 429 (or 5xx), the
// queue waits and tries again: at the next start, then after 30 s, doubling
// to every 5 minutes (saying why on standard error once, not at every try).
// A run the board refuses is not tried again: it moves to
// board-queue/rejected/ with its reason beside it (NAME.reason).
#pragma once

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "play/online.h"

namespace board_client {

class Queue : public play::Online {
public:
    Queue(std::string server, std::filesystem::path dir);
    ~Queue() override;  // abandons a request in flight at once

    std::uint64_t submit(std::string journal) override;
    std::string line(std::uint64_t ticket) const override;

    // How many journals wait in the queue folder.
    std::size_t waiting() const;

private:
    void run();
    // Sends one queued file; the card's line when the board could not take
    // it now (the files after it wait with that line too), else nothing.
    std::optional<std::string> send(const std::filesystem::path& file);
    void say(const std::filesystem::path& file, std::string line);
    void reject(const std::filesystem::path& file, const std::string& why);

    std::string server_;
    std::filesystem::path dir_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::atomic<bool> stopping_{false};
    bool poke_ = true;  // the folder is worth a look now
    std::uint64_t next_ticket_ = 1;
    std::map<std::string, std::uint64_t> tickets_;  // queued file name -> ticket
    std::map<std::uint64_t, std::string> lines_;
    std::string said_;  // why the board did not take the last run, as said (the queue's thread only)
    std::thread thread_;
};

// play::OnlineMaker for the window.
std::unique_ptr<play::Online> make_queue(const std::string& server, const std::filesystem::path& dir);

}  // namespace board_client
