/*
 * Opens a pool of database sessions on SQLite or PostgreSQL and brings the schema up to the
 * version this program knows. `locate` picks the engine from the address, `Database::open`
 * connects and configures each session, and `check_schema` then compares versions and calls
 * `migrate` if the schema is older. The steps run inside one `Transaction`, which rolls back
 * unless it was committed, so a failed migration leaves the schema as it was. Exceptions from SOCI
 * are turned into one-line errors in `open`, `migrate` and `check_schema`.
 */
#include "board/database.h"

#include <filesystem>
#include <string_view>
#include <vector>

#include <fmt/core.h>
#include <libpq-fe.h>

#include "board/token.h"
#include "paths/paths.h"

namespace board {

namespace {

// Julian day 2440587.5 is the start of 1970 in UTC, so the difference is in days and 86400000
// turns it into milliseconds: one day later gives 86400000.
constexpr Dialect SQLITE{Engine::SQLite, "CAST((julianday('now') - 2440587.5) * 86400000.0 AS INTEGER)",
                         "INTEGER PRIMARY KEY", "", ""};
// clock_timestamp() moves on during a transaction, where now() would stay at its start. SKIP
// LOCKED lets a claim pass over rows another session has locked instead of waiting for them.
constexpr Dialect POSTGRESQL{Engine::PostgreSQL, "CAST(EXTRACT(EPOCH FROM clock_timestamp()) * 1000 AS BIGINT)",
                             "BIGSERIAL PRIMARY KEY", " FOR UPDATE SKIP LOCKED", " FOR UPDATE"};

constexpr int SQLITE_BUSY_SECONDS = 10;

// The numbered steps of the schema; step N takes a database from version
// N-1 to N. `{key}` is the dialect's key column. Never edit a step that has
// shipped: add the next one.
const std::vector<std::vector<std::string_view>>& migrations() {
    // The index is the version a step starts from: steps[0] takes an empty database to version 1.
    // There must be at least SCHEMA_VERSION entries, since `migrate` indexes up to that without a
    // bounds check. Within a step the order counts: tables come before their indexes, and a column
    // is added before it is filled.
    static const std::vector<std::vector<std::string_view>> steps = {
        {
            "CREATE TABLE board_settings (name TEXT PRIMARY KEY, value TEXT NOT NULL)",
            "CREATE TABLE players (id {key}, name TEXT NOT NULL, name_key TEXT NOT NULL UNIQUE,"
            " token_hash TEXT NOT NULL, created_at BIGINT NOT NULL)",
            // A run: its journal (base64), where it stands in the queue, and
            // what its replay found. `state` is queued, verifying, accepted or
            // rejected; a verifying run belongs to `lease_owner` until
            // `lease_until` (database clock, ms).
            "CREATE TABLE runs (id {key}, player_id BIGINT NOT NULL REFERENCES players(id),"
            " rules BIGINT NOT NULL, journal TEXT NOT NULL, state TEXT NOT NULL, reason TEXT NOT NULL DEFAULT '',"
            " level BIGINT NOT NULL DEFAULT 0, clock DOUBLE PRECISION NOT NULL DEFAULT 0,"
            " score BIGINT NOT NULL DEFAULT 0, frames BIGINT NOT NULL DEFAULT 0, fingerprint TEXT,"
            " rank_at_acceptance BIGINT NOT NULL DEFAULT 0, submitted_at BIGINT NOT NULL,"
            " accepted_at BIGINT NOT NULL DEFAULT 0, lease_owner TEXT, lease_until BIGINT NOT NULL DEFAULT 0)",
            "CREATE INDEX runs_queue ON runs (rules, state, id)",
            // One accepted run per replay: a copy finds the first, and two
            // verifiers accepting equal runs at once cannot both commit.
            "CREATE UNIQUE INDEX runs_accepted_fingerprint ON runs (fingerprint) WHERE state = 'accepted'",
            // Each player's best run per board; the ranks are read from here.
            "CREATE TABLE bests (level BIGINT NOT NULL, rules BIGINT NOT NULL, player_id BIGINT NOT NULL,"
            " run_id BIGINT NOT NULL, clock DOUBLE PRECISION NOT NULL, score BIGINT NOT NULL,"
            " accepted_at BIGINT NOT NULL, PRIMARY KEY (level, rules, player_id))",
            "CREATE INDEX bests_rank ON bests (level, rules, clock, score DESC, accepted_at, run_id)",
            // Requests counted per key ("address 1.2.3.4", "player 7") and minute.
            "CREATE TABLE rate_limits (key TEXT NOT NULL, minute BIGINT NOT NULL, hits BIGINT NOT NULL,"
            " PRIMARY KEY (key, minute))",
            "CREATE TABLE board_schema (version BIGINT NOT NULL)",
            "INSERT INTO board_schema (version) VALUES (0)",
        },
        {
            // A board's page read from one index alone: the names beside the
            // ranks (a name never changes), all in the ranking index.
            "ALTER TABLE bests ADD COLUMN name TEXT NOT NULL DEFAULT ''",
            "UPDATE bests SET name = (SELECT name FROM players WHERE players.id = bests.player_id)",
            "DROP INDEX bests_rank",
            "CREATE INDEX bests_page ON bests (level, rules, clock, score DESC, accepted_at, run_id, name)",
        },
    };
    return steps;
}

std::string expand(std::string_view statement, const Dialect& d) {
    std::string out(statement);
    // Each search starts again from the beginning, which ends only because no key column text
    // contains "{key}" itself. On SQLite "id {key}" becomes "id INTEGER PRIMARY KEY".
    for (std::size_t at = out.find("{key}"); at != std::string::npos; at = out.find("{key}")) {
        out.replace(at, 5, d.key_column);
    }
    return out;
}

bool has_table(soci::session& sql, const std::string& name) {
    long long count = 0;
    if (sql.get_backend_name() == "sqlite3") {
        sql << "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = :n", soci::use(name),
            soci::into(count);
    } else {
        // Limited to the current schema, so a table of the same name elsewhere in the PostgreSQL
        // database is not taken for the board's.
        sql << "SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = current_schema()"
               " AND table_name = :n",
            soci::use(name), soci::into(count);
    }
    return count > 0;
}

std::string newer_schema(int version) {
    return fmt::format("the database has board schema {}; this ossuvane-board knows schema {}", version,
                       SCHEMA_VERSION);
}

}  // namespace

std::optional<std::string> postgres_words(const std::string& url, std::string& words) {
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(url.c_str(), &error);
    if (!options) {
        // libpq allocates the message and may leave it null when memory runs out. It is copied
        // before it is freed, and its line ends are cut so that the error stays one line.
        std::string why = error ? error : "cannot read the URL";
        PQfreemem(error);
        while (!why.empty() && why.back() == '\n') why.pop_back();
        return why;
    }
    words.clear();
    for (PQconninfoOption* o = options; o->keyword; ++o) {
        // Settings the URL does not give are null here. Leaving them out keeps libpq's own
        // defaults and environment variables in force.
        if (!o->val) continue;
        std::string value;
        for (const char* c = o->val; *c; ++c) {
            // Inside the single quotes a backslash or quote needs a backslash before it: the value
            // it's is written as 'it\'s'.
            if (*c == '\\' || *c == '\'') value += '\\';
            value += *c;
        }
        words += fmt::format("{}{}='{}'", words.empty() ? "" : " ", o->keyword, value);
    }
    PQconninfoFree(options);
    return std::nullopt;
}

// Both dialects are constants that live as long as the program, so `Database` can keep a pointer
// to the one returned.
const Dialect& dialect(Engine engine) { return engine == Engine::SQLite ? SQLITE : POSTGRESQL; }

Location locate(const std::string& url) {
    for (std::string_view scheme : {"postgresql://", "postgres://"}) {
        if (url.starts_with(scheme)) return {Engine::PostgreSQL, url};
    }
    for (std::string_view scheme : {"sqlite://", "sqlite:"}) {
        if (url.starts_with(scheme)) return {Engine::SQLite, url.substr(scheme.size())};
    }
    return {Engine::SQLite, url};
}

std::variant<std::filesystem::path, std::string> default_database_path() {
    namespace fs = std::filesystem;
    std::optional<fs::path> folder = paths::data_dir();
    if (!folder) return std::string("no data folder: HOME and XDG_DATA_HOME are not usable; give --db");
    std::error_code ec;
    fs::create_directories(*folder, ec);
    if (ec) return fmt::format("could not make {}: {}", folder->string(), ec.message());
    return *folder / "board.db";
}

common::Result<std::unique_ptr<Database>> Database::open(const Location& where, std::size_t sessions) {
    auto db = std::make_unique<Database>();
    db->dialect_ = &dialect(where.engine);
    db->pool_ = std::make_unique<soci::connection_pool>(sessions);
    try {
        // The sessions are reached by index without being leased, which works because nobody else
        // has the pool yet. An error on one of them drops the whole Database.
        for (std::size_t i = 0; i < sessions; ++i) {
            soci::session& s = db->pool_->at(i);
            if (where.engine == Engine::SQLite) {
                // SOCI's connect string takes words; a path with spaces is quoted.
                s.open("sqlite3", fmt::format("db=\"{}\" timeout={}", where.target, SQLITE_BUSY_SECONDS));
                s << "PRAGMA journal_mode=WAL";
                // Unlike WAL mode, which is stored in the file, this setting and foreign_keys
                // belong to one connection, so they must be set on each session of the pool.
                s << "PRAGMA synchronous=FULL";
                s << "PRAGMA foreign_keys=ON";
            } else {
                std::string words;
                if (auto error = postgres_words(where.target, words))
                    return fmt::format("bad database URL: {}", *error);
                s.open("postgresql", words);
            }
        }
    } catch (const std::exception& e) {
        return fmt::format("cannot open the database: {}", e.what());
    }
    return db;
}

int schema_version(soci::session& sql) {
    // The table is looked for first because a failed SELECT would abort the PostgreSQL transaction
    // that `migrate` calls this from.
    if (!has_table(sql, "board_schema")) return 0;
    long long version = 0;
    sql << "SELECT version FROM board_schema", soci::into(version);
    return static_cast<int>(version);
}

std::optional<std::string> migrate(soci::session& sql, const Dialect& d) {
    try {
        Transaction t(sql, d);
        // Two processes migrating at once on PostgreSQL: the second waits here.
        if (d.engine == Engine::PostgreSQL) sql << "SELECT pg_advisory_xact_lock(7305)";
        // Read after the lock is held, so a process that had to wait sees the version the first
        // one committed and does not repeat its steps.
        int version = schema_version(sql);
        if (version > SCHEMA_VERSION) return newer_schema(version);
        for (int step = version; step < SCHEMA_VERSION; ++step) {
            for (std::string_view statement : migrations()[static_cast<std::size_t>(step)]) {
                sql << expand(statement, d);
            }
            // Stored in the same transaction as the tables. A later migration starts at version 1
            // or above, so the key is not replaced.
            if (step == 0) {  // the key of the token hashes
                std::string key = make_token_key();
                sql << "INSERT INTO board_settings (name, value) VALUES ('token_key', :k)", soci::use(key);
            }
            const long long next = step + 1;
            // Recorded after each step but visible to others only at the commit: from version 1,
            // steps[1] runs, 2 is written, and the loop ends.
            sql << "UPDATE board_schema SET version = :v", soci::use(next);
        }
        t.commit();
    } catch (const std::exception& e) {
        return fmt::format("cannot migrate the database: {}", e.what());
    }
    return std::nullopt;
}

std::optional<std::string> check_schema(soci::session& sql, const Dialect& d) {
    try {
        // This look takes no write lock, so starting on a current schema does not hold up writers.
        // An older version may change before `migrate` begins, which is why that reads it again.
        int version = schema_version(sql);
        if (version > SCHEMA_VERSION) return newer_schema(version);
        if (version == SCHEMA_VERSION) return std::nullopt;
    } catch (const std::exception& e) {
        return fmt::format("cannot read the database: {}", e.what());
    }
    return migrate(sql, d);
}

Transaction::Transaction(soci::session& sql, const Dialect& d) : sql_(sql) {
    // If this throws, the object was never constructed, so its destructor does not run and no
    // ROLLBACK is sent. A session can hold one Transaction at a time, as BEGIN does not nest.
    sql_ << (d.engine == Engine::SQLite ? "BEGIN IMMEDIATE" : "BEGIN");
}

Transaction::~Transaction() {
    if (done_) return;
    // The destructor may run while another exception is unwinding, and one escaping from here
    // would end the program.
    try {
        sql_ << "ROLLBACK";
    } catch (const std::exception&) {
        // The connection is gone; the server rolls back on its own.
    }
}

void Transaction::commit() {
    sql_ << "COMMIT";
    // Set only once COMMIT has succeeded: if it throws, the destructor still sends a ROLLBACK and
    // the session is not left inside a transaction.
    done_ = true;
}

}  // namespace board
