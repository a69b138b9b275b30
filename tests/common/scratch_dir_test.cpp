// The tests' working folders: a test program leaves none of them behind.
#include "scratch_dir.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace scratch_dir_test {

namespace fs = std::filesystem;

// A child process that makes a folder of each kind, with files in them as
// the game would leave, and ends as a test program does; its folders are
// gone and the parent's, made before the fork, are still there.
TEST(ScratchDir, AProgramThatEndsLeavesNoneOfItsFoldersAndNoneOfItsParents) {
    const fs::path parent = scratch::fresh_dir("ossuvane-scratch-parent");
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const fs::path made = scratch::fresh_dir("ossuvane-scratch-made");
        const fs::path left = scratch::dir_path("ossuvane-scratch-left");
        fs::create_directories(left / "replays");
        std::ofstream(made / "records.txt") << "best 1\n";
        std::ofstream(left / "replays" / "run.ossrep") << "journal\n";
        const std::string paths = made.string() + "\n" + left.string() + "\n";
        const bool told = ::write(pipe_ends[1], paths.data(), paths.size()) == static_cast<ssize_t>(paths.size());
        std::exit(told ? 0 : 1);
    }
    ::close(pipe_ends[1]);
    std::string paths;
    char buffer[512];
    for (ssize_t got; (got = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;) paths.append(buffer, got);
    ::close(pipe_ends[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    const std::size_t end = paths.find('\n');
    ASSERT_NE(end, std::string::npos);
    const fs::path made = paths.substr(0, end), left = paths.substr(end + 1, paths.size() - end - 2);
    EXPECT_NE(made.filename().string().find(std::to_string(child)), std::string::npos) << made;
    EXPECT_FALSE(fs::exists(made)) << made;
    EXPECT_FALSE(fs::exists(left)) << left;
    EXPECT_TRUE(fs::is_directory(parent)) << parent;
}

// What an earlier process of the same number left is gone before the test
// starts: a folder begins empty, and a folder the code makes begins absent.
TEST(ScratchDir, AFolderBeginsEmptyOrAbsent) {
    const fs::path first = scratch::fresh_dir("ossuvane-scratch-again");
    std::ofstream(first / "stale.txt") << "from before\n";
    const fs::path again = scratch::fresh_dir("ossuvane-scratch-again");
    EXPECT_EQ(again, first);
    EXPECT_TRUE(fs::is_directory(again));
    EXPECT_TRUE(fs::is_empty(again));
    EXPECT_FALSE(fs::exists(scratch::dir_path("ossuvane-scratch-again")));
}

}  // namespace scratch_dir_test
