/*
 * Makes one HTTP call to a board and turns the outcome into the answer or one line saying why
 * there is none. `request` vets the address, bounds the body through callbacks, then sends on the
 * caller's thread while a second thread watches the clock and the abandon flag. The two share
 * `done` and `late` under a mutex, and the watcher is joined before the outcome is judged.
 */
#include "board/client_request.h"

#include <arpa/inet.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include <fmt/core.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

namespace board_client {

namespace {

constexpr auto STOP_AGAIN = 50ms;  // a stop that came before the connection is repeated
constexpr auto BEHIND_THE_DEADLINE = 1s;

// Atomic, as calls may be built on several threads. A Call copies the value when it is
// constructed, so a later change leaves calls already built as they were.
std::atomic<std::chrono::milliseconds::rep> deadline_ms{REQUEST_DEADLINE.count()};

// The host of "scheme://host:port/path", without brackets around an IPv6 address.
std::string host_of(const std::string& url) {
    std::string rest = url.substr(url.find("//") + 2);
    rest = rest.substr(0, rest.find('/'));
    if (!rest.empty() && rest.front() == '[') return rest.substr(1, rest.find(']') - 1);
    return rest.substr(0, rest.find(':'));
}

bool ends_with(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A board on this machine or the local network.
bool nearby(const std::string& host) {
    unsigned char a[16];
    if (::inet_pton(AF_INET, host.c_str(), a) == 1) {
        return a[0] == 127 || a[0] == 10 || (a[0] == 172 && (a[1] & 0xF0) == 16) || (a[0] == 192 && a[1] == 168) ||
               (a[0] == 169 && a[1] == 254);
    }
    if (::inet_pton(AF_INET6, host.c_str(), a) == 1) {
        static const unsigned char LOOPBACK[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
        // Near or not, an IPv6 address is settled here: one such as 2001:db8::1 has no dot, so
        // falling through would let the name test below accept it.
        return std::memcmp(a, LOOPBACK, 16) == 0 || (a[0] & 0xFE) == 0xFC || (a[0] == 0xFE && (a[1] & 0xC0) == 0x80);
    }
    if (host.empty()) return false;
    return host == "localhost" || host.find('.') == std::string::npos || ends_with(host, ".local") ||
           ends_with(host, ".lan") || ends_with(host, ".home.arpa");
}

}  // namespace

void set_request_deadline(std::chrono::milliseconds deadline) { deadline_ms = deadline.count(); }
std::chrono::milliseconds request_deadline() { return std::chrono::milliseconds(deadline_ms.load()); }

Call get(std::string path) {
    Call call;
    call.path = std::move(path);
    return call;
}

Call post(std::string path, std::string body, std::string content_type) {
    Call call = get(std::move(path));
    call.method = "POST";
    call.body = std::move(body);
    call.content_type = std::move(content_type);
    return call;
}

std::string plain_server(std::string url) {
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}

std::optional<std::string> refused_server(const std::string& server) {
    if (server.rfind("https://", 0) == 0) return std::nullopt;
    if (server.rfind("http://", 0) != 0) {
        return fmt::format("{} is not a board's address: it starts with https:// (or http:// on this network)",
                           server);
    }
    if (!nearby(host_of(server))) {
        return fmt::format("{}: a board beyond the local network needs https://", server);
    }
    return std::nullopt;
}

std::variant<Answer, std::string> request(const std::string& server, const Call& call) {
    if (auto why = refused_server(server)) return *why;
    httplib::Client client(plain_server(server));
    if (!client.is_valid()) return fmt::format("{} is not a board's address", server);
    // The watcher below ends the call at its deadline; the library's own
    // timeouts, per read and write, only stand behind it.
    client.set_connection_timeout(call.deadline + BEHIND_THE_DEADLINE);
    client.set_read_timeout(call.deadline + BEHIND_THE_DEADLINE);
    client.set_write_timeout(call.deadline + BEHIND_THE_DEADLINE);
    client.set_keep_alive(false);

    httplib::Request req;
    req.method = call.method;
    req.path = call.path;
    for (const auto& [name, value] : call.headers) req.headers.emplace(name, value);
    if (!call.content_type.empty()) req.headers.emplace("Content-Type", call.content_type);
    req.body = call.body;
    std::string body;
    bool too_large = false;
    req.response_handler = [&too_large](const httplib::Response& r) {
        // A missing Content-Length reads as 0 and passes; the receiver below then counts the bytes
        // as they come. Returning false cancels the transfer.
        too_large = r.get_header_value<std::uint64_t>("Content-Length") > MAX_ANSWER_BYTES;
        return !too_large;
    };
    req.content_receiver = [&](const char* data, std::size_t size, std::uint64_t, std::uint64_t) {
        too_large = body.size() + size > MAX_ANSWER_BYTES;
        if (!too_large) body.append(data, size);
        return !too_large;
    };

    // The deadline: past it the connection is shut, whatever it is waiting for.
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool late = false;
    std::thread watch([&] {
        const auto until = std::chrono::steady_clock::now() + call.deadline;
        std::unique_lock lock(mutex);
        const auto given_up = [&] { return done || (call.abandon && *call.abandon); };
        while (!given_up() && std::chrono::steady_clock::now() < until) {
            // Setting `abandon` wakes nobody, so the wait is cut into slices of 50 ms and the flag
            // is looked at after each.
            finished.wait_for(lock, STOP_AGAIN, given_up);
        }
        if (done) return;
        late = true;
        while (!done) {
            client.stop();
            finished.wait_for(lock, STOP_AGAIN, [&] { return done; });
        }
    });
    httplib::Response res;
    httplib::Error error = httplib::Error::Success;
    const bool sent = client.send(req, res, error);
    {
        std::lock_guard lock(mutex);
        // Set under the mutex so that the watcher cannot miss the wake-up between testing `done`
        // and going to sleep.
        done = true;
    }
    finished.notify_all();
    watch.join();

    // Lateness and size are tested before `sent`, because both make the send fail and would
    // otherwise be reported as an unreachable board. An abandoned call also sets `late` and
    // returns these words.
    if (late) {
        return fmt::format("{} {} s", LATE_WORDS, std::chrono::duration<double>(call.deadline).count());
    }
    if (too_large) return fmt::format("the board's answer is larger than {} MiB", MAX_ANSWER_BYTES >> 20);
    if (!sent) return fmt::format("the board cannot be reached: {}", httplib::to_string(error));
    return Answer{res.status, std::move(body)};
}

std::string refusal_words(const Answer& answer) {
    // Parsing without exceptions: a body that is not JSON gives a discarded value, which is no
    // object, and the status is reported instead.
    nlohmann::json body = nlohmann::json::parse(answer.body, nullptr, false);
    if (body.is_object() && body.contains("error") && body["error"].is_string()) return body["error"];
    return fmt::format("the board answered {}", answer.status);
}

}  // namespace board_client
