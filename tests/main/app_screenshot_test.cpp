/*
 * Checks how screenshots are named, written and announced, from the bare name function up to an
 * F12 press in an offscreen window. Tests that save hand raw pixels and a replay::Worker to
 * `save`, then drain the worker before they look at the folder, stderr or the notice. The notice
 * is polled with a frame time and counts down by it. In the window test the key only raises a
 * request, and the next `redraw` takes the shot.
 */
#include "main/app_screenshot.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "app_fixture.h"
#include "main/app_window.h"

namespace {

namespace fs = std::filesystem;

std::tm at(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    // std::tm counts years from 1900 and months from 0, so December 2026 is stored as 126 and 11.
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

// A fresh folder per test, removed after.
class ShotFolder : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "ossuvane-shots-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, so it needs a writable string, and `pattern` is
        // the real folder only after it succeeds.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        // The error_code overload doesn't throw, so a failed cleanup can't fail the test.
        fs::remove_all(root, ignored);
    }
    fs::path root;
};

// The width and height in a PNG file's header, or zeros.
std::pair<std::uint32_t, std::uint32_t> png_size(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // The signature takes 8 bytes, the chunk length 4 and "IHDR" 4, so the width starts at 16 and
    // the height at 20. Checking for 24 bytes first keeps both reads in range.
    if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || bytes.compare(12, 4, "IHDR") != 0) {
        return {0, 0};
    }
    auto be = [&](std::size_t at) {
        std::uint32_t v = 0;
        // Big-endian: bytes 0, 0, 1, 44 give 300. Without the unsigned cast a byte of 0x80 or more
        // could be sign-extended and spoil the higher bits.
        for (std::size_t k = 0; k < 4; ++k) v = (v << 8) | static_cast<unsigned char>(bytes[at + k]);
        return v;
    };
    return {be(16), be(20)};
}

TEST(ScreenshotName, LocalTimeAndASuffixForTheSameSecond) {
    const std::tm t = at(2026, 12, 18, 20, 30, 5);
    // The first shot of a second has no number; suffixes start at 2.
    EXPECT_EQ(app::screenshot_name(t, 1), "ossuvane-20261218-203005.png");
    EXPECT_EQ(app::screenshot_name(t, 2), "ossuvane-20261218-203005-2.png");
    EXPECT_EQ(app::screenshot_name(t, 13), "ossuvane-20261218-203005-13.png");
    EXPECT_EQ(app::screenshot_name(at(2027, 1, 2, 3, 4, 5), 1), "ossuvane-20270102-030405.png");
}

TEST_F(ShotFolder, NamesNeverTakeAFileOnDiskOrOneHandedOutBefore) {
    app::Screenshots shots;
    shots.dir = root;
    const std::tm t = at(2026, 12, 18, 20, 30, 5);
    std::ofstream(root / "ossuvane-20261218-203005.png") << "someone else's";
    // An existence check that follows links would call this name free, yet it must count as taken,
    // so the first answer below is -3.
    fs::create_symlink(root / "nowhere", root / "ossuvane-20261218-203005-2.png");  // dangling
    EXPECT_EQ(shots.next_path(t), root / "ossuvane-20261218-203005-3.png");
    // The first is still being encoded: the next shot of the second goes beside it.
    EXPECT_EQ(shots.next_path(t), root / "ossuvane-20261218-203005-4.png");
    // Another second starts again without a suffix.
    EXPECT_EQ(shots.next_path(at(2026, 12, 18, 20, 30, 6)), root / "ossuvane-20261218-203006.png");
    app::Screenshots homeless;
    EXPECT_EQ(homeless.next_path(t), std::nullopt);
}

