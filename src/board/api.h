// The board's HTTP API, version 1 (JSON over HTTP/1.1; every error is
// {"error": "<words>"} with its status):
//
//   POST /v1/players            {"name": N}  -> 201 {"name", "token"}   (409 name taken)
//   POST /v1/runs               journal bytes, headers X-Player and
//                               Authorization: Bearer TOKEN -> 202 {"id", "state"}
//   GET  /v1/runs/{id}          -> {"id", "player", "rules", "state", ...}
//   GET  /v1/runs/{id}/journal  -> the journal bytes of an accepted run
//   GET  /v1/boards/{level}?rules=N&from=K&count=C -> {"level", "rules", "from", "total", "entries": [...]}
//   GET  /v1/players/{name}     -> {"name", "bests": [...]}
//
// Bodies over MAX_BODY_BYTES are refused from their Content-Length, before a
// byte of them is read. Registrations and submissions count against the
// client's address and submissions against the player too, in the shared
// database, with 429 past the limit.
#pragma once

#include <functional>
#include <string>

#include "board/http.h"
#include "board/store.h"

namespace board {

constexpr std::size_t MAX_BODY_BYTES = 256u << 10;
constexpr long long MAX_BOARD_COUNT = 1000;

struct RateLimits {
    long long per_address = 60;  // registrations and submissions a minute
    long long per_player = 30;   // submissions a minute
};

// Puts the API's routes on `server`; `queued` is called after each run is
// queued (to wake the verifiers of this process).
void add_routes(HttpServer& server, Store& store, RateLimits limits, std::function<void()> queued);

// A board time as players read it: "19.94".
std::string shown_time(double clock);
// ms since 1970 as "2026-12-19T14:40:00Z".
std::string shown_date(long long ms);

}  // namespace board
