/*
 * Runs the worker threads that claim a run, judge it and store the verdict until stop() is called.
 * During a replay judge() calls back into the worker, which is where the lease is renewed and a
 * stop or a lost lease is noticed; `held` carries the answer on to the code after the replay.
 */
#include "board/verifier.h"

#include <unistd.h>

#include <fmt/core.h>

#include "board/token.h"
#include "game/rules.h"

namespace board {

namespace {
using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds IDLE_POLL{250};       // queue look when nothing woke us
constexpr std::chrono::milliseconds FAILURE_PAUSE{1000};  // after the database failed
constexpr std::chrono::seconds COUNTER_SWEEP{60};
}  // namespace

Verifiers::Verifiers(Store& store, std::size_t count, std::chrono::milliseconds lease) : store_(store), lease_(lease) {
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    // The random digits tell apart two processes with the same host name and process id. This is
    // set before the threads start, as work() reads it.
    owner_prefix_ = fmt::format("{}:{}:{}", host, getpid(), make_token().substr(0, 8));
    for (std::size_t i = 0; i < count; ++i) threads_.emplace_back([this, i] { work(i); });
}

Verifiers::~Verifiers() { stop(); }

void Verifiers::wake() { woken_.notify_one(); }

void Verifiers::stop() {
    // Makes a second call harmless, such as the destructor's after an explicit stop().
    if (stopping_.exchange(true)) return;
    woken_.notify_all();
    for (std::thread& t : threads_) t.join();
    try {
        store_.release(owner_prefix_);  // nothing should be left; just in case
    } catch (const std::exception&) {
    }
}

void Verifiers::work(std::size_t index) {
    const std::string owner = fmt::format("{}/{}", owner_prefix_, index);
    const long long lease_ms = lease_.count();
    auto swept = Clock::now();
    while (!stopping_) {
        std::optional<Job> job;
        try {
            if (index == 0 && Clock::now() - swept > COUNTER_SWEEP) {
                store_.forget_old_counters();
                swept = Clock::now();
            }
            job = store_.claim(owner, game::RULES_VERSION, lease_ms);
        } catch (const std::exception& e) {
            fmt::print(stderr, "BOARD verifier: {}\n", e.what());
            std::this_thread::sleep_for(FAILURE_PAUSE);
            continue;
        }
        if (!job) {
            std::unique_lock<std::mutex> lock(mutex_);
            // A wake() sent while no worker waits is lost; the timeout bounds the delay, since the
            // loop claims again after 250 ms anyway.
            woken_.wait_for(lock, IDLE_POLL);
            continue;
        }
        auto renewed = Clock::now();
        bool held = true;
        auto keep_going = [&] {
            if (stopping_) return false;
            // With a lease of 60 s a renewal falls due after 20 s, which leaves 40 s for judge()
            // to ask again.
            if (Clock::now() - renewed > lease_ / 3) {
                try {
                    held = store_.renew(job->id, owner, lease_ms);
                } catch (const std::exception&) {
                    held = false;
                }
                renewed = Clock::now();
            }
            return held;
        };
        Verdict verdict = judge(job->journal, keep_going);
        try {
            const std::string* reason = std::get_if<std::string>(&verdict);
            // The empty reason means that keep_going ended the replay. On a stop the lease is
            // still held and the run is released at once; after a failed renewal it is not, as
            // another worker may have the run.
            if (reason && reason->empty()) {
                if (held) store_.release(owner, job->id);
                continue;
            }
            if (store_.finish(*job, owner, game::RULES_VERSION, verdict)) ++judged_;
        } catch (const std::exception& e) {
            // A copy accepted at the same moment, or the database failing:
            // the run goes back to the queue and is judged again.
            fmt::print(stderr, "BOARD verifier: run {}: {}\n", job->id, e.what());
            try {
                store_.release(owner, job->id);
            } catch (const std::exception&) {
            }
            std::this_thread::sleep_for(FAILURE_PAUSE);
        }
    }
}

}  // namespace board
