// The window app online, driven headless through its own handlers as the
// race tests are: a win played by the synthetic player goes to a real board
// on loopback and the victory card gives its world rank; a win while the
// board is down waits in the queue folder and reaches the board at the next
// start; a board that answers slowly holds up nothing and is said once;
// with no board named nothing opens a socket.
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include <fmt/core.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include "board/client.h"
#include "board/client_board.h"
#include "board/client_queue.h"
#include "board/client_request.h"
#include "board/client_world.h"
#include "main/app_window.h"
#include "replay/journal.h"
#include "../board/board_fixture.h"
#include "app_fixture.h"
#include "synthetic_player.h"

// Named: the unity build compiles this file together with others that have helpers of the same names.
namespace online_app_test {

using app::App;
using app_fixture::tap;
using namespace board_fixture;

constexpr play::RenderSize SIZE{1440, 900};

// `home` as the player's home and data folder, with the board's calls set as
// the window program sets them.
void use_home(const fs::path& home) {
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    play::set_board_calls({board_client::make_queue, board_client::register_player, board_client::account_name,
                           board_client::leaderboard_view, board_client::world_run});
}

// A free-play app on level 1's title card with the board at `url` named, its
// replays and queue in `home` as the window program keeps them.
std::unique_ptr<App> online_app(const fs::path& home, const std::string& url) {
    use_home(home);
    auto a = std::make_unique<App>(game::Game::for_level(0), app::Pilot{}, false, records::Records{}, std::nullopt);
    a->grabbed = true;  // as if the window had the mouse
    play::Core& c = a->core;
    c.recording.replays_dir = home / "replays";
    c.racing.open(c.recording.replays_dir, home / "splits-v1.txt", *c.worker);
    c.worker->drain();
    c.settings.server = url;
    c.board_queue_dir = c.recording.replays_dir->parent_path() / "board-queue";
    c.connect_board();
    return a;
}

// Starts level 1 with Enter and wins it with the synthetic player, every
// `uneven`-th frame a long one; the won run's journal.
std::string win_level_1(App& a, int uneven) {
    tap(a, SDL_SCANCODE_RETURN);
    synthetic::Player player;
    player.pilot.route = 1;
    for (int i = 0; i < 60 * 120 && a.core.game.run.phase == game::Phase::Fight; ++i) {
        const float dt = i % uneven == 0 ? 0.034f : 1.0f / 60.0f;
        player.act(a, dt);
        a.advance(dt, SIZE);
    }
    EXPECT_EQ(a.core.game.run.phase, game::Phase::Won);
    EXPECT_TRUE(a.core.recording.last_attempt);
    return a.core.recording.last_attempt ? replay::encode(*a.core.recording.last_attempt) : std::string();
}

// The victory card's line once it is no longer `from`, the card's frames
// going on meanwhile; at most 20 s.
std::string card_line_after(App& a, const std::string& from) {
    const auto until = std::chrono::steady_clock::now() + 20s;
    std::string line = a.online_shown();
    for (int frame = 0; frame < 4000 && line == from && std::chrono::steady_clock::now() < until; ++frame) {
        std::this_thread::sleep_for(5ms);
        a.advance(1.0f / 60.0f, SIZE);
        line = a.online_shown();
    }
    return line;
}

// Journals waiting in `home`'s queue folder.
std::size_t queued(const fs::path& home) {
    std::size_t n = 0;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(home / "board-queue", ec)) n += e.path().extension() == ".ossrep";
    return n;
}

// The entry of `name` on level 1's board, or an empty object.
json entry_of(Client& api, const std::string& name) {
    const json page = api.get("/v1/boards/1");
    for (const json& e : page.value("entries", json::array())) {
        if (e.value("name", "") == name) return e;
    }
    return json::object();
}

