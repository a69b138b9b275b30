/*
 * Serves each accepted connection on one pool thread, from admission to close, under limits of
 * number and time. A connection is first counted against its peer address under a mutex, then its
 * requests are answered one after another through a stream that buffers input and measures every
 * wait against the current deadline. Handlers run on that same thread, so a thread-local flag can
 * carry their wish to close back to the connection loop. Counting and proxy lookups take their
 * address text from one routine, so they compare the same spelling.
 */
#include "board/http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstring>

namespace board {

namespace {

using Clock = std::chrono::steady_clock;

// A flag per thread is enough because a handler runs on the thread that serves its connection.
// Pool threads are reused, so the connection loop clears it before each request; a leftover true
// would close a later client's connection.
thread_local bool close_requested = false;

// Content-Length is counted by hand: 9 characters up to the colon, 40 for the quoted message, the
// brace and the newline make 51. It must follow any change of the text.
constexpr const char* TOO_MANY =
    "HTTP/1.1 429 Too Many Requests\r\nContent-Type: application/json\r\nConnection: close\r\n"
    "Retry-After: 10\r\nContent-Length: 51\r\n\r\n{\"error\":\"too many connections from this address\"}\n";

std::string address_of(const sockaddr_storage& addr) {
    char text[INET6_ADDRSTRLEN] = {};
    if (addr.ss_family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(addr).sin_addr, text, sizeof text);
    } else if (addr.ss_family == AF_INET6) {
        const auto& a6 = reinterpret_cast<const sockaddr_in6&>(addr);
        // An IPv4 client on a dual-stack socket is counted by its IPv4 address.
        if (IN6_IS_ADDR_V4MAPPED(&a6.sin6_addr)) {
            inet_ntop(AF_INET, &a6.sin6_addr.s6_addr[12], text, sizeof text);
        } else {
            inet_ntop(AF_INET6, &a6.sin6_addr, text, sizeof text);
        }
    }
    return text;
}

int port_of(const sockaddr_storage& addr) {
    if (addr.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(addr).sin_port);
    if (addr.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(addr).sin6_port);
    return -1;
}

// A socket stream whose every wait ends at the request's deadline.
class DeadlineStream : public httplib::Stream {
public:
    explicit DeadlineStream(socket_t sock) : sock_(sock) {}
    void start(Clock::time_point deadline) { deadline_ = deadline; }
    bool expired() const { return Clock::now() >= deadline_; }

