// ossuvane-board: the leaderboard server. `serve` answers the API (and, by
// default on SQLite, verifies runs in the same process), `verify` only
// verifies, `migrate` creates or upgrades the schema. See the manual page.
#include <pthread.h>
#include <signal.h>

#include <charconv>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include <fmt/core.h>

#include "board/api.h"
#include "board/database.h"
#include "board/http.h"
#include "board/store.h"
#include "board/token.h"
#include "board/verifier.h"
#include "game/rules.h"

namespace {

// The defaults named here are plain text, so a change in Options or in run's choice of workers has
// to be repeated by hand.
constexpr const char* USAGE = R"(Usage: ossuvane-board COMMAND [OPTIONS]

The Ossuvane leaderboard: ranks a run only after replaying its journal.

Commands:
  serve       answer the board's HTTP API (and verify runs, on SQLite)
  verify      verify queued runs only, on any machine reaching the database
  migrate     create or upgrade the database's schema, then exit

Options:
  --db URL               the database: a file path or sqlite:PATH (default
                         $XDG_DATA_HOME/ossuvane/board.db), or postgresql://...
  --read-db URL          serve: answer board and player queries from this
                         database (a PostgreSQL read replica)
  --listen ADDR:PORT     serve: where to listen (default 127.0.0.1:7305;
                         0.0.0.0:7305 for the LAN, port 0 picks a free one)
  --workers N            verifier threads (serve: 2 on SQLite, 0 on PostgreSQL;
                         verify: one per core)
  --trusted-proxy ADDR   serve: read X-Forwarded-For from this address (repeatable)
  --lease SECONDS        how long a verifier holds a run between renewals (default 30)
  --rate-address N       serve: registrations and submissions a minute per address (default 60)
  --rate-player N        serve: submissions a minute per player (default 30)
  --help                 print this help and exit
  --version              print the version and exit
)";

struct Options {
    std::string command;
    std::string db;
    std::string read_db;
    std::string listen = "127.0.0.1:7305";
    // Empty means the option was not given, and run picks a number by command and engine. That
    // differs from an explicit 0, which makes serve start no verifiers.
    std::optional<std::size_t> workers;
    std::vector<std::string> trusted;
    long long lease_seconds = 30;
    board::RateLimits rates;
};

// The text must be a number from end to end and within both bounds, which are inclusive. With
// bounds 1 and 3600, "30" passes while "0", "30s", "+30" and the empty text do not; a number too
// large for long long fails through ec.
std::optional<long long> whole(const std::string& text, long long min, long long max) {
    long long v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || v < min || v > max) return std::nullopt;
    return v;
}

// The options, or the message saying what is wrong with them.
std::variant<Options, std::string> parse(std::span<char*> args) {
    Options o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string arg = args[i];
        // These two words come back through the string side of the result, just like an error
        // message, and main tells them apart. Returning at once means that whatever follows them
        // is not checked.
        if (arg == "--help" || arg == "--version") return arg;
        if (!arg.starts_with("--")) {
            if (!o.command.empty()) return fmt::format("unexpected argument '{}'", arg);
            o.command = arg;
            continue;
        }
        // Every option that gets this far takes a value, and the next argument is used whatever it
        // looks like. This test precedes the name lookup, so an unknown option at the very end is
        // reported as lacking a value.
        if (i + 1 >= args.size()) return fmt::format("{} needs a value", arg);
        const std::string value = args[++i];
        std::optional<long long> n;
        if (arg == "--db") {
            o.db = value;
        } else if (arg == "--read-db") {
            o.read_db = value;
        } else if (arg == "--listen") {
            o.listen = value;
        } else if (arg == "--trusted-proxy") {
            o.trusted.push_back(value);
        } else if (arg == "--workers" && (n = whole(value, 0, 256))) {
            o.workers = static_cast<std::size_t>(*n);
        } else if (arg == "--lease" && (n = whole(value, 1, 3600))) {
            o.lease_seconds = *n;
        } else if (arg == "--rate-address" && (n = whole(value, 1, 1'000'000'000))) {
            o.rates.per_address = *n;
        } else if (arg == "--rate-player" && (n = whole(value, 1, 1'000'000'000))) {
            o.rates.per_player = *n;
        } else if (arg == "--workers" || arg == "--lease" || arg == "--rate-address" || arg == "--rate-player") {
            // A numeric option lands here when whole refused its value: for "--lease 0" the
            // earlier branch is false because n stays empty, and the chain runs on to this
            // message. A new numeric option has to be listed in both places.
            return fmt::format("{} takes a whole number, not '{}'", arg, value);
        } else {
            return fmt::format("unknown option '{}'", arg);
        }
    }
    if (o.command != "serve" && o.command != "verify" && o.command != "migrate") {
        return o.command.empty() ? std::string("no command: serve, verify or migrate")
                                 : fmt::format("unknown command '{}': serve, verify or migrate", o.command);
    }
    return o;
}

// SIGTERM and SIGINT are taken by one thread, which runs `stop` once.
std::thread watch_signals(std::function<void()> stop) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    // New threads inherit the signal mask, so blocking here, before the watcher and any later
    // thread starts, leaves the signals pending for sigwait. A thread with them unblocked could
    // receive one and end the process without the orderly stop. Call this before starting workers,
    // and join the returned thread.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    return std::thread([set, stop] {
        int sig = 0;
        sigwait(&set, &sig);
        fmt::print(stderr, "BOARD stopping: finishing requests, releasing leases\n");
        stop();
    });
}

