// Screenshots from the window: F12 writes the frame on screen as a PNG into
// the screenshots folder (paths::screenshots_dir), named after the local
// time, "ossuvane-20261218-203000.png", with "-2", "-3" ... when the second
// repeats. The frame is read back from the finished image on the frame loop
// (one read-back, the same as a capture's); encoding and writing happen on
// the background worker, so no frame waits for them. Once the file is in
// place the window shows "SCREENSHOT SAVED" for a moment and standard error
// says where it went; a failure is one line there instead.
#pragma once

#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "replay/worker.h"

namespace app {

// Seconds "SCREENSHOT SAVED" stays on screen.
constexpr float SCREENSHOT_NOTICE_SECONDS = 2.0f;

// "ossuvane-YYYYmmdd-HHMMSS.png" for `when`; the n-th shot of that second
// (n >= 2) gets "-n" before the extension.
std::string screenshot_name(const std::tm& when, int n);

struct Screenshots {
    std::optional<std::filesystem::path> dir;  // none: no home, nothing is written
    bool requested = false;                    // F12 since the last frame

    // The first free name for a shot taken at local time `when`: not on
    // disk and not handed out before by this run (an earlier shot of the
    // same second may still be encoding).
    std::optional<std::filesystem::path> next_path(const std::tm& when);

    // Hands `pixels` (width x height RGBA, top row first) to `worker` to be
    // written to `next_path(now)`. Creates the folder first.
    void save(std::vector<std::uint8_t> pixels, std::uint32_t width, std::uint32_t height,
              replay::Worker& worker);

    // Called once a frame with the frame's wall time: whether the notice
    // shows in this frame. A shot that finished since the last call starts it.
    bool notice(float dt);

private:
    std::set<std::filesystem::path> handed_out_;
    std::shared_ptr<std::atomic<int>> finished_ = std::make_shared<std::atomic<int>>(0);
    int seen_ = 0;
    float notice_left_ = 0.0f;
};

}  // namespace app
