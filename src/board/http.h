// The board's HTTP server: cpp-httplib's request parsing and routing, with
// the limits a public server needs and cpp-httplib 0.11 lacks.
//
// cpp-httplib times out single reads only, so a client sending one byte a
// second holds a thread for ever, and its pool is a handful of threads. This
// server takes over each accepted connection (`process_and_close_socket`):
//   - an address holds at most `per_address` connections at once (a trusted
//     proxy, which carries many clients, is not counted);
//   - every request has `deadline` in total, from its first byte to the last
//     byte of the answer: each read and write waits only for what is left;
//   - a few idle keep-alive seconds, then the connection closes;
//   - enough threads that slow clients up to the per-address limit do not
//     starve the others.
// A handler can ask for the connection to be closed after its answer
// (`close_connection`), e.g. when it refused a body it did not read.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <httplib.h>

namespace board {

struct HttpLimits {
    std::chrono::milliseconds deadline{10000};   // per request, in total
    std::chrono::milliseconds keep_alive{2000};  // idle wait for the next request
    std::size_t keep_alive_requests = 100;
    int per_address = 4;
    std::size_t threads = 128;
    std::vector<std::string> trusted_proxies;  // addresses whose X-Forwarded-For is read
};

class HttpServer : public httplib::Server {
public:
    explicit HttpServer(HttpLimits limits);
    // The client's address: the peer's, or, when the peer is a trusted
    // proxy, the nearest untrusted address in X-Forwarded-For.
    std::string client_address(const httplib::Request& req) const;
    // Closes the connection after the answer now being made.
    static void close_connection();

private:
    bool process_and_close_socket(socket_t sock) override;
    bool trusted(const std::string& address) const;
    HttpLimits limits_;
    std::mutex mutex_;
    std::map<std::string, int> open_;  // connections per address
};

// "127.0.0.1:7305", "[::1]:7305", "0.0.0.0:0": host and port, or nothing.
bool split_listen(const std::string& text, std::string& host, int& port);

}  // namespace board
