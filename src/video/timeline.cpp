/*
 * Converts run time into picture and sample counts, rounding pictures up and samples down.
 */
#include "video/timeline.h"

#include <cmath>

namespace video {

std::uint64_t picture_count(double seconds, std::uint32_t fps) {
    // Negated so that NaN gives 0 too, which seconds <= 0.0 would let through.
    if (!(seconds > 0.0)) return 0;
    return static_cast<std::uint64_t>(std::ceil(seconds * static_cast<double>(fps)));
}

bool shown_by(double end, std::uint64_t index, std::uint32_t fps) {
    // end <= index / fps, multiplied out so no division rounds the boundary.
    return end * static_cast<double>(fps) <= static_cast<double>(index);
}

std::uint64_t samples_due(double seconds, std::uint32_t rate) {
    if (!(seconds > 0.0)) return 0;
    return static_cast<std::uint64_t>(std::floor(seconds * static_cast<double>(rate)));
}

std::uint64_t SoundClock::frame_played(float dt) {
    seconds_ += static_cast<double>(dt);
    const std::uint64_t due = samples_due(seconds_);
    // A difference of running totals: frames worth 1.44 samples get 1, 1, then 2.
    const std::uint64_t share = due - samples_;
    samples_ = due;
    return share;
}

}  // namespace video
