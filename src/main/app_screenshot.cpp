/*
 * Names, writes and announces screenshots. save runs on the caller's thread up to the choice of a
 * free name, then hands the pixels to the worker for encoding. The worker reports back only
 * through the shared counter finished_, which notice compares with seen_ once a frame.
 */
#include "main/app_screenshot.h"
#include "common/posix.h"

#include <algorithm>
#include <cstdio>
#include <system_error>
#include <utility>

#include <fmt/core.h>

#include "render/png.h"

namespace app {

std::string screenshot_name(const std::tm& when, int n) {
    char stamp[32];
    // When strftime returns 0 the buffer's contents are unspecified, so it is emptied before being
    // formatted.
    if (std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &when) == 0) stamp[0] = '\0';
    if (n <= 1) return fmt::format("ossuvane-{}.png", stamp);
    return fmt::format("ossuvane-{}-{}.png", stamp, n);
}

std::optional<std::filesystem::path> Screenshots::next_path(const std::tm& when) {
    if (!dir) return std::nullopt;
    for (int n = 1; n < 10000; ++n) {
        std::filesystem::path p = *dir / screenshot_name(when, n);
        std::error_code ec;
        // symlink_status does not follow links, so a dangling link counts as taken, and so does a
        // path whose status cannot be read.
        if (handed_out_.count(p) != 0 || std::filesystem::symlink_status(p, ec).type() != std::filesystem::file_type::not_found) {
            continue;
        }
        handed_out_.insert(p);
        return p;
    }
    return std::nullopt;
}

void Screenshots::save(std::vector<std::uint8_t> pixels, std::uint32_t width, std::uint32_t height,
                       replay::Worker& worker) {
    if (!dir) {
        fmt::print(stderr, "Could not save screenshot: no home folder to keep it in\n");
        return;
    }
    std::error_code ec;
    std::filesystem::create_directories(*dir, ec);
    if (ec) {
        fmt::print(stderr, "Could not save screenshot: {}: {}\n", dir->string(), ec.message());
        return;
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::optional<std::filesystem::path> file = next_path(local);
    if (!file) {
        fmt::print(stderr, "Could not save screenshot: no free name in {}\n", dir->string());
        return;
    }
    // The job captures the counter's shared_ptr and not `this`, so it may outlive the Screenshots
    // object.
    worker.submit([file = *file, pixels = std::move(pixels), width, height, finished = finished_] {
        if (auto failure = render::write_png(file.string(), width, height, pixels)) {
            fmt::print(stderr, "Could not save screenshot: {}\n", *failure);
            return;
        }
        fmt::print(stderr, "Screenshot saved to {}\n", file.string());
        // Counted only after the file is written; the release pairs with the acquire in notice.
        finished->fetch_add(1, std::memory_order_release);
    });
}

bool Screenshots::notice(float dt) {
    const int finished = finished_->load(std::memory_order_acquire);
    if (finished != seen_) {
        // Several shots finished since the last call start one notice, at its full time.
        seen_ = finished;
        notice_left_ = SCREENSHOT_NOTICE_SECONDS;
        return true;
    }
    notice_left_ = std::max(notice_left_ - dt, 0.0f);
    return notice_left_ > 0.0f;
}

}  // namespace app
