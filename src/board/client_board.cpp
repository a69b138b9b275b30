/*
 * Fetches a board's page, checks the fields it uses and either prints the list or turns it into
 * the card's view. For the card, leaderboard_view fetches the page and then the player's own row;
 * with both in hand it writes the view to a cache file and returns it. If either fails, it returns
 * the last view read from that file, with the reason attached. The same name and time checks are
 * applied to the board's entries and to the cached rows. Levels are 1-based towards the board and
 * 0-based in leaderboard_view.
 */
#include "board/client_board.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "board/client_request.h"
#include "common/durable_file.h"
#include "game/rules.h"

namespace board_client {

namespace {

using nlohmann::json;

constexpr long long TOP = 10;

// Tests length and characters: "19.94" passes, while "" and "-1.0" do not. The cast is needed
// because isdigit is undefined for negative char values.
bool shown_time(const std::string& time) {
    return !time.empty() && time.size() <= 12 &&
           std::all_of(time.begin(), time.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)) || c == '.'; });
}

// Callers pass value(key, json()), so a missing key arrives as null and fails like a wrong type.
// 20 passes; 20.0 and "20" do not.
bool whole(const json& v) { return v.is_number_integer(); }

// Text this client wrote itself, but read back from a file anyone could edit.
bool scene_unsafe(const std::string& text) {
    // True as soon as one byte lies outside printable ASCII (0x20 to 0x7E), so control characters
    // and the bytes of multi-byte UTF-8 characters are caught.
    return !std::all_of(text.begin(), text.end(), [](char c) { return c >= ' ' && c < 0x7F; });
}

}  // namespace

// Other code leans on this set: without slashes a name can be put in a request path, and without
// blanks it stays one word in a cache line.
bool board_name(const std::string& name) {
    return name.size() >= 3 && name.size() <= 16 && std::all_of(name.begin(), name.end(), [](char c) {
               return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
           });
}

std::variant<Page, std::string> read_page(const std::string& body) {
    const json page = json::parse(body, nullptr, false);
    const std::string garbage = "the board's page is not one";
    // is_object() has to come first, since value() throws on anything that is not an object.
    if (!page.is_object() || !whole(page.value("level", json())) || !whole(page.value("rules", json())) ||
        !page.contains("entries") || !page["entries"].is_array()) {
        return garbage;
    }
    // Unlike level and rules, a missing or odd total does not refuse the page; it counts as 0.
    const long long total = whole(page.value("total", json())) ? page["total"].get<long long>() : 0;
    Page out{page["level"].get<long long>(), page["rules"].get<long long>(), total, {}};
    for (const json& e : page["entries"]) {
        // One bad entry refuses the whole page rather than being skipped, so a list never shows
        // with a gap in it. A name "al", being two characters long, is enough.
        if (!e.is_object() || !whole(e.value("rank", json())) || !whole(e.value("score", json())) ||
            !whole(e.value("run", json())) || !e.value("name", json()).is_string() ||
            !e.value("time", json()).is_string()) {
            return garbage;
        }
        Entry entry{e["rank"].get<long long>(), e["name"].get<std::string>(), e["time"].get<std::string>(),
                    e["score"].get<long long>(), e["run"].get<long long>()};
        if (!board_name(entry.name) || !shown_time(entry.time)) return garbage;
        out.entries.push_back(std::move(entry));
    }
    return out;
}

std::variant<Page, std::string> fetch_board(const std::string& server, long long level, long long rules,
                                            long long from, long long count, const std::atomic<bool>* abandon) {
    Call call = get(fmt::format("/v1/boards/{}?rules={}&from={}&count={}", level, rules, from, count));
    // The flag is passed by pointer, so it must outlive the request.
    call.abandon = abandon;
    std::variant<Answer, std::string> got = request(server, call);
    if (auto* error = std::get_if<std::string>(&got)) return *error;
    const Answer& answer = std::get<Answer>(got);
    if (answer.status != 200) return refusal_words(answer);
    return read_page(answer.body);
}

std::optional<std::string> run_leaderboard(long long level, const std::string& server) {
    std::variant<Page, std::string> got = fetch_board(server, level, game::RULES_VERSION, 1, TOP);
    if (auto* error = std::get_if<std::string>(&got)) return fmt::format("--leaderboard {}: {}", level, *error);
    const Page& page = std::get<Page>(got);
    std::string text = fmt::format("LEADERBOARD level={} rules={}\n", page.level, page.rules);
    for (const Entry& e : page.entries) text += fmt::format("{} {} {} {}\n", e.rank, e.name, e.time, e.score);
    // The flush is part of the check: output is buffered, so a full disk or closed pipe may show
    // up only then.
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
        return std::string("could not write to standard output");
    }
    return std::nullopt;
}

}  // namespace board_client

