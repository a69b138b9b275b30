// What a board can do to the game's client: a board that answers slowly,
// with garbage or with a huge body is refused in one line within the
// deadline, and http:// is spoken only to boards on this network.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include <fmt/core.h>
#include <gtest/gtest.h>

#include "board/client_board.h"
#include "board/client_request.h"

namespace {

using namespace std::chrono_literals;
using board_client::Answer;

// A pretend board on loopback: each connection gets `answer` once its
// request's headers are in, until the board is gone.
struct FakeBoard {
    int listener = -1;
    int port = 0;
    std::atomic<bool> stopping{false};
    std::thread thread;

    // The socket is bound and listening before the constructor returns, so a client may connect at
    // once: the kernel queues the connection until the thread accepts it. The thread uses `this`,
    // so it starts last, when the listener and port are set.
    explicit FakeBoard(std::function<void(int fd, const std::atomic<bool>& stopping)> answer) {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        ::inet_pton(AF_INET, "127.0.0.1", &at.sin_addr);
        EXPECT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
        EXPECT_EQ(::listen(listener, 4), 0);
        // The port was left at zero, so bind picked a free one; getsockname writes it back into
        // `at`, and needs the room there in `size` first.
        socklen_t size = sizeof at;
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&at), &size);
        port = ntohs(at.sin_port);
        thread = std::thread([this, answer] {
            while (!stopping) {
                pollfd p{listener, POLLIN, 0};
                // The short wait lets the loop look at `stopping` again when nobody connects; a
                // blocking accept would hold up the destructor's join.
                if (::poll(&p, 1, 20) <= 0) continue;
                const int fd = ::accept(listener, nullptr, nullptr);
                if (fd < 0) continue;
                std::string got;
                char c = 0;
                const auto until = std::chrono::steady_clock::now() + 2s;
                while (got.find("\r\n\r\n") == std::string::npos && std::chrono::steady_clock::now() < until) {
                    pollfd q{fd, POLLIN, 0};
                    if (::poll(&q, 1, 20) > 0 && ::recv(fd, &c, 1, 0) == 1) got += c;
                }
                answer(fd, stopping);
                ::close(fd);
            }
        });
    }
    // The order matters: the flag ends the loop, the join waits for the thread to leave it, and
    // only then is the listener it polls closed.
    ~FakeBoard() {
        stopping = true;
        thread.join();
        ::close(listener);
    }
    std::string url() const { return fmt::format("http://127.0.0.1:{}", port); }
};

// MSG_NOSIGNAL because the client may hang up partway, and SIGPIPE would then end the whole test
// program.
void send_all(int fd, std::string_view bytes) { ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); }

// Sends `bytes` one a tenth of a second until told to stop.
void drip(int fd, std::string_view bytes, const std::atomic<bool>& stopping) {
    for (char c : bytes) {
        // A failed send means the client has hung up. Both ways out matter: 400 bytes would
        // otherwise take 40 s, and the destructor waits for this to return.
        if (stopping || ::send(fd, &c, 1, MSG_NOSIGNAL) != 1) return;
        std::this_thread::sleep_for(100ms);
    }
}

TEST(BoardRequest, ABoardThatMisbehavesIsRefusedInOneLineWithinTheDeadline) {
    struct Case {
        std::string_view what;
        std::function<void(int, const std::atomic<bool>&)> answer;
        std::string_view refusal;  // the start of the one line
    };
    const Case cases[] = {
        {"a body that trickles",
         [](int fd, const std::atomic<bool>& s) {
             // The headers come at once and then a byte of body every 100 ms, so the client is
             // never idle for long; only a limit on the whole exchange stops it after 1 s.
             send_all(fd, "HTTP/1.1 200 OK\r\nContent-Length: 400\r\n\r\n");
             drip(fd, std::string(400, 'x'), s);
         },
         "the board did not answer within 1 s"},
        {"headers that trickle",
         [](int fd, const std::atomic<bool>& s) { drip(fd, "HTTP/1.1 200 OK\r\nX-Slow: " + std::string(400, 'y'), s); },
         "the board did not answer within 1 s"},
        {"a body said to be huge",
         [](int fd, const std::atomic<bool>&) { send_all(fd, "HTTP/1.1 200 OK\r\nContent-Length: 2000000\r\n\r\n"); },
         "the board's answer is larger than 1 MiB"},
        {"a huge body without its length",
         [](int fd, const std::atomic<bool>&) {
             // With no length the body ends when the connection closes, so its size shows only as
             // it arrives: 1200000 bytes, past the 1048576 of 1 MiB.
             send_all(fd, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
             send_all(fd, std::string(1200000, 'z'));
         },
         "the board's answer is larger than 1 MiB"},
        {"garbage", [](int fd, const std::atomic<bool>&) { send_all(fd, "SPEAK FRIEND\r\n\r\n"); },
         "the board cannot be reached"},
        {"a page of garbage",
         [](int fd, const std::atomic<bool>&) {
             // Nine bytes are promised and nine sent, so the HTTP answer is whole and it is the
             // cut-off JSON that must be refused.
             send_all(fd, "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\n{\"level\":");
         },
         "the board's page is not one"},
        {"a name the font has no glyphs for",
         [](int fd, const std::atomic<bool>&) {
             const std::string body = R"({"level":1,"rules":2,"from":1,"entries":[{"rank":1,"name":"\u00e9\u00e9\u00e9",)"
                                      R"("time":"19.94","clock":19.94,"score":10,"run":1,"date":"x"}]})";
             send_all(fd, fmt::format("HTTP/1.1 200 OK\r\nContent-Length: {}\r\n\r\n{}", body.size(), body));
         },
         "the board's page is not one"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what));
        FakeBoard board(c.answer);
        const auto start = std::chrono::steady_clock::now();
        board_client::Call call = board_client::get("/v1/boards/1?count=10");
        call.deadline = 1s;
        std::variant<Answer, std::string> got = board_client::request(board.url(), call);
        std::string refusal;
        if (auto* error = std::get_if<std::string>(&got)) {
            refusal = *error;
        } else {
            // A well-formed HTTP answer gets past request(), so the refusal of a bad page has to
            // come from read_page. If both accept, `refusal` stays empty and the prefix check
            // fails.
            auto read = board_client::read_page(std::get<Answer>(got).body);
            if (auto* error = std::get_if<std::string>(&read)) refusal = *error;
        }
        EXPECT_TRUE(refusal.starts_with(c.refusal)) << refusal;
        EXPECT_EQ(refusal.find('\n'), std::string::npos);
        // Allows 1.5 s over the 1 s deadline for a slow machine. A client that restarted its clock
        // with each byte would take about 40 s on the trickling cases.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 2500ms) << "the deadline is for the whole request";
    }
}

TEST(BoardRequest, PlainHttpIsForBoardsOnThisNetworkOnly) {
    for (const char* near : {"http://127.0.0.1:7305", "http://[::1]:7305/", "http://localhost:7305", "http://10.1.2.3",
                             "http://172.20.0.9:80", "http://192.168.1.20:7305", "http://boardbox:7305",
                             "http://board.local", "https://board.example.org", "https://203.0.113.7:8443"}) {
        EXPECT_EQ(board_client::refused_server(near), std::nullopt) << near;
    }
    for (const char* far : {"http://board.example.org", "http://8.8.8.8:7305", "http://172.32.0.1", "ftp://board.lan",
                            "board.example.org", "http://[2001:db8::1]:7305", "http://"}) {
        EXPECT_NE(board_client::refused_server(far), std::nullopt) << far;
    }
}

}  // namespace
