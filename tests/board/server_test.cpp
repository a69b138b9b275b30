// ossuvane-board as players and misbehaving clients meet it: real processes
// on loopback, on SQLite and on PostgreSQL.
#include <fmt/core.h>
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "board_fixture.h"
#include "game/rules.h"
#include "replay/runs.h"

namespace {

using namespace board_fixture;

class BoardServer : public testing::TestWithParam<Engine> {
protected:
    void SetUp() override { BOARD_SKIP_WITHOUT(GetParam()); }
};

// Two players, their real wins and every kind of forgery: the board lists
// exactly the real runs, in order, and says why it refused each other one.
TEST_P(BoardServer, ItRanksExactlyTheRealRunsAndSaysWhyItRefusedTheRest) {
    Process server;
    ASSERT_NO_FATAL_FAILURE(serve(server, fresh_database(GetParam(), "e2e"), {"--workers", "2"}));
    Client c(server.port);
    const std::string ann = c.add_player("Ann_1");
    const std::string bob = c.add_player("bob-2");
    ASSERT_FALSE(ann.empty());
    ASSERT_FALSE(bob.empty());
    EXPECT_EQ(c.add_player("ANN_1"), "") << "names are unique in any case";
    EXPECT_EQ(c.add_player("no"), "") << "too short";
    EXPECT_EQ(c.add_player("semi;colon"), "");

    const std::string l1_ann = window_run("L1-first");
    const std::string l1_bob = window_run("L1-second");
    const std::string l2_ann = window_run("L2-first");
    const long long ann_l1 = c.submit_id("Ann_1", ann, l1_ann);
    const long long bob_l1 = c.submit_id("bob-2", bob, l1_bob);
    const long long ann_l2 = c.submit_id("ann_1", ann, l2_ann);
    ASSERT_EQ(c.judged(ann_l1)["state"], "accepted") << c.judged(ann_l1).dump();

    const replay::Journal won = std::get<replay::Journal>(replay::decode(l1_ann));
    auto edited = [&](auto edit) {
        replay::Journal j = won;
        edit(j);
        return replay::encode(j);
    };
    game::Game pilot_end;
    struct Forgery {
        const char* what;
        std::string player;
        std::string bytes;
        std::string reason;  // its start
    };
    const std::vector<Forgery> forgeries = {
        {"edited time", "bob-2", edited([](replay::Journal& j) { j.header.clock = 12.5f; }),
         fmt::format("header says t=12.50; the run ends at {:.2f}", won.header.clock)},
        {"edited level", "bob-2", edited([](replay::Journal& j) { j.header.level = 3; }), "header says level 4"},
        {"edited result", "bob-2", edited([](replay::Journal& j) { j.header.result = replay::Result::Lost; }),
         "header says lost"},
        {"another level", "bob-2", edited([](replay::Journal& j) {
             j.events.front().value = 1;
             j.header.level = 1;
         }),
         "diverged at frame"},
        {"truncated", "bob-2", l1_bob.substr(0, l1_bob.size() - 40), "not a journal: truncated"},
        {"pilot journal", "bob-2", replay::encode(replay::record_pilot(0, 1, pilot_end)), "scripted run"},
        {"another player's accepted run", "bob-2", l1_ann, fmt::format("copy of run {}", ann_l1)},
    };
    std::vector<long long> ids;
    for (const Forgery& f : forgeries) ids.push_back(c.submit_id(f.player, bob, f.bytes));
    for (std::size_t i = 0; i < forgeries.size(); ++i) {
        ASSERT_GT(ids[i], 0) << forgeries[i].what;
        json run = c.judged(ids[i]);
        EXPECT_EQ(run["state"], "rejected") << forgeries[i].what << ": " << run.dump();
        EXPECT_TRUE(run.value("reason", "").starts_with(forgeries[i].reason))
            << forgeries[i].what << ": " << run.dump();
    }
    EXPECT_EQ(c.judged(bob_l1)["state"], "accepted");
    EXPECT_EQ(c.judged(ann_l2)["state"], "accepted");

    // Level 1: bob's faster run, then ann's; level 2: ann alone.
    json one = c.get("/v1/boards/1");
    ASSERT_EQ(one["entries"].size(), 2u) << one.dump();
    EXPECT_EQ(one["entries"][0]["name"], "bob-2");
    EXPECT_EQ(one["entries"][0]["run"], bob_l1);
    EXPECT_EQ(one["entries"][0]["rank"], 1);
    EXPECT_EQ(one["entries"][1]["name"], "Ann_1");
    EXPECT_EQ(one["entries"][1]["run"], ann_l1);
    EXPECT_EQ(one["entries"][1]["time"], fmt::format("{:.2f}", won.header.clock));
    EXPECT_EQ(one["rules"], game::RULES_VERSION);
    json two = c.get("/v1/boards/2?from=1&count=5");
    ASSERT_EQ(two["entries"].size(), 1u);
    EXPECT_EQ(two["entries"][0]["run"], ann_l2);
    EXPECT_TRUE(c.get(fmt::format("/v1/boards/1?rules={}", game::RULES_VERSION - 1))["entries"].empty());
    EXPECT_EQ(c.get("/v1/boards/1?count=1001")["error"], "rules, from and count are whole numbers; count at most 1000");

    json player = c.get("/v1/players/ann_1");
    EXPECT_EQ(player["name"], "Ann_1");
    ASSERT_EQ(player["bests"].size(), 2u) << player.dump();
    EXPECT_EQ(player["bests"][0]["rank"], 2);
    EXPECT_EQ(player["bests"][1]["level"], 2);
    EXPECT_EQ(player["bests"][1]["rank"], 1);

    // Anyone can fetch a ranked run to watch or race it.
    auto journal = c.http.Get(fmt::format("/v1/runs/{}/journal", bob_l1).c_str());
    ASSERT_TRUE(journal);
    EXPECT_EQ(journal->body, l1_bob);
    EXPECT_EQ(c.http.Get(fmt::format("/v1/runs/{}/journal", ids[0]).c_str())->status, 404);

    // A wrong token and an unknown name get the same answer.
    auto wrong = c.submit("Ann_1", bob, l1_ann);
    auto unknown = c.submit("nobody", bob, l1_ann);
    ASSERT_TRUE(wrong && unknown);
    EXPECT_EQ(wrong->status, 401);
    EXPECT_EQ(unknown->status, 401);
    EXPECT_EQ(wrong->body, unknown->body);
    EXPECT_EQ(server.stop(SIGTERM), 0);
}

// A body over 256 KiB is refused on its Content-Length alone; an address
// holds at most four connections; every answer is JSON, names and all.
TEST_P(BoardServer, BadInputGetsAClearAnswer) {
    Process server;
    ASSERT_NO_FATAL_FAILURE(serve(server, fresh_database(GetParam(), "limits")));
    {
        RawConnection big(server.port);
        // Only the headers are sent: the answer cannot have waited for the body.
        ASSERT_TRUE(big.send("POST /v1/runs HTTP/1.1\r\nHost: x\r\nContent-Length: 262145\r\n\r\n"));
        const std::string answer = big.read_all(3s);
        EXPECT_TRUE(answer.starts_with("HTTP/1.1 413")) << answer;
        EXPECT_NE(answer.find(R"({"error":"a body is at most 262144 bytes"})"), std::string::npos) << answer;
    }
    {
        std::vector<std::unique_ptr<RawConnection>> open;
        for (int i = 0; i < 4; ++i) open.push_back(std::make_unique<RawConnection>(server.port, "127.0.0.9"));
        std::this_thread::sleep_for(200ms);  // all four taken by the server
        RawConnection fifth(server.port, "127.0.0.9");
        fifth.send("GET /v1/boards/1 HTTP/1.1\r\nHost: x\r\n\r\n");
        EXPECT_TRUE(fifth.read_all(3s).starts_with("HTTP/1.1 429")) << "a fifth connection from one address";
        Client other(server.port);
        EXPECT_TRUE(other.get("/v1/boards/1").contains("entries")) << "other addresses are served";
    }
    Client c(server.port);
    // A name with quotes and control bytes comes back inside valid JSON.
    auto r = c.http.Post("/v1/players", json{{"name", "\"}\u0001<x>"}}.dump(), "application/json");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 400);
    EXPECT_FALSE(json::parse(r->body, nullptr, false).is_discarded()) << r->body;
    r = c.http.Post("/v1/players", "{\"name\": \"\xff\xfe\"", "application/json");
    EXPECT_FALSE(json::parse(r->body, nullptr, false).is_discarded()) << r->body;
    for (const char* path : {"/v1/boards/9", "/v1/runs/77", "/v1/players/nobody", "/v1/nothing"}) {
        auto got = c.http.Get(path);
        ASSERT_TRUE(got) << path;
        EXPECT_EQ(got->status, 404) << path;
        EXPECT_TRUE(json::parse(got->body, nullptr, false).contains("error")) << path << ": " << got->body;
    }
}

