// One request to a board, as the game makes them: the command line's
// --register, --submit and --leaderboard and the window's background
// submissions, boards and ghosts all go through `request`.
//
// What a board may do to the game is bounded here:
//   - `https://` is checked against the system's certificate store;
//     `http://` is taken only for a board on this machine or the local
//     network (a loopback or private address, or a name without a dot or
//     under .local, .lan or .home.arpa), where nobody else is on the path;
//   - every request has 10 s in total, from the connection to the answer's
//     last byte: a board that answers slowly is abandoned at the deadline;
//   - an answer's body is at most 1 MiB, refused from its Content-Length
//     when it says so and at the first byte past it when it does not.
// Each refusal is one line, returned as the error.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace board_client {

using namespace std::chrono_literals;

constexpr std::chrono::milliseconds REQUEST_DEADLINE = 10s;
constexpr std::size_t MAX_ANSWER_BYTES = 1u << 20;

// The whole deadline of the calls made from now on: REQUEST_DEADLINE unless
// set. Only the tests set it, to meet a slow board in less than 10 s.
void set_request_deadline(std::chrono::milliseconds deadline);
std::chrono::milliseconds request_deadline();

struct Call {
    std::string method = "GET";
    std::string path;  // "/v1/boards/1?count=10"
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::string content_type;
    std::chrono::milliseconds deadline = request_deadline();
    const std::atomic<bool>* abandon = nullptr;  // set: the call is abandoned at once
};

Call get(std::string path);
Call post(std::string path, std::string body, std::string content_type);

struct Answer {
    int status = 0;
    std::string body;
};

// The start of the one line of a request abandoned at its deadline.
constexpr std::string_view LATE_WORDS = "the board did not answer within";

// Why the game will not talk to `server`, or nothing when it will.
std::optional<std::string> refused_server(const std::string& server);

// Makes the call; the answer whatever its status, or why there is none.
std::variant<Answer, std::string> request(const std::string& server, const Call& call);

// The words of a board's {"error": "..."} answer, or "the board answered 503".
std::string refusal_words(const Answer& answer);

// A server as the game keeps it: without a trailing slash.
std::string plain_server(std::string url);

}  // namespace board_client
