#include "replay/worker.h"

#include <atomic>
#include <chrono>
#include <memory>

#include <gtest/gtest.h>

#include "replay/runs.h"
#include "replay/verdict.h"

namespace {

// A worker that saves finishes what it was handed before it goes.
TEST(Worker, ASavingWorkerFinishesEveryJob) {
    std::atomic<int> done{0};
    {
        replay::Worker worker;
        for (int i = 0; i < 20; ++i) {
            worker.submit([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                ++done;
            });
        }
    }
    EXPECT_EQ(done.load(), 20);
}

// A worker that replays stops at once: the verdict running returns at its
// next event, the jobs not yet begun never run. Quitting never waits for a
// long replay.
TEST(Worker, AReplayingWorkerStopsAtOnce) {
    game::Game g;
    const replay::Journal won = replay::record_pilot(0, 0, g);
    std::atomic<int> begun{0};
    std::atomic<int> stopped{0};
    std::atomic<int> frames{0};
    auto worker = std::make_unique<replay::Worker>(replay::Worker::AtExit::Stop);
    for (int i = 0; i < 50; ++i) {
        worker->submit([&, stop = worker->stop_flag()] {
            ++begun;
            // Each job replays the run a thousand times: minutes of work.
            for (int k = 0; k < 1000; ++k) {
                auto v = replay::verdict(won, stop, [&](const game::Game&) { ++frames; });
                if (std::holds_alternative<std::string>(v)) {
                    ++stopped;
                    return;
                }
            }
        });
    }
    while (frames.load() < 100) std::this_thread::yield();
    worker.reset();
    EXPECT_EQ(begun.load(), 1) << "the queued replays are dropped";
    EXPECT_EQ(stopped.load(), 1) << "the running one ends at its next event";
    EXPECT_LT(frames.load(), 2489 * 1000);
}

}  // namespace
