/*
 * Answers questions about past play from two sources: the records, for wins and bests, and the
 * replays folder, for ranks and the last level played. played_name() is the shared gate for the
 * folder: both scans skip a file whose name it rejects. Folder errors are not reported; they give
 * an empty or shorter result.
 */
#include "guide/progress.h"

#include <string>
#include <system_error>

#include <fmt/format.h>

#include "replay/journal.h"
#include "replay/verdict.h"

namespace guide {

// A record with both fields at zero is what counts as not won.
bool won(const records::Record& record) { return record.time > 0.0f || record.score > 0; }

bool won_any(const records::Records& records) {
    for (const records::Record& r : records) {
        if (won(r)) return true;
    }
    return false;
}

// The first gap wins over `last_played`: with levels 0 and 2 won, it returns 1. The fallback needs
// at least one record.
std::size_t continue_level(const records::Records& records, std::optional<std::size_t> last_played) {
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (!won(records[i])) return i;
    }
    if (last_played && *last_played < records.size()) return *last_played;
    return records.size() - 1;
}

std::string bests_line(const records::Record& r, std::string_view rank) {
    if (!won(r)) return {};
    const std::string ranked = rank.empty() ? std::string() : fmt::format(" (RANK {})", rank);
    // A record may hold a score without a time; the seconds are then left out instead of shown as
    // zero.
    if (r.time > 0.0f) return fmt::format("YOUR BEST {:.2f}S / {} POINTS{}", r.time, r.score, ranked);
    return fmt::format("YOUR BEST {} POINTS{}", r.score, ranked);
}

// Works in two passes so that the costly replay runs at most once per level: the first finds the
// newest fitting journal by its header, the second replays it. If that replay proves nothing, the
// level stays empty and no older journal is tried.
BestRanks best_score_ranks(const std::filesystem::path& dir, const std::atomic<bool>* stop) {
    auto stopped = [&] { return stop && stop->load(); };
    // The newest journal of each level claiming a best score...
    std::array<std::optional<std::pair<std::int64_t, std::string>>, game::LEVEL_COUNT> newest{};
    std::error_code ec;
    std::filesystem::directory_iterator it(dir, ec);
    std::size_t listed = 0;
    // A missing folder sets `ec` and skips the loop. An error on the way ends the listing, and
    // what was found so far is still ranked.
    for (; !ec && it != std::filesystem::directory_iterator() && listed < MAX_LISTED; it.increment(ec), ++listed) {
        if (stopped()) return {};
        const std::string file = it->path().string();
        if (!played_name(it->path().filename().string())) continue;
        std::string bytes;
        if (replay::read_bytes(file, bytes)) continue;
        auto header = replay::decode_header(bytes);
        const replay::Header* h = std::get_if<replay::Header>(&header);
        // The level check must come before `newest` is indexed with it, as the number comes from
        // the file.
        if (!h || !h->best_score || h->result != replay::Result::Won || h->format >= replay::ASSISTED_FORMAT ||
            h->rules != game::RULES_VERSION || !game::level_in_range(h->level)) {
            continue;
        }
        auto& best = newest[h->level];
        if (!best || h->recorded_at > best->first) best = std::make_pair(h->recorded_at, file);
    }
    // ...ranked by what its replay proves.
    BestRanks ranks{};
    for (std::size_t level = 0; level < newest.size(); ++level) {
        if (!newest[level]) continue;
        std::string bytes;
        if (replay::read_bytes(newest[level]->second, bytes)) continue;
        // Asked again just before the replay, the slow step. Stopping here keeps the ranks already
        // found, while a stop in the first pass returns none.
        if (stopped()) break;
        auto judged = replay::verdict(bytes, stop);
        if (const replay::Proven* p = std::get_if<replay::Proven>(&judged)) ranks[level] = game::rank(p->game);
    }
    return ranks;
}

std::string news_line(const records::Record& before, const records::Record& after) {
    if (!won(before)) return "FIRST WIN HERE";
    std::string news;
    // The test against zero keeps a missing time from passing as a faster one.
    if (after.time > 0.0f && after.time < before.time) {
        news = fmt::format("NEW BEST TIME {:.2f}S (WAS {:.2f}S)", after.time, before.time);
    }
    if (after.score > before.score) {
        if (!news.empty()) news += " / ";
        news += fmt::format("NEW BEST SCORE {} (WAS {})", after.score, before.score);
    }
    if (news.empty()) news = fmt::format("TO BEAT: {:.2f}S / {} POINTS", before.time, before.score);
    return news;
}

std::optional<PlayedName> played_name(std::string_view name) {
    // "L" digit "-" 8 digits "-" 6 digits "-"
    constexpr std::size_t WHEN_AT = 3;
    constexpr std::size_t WHEN_LENGTH = 15;
    // The length test comes first because the fixed positions up to index 18 are read below.
    if (name.size() < WHEN_AT + WHEN_LENGTH + 1 || name[0] != 'L' || name[2] != '-') return std::nullopt;
    // File names count levels from 1 and the result from 0, so "L3-" gives 2. Refusing anything
    // below '1' keeps the subtraction from going negative.
    if (name[1] < '1' || !game::level_in_range(static_cast<std::size_t>(name[1] - '1'))) return std::nullopt;
    const std::string_view when = name.substr(WHEN_AT, WHEN_LENGTH);
    // Checks the shape only: digits around a dash at index 8, not whether the date exists.
    for (std::size_t i = 0; i < when.size(); ++i) {
        const bool dash = i == 8;
        if (dash ? when[i] != '-' : (when[i] < '0' || when[i] > '9')) return std::nullopt;
    }
    if (name[WHEN_AT + WHEN_LENGTH] != '-') return std::nullopt;
    if (!name.ends_with(".ossrep")) return std::nullopt;
    return PlayedName{static_cast<std::size_t>(name[1] - '1'), when};
}

std::optional<std::size_t> last_played_level(const std::filesystem::path& dir) {
    std::error_code ec;
    std::filesystem::directory_iterator it(dir, ec);
    if (ec) return std::nullopt;
    std::optional<std::size_t> level;
    std::string latest;
    std::size_t listed = 0;
    for (; it != std::filesystem::directory_iterator() && listed < MAX_LISTED; it.increment(ec), ++listed) {
        if (ec) break;
        const std::string name = it->path().filename().string();
        const std::optional<PlayedName> played = played_name(name);
        // Fixed-width digits make text order the same as time order. On a tie the entry listed
        // later wins.
        if (!played || played->when < latest) continue;
        // Copied because `when` views `name`, which ends with this iteration.
        latest = std::string(played->when);
        level = played->level;
    }
    return level;
}

}  // namespace guide
