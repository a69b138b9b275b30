#include "main/app_frame_times.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include <fmt/core.h>
#include <gtest/gtest.h>

namespace {

// The line as it was made from the full sorted list of every interval.
std::string line_from_sorted_list(std::vector<double> ms, std::uint64_t frames) {
    std::sort(ms.begin(), ms.end());
    const std::size_t n = ms.size();
    return fmt::format("FRAME_TIMES median={:.2f}ms p95={:.2f}ms frames={}\n", ms[n / 2], ms[95 * n / 100], frames);
}

TEST(FrameTimes, TheLineMatchesTheFullListOfIntervals) {
    std::uint32_t x = 99;
    auto next = [&] {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    };
    for (int trial = 0; trial < 20; ++trial) {
        std::vector<double> all;
        app::FrameTimes times;
        const int n = 1 + static_cast<int>(next() % 5000);
        for (int i = 0; i < n; ++i) {
            // Frame intervals as the window measures them: float seconds, in
            // ms as double; now and then a stall of seconds.
            const float seconds = next() % 50 == 0 ? static_cast<float>(next() % 4000) / 1000.0f
                                                   : static_cast<float>(next() % 40000) / 1.0e6f;
            const double ms = static_cast<double>(seconds) * 1000.0;
            all.push_back(ms);
            times.add(ms);
        }
        EXPECT_EQ(app::frame_time_line(times, 30 + all.size()), line_from_sorted_list(all, 30 + all.size()))
            << trial;
    }
}

TEST(FrameTimes, HoursOfFramesKeepTheMemoryBounded) {
    app::FrameTimes times;
    // Six hours at 60 frames a second, between 10 and 40 ms.
    for (std::uint64_t i = 0; i < 6 * 3600 * 60; ++i) times.add(10.0 + static_cast<double>(i % 3001) / 100.0);
    EXPECT_EQ(times.count(), 6u * 3600u * 60u);
    EXPECT_LE(times.cells(), 4001u);
    // Stalls of any length add a cell each at most.
    for (double stall : {1500.0, 1e9, 1e300, -5.0, std::numeric_limits<double>::quiet_NaN()}) times.add(stall);
    EXPECT_LE(times.cells(), 4004u);
    EXPECT_EQ(app::frame_time_line(times, 0)->substr(0, 38), "FRAME_TIMES median=25.00ms p95=38.50ms");
}

}  // namespace
