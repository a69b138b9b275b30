// Test support for the board: its journals, fresh databases on SQLite and (when
// the test command has started one) PostgreSQL, ossuvane-board processes and
// a client for their API. Every server listens on loopback.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/core.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "board/client_request.h"
#include "board/database.h"
#include "replay/journal.h"
#include "rerecord.h"
#include "../common/scratch_dir.h"

extern char** environ;

namespace board_fixture {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

inline std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A run won in the window app (recorded by record_window_runs).
inline std::string window_run(const std::string& name) {
    std::string bytes = read_file(fs::path(OSSUVANE_BOARD_RUNS) / (name + ".ossrep"));
    EXPECT_FALSE(bytes.empty()) << name << ": run the board_window_runs test first";
    return bytes;
}
inline std::string corpus_run(const std::string& name) { return read_file(fs::path(OSSUVANE_CORPUS) / name); }

using board_rerecord::with_best;

using scratch::fresh_dir;

// The PostgreSQL server of the test command ("postgresql://USER@HOST:PORT/postgres"),
// or nothing: the PostgreSQL cases then skip.
inline const char* postgres_url() {
    const char* url = std::getenv("OSSUVANE_BOARD_POSTGRES");
    return url && *url ? url : nullptr;
}

enum class Engine { SQLite, PostgreSQL };
inline std::string engine_name(const testing::TestParamInfo<Engine>& info) {
    return info.param == Engine::SQLite ? "SQLite" : "PostgreSQL";
}

// A database of the test's own, empty.
inline std::string fresh_database(Engine engine, const std::string& name) {
    if (engine == Engine::SQLite) return "sqlite:" + (fresh_dir("board_" + name) / "board.db").string();
    static std::atomic<int> serial{0};
    const std::string db = "board_" + std::to_string(::getpid()) + "_" + std::to_string(serial++);
    std::string words;
    EXPECT_EQ(board::postgres_words(postgres_url(), words), std::nullopt);
    soci::session admin("postgresql", words);
    admin << "CREATE DATABASE " + db;  // a name of digits and letters made here
    std::string base = postgres_url();
    return base.substr(0, base.rfind('/') + 1) + db;
}

#define BOARD_SKIP_WITHOUT(engine)                                                       \
    if ((engine) == board_fixture::Engine::PostgreSQL && !board_fixture::postgres_url()) \
    GTEST_SKIP() << "no PostgreSQL: scripts/checks/board.sh starts one"

// An ossuvane-board process; killed (SIGKILL) if still running at the end.
struct Process {
    pid_t pid = -1;
    int port = 0;
    std::string first_line;

    Process() = default;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    ~Process() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    // Sends `sig` and waits for the exit; the exit status, or -1 after a signal.
    int stop(int sig) {
        ::kill(pid, sig);
        int status = 0;
        ::waitpid(pid, &status, 0);
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

// Starts `ossuvane-board ARGS...` and waits for its first line ("BOARD
// listening on http://127.0.0.1:PORT …" or "BOARD verifying …").
inline void start(Process& p, const std::vector<std::string>& args) {
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    std::vector<std::string> line{OSSUVANE_BOARD_EXE};
    line.insert(line.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : line) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    ASSERT_EQ(posix_spawn(&p.pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string text;
    char c = 0;
    while (text.find('\n') == std::string::npos && ::read(out[0], &c, 1) == 1) text += c;
    // Later lines go nowhere: a reader keeps the pipe from filling.
    std::thread([fd = out[0]] {
        char buf[512];
        while (::read(fd, buf, sizeof buf) > 0) {
        }
        ::close(fd);
    }).detach();
    p.first_line = text;
    ASSERT_TRUE(text.starts_with("BOARD ")) << text;
    std::size_t at = text.find("http://127.0.0.1:");
    if (at != std::string::npos) p.port = std::stoi(text.substr(at + 17));
}

inline void serve(Process& p, const std::string& db, std::vector<std::string> more = {}) {
    std::vector<std::string> args{"serve", "--db", db, "--listen", "127.0.0.1:0"};
    args.insert(args.end(), more.begin(), more.end());
    start(p, args);
}

// Sockets this process holds now (its descriptors that link to "socket:").
inline std::size_t sockets_open() {
    std::size_t n = 0;
    for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        n += fs::read_symlink(e.path(), ec).string().starts_with("socket:");
    }
    return n;
}

// A free port on loopback, with nothing listening on it.
inline int closed_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    ::inet_pton(AF_INET, "127.0.0.1", &at.sin_addr);
    ::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at);
    socklen_t size = sizeof at;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&at), &size);
    ::close(fd);
    return ntohs(at.sin_port);
}

