/*
 * Jobs pass through a mutex-guarded queue to one thread, which sleeps on `wake_` and signals
 * `idle_` when the queue runs empty.
 */
#include "replay/worker.h"

namespace replay {

Worker::Worker(AtExit at_exit) : at_exit_(at_exit), thread_([this] { run(); }) {}

Worker::~Worker() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock, so `run` cannot miss the wake between testing its condition and
        // sleeping.
        stopping_ = true;
        if (at_exit_ == AtExit::Stop) {
            stop_ = true;
            jobs_.clear();
        }
    }
    wake_.notify_one();
    thread_.join();
}

void Worker::submit(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void Worker::drain() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return jobs_.empty() && !busy_; });
}

void Worker::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (jobs_.empty()) return;  // stopping, and nothing left to do
        std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        // Set before unlocking; otherwise `drain` could see an empty queue and return while the
        // last job still runs.
        busy_ = true;
        lock.unlock();
        job();
        lock.lock();
        busy_ = false;
        if (jobs_.empty()) idle_.notify_all();
    }
}

}  // namespace replay