// Rate limits live in the database: two servers on it share them. Only a
// trusted proxy's X-Forwarded-For names the client.
TEST_P(BoardServer, RateLimitsAreSharedAndReadForwardedAddressesOnlyFromTrustedProxies) {
    const std::string db = fresh_database(GetParam(), "rates");
    Process open_server, proxied;
    ASSERT_NO_FATAL_FAILURE(serve(open_server, db, {"--rate-address", "3", "--workers", "0"}));
    ASSERT_NO_FATAL_FAILURE(
        serve(proxied, db, {"--rate-address", "3", "--workers", "0", "--trusted-proxy", "127.0.0.1"}));
    auto post = [](int port, const std::string& name, const std::string& forwarded) {
        httplib::Client http("127.0.0.1", port);
        httplib::Headers h;
        if (!forwarded.empty()) h.emplace("X-Forwarded-For", forwarded);
        auto r = http.Post("/v1/players", h, json{{"name", name}}.dump(), "application/json");
        return r ? r->status : 0;
    };
    // X-Forwarded-For from an untrusted peer is ignored: all one address.
    EXPECT_EQ(post(open_server.port, "one", "10.0.0.1"), 201);
    EXPECT_EQ(post(open_server.port, "two", "10.0.0.2"), 201);
    EXPECT_EQ(post(proxied.port, "three", ""), 201) << "the other server counts the same address";
    EXPECT_EQ(post(open_server.port, "four", "10.0.0.4"), 429);
    EXPECT_EQ(post(proxied.port, "five", ""), 429);
    // Behind the trusted proxy each forwarded client counts on its own, and
    // the nearest untrusted hop is the client.
    EXPECT_EQ(post(proxied.port, "six", "10.0.0.6"), 201);
    EXPECT_EQ(post(proxied.port, "seven", "203.0.113.9, 10.0.0.7"), 201);
    EXPECT_EQ(post(proxied.port, "eight", "10.0.0.6"), 201);
    EXPECT_EQ(post(proxied.port, "nine", "10.0.0.6"), 201);
    EXPECT_EQ(post(proxied.port, "ten", "10.0.0.6"), 429);
}

