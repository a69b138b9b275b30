// The board's store on each database: players and their tokens, the queue
// and its leases, the per-player bests and their order, copies, the schema.
#include <fmt/core.h>
#include <gtest/gtest.h>

#include "board/store.h"
#include "board/token.h"
#include "board_fixture.h"

namespace {

using board_fixture::Engine;

// Fixture for every test below, built afresh for each test and each engine: SetUp opens a
// database, migrates it and puts a store on top. Tests go through `store`, and open their own
// session on `db` when they must read or change rows behind its back.
class BoardStore : public testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        BOARD_SKIP_WITHOUT(GetParam());
        ASSERT_TRUE(board::start_sodium());
        auto opened = board::Database::open(board::locate(board_fixture::fresh_database(GetParam(), "store")), 4);
        // `failure` gives null when the open worked. The assertion must come before the `std::get`
        // below, which throws if the variant holds the error instead.
        ASSERT_EQ(common::failure(opened), nullptr) << *common::failure(opened);
        db = std::move(std::get<std::unique_ptr<board::Database>>(opened));
        // The tables must exist before a test uses the store, so the migration runs here. The
        // session goes back to the pool when SetUp returns.
        soci::session sql(db->pool());
        ASSERT_EQ(board::migrate(sql, db->sql()), std::nullopt);
        store = std::make_unique<board::Store>(*db);
    }
    // A run of `player` judged as accepted with these numbers, by `owner`.
    long long accept(long long player, float clock, long long score, const std::string& fingerprint,
                     long long level = 0) {
        const long long id = store->add_run(player, "journal", game::RULES_VERSION, std::nullopt);
        // `claim` takes no run id, so this helper relies on the new run being the only claimable
        // one under the current rules. A run left queued by the test could be handed out instead,
        // and the id check would fail.
        std::optional<board::Job> job = store->claim("owner", game::RULES_VERSION, 60000);
        EXPECT_TRUE(job && job->id == id);
        board::Accepted a;
        a.level = static_cast<std::uint32_t>(level);
        a.clock = clock;
        a.score = static_cast<std::uint32_t>(score);
        a.frames = 1000;
        a.fingerprint = fingerprint;
        // `finish` takes either verdict: an `Accepted` as here, or a string that becomes the
        // reason for a rejection.
        EXPECT_TRUE(store->finish(*job, "owner", game::RULES_VERSION, a));
        return id;
    }
    // Declared before `store`, which is built on it: members are destroyed in reverse order, so
    // the store goes first.
    std::unique_ptr<board::Database> db;
    std::unique_ptr<board::Store> store;
};

TEST_P(BoardStore, NamesAreUniqueInAnyCaseAndTokensProveThem) {
    const std::string token = board::make_token();
    auto alice = store->add_player("Alice_1", token);
    ASSERT_TRUE(alice);
    EXPECT_FALSE(store->add_player("aLICE_1", board::make_token())) << "the same name in another case";
    EXPECT_EQ(store->authenticate("ALICE_1", token), alice);
    EXPECT_EQ(store->authenticate("Alice_1", board::make_token()), std::nullopt);
    EXPECT_EQ(store->authenticate("nobody", token), std::nullopt);
    // Values are bound, never spliced into the SQL.
    EXPECT_EQ(store->authenticate("x' OR '1'='1", token), std::nullopt);
    EXPECT_TRUE(store->add_player("a'); DROP TABLE players; --", token)) << "(the API refuses such names)";
    EXPECT_EQ(store->authenticate("Alice_1", token), alice);
    // The database keeps a hash, not the token.
    soci::session sql(db->pool());
    std::string stored;
    // There are two players by now and the query has no order, but both were added with the same
    // token. Their hashes agree, so it does not matter which row is read.
    sql << "SELECT token_hash FROM players", soci::into(stored);
    // The expected hash is recomputed from the token and the key kept in this database's own
    // `board_settings`, so the test needs no fixed key.
    EXPECT_EQ(stored, board::token_hash(token, [&] {
                  std::string key;
                  sql << "SELECT value FROM board_settings WHERE name = 'token_key'", soci::into(key);
                  return key;
              }()));
    EXPECT_NE(stored, token);
}

