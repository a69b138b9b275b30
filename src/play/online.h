// The board the player opted into (online.server): the play core hands it
// each personal best's journal as the fight is won and asks it, frame by
// frame, what the victory card should say. Everything it does happens off
// the frame; asking never waits. The window makes one when a board is set
// and the build has the board's client (`set_online_maker`); otherwise the
// game never goes online.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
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

// Makes the board client for `server`, its queue in `queue_dir`.
using OnlineMaker = std::unique_ptr<Online> (*)(const std::string& server, const std::filesystem::path& queue_dir);
void set_online_maker(OnlineMaker maker);
OnlineMaker online_maker();

}  // namespace play
