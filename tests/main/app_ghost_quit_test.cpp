// Quitting never waits for a replay: a hang-up while the ghost's journals
// are still being proved ends the windowed game within a second. The run is
// made in a fresh copy of the test program, as the other hang-up test does.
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

void run_hung_up_while_proving() {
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
    fill_replays(*paths::replays_dir());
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
    ::_exit(error ? 2 : waited < 1.0 ? 0 : 3);
}

TEST(AppWindow, HangUpWhileTheGhostIsProvedQuitsWithinASecond) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(run_hung_up_while_proving(), testing::ExitedWithCode(0), "QUIT after 0\\.");
}

}  // namespace
