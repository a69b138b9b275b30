// The board's costs, on the wins the board's tests record through the window
// app (build/board-window-runs, made by the board_window_runs test).
//
// BM_BoardReplay replays them as --check does (replay::verdict); BM_BoardJudge
// judges them as a verifier does (decode, the scripted-run checks, the pilot
// watch, the verdict): both in game seconds per wall second, on one core.
// BM_BoardPipeline/E submits distinct wins over HTTP to a board on database E
// (0 SQLite, 1 PostgreSQL) with four verifiers in the same process and waits
// for every verdict: submissions per second sustained, all costs included.
// BM_BoardTopRanks/C asks GET /v1/boards/1?count=C of a PostgreSQL board
// holding 1,000,000 ranked runs: median and p99 latency on loopback;
// BM_BoardTopRanksQuery/C reads the same ranks from the store alone.
//
// The PostgreSQL cases need OSSUVANE_BOARD_POSTGRES (a URL to a server whose
// user may create databases); `BOARD_BENCH=1 scripts/checks/board.sh` starts
// one and runs these benchmarks against it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include <fmt/core.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "../tests/board/rerecord.h"
#include "board/api.h"
#include "board/database.h"
#include "board/store.h"
#include "board/token.h"
#include "board/verdict.h"
#include "board/verifier.h"
#include "game/rules.h"
#include "replay/verdict.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::vector<std::string>& wins() {
    static const std::vector<std::string> runs = [] {
        std::vector<std::string> out;
        for (const char* name : {"L1-first", "L1-second", "L2-first"}) {
            std::ifstream in(std::filesystem::path(OSSUVANE_BOARD_RUNS) / (std::string(name) + ".ossrep"),
                             std::ios::binary);
            std::ostringstream bytes;
            bytes << in.rdbuf();
            if (!bytes.str().empty()) out.push_back(bytes.str());
        }
        return out;
    }();
    return runs;
}

double game_seconds(const std::string& bytes) {
    return static_cast<double>(std::get<replay::Journal>(replay::decode(bytes)).header.clock);
}