// Two machines win level 1: the first sends every best, the second is asked
// once on its victory card and answers with its bound key; each card gives
// the rank the board gave the run, out of the players on the board.
TEST(AppOnline, AWinReachesTheBoardAndTheVictoryCardGivesItsWorldRank) {
    Process server;
    ASSERT_NO_FATAL_FAILURE(serve(server, fresh_database(Engine::SQLite, "app_online_win")));
    const std::string url = fmt::format("http://127.0.0.1:{}", server.port);
    Client api(server.port);

    {
        const fs::path home = fresh_dir("app_online_ann");
        use_home(home);
        ASSERT_EQ(board_client::register_player(url, "ann", nullptr), std::nullopt);
        auto ann = online_app(home, url);
        ann->core.settings.submit = settings::SUBMIT_BESTS;
        win_level_1(*ann, 11);
        EXPECT_EQ(card_line_after(*ann, "SUBMITTING..."), "WORLD RANK 1 OF 1");
        ann->end_run();
    }

    const fs::path home = fresh_dir("app_online_alex");
    use_home(home);
    ASSERT_EQ(board_client::register_player(url, "alex", nullptr), std::nullopt);
    auto alex = online_app(home, url);
    ASSERT_EQ(alex->core.settings.submit, settings::SUBMIT_ASK);
    const std::string journal = win_level_1(*alex, 13);
    EXPECT_EQ(alex->online_shown(), fmt::format("SUBMIT TO {}? Y / N", url));
    alex->advance(1.0f / 60.0f, SIZE);
    EXPECT_EQ(queued(home), 0u) << "nothing goes to the board before the player says so";
    tap(*alex, SDL_SCANCODE_Y);
    EXPECT_EQ(alex->core.settings.submit, settings::SUBMIT_BESTS) << "the answer holds from now on";
    const std::string line = card_line_after(*alex, "SUBMITTING...");
    const json entry = entry_of(api, "alex");
    ASSERT_TRUE(entry.contains("rank")) << api.get("/v1/boards/1").dump();
    EXPECT_EQ(line, fmt::format("WORLD RANK {} OF 2", entry["rank"].get<long long>()));
    auto kept = api.http.Get(fmt::format("/v1/runs/{}/journal", entry.value("run", 0LL)).c_str());
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->body, journal) << "the board ranks the journal of the run just won";
    alex->end_run();
}

// The board goes down before the win: the card says the run is queued, the
// game ends with it in the queue folder, and the next start sends it.
TEST(AppOnline, AWinWhileTheBoardIsDownIsQueuedAndReachesItAtTheNextStart) {
    const std::string db = fresh_database(Engine::SQLite, "app_online_down");
    const int port = closed_port();
    const std::string url = fmt::format("http://127.0.0.1:{}", port);
    const std::vector<std::string> serve_here{"serve", "--db", db, "--listen", fmt::format("127.0.0.1:{}", port)};
    const fs::path home = fresh_dir("app_online_down_home");
    use_home(home);
    {
        Process early;
        ASSERT_NO_FATAL_FAILURE(start(early, serve_here));
        ASSERT_EQ(board_client::register_player(url, "alex", nullptr), std::nullopt);
        early.stop(SIGKILL);  // down at once, as a crashed or unplugged board
    }
    std::string journal;
    {
        auto a = online_app(home, url);
        journal = win_level_1(*a, 17);
        tap(*a, SDL_SCANCODE_Y);
        EXPECT_EQ(card_line_after(*a, "SUBMITTING..."), "QUEUED: THE BOARD CANNOT BE REACHED");
        EXPECT_EQ(queued(home), 1u);
        a->end_run();
    }  // the game quits with the run still queued
    EXPECT_EQ(queued(home), 1u);

    Process server;
    ASSERT_NO_FATAL_FAILURE(start(server, serve_here));
    Client api(server.port);
    EXPECT_EQ(api.get("/v1/boards/1")["entries"].size(), 0u);
    auto next = online_app(home, url);
    const auto until = std::chrono::steady_clock::now() + 20s;
    json entry = entry_of(api, "alex");
    for (int look = 0; look < 400 && !entry.contains("rank") && std::chrono::steady_clock::now() < until; ++look) {
        std::this_thread::sleep_for(50ms);
        next->advance(1.0f / 60.0f, SIZE);
        entry = entry_of(api, "alex");
    }
    ASSERT_TRUE(entry.contains("rank")) << "the queued run reached the board at the next start";
    EXPECT_EQ(entry["rank"], 1);
    auto kept = api.http.Get(fmt::format("/v1/runs/{}/journal", entry.value("run", 0LL)).c_str());
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->body, journal);
    next.reset();  // the queue's thread has finished with the file once it is gone
    EXPECT_EQ(queued(home), 0u);
}

