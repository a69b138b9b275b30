// Stopping and crashing: SIGTERM finishes what is being served and gives back
// what is being verified; kill -9 of a server or a verifier loses nothing
// accepted and ranks nothing twice. The many-process case runs on PostgreSQL.
#include <fmt/core.h>
#include <gtest/gtest.h>

#include <mutex>
#include <set>

#include "board_fixture.h"

namespace {

using namespace board_fixture;

// Distinct real runs: the window wins re-recorded with other bests.
std::vector<std::string> distinct_runs(std::size_t count) {
    const std::string bases[] = {window_run("L1-first"), window_run("L1-second"), window_run("L2-first")};
    std::vector<std::string> runs;
    for (std::size_t i = 0; i < count; ++i) runs.push_back(with_best(bases[i % 3], static_cast<std::uint32_t>(i + 1)));
    return runs;
}

// Rows of the runs table by state, read straight from the database.
std::map<std::string, long long> states(const std::string& url) {
    auto opened = board::Database::open(board::locate(url), 1);
    auto& db = *std::get<std::unique_ptr<board::Database>>(opened);
    soci::session sql(db.pool());
    std::map<std::string, long long> out;
    for (const std::string state : {"queued", "verifying", "accepted", "rejected"}) {
        long long n = 0;
        // A bound value must outlive the statement, which runs at the end of the line.
        sql << "SELECT COUNT(*) FROM runs WHERE state = :s", soci::use(state), soci::into(n);
        out[state] = n;
    }
    long long leased = 0;
    sql << "SELECT COUNT(*) FROM runs WHERE lease_owner IS NOT NULL", soci::into(leased);
    out["leased"] = leased;
    long long bests = 0;
    sql << "SELECT COUNT(*) FROM bests", soci::into(bests);
    out["bests"] = bests;
    return out;
}

// Waits until no run is queued or verifying.
bool all_judged(const std::string& url, std::chrono::seconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        auto s = states(url);
        if (s["queued"] == 0 && s["verifying"] == 0) return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

TEST(BoardStopping, SigtermAnswersTheRequestInFlightAndGivesBackLeases) {
    const std::string db = fresh_database(Engine::SQLite, "sigterm");
    Process server;
    ASSERT_NO_FATAL_FAILURE(serve(server, db, {"--workers", "0", "--rate-player", "1000"}));
    Client c(server.port);
    const std::string token = c.add_player("ann");
    const std::vector<std::string> runs = distinct_runs(30);
    for (const std::string& r : runs) ASSERT_GT(c.submit_id("ann", token, r), 0);

    // A submission half sent when SIGTERM comes is still answered, and kept.
    RawConnection late(server.port);
    const std::string& body = runs.front();
    late.send(
        fmt::format("POST /v1/runs HTTP/1.1\r\nHost: x\r\nX-Player: ann\r\nAuthorization: Bearer {}\r\n"
                    "Content-Type: application/octet-stream\r\nContent-Length: {}\r\n\r\n",
                    token, body.size()));
    late.send(body.substr(0, 100));
    std::this_thread::sleep_for(200ms);
    ::kill(server.pid, SIGTERM);
    std::this_thread::sleep_for(200ms);
    late.send(body.substr(100));
    const std::string answer = late.read_all(5s);
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 202")) << answer;
    int status = 0;
    ::waitpid(server.pid, &status, 0);
    server.pid = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(states(db)["queued"], 31);

    // A verifier stopped in the middle of the queue leaves no run leased.
    Process verifier;
    ASSERT_NO_FATAL_FAILURE(start(verifier, {"verify", "--db", db, "--workers", "1"}));
    while (states(db)["accepted"] + states(db)["rejected"] < 3) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(verifier.stop(SIGTERM), 0);
    auto after = states(db);
    EXPECT_EQ(after["verifying"], 0);
    EXPECT_EQ(after["leased"], 0);
    EXPECT_GT(after["queued"], 0) << "stopped before the end of the queue";
}

// kill -9 of the server while players submit, and of a verifier while it
// holds a run: every 202 survives, the run left behind is taken again when
// its lease runs out, and each player is ranked once per board.
TEST(BoardCrashes, KillNineLosesNothingAcceptedAndRanksNothingTwice) {
    const std::string db = fresh_database(Engine::SQLite, "kill9");
    const std::vector<std::string> runs = distinct_runs(24);
    std::vector<long long> answered;
    std::string token;
    {
        Process server;
        ASSERT_NO_FATAL_FAILURE(serve(server, db, {"--workers", "1", "--lease", "1", "--rate-player", "1000"}));
        Client c(server.port);
        token = c.add_player("ann");
        std::atomic<std::size_t> count{0};
        std::thread submitter([&] {
            for (const std::string& r : runs) {
                const long long id = c.submit_id("ann", token, r);
                if (id <= 0) break;
                answered.push_back(id);
                ++count;
            }
        });
        while (count < 6) std::this_thread::yield();
        ::kill(server.pid, SIGKILL);  // while the submitter is sending the next ones
        submitter.join();
    }
    ASSERT_FALSE(answered.empty());
    Process server;
    ASSERT_NO_FATAL_FAILURE(serve(server, db, {"--workers", "0"}));
    Client c(server.port);
    for (long long id : answered) EXPECT_TRUE(c.get(fmt::format("/v1/runs/{}", id)).contains("state")) << id;
    EXPECT_LT(answered.size(), runs.size()) << "the server was killed before the last submission";

    // A verifier killed while it holds a run; a second one finishes the queue.
    {
        Process doomed;
        ASSERT_NO_FATAL_FAILURE(start(doomed, {"verify", "--db", db, "--workers", "1", "--lease", "1"}));
        const auto until = std::chrono::steady_clock::now() + 10s;
        while (states(db)["verifying"] == 0 && std::chrono::steady_clock::now() < until) {
        }
        doomed.stop(SIGKILL);
    }
    Process verifier;
    ASSERT_NO_FATAL_FAILURE(start(verifier, {"verify", "--db", db, "--workers", "2", "--lease", "1"}));
    ASSERT_TRUE(all_judged(db, 30s));
    // A run committed just before the kill may have had no answer: at least
    // every answered one is there, and each is a distinct win.
    auto s = states(db);
    EXPECT_GE(s["accepted"], static_cast<long long>(answered.size()));
    EXPECT_EQ(s["rejected"], 0);
    for (long long id : answered) EXPECT_EQ(c.get(fmt::format("/v1/runs/{}", id))["state"], "accepted") << id;
    EXPECT_EQ(s["bests"], 2) << "one best per board for the one player";
    for (int level : {1, 2}) EXPECT_EQ(c.get(fmt::format("/v1/boards/{}", level))["entries"].size(), 1u);
}

// Two servers and four verifiers on one PostgreSQL, many submitters at once,
// one verifier killed in the middle of a run: every accepted run is ranked
// once and the killed verifier's run is finished by another.
TEST(BoardPostgreSQL, TwoServersAndFourVerifiersShareTheWork) {
    if (!postgres_url()) GTEST_SKIP() << "no PostgreSQL: scripts/checks/board.sh starts one";
    const std::string db = fresh_database(Engine::PostgreSQL, "many");
    {
        Process migrate;
        ASSERT_NO_FATAL_FAILURE(start(migrate, {"migrate", "--db", db}));
    }
    Process servers[2];
    for (Process& s : servers) {
        // As behind a load balancer: the submitters' addresses come forwarded.
        ASSERT_NO_FATAL_FAILURE(
            serve(s, db, {"--workers", "0", "--rate-player", "1000", "--trusted-proxy", "127.0.0.1"}));
    }
    Process verifiers[4];
    for (Process& v : verifiers)
        ASSERT_NO_FATAL_FAILURE(start(v, {"verify", "--db", db, "--workers", "1", "--lease", "1"}));

    constexpr int PLAYERS = 8;
    constexpr int EACH = 5;
    const std::vector<std::string> runs = distinct_runs(PLAYERS * EACH);
    std::mutex mutex;
    std::vector<long long> ids;
    std::vector<std::thread> submitters;
    for (int p = 0; p < PLAYERS; ++p) {
        submitters.emplace_back([&, p] {
            Client c(servers[p % 2].port);
            c.http.set_default_headers({{"X-Forwarded-For", fmt::format("198.51.100.{}", p + 1)}});
            const std::string name = fmt::format("player{}", p);
            const std::string token = c.add_player(name);
            EXPECT_FALSE(token.empty()) << c.last_refusal;
            for (int i = 0; i < EACH; ++i) {
                auto r = c.submit(name, token, runs[static_cast<std::size_t>(p * EACH + i)]);
                EXPECT_TRUE(r && r->status == 202) << (r ? r->body : httplib::to_string(r.error()));
                const long long id = r && r->status == 202 ? json::parse(r->body)["id"].get<long long>() : 0;
                std::lock_guard<std::mutex> lock(mutex);
                ids.push_back(id);
            }
        });
    }
    // Kill one verifier while it holds a run.
    auto opened = board::Database::open(board::locate(db), 1);
    auto& watch = *std::get<std::unique_ptr<board::Database>>(opened);
    soci::session sql(watch.pool());
    long long held = 0;
    const std::string mine = fmt::format("%:{}:%", verifiers[0].pid);
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < until) {
        soci::indicator none = soci::i_ok;
        sql << "SELECT MIN(id) FROM runs WHERE state = 'verifying' AND lease_owner LIKE :o", soci::use(mine),
            soci::into(held, none);
        if (none == soci::i_ok && held > 0) break;
        held = 0;
    }
    ASSERT_GT(held, 0) << "the first verifier never held a run";
    verifiers[0].stop(SIGKILL);
    for (std::thread& t : submitters) t.join();
    ASSERT_EQ(std::count(ids.begin(), ids.end(), 0), 0) << "every submission was answered 202";
    ASSERT_TRUE(all_judged(db, 60s));

    auto s = states(db);
    EXPECT_EQ(s["accepted"], PLAYERS * EACH) << "every run is a distinct win";
    Client c(servers[0].port);
    EXPECT_EQ(c.get(fmt::format("/v1/runs/{}", held))["state"], "accepted") << "the killed verifier's run";
    std::set<std::string> ranked;
    std::size_t entries = 0;
    for (int level : {1, 2}) {
        const json board = c.get(fmt::format("/v1/boards/{}?count=1000", level));
        EXPECT_TRUE(board.contains("entries")) << board.dump();
        for (const json& e : board["entries"]) {
            ranked.insert(fmt::format("{}/{}", level, e["name"].get<std::string>()));
            ++entries;
        }
    }
    EXPECT_EQ(entries, ranked.size()) << "a player ranked twice on a board";
    EXPECT_EQ(static_cast<long long>(entries), s["bests"]);
    EXPECT_EQ(entries, static_cast<std::size_t>(PLAYERS * 2)) << "each player won both levels";
}

}  // namespace
