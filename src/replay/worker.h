// One background thread that runs jobs in the order they were handed over,
// so saving or replaying never stalls a frame. Jobs report their own failures
// (one line each); the frame loop never waits for them.
//
// Two kinds: a worker that saves files finishes, when destroyed, every job
// already handed over (nothing the player did is lost); a worker that
// replays journals (the ghost, the best splits, the replays folder's
// verdicts) stops at once: its flag (`stop_flag`, polled by the replay before
// every event) is raised, the jobs not yet begun are dropped, and the one
// running returns within one frame of work. The game keeps one of each, so a
// records save never queues behind a replay.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace replay {

class Worker {
public:
    enum class AtExit { Finish, Stop };
    explicit Worker(AtExit at_exit = AtExit::Finish);
    ~Worker();
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    void submit(std::function<void()> job);
    // Blocks until every job handed over so far has run (for tests and exit).
    void drain();
    // Raised when a stopping worker is destroyed; jobs pass it to the replay.
    const std::atomic<bool>* stop_flag() const { return &stop_; }

private:
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> jobs_;
    bool busy_ = false;
    bool stopping_ = false;
    AtExit at_exit_;
    std::atomic<bool> stop_{false};
    std::thread thread_;  // last: it starts once everything above is ready
};

}  // namespace replay
