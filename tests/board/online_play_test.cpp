// The play core online against a real board on loopback: the options
// screen names the board, spells the player's name and registers, as a
// player would with the keyboard or the controller.
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include <fmt/core.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include "board/client.h"
#include "board/client_board.h"
#include "board/client_queue.h"
#include "board/client_request.h"
#include "board/client_world.h"
#include "board_fixture.h"
#include "game/rules.h"
#include "play/core.h"
#include "replay/journal.h"
#include "../replay/journal_states.h"
#include "../play/core_input.h"

namespace {

using namespace board_fixture;
using play::Core;
using settings::Pad;
namespace keys = settings::keys;

using core_input::push;
using core_input::tap;

// A free-play core whose data lives in `home`, with the board's calls set.
Core online_core(const fs::path& home) {
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    play::set_board_calls({board_client::make_queue, board_client::register_player, board_client::account_name,
                           board_client::leaderboard_view, board_client::world_run});
    Core c(game::Game::for_level(0), app::Pilot{}, false, records::Records{}, std::nullopt);
    c.settings_file = play::SettingsFile{home / "config" / "settings.toml", "", false, c.settings, ""};
    c.board_queue_dir = home / "data" / "ossuvane" / "board-queue";
    c.connect_board();
    return c;
}

// The same, racing in free play with game.ghost = "world" (applied at the next change).
Core racing_core(const fs::path& home) {
    Core c = online_core(home);
    c.recording.replays_dir = home / "replays";
    c.racing.open(c.recording.replays_dir, home / "splits-v1.txt", *c.replayer);
    c.settings.ghost = settings::GHOST_WORLD;
    return c;
}

std::size_t row_of(Core& c, std::string_view label) {
    const scene::OptionsScreen screen =
        c.options.screen(c.settings, [](settings::Key) { return std::string("?"); }, 200, c.registration_shown());
    for (std::size_t i = 0; i < screen.rows.size(); ++i) {
        if (screen.rows[i].label == label) return i;
    }
    ADD_FAILURE() << "no row " << label;
    return 0;
}

// The REGISTER row once it no longer says "REGISTERING...", waiting at most 20 s.
std::string registered(Core& c) {
    const auto until = std::chrono::steady_clock::now() + 20s;
    std::string shown = c.registration_shown();
    while (shown == "REGISTERING..." && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(20ms);
        shown = c.registration_shown();
    }
    return shown;
}

// Down the options list from the top to `row`, with the arrow key or the pad.
void go_to(Core& c, std::size_t row, bool pad) {
    while (c.options.selected() != row) pad ? push(c, Pad::DpadDown) : tap(c, keys::DOWN);
}

TEST(OnlineOptions, TheOptionsScreenRegistersOnTheBoardAndKeepsTheTokenOutOfTheSettings) {
    Process server;
    ASSERT_NO_FATAL_FAILURE(serve(server, fresh_database(Engine::SQLite, "online_options")));
    const std::string url = fmt::format("http://127.0.0.1:{}", server.port);
    const fs::path home = fresh_dir("online_options_home");
    Core c = online_core(home);
    EXPECT_EQ(c.online, nullptr) << "no board named, nothing online";

    // The keyboard: the address typed, the name typed, REGISTER.
    tap(c, keys::O);
    ASSERT_TRUE(c.options.is_open());
    go_to(c, row_of(c, "ONLINE: BOARD"), false);
    tap(c, keys::RETURN);
    c.text_input(url);
    // O is a letter here, not the options key: its text comes, then Backspace takes it away.
    tap(c, keys::O);
    c.text_input("o");
    tap(c, keys::BACKSPACE);
    tap(c, keys::RETURN);
    EXPECT_EQ(c.settings.server, url);
    EXPECT_NE(c.online, nullptr) << "the named board is online at once";
    go_to(c, row_of(c, "ONLINE: PLAYER NAME"), false);
    tap(c, keys::RETURN);
    c.text_input("alex");
    tap(c, keys::RETURN);
    go_to(c, row_of(c, "ONLINE: REGISTER"), false);
    tap(c, keys::SPACE);
    EXPECT_EQ(registered(c), "REGISTERED AS ALEX");

    const fs::path accounts = home / "data" / "ossuvane" / "board-accounts.txt";
    struct stat st {};
    ASSERT_EQ(::stat(accounts.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::optional<board_client::Account> account = board_client::account_for(url);
    ASSERT_TRUE(account);
    EXPECT_EQ(account->name, "ALEX");
    const std::string saved = read_file(home / "config" / "settings.toml");
    EXPECT_NE(saved.find(fmt::format("server = '{}'", url)), std::string::npos) << saved;
    EXPECT_EQ(saved.find(account->token), std::string::npos) << "the token never goes into the settings";

    // A second machine with a controller spells the same name: the board's refusal in the row.
    Core other = online_core(fresh_dir("online_options_other"));
    other.settings.server = url;
    other.settings_changed();
    push(other, Pad::North);
    ASSERT_TRUE(other.options.is_open());
    go_to(other, row_of(other, "ONLINE: PLAYER NAME"), true);
    push(other, Pad::South);
    for (char letter : std::string("ALEX")) {
        push(other, Pad::DpadRight);
        for (char at = 'A'; at != letter; ++at) push(other, Pad::DpadDown);
    }
    push(other, Pad::South);
    EXPECT_EQ(other.options.player_name(), "ALEX");
    push(other, Pad::DpadDown);
    push(other, Pad::South);
    EXPECT_EQ(registered(other), "NOT REGISTERED: CANNOT REGISTER ALEX: THAT NAME IS TAKEN");
    EXPECT_FALSE(board_client::account_for(url)) << "no account where the board refused one";

    // The first machine starts again: the board's row names its account.
    Core again = online_core(home);
    again.settings.server = url;
    again.settings_changed();
    EXPECT_EQ(again.registration_shown(), "REGISTERED AS ALEX");
    EXPECT_EQ(again.options.player_name(), "ALEX");
}

}  // namespace

namespace {

// The LEADERBOARD card once it has its list, waiting at most 20 s.
scene::OptionsScreen board_card(Core& c) {
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (c.leaderboard.fetching() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(20ms);
    return c.leaderboard.screen(40);
}

std::vector<std::string> labels(const scene::OptionsScreen& s) {
    std::vector<std::string> out;
    for (const auto& r : s.rows) out.push_back(r.label + (r.value.empty() ? "" : " | " + r.value));
    return out;
}

// The card lists the board's top ten and the player's own row, says which
// rules it ranks and when it was fetched, and with the board gone shows the
// last list it fetched under "OFFLINE" and the reason.
TEST(OnlineLeaderboard, TheCardShowsTheBoardAndTheLastListWhenOffline) {
    auto server = std::make_unique<Process>();
    ASSERT_NO_FATAL_FAILURE(serve(*server, fresh_database(Engine::SQLite, "online_board")));
    const std::string url = fmt::format("http://127.0.0.1:{}", server->port);
    const fs::path home = fresh_dir("online_board_home");
    Core c = online_core(home);
    ASSERT_EQ(board_client::register_player(url, "zoe", nullptr), std::nullopt);
    c.settings.server = url;
    c.settings_changed();
    Client api(server->port);
    const std::string ann = api.add_player("ann");
    const long long first = api.submit_id("ann", ann, window_run("L1-first"));
    ASSERT_EQ(api.judged(first).value("state", ""), "accepted");
    const std::string t = api.judged(first).value("time", std::string());

    // Not in a fight: L does nothing there.
    c.start_level(0);
    tap(c, keys::L);
    EXPECT_FALSE(c.leaderboard.is_open());
    c.switch_level(0);
    ASSERT_TRUE(c.offers_leaderboard());
    tap(c, keys::L);
    ASSERT_TRUE(c.leaderboard.is_open());
    const scene::OptionsScreen fresh = board_card(c);
    EXPECT_EQ(fresh.heading, "LEADERBOARD LEVEL 1");
    const std::vector<std::string> rows = labels(fresh);
    ASSERT_EQ(rows.size(), 4u) << fmt::format("{}", fmt::join(rows, "\n"));
    EXPECT_TRUE(rows[0].starts_with("FETCHED 20")) << rows[0];
    EXPECT_EQ(rows[1], fmt::format("RULES {}: 1 PLAYER", game::RULES_VERSION));
    EXPECT_EQ(rows[2], fmt::format("   1  ann | {}  {:>7}", t, api.judged(first).value("score", 0LL)));
    EXPECT_EQ(rows[3], "BACK");
    ASSERT_TRUE(c.leaderboard.view());
    EXPECT_FALSE(c.leaderboard.view()->own) << "zoe has no run on the board";
    // The keyboard scrolls and Escape closes; Enter on BACK closes too.
    tap(c, keys::DOWN);
    EXPECT_EQ(c.leaderboard.selected(), 1u);
    tap(c, keys::ESCAPE);
    EXPECT_FALSE(c.leaderboard.is_open());
    EXPECT_TRUE(c.running) << "Escape closed the card, not the game";

    // zoe's own run: her row under the top ten, by the controller.
    const std::optional<board_client::Account> zoe = board_client::account_for(url);
    ASSERT_TRUE(zoe);
    const long long second = api.submit_id(zoe->name, zoe->token, window_run("L1-second"));
    ASSERT_EQ(api.judged(second).value("state", ""), "accepted");
    push(c, Pad::DpadRight);
    ASSERT_TRUE(c.leaderboard.is_open());
    const std::vector<std::string> both = labels(board_card(c));
    ASSERT_EQ(both.size(), 6u) << fmt::format("{}", fmt::join(both, "\n"));
    EXPECT_EQ(both[1], fmt::format("RULES {}: 2 PLAYERS", game::RULES_VERSION));
    EXPECT_TRUE(both[4].starts_with(fmt::format("YOU {:>4}  zoe", api.judged(second).value("rank", 0LL)))) << both[4];
    for (std::size_t i = 0; i < both.size(); ++i) push(c, Pad::DpadDown);
    EXPECT_EQ(c.leaderboard.selected(), 0u) << "the list wraps";
    push(c, Pad::DpadUp);
    push(c, Pad::South);
    EXPECT_FALSE(c.leaderboard.is_open()) << "South on BACK";

    // The board goes away: the last list, offline, with the reason.
    server.reset();
    tap(c, keys::L);
    const std::vector<std::string> offline = labels(board_card(c));
    ASSERT_EQ(offline.size(), 7u) << fmt::format("{}", fmt::join(offline, "\n"));
    EXPECT_TRUE(offline[0].starts_with("OFFLINE: THE BOARD CANNOT BE REACHED: CONNECTION")) << offline[0];
    EXPECT_EQ(offline[1], "LAST LIST FETCHED " + both[0].substr(std::string("FETCHED ").size()));
    EXPECT_EQ(std::vector<std::string>(offline.begin() + 2, offline.end()),
              std::vector<std::string>(both.begin() + 1, both.end()));

    // A machine that never fetched this board says so.
    Core stranger = online_core(fresh_dir("online_board_stranger"));
    stranger.settings.server = url;
    stranger.settings_changed();
    stranger.leaderboard.open(url, 0, "", home / "nowhere");
    EXPECT_EQ(labels(board_card(stranger))[1], "NO LIST FETCHED YET");
}

}  // namespace

namespace {

using journal_states::states_of;

// game.ghost = "world": the board's fastest run is downloaded, checked and
// raced; at every live frame its ghost is the downloaded journal replayed on
// its own to the live clock.
TEST(OnlineWorldGhost, TheWorldGhostIsTheBoardsFastestRunReplayedFrameByFrame) {
    Process server;
    ASSERT_NO_FATAL_FAILURE(serve(server, fresh_database(Engine::SQLite, "online_world")));
    const std::string url = fmt::format("http://127.0.0.1:{}", server.port);
    Client api(server.port);
    const std::string ann = api.add_player("ann");
    const long long run = api.submit_id("ann", ann, window_run("L1-first"));
    ASSERT_EQ(api.judged(run).value("state", ""), "accepted");
    auto bytes = api.http.Get(fmt::format("/v1/runs/{}/journal", run).c_str());
    ASSERT_TRUE(bytes);
    const auto decoded = replay::decode(bytes->body);
    ASSERT_TRUE(std::holds_alternative<replay::Journal>(decoded));
    const std::vector<game::Game> states = states_of(std::get<replay::Journal>(decoded));

    const fs::path home = fresh_dir("online_world_home");
    Core c = racing_core(home);
    c.settings.server = url;
    c.settings_changed();
    c.start_level(0);
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (!c.racing.world_arrival->run && std::chrono::steady_clock::now() < until) {
        c.take_world_ghost();
        c.replayer->drain();
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(c.racing.world_arrival->run) << "the world's best arrived, checked";
    for (int frame = 0; frame < 240 && c.game.run.phase == game::Phase::Fight; ++frame) {
        c.advance(frame % 7 == 0 ? 0.034f : 1.0f / 60.0f, {1440, 900});
        std::size_t k = 0;
        while (k + 1 < states.size() && states[k].run.clock < c.game.run.clock) ++k;
        ASSERT_EQ(c.racing.world.ghost, states[k]) << "frame " << frame;
        const scene::RaceView view = c.racing.view(c.game);
        ASSERT_EQ(view.world_ghost, &c.racing.world.ghost);
        EXPECT_EQ(view.world_name, "ann");
        EXPECT_EQ(view.ghost, nullptr) << "one ghost at a time: the world's, not my best";
    }
    // Kept in the data folder for the next start.
    std::size_t kept = 0;
    for (const auto& e : fs::directory_iterator(home / "data" / "ossuvane" / "board-cache")) {
        kept += e.path().extension() == ".ossrep" && read_file(e.path()) == bytes->body;
    }
    EXPECT_EQ(kept, 1u);
    c.worker->drain();
}

// A header that is no world's best of the level is refused before any replay.
TEST(OnlineWorldGhost, AHeaderThatIsNoWonRunOfThisLevelAndRulesIsRefusedBeforeReplaying) {
    const replay::Journal won = std::get<replay::Journal>(replay::decode(window_run("L1-first")));
    struct Case {
        std::string_view what;
        void (*edit)(replay::Header&);
        std::size_t level;
        std::optional<std::string> refused;
    };
    const Case cases[] = {
        {"as recorded", [](replay::Header&) {}, 0, std::nullopt},
        {"another level", [](replay::Header&) {}, 1, "a run of level 1, not 2"},
        {"other rules", [](replay::Header& h) { h.rules += 1; }, 0,
         fmt::format("recorded with rules {}; this game plays rules {}", game::RULES_VERSION + 1, game::RULES_VERSION)},
        {"lost", [](replay::Header& h) { h.result = replay::Result::Lost; }, 0, "not a won run"},
        {"too long", [](replay::Header& h) { h.clock = 1800.5f; }, 0, "longer than 30 minutes"},
        {"no clock", [](replay::Header& h) { h.clock = std::nanf(""); }, 0, "longer than 30 minutes"},
    };
    for (const Case& c : cases) {
        replay::Header h = won.header;
        c.edit(h);
        EXPECT_EQ(board_client::refused_world_header(h, c.level), c.refused) << c.what;
    }
}

}  // namespace

namespace {

// With no board named, nothing the player does opens a socket: the options,
// REGISTER, the board's key, the world's ghost, a win and its question.
TEST(OnlineOff, WithNoBoardNamedNoSocketIsEverOpened) {
    const fs::path home = fresh_dir("online_off_home");
    Core c = racing_core(home);
    const std::size_t before = sockets_open();
    c.settings_changed();
    tap(c, keys::O);
    c.options.select(row_of(c, "ONLINE: REGISTER"));
    tap(c, keys::RETURN);
    EXPECT_EQ(c.registration_shown(), "NOT REGISTERED: NAME A BOARD FIRST");
    tap(c, keys::ESCAPE);
    tap(c, keys::L);
    EXPECT_FALSE(c.leaderboard.is_open());
    c.start_level(0);
    for (int frame = 0; frame < 30; ++frame) c.advance(1.0f / 60.0f, {1440, 900});
    c.game.run.phase = game::Phase::Won;
    c.advance(1.0f / 60.0f, {1440, 900});
    EXPECT_FALSE(c.asking_submit);
    EXPECT_EQ(c.online, nullptr);
    EXPECT_FALSE(c.world_download.busy());
    c.replayer->drain();
    c.worker->drain();
    EXPECT_EQ(sockets_open(), before);
}

}  // namespace

namespace {

// A board that misbehaves, on loopback: garbage, a huge body, a fastest run
// whose journal does not replay to what its header says, or a board that
// holds every request until it is gone.
struct BadBoard {
    enum class Kind { Garbage, Huge, Diverging, Slow };
    HttpBoard board;
    BadBoard(Kind kind, std::string journal) {
        board.http.Get(R"(/v1/boards/(\d+))", [this, kind](const httplib::Request&, httplib::Response& res) {
            if (kind == Kind::Slow) board.hold();
            if (kind == Kind::Garbage) return res.set_content("<html>board</html>", "text/html");
            if (kind == Kind::Huge) return res.set_content(std::string(2u << 20, ' '), "application/json");
            res.set_content(
                R"({"level":1,"rules":)" + std::to_string(game::RULES_VERSION) +
                    R"(,"total":1,"entries":[{"rank":1,"name":"mallory","time":"9.00","score":1,"run":7}]})",
                "application/json");
        });
        board.http.Get("/v1/runs/7/journal", [journal](const httplib::Request&, httplib::Response& res) {
            res.set_content(journal, "application/octet-stream");
        });
        board.http.Get(R"(/v1/players/(.*))",
                       [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
        board.listen();
    }
};

// A board that answers with garbage, a huge body, a journal that diverges or
// not in time: the fight goes on without the world's ghost, the card says
// why, and the game says so once, however often the level starts.
TEST(OnlineBadBoard, TheGameCarriesOnAndSaysSoOnce) {
    replay::Journal diverging = std::get<replay::Journal>(replay::decode(window_run("L1-first")));
    // Its header as won, its moves another run's.
    for (std::size_t i = 0; i < diverging.frames.size() / 2; ++i) diverging.frames[i].input.move_x = 1.0f;
    struct Case {
        BadBoard::Kind kind;
        std::string_view said;     // the one line on standard error
        std::string_view offline;  // the LEADERBOARD card's first row, at its start
    };
    const Case cases[] = {
        {BadBoard::Kind::Garbage, "world ghost: the board's page is not one\n", "OFFLINE: THE BOARD'S PAGE IS NOT ONE"},
        {BadBoard::Kind::Huge, "world ghost: ", "OFFLINE: "},
        {BadBoard::Kind::Diverging, "world ghost: mallory's run does not check with this build's rules\n", "FETCHED "},
        {BadBoard::Kind::Slow, "world ghost: the board did not answer within 0.5 s\n",
         "OFFLINE: THE BOARD DID NOT ANSWER WITHIN 0.5 S"},
    };
    // The slow board is met at a short deadline rather than the game's 10 s.
    const ShortDeadline deadline(500ms);
    for (const Case& k : cases) {
        BadBoard bad(k.kind, replay::encode(diverging));
        const std::string url = bad.board.url();
        const fs::path home = fresh_dir("online_bad_board");
        Core c = racing_core(home);
        c.settings.server = url;
        testing::internal::CaptureStderr();
        c.settings_changed();
        for (int start = 0; start < 3; ++start) {
            c.start_level(0);
            const auto until = std::chrono::steady_clock::now() + 20s;
            while (c.world_download.busy() && std::chrono::steady_clock::now() < until) {
                std::this_thread::sleep_for(10ms);
            }
            for (int frame = 0; frame < 10; ++frame) c.advance(1.0f / 60.0f, {1440, 900});
            c.replayer->drain();
            for (int frame = 0; frame < 10; ++frame) c.advance(1.0f / 60.0f, {1440, 900});
            EXPECT_EQ(c.game.run.phase, game::Phase::Fight);
            EXPECT_EQ(c.racing.view(c.game).world_ghost, nullptr) << k.said << ": nothing from that board is raced";
        }
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(said.starts_with(k.said)) << k.said << " / " << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        c.switch_level(0);
        tap(c, keys::L);
        const std::vector<std::string> rows = labels(board_card(c));
        EXPECT_TRUE(rows[0].starts_with(k.offline)) << rows[0];
        c.worker->drain();
    }
}

}  // namespace