INSTANTIATE_TEST_SUITE_P(Engines, BoardServer, testing::Values(Engine::SQLite, Engine::PostgreSQL), engine_name);

// Fifty clients trickling a byte a second hold no thread another client
// needs, and none of them keeps its connection past the 10 s a request gets.
TEST(BoardSlowClients, TricklingConnectionsDoNotDelayOthers) {
    Process server;
    ASSERT_NO_FATAL_FAILURE(serve(server, fresh_database(Engine::SQLite, "slow")));
    std::vector<std::unique_ptr<RawConnection>> slow;
    for (int i = 0; i < 50; ++i) {
        slow.push_back(std::make_unique<RawConnection>(server.port, fmt::format("127.0.1.{}", i + 1)));
        ASSERT_GE(slow.back()->fd, 0);
    }
    const std::string request = "GET /v1/boards/1 HTTP/1.1\r\nHost: x\r\n\r\n";
    Client c(server.port);
    const auto start = std::chrono::steady_clock::now();
    std::size_t sent = 0;
    double slowest = 0.0;
    for (int second = 0; second < 4; ++second) {
        for (auto& s : slow) s->send(request.substr(sent, 1));
        ++sent;
        const auto asked = std::chrono::steady_clock::now();
        json board = c.get("/v1/boards/1");
        slowest = std::max(slowest, std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count());
        EXPECT_TRUE(board.contains("entries")) << board.dump();
        std::this_thread::sleep_until(start + std::chrono::seconds(second + 1));
    }
    EXPECT_LT(slowest, 1.0) << "a GET waited behind the trickling clients";
    // The trickle goes on; the server ends each at its request's deadline.
    std::size_t closed = 0;
    while (std::chrono::steady_clock::now() < start + 15s && closed < slow.size()) {
        closed = 0;
        for (auto& s : slow) {
            if (sent < request.size()) s->send(request.substr(sent, 1));
            closed += s->closed_by_server() ? 1 : 0;
        }
        ++sent;
        std::this_thread::sleep_for(1s);
    }
    EXPECT_EQ(closed, slow.size()) << "trickling connections outlived the request deadline";
}

}  // namespace