TEST_F(ShotFolder, SavedOffTheFrameLoopThenShownBriefly) {
    app::Screenshots shots;
    shots.dir = root / "screenshots";  // made on the first shot
    const std::uint32_t w = 8, h = 4;
    // Four bytes a pixel: 8 x 4 pixels make 128 bytes.
    std::vector<std::uint8_t> pixels(4 * w * h, 200);
    replay::Worker worker;
    EXPECT_FALSE(shots.notice(0.016f));
    testing::internal::CaptureStderr();
    shots.save(pixels, w, h, worker);
    shots.save(pixels, w, h, worker);  // the same second
    worker.drain();
    const std::string said = testing::internal::GetCapturedStderr();

    std::vector<fs::path> files(fs::directory_iterator(root / "screenshots"), {});
    ASSERT_EQ(files.size(), 2u) << said;
    for (const fs::path& f : files) {
        EXPECT_TRUE(f.filename().string().starts_with("ossuvane-")) << f;
        EXPECT_EQ(f.extension(), ".png");
        EXPECT_EQ(png_size(f), std::make_pair(w, h)) << f;
        // Folder order is unspecified, so each file's line is looked for anywhere in the output.
        EXPECT_NE(said.find("Screenshot saved to " + f.string() + "\n"), std::string::npos) << said;
    }

    // The notice shows from the next frame for two seconds of frames.
    EXPECT_TRUE(shots.notice(0.016f));
    // 0.016 + 1.5 + 0.4 is 1.916 s, still inside the two seconds; the 0.2 after that passes them.
    EXPECT_TRUE(shots.notice(1.5f));
    EXPECT_TRUE(shots.notice(0.4f));
    EXPECT_FALSE(shots.notice(0.2f));
    EXPECT_FALSE(shots.notice(0.016f));
}

TEST_F(ShotFolder, AFailedShotIsOneLineAndNoNotice) {
    replay::Worker worker;
    app::Screenshots blocked;
    std::ofstream(root / "file") << "x";
    // No folder can be made below a regular file, whatever the user's permissions, so this fails
    // even for root.
    blocked.dir = root / "file" / "screenshots";  // under a regular file
    testing::internal::CaptureStderr();
    blocked.save(std::vector<std::uint8_t>(16, 0), 2, 2, worker);
    worker.drain();
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(said.starts_with("Could not save screenshot: ")) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_FALSE(blocked.notice(0.016f));

    app::Screenshots homeless;
    testing::internal::CaptureStderr();
    // No drain here: with no folder set, the line must already be printed when `save` returns.
    homeless.save(std::vector<std::uint8_t>(16, 0), 2, 2, worker);
    said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "Could not save screenshot: no home folder to keep it in\n");
}

// F12 in the window: the next frame drawn is written at the window's size.
TEST_F(ShotFolder, F12WritesTheNextFrame) {
    // A fatal failure inside a helper only returns from that helper; this wrapper stops the test
    // as well.
    ASSERT_NO_FATAL_FAILURE(app_fixture::start_offscreen_video());
    {
        game::Game g = game::Game::for_level(0);
        app::App a(g, app::Pilot{}, true, records::Records{}, 5);
        a.screenshots.dir = root;
        a.resumed();
        // Setup trouble is reported in `error`, so it is checked before anything draws.
        ASSERT_FALSE(a.error.has_value()) << *a.error;
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.type = SDL_KEYDOWN;
        e.key.state = SDL_PRESSED;
        e.key.keysym.scancode = SDL_SCANCODE_F12;
        testing::internal::CaptureStderr();
        a.handle_event(e);
        EXPECT_TRUE(a.screenshots.requested);
        a.redraw(app::Clock::now());
        EXPECT_FALSE(a.screenshots.requested);
        a.core.worker->drain();
        const std::string said = testing::internal::GetCapturedStderr();
        std::vector<fs::path> files(fs::directory_iterator(root), {});
        ASSERT_EQ(files.size(), 1u) << said;
        EXPECT_EQ(png_size(files[0]), std::make_pair(a.display->width, a.display->height));
        // The worker is done, but this flag changes only with a redraw, so it stays false until
        // the next one.
        EXPECT_FALSE(a.screenshot_notice);
        a.redraw(app::Clock::now());
        EXPECT_TRUE(a.screenshot_notice);
        a.take_audio(true);
    }
    // Video stays up, as for the other window tests: a GL driver unloaded
    // before the process ends leaves its own allocations unnamed.
}

}  // namespace
