// Verifier workers: threads that take runs from the queue, judge them and
// store the verdict.
//
// A worker claims the oldest queued run of this build's RULES_VERSION for a
// lease on the database's clock and renews it while the replay goes on (a
// third of the lease at a time). It stores the verdict only while it still
// holds the lease; a worker that dies loses nothing, since its run is taken
// again once the lease has run out. Stopping (SIGTERM) abandons the replays
// in progress and gives their runs back to the queue at once.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "board/store.h"

namespace board {

class Verifiers {
public:
    Verifiers(Store& store, std::size_t count, std::chrono::milliseconds lease);
    ~Verifiers();
    // Wakes an idle worker: a run was just queued.
    void wake();
    // Abandons the work in progress, releases its leases and joins.
    void stop();
    // Runs judged so far by this process.
    std::uint64_t judged() const { return judged_; }

private:
    void work(std::size_t index);
    Store& store_;
    std::chrono::milliseconds lease_;
    std::string owner_prefix_;
    std::atomic<bool> stopping_{false};
    std::atomic<std::uint64_t> judged_{0};
    std::mutex mutex_;
    std::condition_variable woken_;
    std::vector<std::thread> threads_;
};

}  // namespace board
