// Two copies of the game saving the same file at once lose nothing: the
// read, merge and rename of the records and the splits happen under an
// advisory lock beside the file.
#include "common/durable_file.h"

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <fmt/core.h>
#include <gtest/gtest.h>

#include "ghost/splits.h"
#include "records/records.h"

namespace {

namespace fs = std::filesystem;

// In memory where there is such a folder: the test is about the lock, not
// about how fast a disk syncs 500 files.
fs::path fresh_dir() {
    const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::path(testing::TempDir());
    fs::path dir = base /
                   (std::string("ossuvane_file_lock_") + testing::UnitTest::GetInstance()->current_test_info()->name() +
                    "-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

constexpr int WRITERS = 500;
constexpr int AT_ONCE = 50;

// Runs `save(i)` for i in 0..WRITERS-1, each in a process of its own, AT_ONCE
// at a time; returns how many exited saying they saved.
int forked_saves(const std::function<bool(int)>& save) {
    int saved = 0;
    for (int first = 0; first < WRITERS; first += AT_ONCE) {
        std::vector<pid_t> children;
        for (int i = first; i < first + AT_ONCE && i < WRITERS; ++i) {
            const pid_t child = fork();
            if (child == 0) _exit(save(i) ? 0 : 1);
            children.push_back(child);
        }
        for (pid_t child : children) {
            int status = 0;
            waitpid(child, &status, 0);
            saved += WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
    }
    return saved;
}

// Every writer adds a segment under a key of its own: all 500 are in the
// file at the end.
TEST(FileLock, FiveHundredWritersOfTheSplitsLoseNothing) {
    const fs::path file = fresh_dir() / "splits-v1.txt";
    const int saved = forked_saves([&](int i) {
        ghost::SplitsBook book;
        book.best[0].push_back({fmt::format("writer-{}", i), static_cast<std::uint32_t>(1000 + i)});
        return !ghost::save(file, book);
    });
    EXPECT_EQ(saved, WRITERS);
    const ghost::Parsed read = ghost::load(file);
    EXPECT_EQ(read.problem, "");
    EXPECT_EQ(read.book.best[0].size(), static_cast<std::size_t>(WRITERS)) << "of 500 writers' segments";
    fs::remove_all(file.parent_path());
}

// Every writer sets a best the others do not have: writer i the score i+1 on
// level i % 4 and the time 1000 - i. The file ends with the best of them all.
TEST(FileLock, FiveHundredWritersOfTheRecordsLoseNothing) {
    const fs::path file = fresh_dir() / "records-v1.txt";
    const int saved = forked_saves([&](int i) {
        records::Records r{};
        r[static_cast<std::size_t>(i % 4)] = {static_cast<std::uint32_t>(i + 1), static_cast<float>(1000 - i)};
        if (records::save(file, r)) return false;
        // Straight after its own save, the file holds this writer's best or a better one.
        const records::Records now = records::load(file);
        const records::Record& mine = now[static_cast<std::size_t>(i % 4)];
        return mine.score >= static_cast<std::uint32_t>(i + 1) && mine.time <= static_cast<float>(1000 - i);
    });
    EXPECT_EQ(saved, WRITERS);
    records::Records expect{};
    for (int level = 0; level < 4; ++level) {
        const int last = WRITERS - 4 + level;
        expect[static_cast<std::size_t>(level)] = {static_cast<std::uint32_t>(last + 1), static_cast<float>(1000 - last)};
    }
    EXPECT_EQ(records::load(file), expect);
    fs::remove_all(file.parent_path());
}

}  // namespace
