/*
 * Counts frame intervals in a histogram and reads percentiles back by walking the counts in
 * ascending order. Intervals below one second sit in a vector indexed by cell and longer ones in
 * an ordered map, so vector first, then map, keeps that order.
 */
#include "main/app_frame_times.h"

#include <algorithm>
#include <cmath>

#include <fmt/core.h>

namespace app {

namespace {

constexpr std::uint64_t FINE_CELLS = 100'000;        // 0 .. 999.99 ms
constexpr double LONGEST_CELL = 1.0e15;              // keeps the conversion defined

// The interval to the nearest 0.01 ms, as a cell number.
std::uint64_t cell_of(double ms) {
    // Written as a negation because comparisons with NaN are false, which sends NaN to cell 0 too.
    if (!(ms > 0.0)) return 0;
    const double hundredths = std::floor(ms * 100.0 + 0.5);
    return static_cast<std::uint64_t>(std::min(hundredths, LONGEST_CELL));
}

}  // namespace

void FrameTimes::add(double ms) {
    const std::uint64_t cell = cell_of(ms);
    if (cell < FINE_CELLS) {
        if (cell >= fine_.size()) fine_.resize(cell + 1, 0);
        fine_[cell] += 1;
    } else {
        slow_[cell] += 1;
    }
    count_ += 1;
}

double FrameTimes::at(std::uint64_t k) const {
    std::uint64_t seen = 0;
    for (std::size_t cell = 0; cell < fine_.size(); ++cell) {
        seen += fine_[cell];
        // With three intervals in cell 1660 and one in cell 1700, k = 2 gives 16.60 and k = 3
        // gives 17.00.
        if (k < seen) return static_cast<double>(cell) / 100.0;
    }
    for (const auto& [cell, n] : slow_) {
        seen += n;
        if (k < seen) return static_cast<double>(cell) / 100.0;
    }
    return 0.0;
}

std::optional<std::string> frame_time_line(const FrameTimes& frame_times, std::uint64_t frame_count) {
    const std::uint64_t n = frame_times.count();
    if (n == 0) return std::nullopt;
    return fmt::format("FRAME_TIMES median={:.2f}ms p95={:.2f}ms frames={}\n", frame_times.at(n / 2),
                       frame_times.at(95 * n / 100), frame_count);
}

}  // namespace app
