/*
 * Formats the export's two status texts; both take their speed from one helper, so the running and
 * the final rate are worked out alike.
 */
#include "video/progress.h"

#include <cmath>

#include <fmt/core.h>

namespace video {

namespace {
double rate_of(std::uint64_t done, double wall_seconds) {
    // With no time elapsed the rate is 0, which progress_line reads as not yet known.
    return wall_seconds > 0.0 ? static_cast<double>(done) / wall_seconds : 0.0;
}
}  // namespace

std::string progress_line(std::uint64_t done, std::uint64_t total, double wall_seconds) {
    const double rate = rate_of(done, wall_seconds);
    std::string left = "--:--";
    // A done above total would wrap the unsigned subtraction below.
    if (rate > 0.0 && done <= total) {
        // Rounded up: 100 frames left at 8/s is 12.5 s, shown as 0:13.
        const auto seconds = static_cast<std::uint64_t>(std::ceil(static_cast<double>(total - done) / rate));
        left = fmt::format("{}:{:02}", seconds / 60, seconds % 60);
    }
    return fmt::format("export {}/{} frames {:.1f}/s {} left", done, total, rate, left);
}

std::string summary_line(const std::string& out, std::uint64_t frames, std::uint32_t width,
                         std::uint32_t height, std::uint32_t fps, double wall_seconds) {
    const double seconds = static_cast<double>(frames) / static_cast<double>(fps);
    return fmt::format("VIDEO {} frames={} seconds={:.2f} size={}x{} fps={} encode_fps={:.1f}", out, frames,
                       seconds, width, height, fps, rate_of(frames, wall_seconds));
}

}  // namespace video