TEST_P(BoardStore, ABoardRanksEachPlayersBestByClockThenScoreThenAcceptance) {
    const long long a = *store->add_player("ann", board::make_token());
    const long long b = *store->add_player("bob", board::make_token());
    const long long c = *store->add_player("cyd", board::make_token());
    const long long d = *store->add_player("dee", board::make_token());
    // The order of these calls is part of the test: ann's 18.0 s run with 400 points must be
    // accepted before cyd's equal one for the last tie-break to show.
    accept(a, 20.0f, 500, "a1");
    const long long a_best = accept(a, 18.0f, 400, "a2");
    accept(a, 19.0f, 900, "a3");                          // slower than ann's best: her best stays
    const long long b_run = accept(b, 18.0f, 600, "b1");  // same clock, higher score: ahead of ann
    const long long c_run = accept(c, 18.0f, 400, "c1");  // ties ann, accepted later: behind her
    accept(d, 25.0f, 100, "d1", 1);                       // another level's board
    std::vector<board::Ranked> board = store->board(0, game::RULES_VERSION, 1, 10);
    ASSERT_EQ(board.size(), 3u);
    EXPECT_EQ(board[0].name, "bob");
    EXPECT_EQ(board[0].run_id, b_run);
    EXPECT_EQ(board[1].name, "ann");
    EXPECT_EQ(board[1].run_id, a_best);
    EXPECT_EQ(board[2].name, "cyd");
    EXPECT_EQ(board[2].run_id, c_run);
    for (std::size_t i = 0; i < board.size(); ++i) EXPECT_EQ(board[i].rank, static_cast<long long>(i + 1));
    // Starts at rank 2 and takes one entry. The rank still counts from the top of the board, so it
    // is 2 and not 1.
    std::vector<board::Ranked> page = store->board(0, game::RULES_VERSION, 2, 1);
    ASSERT_EQ(page.size(), 1u);
    EXPECT_EQ(page[0].name, "ann");
    EXPECT_EQ(page[0].rank, 2);
    EXPECT_TRUE(store->board(0, game::RULES_VERSION - 1, 1, 10).empty()) << "older rules keep their own boards";
    EXPECT_EQ(store->run(c_run)->rank, 3) << "rank at acceptance";
    auto ann = store->player("ANN");
    ASSERT_TRUE(ann);
    EXPECT_EQ(ann->first, "ann");
    // Three accepted runs on one level give a single best, the 18.0 s one.
    ASSERT_EQ(ann->second.size(), 1u);
    EXPECT_EQ(ann->second[0].rank, 2);
    EXPECT_EQ(ann->second[0].run_id, a_best);
}

TEST_P(BoardStore, ACopyOfAnAcceptedReplayIsRefused) {
    const long long a = *store->add_player("ann", board::make_token());
    const long long b = *store->add_player("bob", board::make_token());
    const long long first = accept(a, 18.0f, 400, "same");
    const long long copy = store->add_run(b, "journal", game::RULES_VERSION, std::nullopt);
    auto job = store->claim("owner", game::RULES_VERSION, 60000);
    ASSERT_TRUE(job);
    board::Accepted twin;
    twin.clock = 18.0f;
    // The fingerprint alone makes this a copy. The ranking test accepts many runs with these same
    // journal bytes but different fingerprints.
    twin.fingerprint = "same";
    // True here means that the verdict was taken from the lease's holder, not that the run was
    // accepted: the state below is rejected.
    ASSERT_TRUE(store->finish(*job, "owner", game::RULES_VERSION, twin));
    EXPECT_EQ(store->run(copy)->state, "rejected");
    EXPECT_EQ(store->run(copy)->reason, fmt::format("copy of run {}", first));
    EXPECT_EQ(store->board(0, game::RULES_VERSION, 1, 10).size(), 1u);
}

