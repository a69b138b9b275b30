#include "board/client_board.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "board/client_request.h"
#include "game/rules.h"

namespace board_client {

namespace {

using nlohmann::json;

constexpr long long TOP = 10;

bool shown_time(const std::string& time) {
    return !time.empty() && time.size() <= 12 &&
           std::all_of(time.begin(), time.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)) || c == '.'; });
}

bool whole(const json& v) { return v.is_number_integer(); }

}  // namespace

bool board_name(const std::string& name) {
    return name.size() >= 3 && name.size() <= 16 && std::all_of(name.begin(), name.end(), [](char c) {
               return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
           });
}

std::variant<Page, std::string> read_page(const std::string& body) {
    const json page = json::parse(body, nullptr, false);
    const std::string garbage = "the board's page is not one";
    if (!page.is_object() || !whole(page.value("level", json())) || !whole(page.value("rules", json())) ||
        !page.contains("entries") || !page["entries"].is_array()) {
        return garbage;
    }
    const long long total = whole(page.value("total", json())) ? page["total"].get<long long>() : 0;
    Page out{page["level"].get<long long>(), page["rules"].get<long long>(), total, {}};
    for (const json& e : page["entries"]) {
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
                                            long long from, long long count) {
    const Call call = get(fmt::format("/v1/boards/{}?rules={}&from={}&count={}", level, rules, from, count));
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
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
        return std::string("could not write to standard output");
    }
    return std::nullopt;
}

}  // namespace board_client