namespace board_client {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr std::size_t MAX_CACHE_BYTES = 16u << 10;
// The board is asked for this many rows, and the limit is applied again when filling a view, as an
// answer or an edited cache could hold more.
constexpr std::size_t TOP_ROWS = static_cast<std::size_t>(TOP);
const common::FileKind BOARD_LIST{"board list", MAX_CACHE_BYTES, nullptr};

// The cache of one board: "L1-r2-<server's hash>.txt" in `dir`.
fs::path cache_file(const fs::path& dir, const std::string& server, std::size_t level) {
    // Hashing keeps the address's slashes and colons out of the file name; the unsigned product
    // wraps at 32 bits, as FNV-1a expects. Level 0 under rules 8 gives "L1-r8-" and eight hex
    // digits. With the rules version in the name, a list made under other rules is not picked up.
    std::uint32_t h = 2166136261u;  // FNV-1a of the address: one file per board
    for (unsigned char c : plain_server(server)) h = (h ^ c) * 16777619u;
    return dir / fmt::format("L{}-r{}-{:08x}.txt", level + 1, game::RULES_VERSION, h);
}

// The field order must match the extraction in read_cache, which splits at blanks.
std::string row_line(const char* tag, const play::BoardRow& r) {
    return fmt::format("{} {} {} {} {}\n", tag, r.rank, r.name, r.time, r.score);
}

// The cache as written by `keep`; whatever is not a line of it is dropped.
play::BoardView read_cache(const fs::path& file) {
    play::BoardView v;
    std::ifstream in(file, std::ios::binary);
    std::string line;
    std::size_t read = 0;
    // The extra 1 stands for the newline. Reading ends at the line that takes the sum past the
    // limit; a missing file ends it at once and gives an empty view.
    while (std::getline(in, line) && (read += line.size() + 1) <= MAX_CACHE_BYTES) {
        std::istringstream words(line);
        std::string tag;
        words >> tag;
        if (tag == "fetched") {
            // Takes the rest of the line, because the date has blanks in it: "2026-12-19 14:40
            // UTC" is 20 characters, well inside the 40 allowed.
            std::getline(words >> std::ws, v.fetched);
            if (v.fetched.size() > 40 || scene_unsafe(v.fetched)) v.fetched.clear();
        } else if (tag == "board") {
            words >> v.rules >> v.total;
        } else if (tag == "top" || tag == "own") {
            play::BoardRow r;
            if (!(words >> r.rank >> r.name >> r.time >> r.score) || !board_name(r.name) || !shown_time(r.time)) continue;
            if (tag == "own") {
                v.own = r;
            } else if (v.top.size() < TOP_ROWS) {
                v.top.push_back(r);
            }
        }
    }
    return v;
}

void keep(const fs::path& file, const play::BoardView& v) {
    std::string text = fmt::format("fetched {}\nboard {} {}\n", v.fetched, v.rules, v.total);
    for (const play::BoardRow& r : v.top) text += row_line("top", r);
    if (v.own) text += row_line("own", *v.own);
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    // A failed write is reported but not returned: the fresh view can still be shown, and just the
    // offline copy is lacking.
    if (auto failure = common::replace_file(file, text, BOARD_LIST)) fmt::print(stderr, "board list not kept: {}\n", *failure);
}

std::string now_utc() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&t, &tm);
    // tm_year counts from 1900 and tm_mon from 0, so 126 and 11 print as 2026-12.
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02} UTC", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                       tm.tm_min);
}

// The player's best on `level` under this build's rules, from their page.
std::variant<std::optional<play::BoardRow>, std::string> own_row(const std::string& server, long long level,
                                                                 const std::string& name,
                                                                 const std::atomic<bool>* abandon) {
    // An empty or impossible name is no error: there is no own row, and no request is made with it
    // in the path.
    if (!board_name(name)) return std::optional<play::BoardRow>();
    Call call = get("/v1/players/" + name);
    call.abandon = abandon;
    std::variant<Answer, std::string> got = request(server, call);
    if (auto* error = std::get_if<std::string>(&got)) return *error;
    const Answer& answer = std::get<Answer>(got);
    // An unknown player is a plain "no row". Returned as an error, it would make leaderboard_view
    // drop a good page for the cached one.
    if (answer.status == 404) return std::optional<play::BoardRow>();
    if (answer.status != 200) return refusal_words(answer);
    const json page = json::parse(answer.body, nullptr, false);
    if (!page.is_object() || !page.value("bests", json()).is_array()) return std::string("the board's page is not one");
    for (const json& b : page["bests"]) {
        // The player's page may list bests for other levels and rules; the first entry matching
        // both is used.
        if (!b.is_object() || b.value("level", 0LL) != level || b.value("rules", 0LL) != game::RULES_VERSION) continue;
        play::BoardRow r{b.value("rank", 0LL), name, b.value("time", std::string()), b.value("score", 0LL)};
        if (!shown_time(r.time)) return std::string("the board's page is not one");
        return std::optional<play::BoardRow>(r);
    }
    return std::optional<play::BoardRow>();
}

}  // namespace

play::BoardView leaderboard_view(const std::string& server, std::size_t level, const std::string& name,
                                 const fs::path& cache_dir, const std::atomic<bool>* abandon) {
    const fs::path file = cache_file(cache_dir, server, level);
    const long long board = static_cast<long long>(level) + 1;
    std::string why;
    if (auto refused = refused_server(server)) why = *refused;
    if (why.empty()) {
        std::variant<Page, std::string> page = fetch_board(server, board, game::RULES_VERSION, 1, TOP, abandon);
        // When the page failed, the empty string merely fills the variant and the second request
        // is skipped; the reason below is then taken from `page`.
        std::variant<std::optional<play::BoardRow>, std::string> own =
            std::holds_alternative<Page>(page) ? own_row(server, board, name, abandon) : std::string();
        if (std::holds_alternative<Page>(page) && std::holds_alternative<std::optional<play::BoardRow>>(own)) {
            const Page& p = std::get<Page>(page);
            play::BoardView v{p.rules, p.total, {}, std::get<std::optional<play::BoardRow>>(own), now_utc(), {}};
            for (const Entry& e : p.entries) {
                if (v.top.size() < TOP_ROWS) v.top.push_back({e.rank, e.name, e.time, e.score});
            }
            keep(file, v);
            return v;
        }
        why = std::holds_alternative<std::string>(page) ? std::get<std::string>(page) : std::get<std::string>(own);
    }
    play::BoardView last = read_cache(file);
    // An offline view carries a non-empty reason even when the failure came with no words.
    last.offline = why.empty() ? std::string("the board cannot be reached") : why;
    return last;
}

}  // namespace board_client
