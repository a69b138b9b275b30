// Copies of the game played at once from one home folder keep every best
// they set: two real game processes, each winning another level in its
// first frame (its "--time" advance ends past the win), save their records
// at about the same moment into the one records file. (The forked writers of
// tests/common/file_lock_test.cpp press the lock far harder.)
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app_fixture.h"
#include "records/records.h"

#ifndef OSSUVANE_GAME
#error "the build passes the game's path as OSSUVANE_GAME"
#endif

namespace {

namespace fs = std::filesystem;

// The game started with `args` and a home folder of `home`, its output
// thrown away; windows and sound as the other window tests have them.
pid_t start_game(const fs::path& home, const std::vector<std::string>& args) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    ::setenv("HOME", home.c_str(), 1);
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        ::unsetenv(name);
    }
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string options = std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "detect_leaks=0";
    ::setenv("ASAN_OPTIONS", options.c_str(), 1);
    if (!std::freopen("/dev/null", "w", stderr)) ::_exit(126);
    std::vector<char*> argv{const_cast<char*>(OSSUVANE_GAME)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(OSSUVANE_GAME, argv.data());
    ::_exit(127);
}

TEST(TwoGames, TwoCopiesWinningAtOnceKeepBothBests) {
    const fs::path home = app_fixture::fresh_dir("ossuvane_two_games");
    const fs::path file = home / ".local" / "share" / "ossuvane" / "records-v1.txt";
    // Each level with an advance past the pilot's win on it.
    const std::vector<std::vector<std::string>> runs = {
        {"--level", "1", "--time", "30"},
        {"--level", "4", "--time", "20"},
    };
    const std::vector<std::size_t> levels = {0, 3};
    std::vector<pid_t> games;
    for (const auto& args : runs) games.push_back(start_game(home, args));

    // Both levels won in the file, or the games are given up on: at most
    // 600 looks 0.1 s apart.
    auto all_won = [&] {
        const records::Records r = records::load(file);
        for (std::size_t level : levels) {
            if (r[level].score == 0) return false;
        }
        return true;
    };
    bool won = false;
    for (int look = 0; look < 600 && !won; ++look) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        won = all_won();
    }
    // A hang-up closes each game as its window would, saving on the way out.
    for (pid_t pid : games) ::kill(pid, SIGHUP);
    for (pid_t pid : games) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a game ended with " << status;
    }
    EXPECT_TRUE(won) << "not every level's win reached the records file";
    const records::Records r = records::load(file);
    for (std::size_t level : levels) {
        EXPECT_GT(r[level].score, 0u) << "level " << level + 1 << "'s best was lost";
        EXPECT_GT(r[level].time, 0.0f) << "level " << level + 1;
    }
    fs::remove_all(home);
}

}  // namespace