// A board on loopback that registers at once but holds every submitted run
// until it is gone, then says it is busy.
struct SlowBoard {
    std::atomic<int> runs{0};  // submissions that arrived (outlives the server's threads)
    HttpBoard board;

    SlowBoard() {
        board.http.Post("/v1/players", [](const httplib::Request&, httplib::Response& res) {
            res.status = 201;
            res.set_content(R"({"name":"alex","token":"slow"})", "application/json");
        });
        board.http.Post("/v1/runs", [this](const httplib::Request&, httplib::Response& res) {
            ++runs;
            board.hold();
            res.status = 503;
        });
        board.listen();
    }
};

// While a slow board holds the run, the card's frames go on and say so; at
// the deadline the run is queued with one line on standard error, and the
// next fight starts as ever.
TEST(AppOnline, ABoardThatAnswersSlowlyHoldsUpNothingAndIsSaidOnce) {
    SlowBoard slow;
    const std::string url = slow.board.url();
    const ShortDeadline deadline(1500ms);
    const fs::path home = fresh_dir("app_online_slow_home");
    use_home(home);
    ASSERT_EQ(board_client::register_player(url, "alex", nullptr), std::nullopt);
    testing::internal::CaptureStderr();
    {
        auto a = online_app(home, url);
        win_level_1(*a, 19);
        tap(*a, SDL_SCANCODE_Y);
        for (int frame = 0; frame < 10; ++frame) a->advance(1.0f / 60.0f, SIZE);
        EXPECT_EQ(a->online_shown(), "SUBMITTING...");
        EXPECT_EQ(card_line_after(*a, "SUBMITTING..."), "QUEUED: THE BOARD DID NOT ANSWER IN TIME");
        tap(*a, SDL_SCANCODE_R);
        for (int frame = 0; frame < 10; ++frame) a->advance(1.0f / 60.0f, SIZE);
        EXPECT_EQ(a->core.game.run.phase, game::Phase::Fight) << "the next fight goes on";
        EXPECT_EQ(queued(home), 1u) << "the run waits for the board";
        a->end_run();
    }
    const std::string said = testing::internal::GetCapturedStderr();
    std::size_t about_the_board = 0;
    std::size_t at = 0;
    while ((at = said.find("The board at ", at)) != std::string::npos) ++about_the_board, ++at;
    EXPECT_EQ(about_the_board, 1u) << said;
    EXPECT_NE(said.find("did not take the run yet: the board did not answer within 1.5 s"), std::string::npos) << said;
    EXPECT_EQ(slow.runs, 1);
}

// With no board named, a whole win through the window's handlers opens no
// socket: the ghost cycled to the world's, the fight won, Y and L on its card.
TEST(AppOnline, WithNoBoardNamedAWinOpensNoSocket) {
    const fs::path home = fresh_dir("app_online_off_home");
    auto a = online_app(home, "");
    const std::size_t before = sockets_open();
    tap(*a, SDL_SCANCODE_H);
    EXPECT_EQ(a->core.settings.ghost, settings::GHOST_WORLD);
    win_level_1(*a, 29);
    EXPECT_EQ(a->online_shown(), "") << "no question and no rank";
    tap(*a, SDL_SCANCODE_Y);
    tap(*a, SDL_SCANCODE_L);
    EXPECT_FALSE(a->core.leaderboard.is_open());
    for (int frame = 0; frame < 10; ++frame) a->advance(1.0f / 60.0f, SIZE);
    a->end_run();
    a->core.worker->drain();
    a->core.replayer->drain();
    EXPECT_EQ(sockets_open(), before);
    EXPECT_FALSE(fs::exists(home / "board-queue"));
}

}  // namespace online_app_test