    bool is_readable() const override { return begin_ < end_ || wait(POLLIN); }
    bool is_writable() const override { return wait(POLLOUT); }
    ssize_t read(char* ptr, size_t size) override {
        // Small reads are served from the buffer, and the socket is touched only once that is used
        // up. The caller may get less than it asked for: with 10 bytes left and 100 wanted, it
        // gets 10.
        if (begin_ == end_) {
            if (!wait(POLLIN)) return -1;
            ssize_t got = ::recv(sock_, buffer_, sizeof buffer_, 0);
            if (got <= 0) return got;
            begin_ = 0;
            end_ = static_cast<std::size_t>(got);
        }
        std::size_t n = std::min(size, end_ - begin_);
        std::memcpy(ptr, buffer_ + begin_, n);
        begin_ += n;
        return static_cast<ssize_t>(n);
    }
    ssize_t write(const char* ptr, size_t size) override {
        if (!wait(POLLOUT)) return -1;
        return ::send(sock_, ptr, size, MSG_NOSIGNAL);
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override { name(getpeername, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { name(getsockname, ip, port); }
    socket_t socket() const override { return sock_; }
    bool buffered() const { return begin_ < end_; }

private:
    bool wait(short events) const {
        // Recomputed on every wait, so many small reads share one budget: 7 seconds into a 10
        // second deadline, the next poll gets 3000 ms. The check below also keeps a negative
        // timeout from poll, which would take it as waiting for ever.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{sock_, events, 0};
        int r = ::poll(&p, 1, static_cast<int>(left));
        // Hang-up and error count as ready, so that the recv or send that follows runs and reports
        // the condition itself.
        return r > 0 && (p.revents & (events | POLLHUP | POLLERR)) != 0;
    }
    template <typename Get>
    void name(Get get, std::string& ip, int& port) const {
        sockaddr_storage addr{};
        socklen_t len = sizeof addr;
        if (get(sock_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return;
        ip = address_of(addr);
        port = port_of(addr);
    }
    socket_t sock_;
    Clock::time_point deadline_{};
    char buffer_[4096];
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
};

bool readable_within(socket_t sock, std::chrono::milliseconds wait) {
    pollfd p{sock, POLLIN, 0};
    return ::poll(&p, 1, static_cast<int>(wait.count())) > 0;
}

// After refusing a request whose body is still coming: stop sending, then
// drop what arrives for a moment, so the client reads the answer instead of
// a reset. The bytes are thrown away unread, a bounded amount.
void linger_close(socket_t sock) {
    ::shutdown(sock, SHUT_WR);
    char sink[4096];
    const auto until = Clock::now() + std::chrono::milliseconds(500);
    for (std::size_t dropped = 0; dropped < (1u << 20) && Clock::now() < until;) {
        if (!readable_within(sock, std::chrono::milliseconds(100))) continue;
        ssize_t got = ::recv(sock, sink, sizeof sink, 0);
        if (got <= 0) break;
        dropped += static_cast<std::size_t>(got);
    }
}

std::string trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return std::string(s);
}

}  // namespace

HttpServer::HttpServer(HttpLimits limits) : limits_(std::move(limits)) {
    const std::size_t threads = limits_.threads;
    // The count is copied into the lambda, and read from limits_ because the parameter has been
    // moved from. httplib owns the pool made here.
    new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
}

void HttpServer::close_connection() { close_requested = true; }

bool HttpServer::trusted(const std::string& address) const {
    return std::find(limits_.trusted_proxies.begin(), limits_.trusted_proxies.end(), address) !=
           limits_.trusted_proxies.end();
}

std::string HttpServer::client_address(const httplib::Request& req) const {
    if (!trusted(req.remote_addr) || !req.has_header("X-Forwarded-For")) return req.remote_addr;
    // Each proxy appends the address it heard from; walk back past our own.
    std::string chain;
    for (std::size_t i = 0; i < req.get_header_value_count("X-Forwarded-For"); ++i) {
        if (!chain.empty()) chain += ',';
        chain += req.get_header_value("X-Forwarded-For", i);
    }
    std::string_view rest = chain;
    while (!rest.empty()) {
        std::size_t comma = rest.rfind(',');
        std::string hop = trim(comma == std::string_view::npos ? rest : rest.substr(comma + 1));
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(0, comma);
        // With the list "a, b, p" and p a trusted proxy, p is skipped and b returned; a is not
        // looked at, since b may have made it up. If only proxies are found, the peer's own
        // address is used.
        if (!hop.empty() && !trusted(hop)) return hop;
    }
    return req.remote_addr;
}

bool HttpServer::process_and_close_socket(socket_t sock) {
    sockaddr_storage peer{};
    socklen_t len = sizeof peer;
    getpeername(sock, reinterpret_cast<sockaddr*>(&peer), &len);
    const std::string address = address_of(peer);
    const bool counted = !trusted(address);
    bool admitted = true;
    if (counted) {
        std::lock_guard<std::mutex> lock(mutex_);
        int& open = open_[address];
        // With a limit of 4, the fourth connection sees 3 and enters, the fifth sees 4 and is
        // refused. Check and increment share one lock, so two threads cannot both take the last
        // place.
        if (open >= limits_.per_address) {
            admitted = false;
        } else {
            ++open;
        }
    }
    if (!admitted) {
        ::send(sock, TOO_MANY, std::strlen(TOO_MANY), MSG_NOSIGNAL);
        linger_close(sock);
        ::close(sock);
        return false;
    }

    // The head and the body of an answer go out in separate writes: without
    // this the body waits for the client's delayed acknowledgement.
    const int on = 1;
    ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    DeadlineStream stream(sock);
    bool refused = false;
    // Stopping the server makes its socket invalid, so a kept-alive connection ends after the
    // current request instead of delaying the shutdown.
    for (std::size_t i = 0; i < limits_.keep_alive_requests && svr_sock_ != INVALID_SOCKET; ++i) {
        // The next request may already sit in the stream's buffer, where poll cannot see it;
        // without the buffered check it could be left unanswered. The wait comes before start, so
        // idle time is not charged to the next request.
        if (i > 0 && !stream.buffered() && !readable_within(sock, limits_.keep_alive)) break;
        stream.start(Clock::now() + limits_.deadline);
        close_requested = false;
        bool closed = false;
        const bool last = i + 1 == limits_.keep_alive_requests;
        const bool ok = process_request(stream, last, closed, nullptr);
        if (close_requested) refused = true;
        if (!ok || closed || close_requested || stream.expired()) break;
    }
    if (refused) linger_close(sock);
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);

    if (counted) {
        std::lock_guard<std::mutex> lock(mutex_);
        // Erasing at zero keeps the map no larger than the set of addresses connected now.
        if (--open_[address] == 0) open_.erase(address);
    }
    return true;
}

// Splits at the last colon, so "[::1]:7305" gives "[::1]", stripped to "::1", and 7305. The digits
// must be used up to the end, which refuses "80x" and an empty port. On failure host and port may
// already have been changed.
bool split_listen(const std::string& text, std::string& host, int& port) {
    std::size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    host = text.substr(0, colon);
    if (host.front() == '[') {
        if (host.back() != ']') return false;
        host = host.substr(1, host.size() - 2);
    }
    std::string_view digits = std::string_view(text).substr(colon + 1);
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    return ec == std::errc() && end == digits.data() + digits.size() && port >= 0 && port <= 65535 && !host.empty();
}

}  // namespace board
