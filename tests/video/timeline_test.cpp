#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "game/game.h"
#include "video/progress.h"
#include "video/timeline.h"

namespace {

TEST(VideoTimeline, PicturesCoverTheRunRoundedUp) {
    struct Case {
        double seconds;
        std::uint32_t fps;
        std::uint64_t pictures;
    } cases[] = {{0.0, 60, 0}, {1.0, 60, 60}, {1.0, 30, 30}, {1.001, 30, 31}, {0.001, 60, 1}, {2489 * 0.008333334, 60, 1245}};
    for (const Case& c : cases) EXPECT_EQ(video::picture_count(c.seconds, c.fps), c.pictures) << c.seconds;
}

// A picture at i / fps shows the frames that ended by then, one ending
// exactly on it included.
TEST(VideoTimeline, APictureShowsTheFramesEndedByItsTime) {
    EXPECT_TRUE(video::shown_by(0.0, 0, 60));
    EXPECT_TRUE(video::shown_by(0.5, 15, 30));
    EXPECT_FALSE(video::shown_by(0.5000001, 15, 30));
    // The fixed step is a little more than 1/120 s: two steps end just
    // after picture 1 at 60 per second.
    EXPECT_TRUE(video::shown_by(static_cast<double>(game::DT), 1, 60));
    EXPECT_FALSE(video::shown_by(2.0 * static_cast<double>(game::DT), 1, 60));
}

// Half an hour of uneven frames: the shares add up to the run's samples,
// each within one sample of its frame's own time.
TEST(VideoTimeline, SoundSharesNeverDrift) {
    std::mt19937 draw(7);
    std::uniform_real_distribution<float> frame_time(0.004f, 0.05f);
    video::SoundClock clock;
    double seconds = 0.0;
    std::uint64_t total = 0;
    while (seconds < 1800.0) {
        const float dt = frame_time(draw);
        seconds += static_cast<double>(dt);
        const std::uint64_t share = clock.frame_played(dt);
        total += share;
        EXPECT_LE(std::fabs(static_cast<double>(share) - static_cast<double>(dt) * 48000.0), 1.0);
    }
    EXPECT_EQ(total, static_cast<std::uint64_t>(std::floor(seconds * 48000.0)));
    EXPECT_EQ(clock.samples(), total);
    EXPECT_EQ(clock.frame_played(0.0f), 0u) << "a frame of no time has no sound";
}

TEST(VideoProgress, LinesSayDoneRateAndTimeLeft) {
    EXPECT_EQ(video::progress_line(0, 600, 0.0), "export 0/600 frames 0.0/s --:-- left");
    EXPECT_EQ(video::progress_line(120, 600, 10.0), "export 120/600 frames 12.0/s 0:40 left");
    EXPECT_EQ(video::progress_line(10, 7210, 10.0), "export 10/7210 frames 1.0/s 120:00 left");
    EXPECT_EQ(video::summary_line("a.webm", 1245, 1920, 1080, 60, 50.0),
              "VIDEO a.webm frames=1245 seconds=20.75 size=1920x1080 fps=60 encode_fps=24.9");
}

}  // namespace