int run(const Options& o) {
    if (!board::start_sodium()) return fmt::print(stderr, "Error: libsodium cannot start\n"), 1;
    std::string url = o.db;
    if (url.empty()) {
        auto path = board::default_database_path();
        if (auto* error = common::failure(path)) return fmt::print(stderr, "Error: {}\n", *error), 1;
        url = std::get<std::filesystem::path>(path).string();
    }
    const board::Location where = board::locate(url);
    // hardware_concurrency may return 0 when the count is unknown, hence the floor of 1 for
    // verify. An explicit --workers 0 gets past this floor and is raised to 1 further down, where
    // verify starts its workers.
    const std::size_t workers =
        o.workers.value_or(o.command == "verify" ? std::max(1u, std::thread::hardware_concurrency())
                                                 : (where.engine == board::Engine::SQLite ? 2u : 0u));
    auto opened = board::Database::open(where, o.command == "migrate" ? 1 : board::POOL_SIZE_DEFAULT + workers);
    if (auto* error = common::failure(opened)) return fmt::print(stderr, "Error: {}\n", *error), 1;
    board::Database& db = *std::get<std::unique_ptr<board::Database>>(opened);
    {
        // The inner block gives this session back to the pool before the store and the workers
        // begin to use it.
        soci::session sql(db.pool());
        auto error = o.command == "migrate" ? board::migrate(sql, db.sql()) : board::check_schema(sql, db.sql());
        if (error) return fmt::print(stderr, "Error: {}\n", *error), 1;
        if (o.command == "migrate") {
            fmt::print(stderr, "BOARD database at schema {}\n", board::schema_version(sql));
            return 0;
        }
    }
    // Declared before the store, which gets a bare pointer to it, so it is destroyed after the
    // store. Without --read-db it stays null and the store reads from the main database.
    std::unique_ptr<board::Database> replica;
    if (!o.read_db.empty()) {
        auto reads = board::Database::open(board::locate(o.read_db), board::POOL_SIZE_DEFAULT);
        if (auto* error = common::failure(reads)) return fmt::print(stderr, "Error: --read-db: {}\n", *error), 1;
        replica = std::move(std::get<std::unique_ptr<board::Database>>(reads));
    }
    board::Store store(db, replica.get());
    const std::string engine = where.engine == board::Engine::SQLite ? "sqlite " + where.target : "postgresql";

    if (o.command == "verify") {
        std::mutex mutex;
        std::condition_variable done;
        bool stop = false;
        std::thread signals = watch_signals([&] {
            // The flag is set under the mutex and tested by the wait below, so a signal that
            // arrives before the main thread starts waiting is not lost.
            std::lock_guard<std::mutex> lock(mutex);
            stop = true;
            done.notify_all();
        });
        board::Verifiers verifiers(store, std::max<std::size_t>(workers, 1), std::chrono::seconds(o.lease_seconds));
        fmt::print(stderr, "BOARD verifying ({}, {} workers, rules {})\n", engine, std::max<std::size_t>(workers, 1),
                   game::RULES_VERSION);
        std::unique_lock<std::mutex> lock(mutex);
        done.wait(lock, [&] { return stop; });
        lock.unlock();
        verifiers.stop();
        signals.join();
        return 0;
    }

    std::string host;
    int port = 0;
    if (!board::split_listen(o.listen, host, port)) {
        return fmt::print(stderr, "Error: --listen takes ADDR:PORT, not '{}'\n", o.listen), 1;
    }
    board::HttpLimits limits;
    limits.trusted_proxies = o.trusted;
    board::HttpServer server(limits);
    std::unique_ptr<board::Verifiers> verifiers;
    // The watcher starts before the verifiers and the server's pool so that their threads inherit
    // the blocked signals.
    std::thread signals = watch_signals([&server] { server.stop(); });
    if (workers > 0)
        verifiers = std::make_unique<board::Verifiers>(store, workers, std::chrono::seconds(o.lease_seconds));
    // The callback holds a reference to the pointer and tests it on each call, since with 0
    // workers there is nobody here to wake.
    board::add_routes(server, store, o.rates, [&verifiers] {
        if (verifiers) verifiers->wake();
    });
    if (port == 0) {
        port = server.bind_to_any_port(host);
    } else if (!server.bind_to_port(host, port)) {
        // Both ways of binding now report failure alike: httplib gives -1 when no free port can be
        // had, and a refused fixed port is turned into the same value.
        port = -1;
    }
    if (port <= 0) {
        if (verifiers) verifiers->stop();
        // The watcher still sits in sigwait, and destroying a joinable thread would terminate the
        // program. The signal is blocked in that thread, so sigwait takes it, the thread runs its
        // stop callback and join can return.
        pthread_kill(signals.native_handle(), SIGTERM);
        signals.join();
        return fmt::print(stderr, "Error: cannot listen on {}\n", o.listen), 1;
    }
    // An IPv6 host was stored without brackets, and a URL needs them: "::1" is shown as "[::1]".
    const std::string shown = host.find(':') != std::string::npos ? fmt::format("[{}]", host) : host;
    fmt::print(stderr, "BOARD listening on http://{}:{} ({}, {} verifiers, rules {})\n", shown, port, engine, workers,
               game::RULES_VERSION);
    std::fflush(stderr);
    server.listen_after_bind();  // returns once stopped and every request is answered
    if (verifiers) verifiers->stop();
    signals.join();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // argc may be 0, and without the max the count would wrap round to a huge size.
    auto parsed = parse(std::span<char*>(argv + 1, static_cast<std::size_t>(std::max(argc - 1, 0))));
    if (auto* word = std::get_if<std::string>(&parsed)) {
        if (*word == "--help") return std::fputs(USAGE, stdout), 0;
        if (*word == "--version") return fmt::print("ossuvane-board {}\n", OSSUVANE_VERSION), 0;
        fmt::print(stderr, "Error: {}\n", *word);
        return 1;
    }
    return run(std::get<Options>(parsed));
}
