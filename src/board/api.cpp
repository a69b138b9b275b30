/*
 * Serves a leaderboard over HTTP: players register, submit recorded runs, and read back run
 * states, journals, board pages and personal bests. add_routes wires everything up. Checks on the
 * headers come first, then each route validates its input, asks the Store and answers through
 * answer or refuse, so refusals share one {"error": ...} shape. Every route is wrapped in guarded,
 * which turns an exception into a 503. A submission is only stored and announced through the
 * queued callback; its verdict is read later from the run's own route. Levels count from 0 in the
 * Store and from 1 in the API.
 */
#include "board/api.h"

#include <charconv>
#include <ctime>
#include <iterator>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "board/token.h"
#include "game/rules.h"

namespace board {

namespace {

using nlohmann::json;

void answer(httplib::Response& res, int status, const json& body) {
    res.status = status;
    // Names and reasons are escaped by the JSON writer; bytes that are not
    // UTF-8 become U+FFFD instead of breaking the document.
    res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace) + "\n", "application/json");
}

void refuse(httplib::Response& res, int status, std::string_view words) { answer(res, status, json{{"error", words}}); }

// A whole decimal number in 1..max, or nothing.
std::optional<long long> number(std::string_view text, long long max) {
    long long v = 0;
    // from_chars skips no blanks and takes no plus sign, and an overflow sets ec. It stops quietly
    // at the first character that is no digit, so "12x" yields 12 with end short of the text;
    // comparing end refuses that.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || v < 1 || v > max) return std::nullopt;
    return v;
}

// An absent parameter gives the fallback, while one that is present but malformed or out of range
// gives nothing, so the caller can answer 400 instead of silently using the default. The fallback
// itself is not checked against max.
std::optional<long long> parameter(const httplib::Request& req, const char* name, long long fallback, long long max) {
    if (!req.has_param(name)) return fallback;
    return number(req.get_param_value(name), max);
}

json run_json(const RunStatus& r) {
    json out{{"id", r.id},
             {"player", r.player},
             {"rules", r.rules},
             {"state", r.state},
             {"submitted", shown_date(r.submitted_at)}};
    // The fields past this point depend on the state, so a client must read "state" before looking
    // for a reason or a result.
    if (r.state == "rejected") out["reason"] = r.reason;
    if (r.state == "accepted") {
        out["level"] = r.level + 1;
        out["time"] = shown_time(r.clock);
        out["clock"] = r.clock;
        out["score"] = r.score;
        out["frames"] = r.frames;
        out["rank"] = r.rank;
        out["accepted"] = shown_date(r.accepted_at);
    }
    return out;
}

// What a board entry and a player's best share.
json ranked_json(const Ranked& r) {
    // Level and rules are left out because a board page states them once for all its entries; the
    // player route adds them to each best.
    return json{{"rank", r.rank},  {"time", shown_time(r.clock)},      {"clock", r.clock}, {"score", r.score},
                {"run", r.run_id}, {"date", shown_date(r.accepted_at)}};
}

// A board's page written straight out, field for field as ranked_json and
// its name: the page is the hottest call, and a JSON document per entry
// cost several times the database's query.
std::string board_page(long long level, long long rules, long long from, long long total,
                       const std::vector<Ranked>& entries) {
    fmt::memory_buffer out;
    auto to = std::back_inserter(out);
    fmt::format_to(to, R"({{"level":{},"rules":{},"from":{},"total":{},"entries":[)", level, rules, from, total);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Ranked& e = entries[i];
        // The name has no quotes in the format because dump writes its own along with the escapes;
        // time and date are quoted here, being plain digits and punctuation. Doubled braces print
        // as single ones. A field added to ranked_json must be added here by hand.
        fmt::format_to(to, R"({}{{"rank":{},"name":{},"time":"{}","clock":{},"score":{},"run":{},"date":"{}"}})",
                       i == 0 ? "" : ",", e.rank, json(e.name).dump(-1, ' ', false, json::error_handler_t::replace),
                       shown_time(e.clock), e.clock, e.score, e.run_id, shown_date(e.accepted_at));
    }
    fmt::format_to(to, "]}}\n");
    return fmt::to_string(out);
}

