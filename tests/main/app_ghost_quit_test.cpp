// Quitting never waits for a replay: a hang-up while the ghost's journals
// are still being proved ends the windowed game within a second of the same
// hang-up with nothing to prove (on two cores a software frame and the saves
// after it take a second by themselves; waiting for the proof took six). Each
// run is made in a fresh copy of the test program, as the other hang-up test
// does, and leaves its time in a file for the comparison.
#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include <fmt/core.h>
#include <gtest/gtest.h>

#include "app_fixture.h"
#include "main/app.h"
#include "paths/paths.h"
#include "replay/journal.h"
#include "replay/runs.h"

namespace {

namespace fs = std::filesystem;

// A replays folder whose ghost takes many seconds to find: a thousand copies
// of a real level-1 win, each claiming a faster clock than the last, all to be
// replayed to their end before the lie shows.
void fill_replays(const fs::path& dir) {
    fs::create_directories(dir);
    game::Game g;
    std::string bytes = replay::encode(replay::record_pilot(0, 0, g));
    for (int i = 0; i < 1000; ++i) {
        const float clock = 1.0f + 0.01f * static_cast<float>(i);  // the header's clock, at offset 40
        std::memcpy(bytes.data() + 40, &clock, 4);
        std::ofstream(dir / fmt::format("L1-{:04}-won.ossrep", i), std::ios::binary) << bytes;
    }
}

std::string quit_time_file(const char* name) {
    return testing::TempDir() + "ossuvane_ghost_quit_" + name + ".txt";
}

void run_hung_up(bool proving, const char* name) {
    app_fixture::use_headless_drivers();
    for (const char* dir : {"/usr/lib/x86_64-linux-gnu/dri", "/usr/lib/aarch64-linux-gnu/dri", "/usr/lib64/dri",
                            "/usr/lib/dri"}) {
        const std::string driver = std::string(dir) + "/swrast_dri.so";
        if (fs::exists(driver)) dlopen(driver.c_str(), RTLD_NOW | RTLD_NODELETE);
    }
    // In memory where there is such a folder: the saves at the end sync
    // their files, and a busy disk is not what is measured.
    const std::string base = fs::is_directory("/dev/shm") ? "/dev/shm/" : testing::TempDir();
    const std::string home = base + "ossuvane_ghost_quit_" + std::to_string(getpid());
    fs::remove_all(home);
    app_fixture::use_home(home);
    if (proving) fill_replays(*paths::replays_dir());
    game::Game g = game::Game::for_level(0);
    g.begin();
    app::Options options;  // free play: it races the ghost, so it looks for one
    options.defaults = true;
    std::chrono::steady_clock::time_point sent;
    std::thread hang_up([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));  // a few frames
        sent = std::chrono::steady_clock::now();
        ::kill(::getpid(), SIGHUP);
    });
    const auto error = app::run_interactive(g, app::Pilot{}, options);
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
    hang_up.join();
    std::fprintf(stderr, "QUIT after %.3f s\n", waited);
    std::fflush(stderr);
    fs::remove_all(home);
    std::ofstream(quit_time_file(name)) << fmt::format("{:.6f}\n", waited);
    ::_exit(error ? 2 : 0);
}

double quit_time(const char* name) {
    double waited = -1.0;
    std::ifstream(quit_time_file(name)) >> waited;
    fs::remove(quit_time_file(name));
    return waited;
}

TEST(AppWindow, HangUpWhileTheGhostIsProvedQuitsWithinASecond) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(run_hung_up(false, "idle"), testing::ExitedWithCode(0), "QUIT after");
    EXPECT_EXIT(run_hung_up(true, "proving"), testing::ExitedWithCode(0), "QUIT after");
    const double idle = quit_time("idle"), proving = quit_time("proving");
    ASSERT_GE(idle, 0.0);
    ASSERT_GE(proving, 0.0);
    EXPECT_LT(proving, idle + 1.0) << "with nothing to prove the game quit in " << idle << " s";
}

}  // namespace