TEST_P(BoardStore, ALeaseIsHeldUntilItRunsOutAndOnlyItsHolderFinishes) {
    const long long p = *store->add_player("ann", board::make_token());
    const long long id = store->add_run(p, "bytes", game::RULES_VERSION, std::nullopt);
    store->add_run(p, "other rules", game::RULES_VERSION + 1, std::nullopt);
    // Leases are in milliseconds. This one is short so that the test can outlast it: the renewal
    // below grants another 300, and the sleep of 450 runs past that.
    auto job = store->claim("first", game::RULES_VERSION, 300);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->id, id);
    EXPECT_EQ(job->journal, "bytes");
    EXPECT_EQ(store->run(id)->state, "verifying");
    EXPECT_FALSE(store->claim("second", game::RULES_VERSION, 60000)) << "held, and the other run is of other rules";
    EXPECT_FALSE(store->renew(id, "second", 300));
    EXPECT_TRUE(store->renew(id, "first", 300));
    std::this_thread::sleep_for(std::chrono::milliseconds(450));
    // The first holder stalled past its lease: the run is taken again.
    auto again = store->claim("second", game::RULES_VERSION, 60000);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->id, id);
    // The first holder still has its old job, but the lease is now the second's, so its late
    // verdict must change nothing.
    EXPECT_FALSE(store->finish(*job, "first", game::RULES_VERSION, std::string("not won")));
    EXPECT_FALSE(store->renew(id, "first", 300));
    EXPECT_TRUE(store->finish(*again, "second", game::RULES_VERSION, std::string("not won")));
    EXPECT_EQ(store->run(id)->reason, "not won");
    // Releasing gives a run straight back to the queue.
    const long long next = store->add_run(p, "bytes", game::RULES_VERSION, std::nullopt);
    // The earlier run is finished and the other one has different rules, so this claim can only
    // get `next`.
    ASSERT_TRUE(store->claim("third", game::RULES_VERSION, 60000));
    store->release("third");
    EXPECT_EQ(store->run(next)->state, "queued");
    // Succeeds at once although the third holder's lease had nearly a minute left, because the
    // release ended it.
    EXPECT_TRUE(store->claim("fourth", game::RULES_VERSION, 60000));
}

TEST_P(BoardStore, RateCountersAreSharedAndPerKey) {
    // With a limit of 3, calls one to three pass and the fourth is refused. Another key starts its
    // own count.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(store->allow("address 10.0.0.1", 3));
    EXPECT_FALSE(store->allow("address 10.0.0.1", 3));
    EXPECT_TRUE(store->allow("address 10.0.0.2", 3));
    // Another process's store on the same database sees the same counts.
    board::Store other(*db);
    EXPECT_FALSE(other.allow("address 10.0.0.1", 3));
}

TEST_P(BoardStore, ANewerSchemaIsRefusedWithOneLine) {
    soci::session sql(db->pool());
    EXPECT_EQ(board::schema_version(sql), board::SCHEMA_VERSION);
    EXPECT_EQ(board::migrate(sql, db->sql()), std::nullopt) << "migrating twice changes nothing";
    // Poses as a database migrated by a newer program. The message is compared whole, so a change
    // to its wording must be made here too.
    sql << "UPDATE board_schema SET version = 99";
    EXPECT_EQ(
        board::check_schema(sql, db->sql()),
        fmt::format("the database has board schema 99; this ossuvane-board knows schema {}", board::SCHEMA_VERSION));
}

// Runs each TEST_P above once per engine, with `engine_name` supplying the suffix that tells the
// two apart in test names.
INSTANTIATE_TEST_SUITE_P(Engines, BoardStore, testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         board_fixture::engine_name);

}  // namespace
