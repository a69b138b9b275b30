// The board's database: one code path, two engines.
//
// SQLite (the default, one file in the data folder, WAL mode with a busy
// timeout) serves a group of friends from one `serve` process; PostgreSQL
// serves any number of `serve` and `verify` processes on many machines. The
// SQL is the same for both but for the few expressions a `Dialect` names:
// the clock (always the database's own, in milliseconds, so leases and rate
// windows agree across machines), the key column, and the row locking of the
// job queue.
//
// The schema is versioned: `migrate` applies the numbered steps a database
// has not had yet; a database from a newer board is refused with one line.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "board/soci.h"
#include "common/result.h"

namespace board {

enum class Engine { SQLite, PostgreSQL };

struct Dialect {
    Engine engine = Engine::SQLite;
    const char* now_ms;       // the database clock, milliseconds since 1970
    const char* key_column;   // an auto-numbered primary key
    const char* skip_locked;  // appended to the queue's claim
    const char* lock_row;     // appended to a read that the transaction will write after
};
const Dialect& dialect(Engine engine);

// Where the database is: "postgresql://…" or "postgres://…" (passed to libpq
// as it is), "sqlite://PATH", "sqlite:PATH" or a plain path.
struct Location {
    Engine engine = Engine::SQLite;
    std::string target;  // the file, or the libpq connection URL
};
Location locate(const std::string& url);
// libpq reads URLs, but SOCI rewrites its connect string as key=value words
// on the way, which breaks a URL: `words` receives the URL as libpq's own
// words. Returns why the URL cannot be read, if it cannot.
std::optional<std::string> postgres_words(const std::string& url, std::string& words);
// board.db in the game's data folder ($XDG_DATA_HOME/ossuvane), the folder
// made, or why there is none.
std::variant<std::filesystem::path, std::string> default_database_path();

constexpr int SCHEMA_VERSION = 2;
constexpr std::size_t POOL_SIZE_DEFAULT = 8;

// A pool of sessions on one database.
class Database {
public:
    static common::Result<std::unique_ptr<Database>> open(const Location& where, std::size_t sessions);
    const Dialect& sql() const { return *dialect_; }
    soci::connection_pool& pool() { return *pool_; }
    Engine engine() const { return dialect_->engine; }

private:
    const Dialect* dialect_ = nullptr;
    std::unique_ptr<soci::connection_pool> pool_;
};

// The schema version of the database (0 for an empty one).
int schema_version(soci::session& sql);
// Brings the schema up to SCHEMA_VERSION; refuses a newer one with
// "the database has board schema 3; this ossuvane-board knows schema 1".
std::optional<std::string> migrate(soci::session& sql, const Dialect& dialect);
// For `serve` and `verify`: migrates an older schema, refuses a newer one.
std::optional<std::string> check_schema(soci::session& sql, const Dialect& dialect);

// A write transaction. On SQLite it takes the write lock at its start, so
// two writers wait for each other (up to the busy timeout) instead of
// failing half way; on PostgreSQL it is a plain transaction.
class Transaction {
public:
    Transaction(soci::session& sql, const Dialect& dialect);
    ~Transaction();
    void commit();

private:
    soci::session& sql_;
    bool done_ = false;
};

}  // namespace board
