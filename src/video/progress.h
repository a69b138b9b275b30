// What the export says while it works and when it is done.
#pragma once

#include <cstdint>
#include <string>

namespace video {

// "export 120/1200 frames 8.4/s 2:08 left": pictures done of all, the rate
// so far and the time the rest takes at that rate (minutes:seconds, or
// "--:--" before the rate is known).
std::string progress_line(std::uint64_t done, std::uint64_t total, double wall_seconds);

// "VIDEO OUT.webm frames=F seconds=S size=WxH fps=R encode_fps=E": S is the
// video's length (F / R), E the pictures made per wall second.
std::string summary_line(const std::string& out, std::uint64_t frames, std::uint32_t width,
                         std::uint32_t height, std::uint32_t fps, double wall_seconds);

}  // namespace video
