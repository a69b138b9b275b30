// The window's submissions against a real board: a best reaches the board
// and the card's line gives its rank; with the board down the run waits in
// the queue folder and reaches the board at the next start; a run the board
// refuses is kept aside with its reason and never sent again.
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include <fmt/core.h>
#include <gtest/gtest.h>

#include "board/client.h"
#include "board/client_queue.h"
#include "board_fixture.h"

namespace {

using namespace board_fixture;

// The queue's line for `ticket` once it is no longer `from`, waiting at most `limit`.
std::string line_after(const board_client::Queue& q, std::uint64_t ticket, const std::string& from,
                       std::chrono::milliseconds limit = 20s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    std::string line = q.line(ticket);
    while (line == from && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(20ms);
        line = q.line(ticket);
    }
    return line;
}

TEST(BoardQueue, ABestReachesTheBoardAtOnceOrAtTheNextStartAndARefusalIsKeptWithItsReason) {
    const fs::path home = fresh_dir("board_queue_home");
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    const std::string db = fresh_database(Engine::SQLite, "queue");
    const fs::path queue = home / "board-queue";

    // The board is down: the run waits in the queue folder.
    const int port = closed_port();
    const std::string url = fmt::format("http://127.0.0.1:{}", port);
    {
        Process early;
        ASSERT_NO_FATAL_FAILURE(start(early, {"serve", "--db", db, "--listen", fmt::format("127.0.0.1:{}", port)}));
        ASSERT_EQ(board_client::run_register("ann", url), std::nullopt);
        early.stop(SIGKILL);  // down at once, as a crashed or unplugged board
    }
    {
        board_client::Queue q(url, queue);
        const std::uint64_t t = q.submit(window_run("L1-second"));
        EXPECT_EQ(line_after(q, t, "SUBMITTING..."), "QUEUED: THE BOARD CANNOT BE REACHED");
        EXPECT_EQ(q.waiting(), 1u);
    }  // the game ends at once, the run still queued

    // The next start sends it.
    Process server;
    ASSERT_NO_FATAL_FAILURE(start(server, {"serve", "--db", db, "--listen", fmt::format("127.0.0.1:{}", port)}));
    Client api(server.port);
    {
        board_client::Queue q(url, queue);
        const auto until = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < until && q.waiting() > 0) {
            std::this_thread::sleep_for(50ms);
        }
        EXPECT_EQ(api.get("/v1/boards/1")["entries"].size(), 1u) << "the queued run reached the board";
        EXPECT_EQ(q.waiting(), 0u);

        // A new best while the board is up: the card's line gives its rank.
        const std::uint64_t t = q.submit(window_run("L1-first"));
        EXPECT_EQ(line_after(q, t, "SUBMITTING..."), "WORLD RANK 1 OF 1");

        // A scripted run is refused: kept aside with the board's reason, not retried.
        const std::uint64_t r = q.submit(corpus_run("L1-route0.ossrep"));
        EXPECT_EQ(line_after(q, r, "SUBMITTING..."), "NOT RANKED: SCRIPTED RUN: NOT STARTED BY PLAY IN THE WINDOW");
        EXPECT_EQ(q.waiting(), 0u);
    }
    int reasons = 0;
    for (const auto& e : fs::directory_iterator(queue / "rejected")) {
        if (e.path().extension() != ".reason") continue;
        ++reasons;
        EXPECT_EQ(read_file(e.path()), "scripted run: not started by play in the window\n");
    }
    EXPECT_EQ(reasons, 1);
}

// A board that holds every run past the deadline: the runs queued behind
// the first wait with its line, and why is said once however often the
// queue tries.
TEST(BoardQueue, RunsBehindOneTheBoardCannotTakeWaitWithItAndWhyIsSaidOnce) {
    std::atomic<int> runs{0};  // submissions that arrived (outlives the server's threads)
    HttpBoard board;
    board.http.Post("/v1/players", [](const httplib::Request&, httplib::Response& res) {
        res.status = 201;
        res.set_content(R"({"name":"alex","token":"slow"})", "application/json");
    });
    board.http.Post("/v1/runs", [&](const httplib::Request&, httplib::Response& res) {
        ++runs;
        board.hold();
        res.status = 503;
    });
    board.listen();
    const ShortDeadline deadline(1s);  // time enough for each run to reach the board
    const fs::path home = fresh_dir("board_queue_slow_home");
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    ASSERT_EQ(board_client::register_player(board.url(), "alex", nullptr), std::nullopt);

    testing::internal::CaptureStderr();
    {
        board_client::Queue q(board.url(), home / "board-queue");
        const std::uint64_t first = q.submit(window_run("L1-first"));
        EXPECT_EQ(line_after(q, first, "SUBMITTING..."), "QUEUED: THE BOARD DID NOT ANSWER IN TIME");
        const std::uint64_t second = q.submit(window_run("L1-second"));
        EXPECT_EQ(line_after(q, second, "SUBMITTING..."), "QUEUED: THE BOARD DID NOT ANSWER IN TIME");
        EXPECT_EQ(q.waiting(), 2u);
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_TRUE(said.starts_with("The board at ")) << said;
    EXPECT_EQ(runs, 2) << "the first run, tried again when the second came; the second waits behind it";
}

}  // namespace