// Runs a handler, answering a database failure with 503 (the request may
// be tried again; nothing half-done stays behind).
template <typename Handler>
httplib::Server::Handler guarded(Handler handler) {
    // The handler is copied into the returned function and called as const, so it must own or
    // safely refer to whatever it captures. A status and body set before the throw are replaced by
    // the refusal.
    return [handler](const httplib::Request& req, httplib::Response& res) {
        try {
            handler(req, res);
        } catch (const std::exception& e) {
            refuse(res, 503, "the board's database is not answering; try again");
        }
    };
}

}  // namespace

// Seconds are not split into minutes: 83.5 becomes "83.50".
std::string shown_time(double clock) { return fmt::format("{:.2f}", static_cast<float>(clock)); }

std::string shown_date(long long ms) {
    // Whole seconds only: 1500 ms is cut to 1 and shown as 1970-01-01T00:00:01Z. gmtime_r fills
    // the local tm, where gmtime would share one between threads.
    std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// The handlers keep references to server and store, so the store must outlive the serving of
// requests; limits and queued are copied.
void add_routes(HttpServer& server, Store& store, RateLimits limits, std::function<void()> queued) {
    auto too_big = [](const httplib::Request& req) {
        if (!req.has_header("Content-Length")) return false;
        auto length = number(req.get_header_value("Content-Length"), static_cast<long long>(MAX_BODY_BYTES));
        // number refuses 0, so an empty body's "0" is let through by name. A length that is no
        // number counts as too big as well.
        return !length && req.get_header_value("Content-Length") != "0";
    };
    // Checked on the headers alone, before the body is read.
    server.set_pre_routing_handler([too_big](const httplib::Request& req, httplib::Response& res) {
        // A chunked body announces no length, so the check below could not judge it. The refused
        // body stays unread, and on a connection kept alive its bytes would be taken for the next
        // request.
        if (req.has_header("Transfer-Encoding")) {
            HttpServer::close_connection();
            refuse(res, 411, "send the body with a Content-Length");
            return httplib::Server::HandlerResponse::Handled;
        }
        if (too_big(req)) {
            HttpServer::close_connection();
            refuse(res, 413, fmt::format("a body is at most {} bytes", MAX_BODY_BYTES));
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // A client that sends Expect: 100-continue holds its body back until answered: 100 asks for
    // it, while 413 refuses it before it is sent.
    server.set_expect_100_continue_handler([too_big](const httplib::Request& req, httplib::Response& res) {
        if (!too_big(req)) return 100;
        HttpServer::close_connection();
        refuse(res, 413, fmt::format("a body is at most {} bytes", MAX_BODY_BYTES));
        return 413;
    });
    server.set_payload_max_length(MAX_BODY_BYTES);
    server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        // Runs for error statuses, including those the library sets itself, such as an unmatched
        // path. A body already there holds a handler's own words and is kept.
        if (res.body.empty()) refuse(res, res.status, res.status == 404 ? "no such thing" : "bad request");
    });

    auto address_allowed = [&server, &store, limits](const httplib::Request& req, httplib::Response& res) {
        // The prefixes "address " and "player " keep the two kinds of limit under separate keys in
        // the one store. On false the refusal is already written, so the caller must just return.
        if (store.allow("address " + server.client_address(req), limits.per_address)) return true;
        res.set_header("Retry-After", "60");
        refuse(res, 429, "too many requests from this address; wait a minute");
        return false;
    };

    server.Post("/v1/players", guarded([&store, address_allowed](const httplib::Request& req, httplib::Response& res) {
                    if (!address_allowed(req, res)) return;
                    // With exceptions off, malformed JSON gives a discarded value that is not an
                    // object, so it is answered with 400 below instead of reaching guarded as a
                    // 503.
                    json body = json::parse(req.body, nullptr, false);
                    if (!body.is_object() || !body.contains("name") || !body["name"].is_string()) {
                        return refuse(res, 400, "send {\"name\": NAME}");
                    }
                    const std::string name = body["name"].get<std::string>();
                    if (!valid_name(name)) return refuse(res, 400, "a name is 3 to 16 of A-Z, 0-9, _ and -");
                    const std::string token = make_token();
                    if (!store.add_player(name, token)) return refuse(res, 409, "that name is taken");
                    // No other route returns the token, so the client has to keep it from this
                    // answer.
                    answer(res, 201, json{{"name", name}, {"token", token}});
                }));

    server.Post("/v1/runs",
                guarded([&store, limits, queued, address_allowed](const httplib::Request& req, httplib::Response& res) {
                    // The address limit comes before authentication, so attempts with a wrong
                    // token count too. The player limit has to wait for the id that authentication
                    // yields.
                    if (!address_allowed(req, res)) return;
                    const std::string name = req.get_header_value("X-Player");
                    const std::string authorization = req.get_header_value("Authorization");
                    const std::string token =
                        authorization.starts_with("Bearer ") ? authorization.substr(7) : std::string();
                    std::optional<long long> player = store.authenticate(name, token);
                    if (!player) return refuse(res, 401, "unknown player or wrong token");
                    if (!store.allow(fmt::format("player {}", *player), limits.per_player)) {
                        res.set_header("Retry-After", "60");
                        return refuse(res, 429, "too many submissions from this player; wait a minute");
                    }
                    auto header = submitted_header(req.body);
                    // The variant holds either the reason for refusal or the parsed header.
                    // refusal points into header, which must stay unchanged while it is used.
                    const std::string* refusal = std::get_if<std::string>(&header);
                    const long long rules = refusal ? 0 : std::get<replay::Header>(header).rules;
                    // A refused run is stored too, with rules 0 and its reason, and still gets an
                    // id and a 202, so the client can look it up like any other.
                    const long long id = store.add_run(*player, req.body, rules,
                                                       refusal ? std::optional<std::string>(*refusal) : std::nullopt);
                    // Called after add_run has returned, so whatever it wakes can find the run; a
                    // refused one has nothing left to judge.
                    if (!refusal) queued();
                    answer(res, 202, json{{"id", id}, {"state", refusal ? "rejected" : "queued"}});
                }));

    server.Get(R"(/v1/runs/(\d{1,18}))", guarded([&store](const httplib::Request& req, httplib::Response& res) {
                   // Eighteen digits at most always fit a long long, so stoll cannot overflow; a
                   // longer id matches no route and gets a 404.
                   std::optional<RunStatus> run = store.run(std::stoll(req.matches[1]));
                   if (!run) return refuse(res, 404, "no such run");
                   answer(res, 200, run_json(*run));
               }));

    server.Get(R"(/v1/runs/(\d{1,18})/journal)", guarded([&store](const httplib::Request& req, httplib::Response& res) {
                   std::optional<std::string> bytes = store.journal(std::stoll(req.matches[1]));
                   if (!bytes) return refuse(res, 404, "no accepted run with that id");
                   res.set_content(*bytes, "application/octet-stream");
               }));

    server.Get(R"(/v1/boards/(\d{1,3}))", guarded([&store](const httplib::Request& req, httplib::Response& res) {
                   auto level = number(req.matches[1].str(), static_cast<long long>(game::LEVEL_COUNT));
                   // The level is part of the path, so a bad one is a 404, while a bad query
                   // parameter is a 400.
                   if (!level) return refuse(res, 404, fmt::format("levels are 1 to {}", game::LEVEL_COUNT));
                   auto rules = parameter(req, "rules", game::RULES_VERSION, 1'000'000);
                   auto from = parameter(req, "from", 1, 1'000'000'000);
                   auto count = parameter(req, "count", 100, MAX_BOARD_COUNT);
                   if (!rules || !from || !count) {
                       return refuse(
                           res, 400,
                           fmt::format("rules, from and count are whole numbers; count at most {}", MAX_BOARD_COUNT));
                   }
                   // The page shows the level as asked, while the store is given one less: board 1
                   // is level 0.
                   res.set_content(board_page(*level, *rules, *from, store.board_size(*level - 1, *rules),
                                              store.board(*level - 1, *rules, *from, *count)),
                                   "application/json");
               }));

    server.Get(R"(/v1/players/([A-Za-z0-9_-]{3,16}))",
               guarded([&store](const httplib::Request& req, httplib::Response& res) {
                   auto found = store.player(req.matches[1]);
                   if (!found) return refuse(res, 404, "no such player");
                   // Made an array at once, so a player without bests gets [] and not null.
                   json bests = json::array();
                   for (const Ranked& b : found->second) {
                       json best = ranked_json(b);
                       best["level"] = b.level + 1;
                       best["rules"] = b.rules;
                       bests.push_back(std::move(best));
                   }
                   answer(res, 200, json{{"name", found->first}, {"bests", bests}});
               }));
}

}  // namespace board
