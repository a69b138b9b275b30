// One background thread that runs file jobs in the order they were handed
// over, so saving never stalls a frame. Jobs report their own failures (one
// line each); the frame loop never waits for them. Destroying the worker
// finishes every job already handed over, then joins the thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace replay {

class Worker {
public:
    Worker();
    ~Worker();
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    void submit(std::function<void()> job);
    // Blocks until every job handed over so far has run (for tests and exit).
    void drain();

private:
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> jobs_;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace replay
