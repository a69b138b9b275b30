// Frame-time statistics for a session of any length in bounded memory: a
// histogram of the frame intervals at 0.01 ms instead of a list of every
// frame. The frame-time line prints two decimals of a millisecond, so the
// median and the 95th percentile it shows are exactly those of the list.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace app {

class FrameTimes {
public:
    // One interval in milliseconds; NaN and negative values count as 0.
    void add(double ms);
    // Intervals added so far.
    std::uint64_t count() const { return count_; }
    // The interval at index k (from 0) of the ascending order, to 0.01 ms;
    // k must be below count().
    double at(std::uint64_t k) const;
    // Histogram cells in use: grows with the longest interval seen (to 1 s,
    // 100,000 cells at most), plus one cell per distinct interval above it.
    std::size_t cells() const { return fine_.size() + slow_.size(); }

private:
    std::vector<std::uint64_t> fine_;              // counts per 0.01 ms below 1 s
    std::map<std::uint64_t, std::uint64_t> slow_;  // counts per 0.01 ms from 1 s on
    std::uint64_t count_ = 0;
};

// The frame-time line for the intervals recorded after the first 30 frames:
// median and 95th percentile in milliseconds; none when nothing was recorded.
std::optional<std::string> frame_time_line(const FrameTimes& frame_times, std::uint64_t frame_count);

}  // namespace app