// The API as a player's client uses it.
struct Client {
    httplib::Client http;
    std::string last_refusal;  // of add_player
    explicit Client(int port) : http("127.0.0.1", port) {
        http.set_connection_timeout(5s);
        http.set_read_timeout(10s);
    }

    // The new player's token, or "" when refused.
    std::string add_player(const std::string& name) {
        auto r = http.Post("/v1/players", json{{"name", name}}.dump(), "application/json");
        if (!r || r->status != 201) {
            last_refusal = r ? fmt::format("{} {}", r->status, r->body) : httplib::to_string(r.error());
            return "";
        }
        return json::parse(r->body)["token"];
    }
    httplib::Result submit(const std::string& name, const std::string& token, const std::string& journal) {
        httplib::Headers h{{"X-Player", name}, {"Authorization", "Bearer " + token}};
        return http.Post("/v1/runs", h, journal, "application/octet-stream");
    }
    long long submit_id(const std::string& name, const std::string& token, const std::string& journal) {
        auto r = submit(name, token, journal);
        if (!r || r->status != 202) return 0;
        return json::parse(r->body)["id"];
    }
    json get(const std::string& path) {
        auto r = http.Get(path.c_str());
        if (!r) return json{{"error", "no answer"}};
        return json::parse(r->body, nullptr, false);
    }
    // The run once judged (accepted or rejected), waiting at most `limit`.
    json judged(long long id, std::chrono::milliseconds limit = 20s) {
        const auto until = std::chrono::steady_clock::now() + limit;
        json run;
        do {
            run = get("/v1/runs/" + std::to_string(id));
            if (run.value("state", "") == "accepted" || run.value("state", "") == "rejected") return run;
            std::this_thread::sleep_for(20ms);
        } while (std::chrono::steady_clock::now() < until);
        return run;
    }
};

}  // namespace board_fixture

namespace board_fixture {

// A pretend board on loopback: the test sets its routes on `http`, then calls
// `listen`. A route that calls `hold` answers only once the board is going
// away (or after 20 s): a board that answers slowly.
struct HttpBoard {
    httplib::Server http;
    int port = 0;

    HttpBoard() = default;
    HttpBoard(const HttpBoard&) = delete;
    HttpBoard& operator=(const HttpBoard&) = delete;
    ~HttpBoard() {
        {
            std::lock_guard lock(mutex_);
            leaving_ = true;
        }
        gone_.notify_all();
        http.stop();
        if (thread_.joinable()) thread_.join();
    }
    void listen() {
        port = http.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { http.listen_after_bind(); });
        for (int i = 0; i < 500 && !http.is_running(); ++i) std::this_thread::sleep_for(10ms);
    }
    void hold() {
        std::unique_lock lock(mutex_);
        gone_.wait_for(lock, 20s, [this] { return leaving_; });
    }
    std::string url() const { return fmt::format("http://127.0.0.1:{}", port); }

private:
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable gone_;
    bool leaving_ = false;
};

// The board's requests' deadline made short for one test (the game's is 10 s).
struct ShortDeadline {
    explicit ShortDeadline(std::chrono::milliseconds d) { board_client::set_request_deadline(d); }
    ShortDeadline(const ShortDeadline&) = delete;
    ~ShortDeadline() { board_client::set_request_deadline(board_client::REQUEST_DEADLINE); }
};

// A raw TCP connection to 127.0.0.1:`port` from the loopback address `from`
// (any of 127.0.0.0/8), for clients that misbehave.
struct RawConnection {
    int fd = -1;
    RawConnection(int port, const std::string& from = "127.0.0.1") {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, from.c_str(), &local.sin_addr);
        ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<std::uint16_t>(port));
        ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    RawConnection(const RawConnection&) = delete;
    ~RawConnection() {
        if (fd >= 0) ::close(fd);
    }
    bool send(std::string_view bytes) {
        return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
    }
    // What the server sends until it closes or `wait` passes.
    std::string read_all(std::chrono::milliseconds wait) {
        std::string got;
        const auto until = std::chrono::steady_clock::now() + wait;
        while (std::chrono::steady_clock::now() < until) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            char buf[4096];
            ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            got.append(buf, static_cast<std::size_t>(n));
        }
        return got;
    }
    // Whether the server has closed the connection (a read sees the end).
    bool closed_by_server() {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0) return false;
        char c;
        return ::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT) <= 0;
    }
};

}  // namespace board_fixture