template <typename Judge>
void judge_wins(benchmark::State& state, Judge judge) {
    if (wins().empty()) return state.SkipWithError("no window runs: run ctest -R board_window_runs first");
    double seconds = 0.0;
    for (auto _ : state) {
        for (const std::string& run : wins()) {
            judge(run);
            seconds += game_seconds(run);
        }
    }
    state.counters["game_s_per_wall_s"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
}

void BM_BoardReplay(benchmark::State& state) {
    judge_wins(state, [](const std::string& run) { benchmark::DoNotOptimize(replay::verdict(run)); });
}
BENCHMARK(BM_BoardReplay)->Unit(benchmark::kMillisecond);

void BM_BoardJudge(benchmark::State& state) {
    judge_wins(state, [](const std::string& run) { benchmark::DoNotOptimize(board::judge(run)); });
}
BENCHMARK(BM_BoardJudge)->Unit(benchmark::kMillisecond);

// A fresh, migrated database of engine `postgres` (0: SQLite), or why not.
std::string fresh_board(bool postgres) {
    static int serial = 0;
    if (!postgres) {
        auto dir =
            std::filesystem::temp_directory_path() / fmt::format("ossuvane-bench-board-{}-{}", getpid(), serial++);
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        return "sqlite:" + (dir / "board.db").string();
    }
    const char* base = std::getenv("OSSUVANE_BOARD_POSTGRES");
    if (!base) return "";
    std::string words;
    board::postgres_words(base, words);
    soci::session admin("postgresql", words);
    const std::string name = fmt::format("bench_{}_{}", getpid(), serial++);
    admin << "CREATE DATABASE " + name;
    const std::string url = base;
    return url.substr(0, url.rfind('/') + 1) + name;
}

// A board in this process: database, store, API on a loopback port and
// `verifiers` workers.
struct LocalBoard {
    std::unique_ptr<board::Database> db;
    std::unique_ptr<board::Store> store;
    std::unique_ptr<board::Verifiers> verifiers;
    board::HttpServer http{board::HttpLimits{}};
    std::thread serving;
    int port = 0;

    LocalBoard(const std::string& url, std::size_t workers) {
        board::start_sodium();
        db = std::move(std::get<std::unique_ptr<board::Database>>(board::Database::open(board::locate(url), 16)));
        soci::session sql(db->pool());
        board::migrate(sql, db->sql());
        store = std::make_unique<board::Store>(*db);
        if (workers > 0) verifiers = std::make_unique<board::Verifiers>(*store, workers, std::chrono::seconds(30));
        board::add_routes(http, *store, board::RateLimits{1'000'000'000, 1'000'000'000}, [this] {
            if (verifiers) verifiers->wake();
        });
        port = http.bind_to_any_port("127.0.0.1");
        serving = std::thread([this] { http.listen_after_bind(); });
    }
    ~LocalBoard() {
        http.stop();
        serving.join();
        if (verifiers) verifiers->stop();
    }
};

void BM_BoardPipeline(benchmark::State& state) {
    if (wins().empty()) return state.SkipWithError("no window runs: run ctest -R board_window_runs first");
    const std::string url = fresh_board(state.range(0) == 1);
    if (url.empty()) return state.SkipWithError("no OSSUVANE_BOARD_POSTGRES");
    LocalBoard b(url, 4);
    httplib::Client client("127.0.0.1", b.port);
    auto made = client.Post("/v1/players", R"({"name": "bench"})", "application/json");
    const std::string token = nlohmann::json::parse(made->body)["token"];
    const httplib::Headers headers{{"X-Player", "bench"}, {"Authorization", "Bearer " + token}};
    constexpr int PER_ROUND = 40;
    std::uint32_t best = 1;
    std::int64_t submitted = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::string> runs;
        for (int i = 0; i < PER_ROUND; ++i)
            runs.push_back(board_rerecord::with_best(wins()[i % wins().size()], best++));
        state.ResumeTiming();
        std::vector<long long> ids;
        for (const std::string& run : runs) {
            auto r = client.Post("/v1/runs", headers, run, "application/octet-stream");
            ids.push_back(nlohmann::json::parse(r->body)["id"].get<long long>());
        }
        for (long long id : ids) {
            while (b.store->run(id)->state != "accepted") std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        submitted += PER_ROUND;
    }
    state.counters["submissions_per_s"] =
        benchmark::Counter(static_cast<double>(submitted), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BoardPipeline)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// A PostgreSQL board holding 1,000,000 ranked runs, filled once; "" without
// a server.
const std::string& million_board() {
    static const std::string url = [] {
        std::string made = fresh_board(true);
        if (made.empty()) return made;
        LocalBoard filling(made, 0);
        soci::session sql(filling.db->pool());
        const long long rules = game::RULES_VERSION;
        sql << "INSERT INTO players (name, name_key, token_hash, created_at)"
               " SELECT 'p' || g, 'P' || g, 'x', 0 FROM generate_series(1, 1000000) g";
        sql << "INSERT INTO runs (player_id, rules, journal, state, level, clock, score, submitted_at, accepted_at,"
               " fingerprint) SELECT id, :r, '', 'accepted', 0, 15 + random() * 60, floor(random() * 5000), id, id,"
               " md5(id::text) FROM players",
            soci::use(rules);
        sql << "INSERT INTO bests (level, rules, player_id, run_id, clock, score, accepted_at, name)"
               " SELECT 0, r.rules, r.player_id, r.id, r.clock, r.score, r.accepted_at, p.name"
               " FROM runs r JOIN players p ON p.id = r.player_id";
        sql << "VACUUM ANALYZE";
        return made;
    }();
    return url;
}

// Times each call of `ask` in milliseconds; reports the median and p99.
template <typename Ask>
void latencies(benchmark::State& state, Ask ask) {
    std::vector<double> ms;
    for (auto _ : state) {
        const auto start = Clock::now();
        if (!ask()) return state.SkipWithError("no answer");
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[ms.size() * 99 / 100];
}

void BM_BoardTopRanks(benchmark::State& state) {
    if (million_board().empty()) return state.SkipWithError("no OSSUVANE_BOARD_POSTGRES");
    LocalBoard b(million_board(), 0);
    httplib::Client client("127.0.0.1", b.port);
    const std::string path = fmt::format("/v1/boards/1?count={}", state.range(0));
    latencies(state, [&] {
        auto r = client.Get(path.c_str());
        return r && r->status == 200;
    });
}
BENCHMARK(BM_BoardTopRanks)->Arg(100)->Arg(1000)->Iterations(500)->UseRealTime()->Unit(benchmark::kMillisecond);

// The same ranks read from the store alone: the database's share.
void BM_BoardTopRanksQuery(benchmark::State& state) {
    if (million_board().empty()) return state.SkipWithError("no OSSUVANE_BOARD_POSTGRES");
    LocalBoard b(million_board(), 0);
    latencies(state, [&] { return !b.store->board(0, game::RULES_VERSION, 1, state.range(0)).empty(); });
}
BENCHMARK(BM_BoardTopRanksQuery)->Arg(100)->Arg(1000)->Iterations(500)->UseRealTime()->Unit(benchmark::kMillisecond);
}  // namespace
