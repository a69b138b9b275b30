/*
 * Runs the leaderboard card from request to drawn rows. Opening drops the old view and starts a
 * fetch; the result is picked up by `screen`, so the waiting row stays until the card is drawn
 * again. `screen` also stores how many rows it built, and moving, selecting and activating work
 * against that count, that is, the list as last drawn.
 */
#include "play/leaderboard.h"

#include <algorithm>

#include <fmt/core.h>

namespace play {

void LeaderboardCard::open(const std::string& server, std::size_t level, const std::string& name,
                           const std::filesystem::path& cache_dir) {
    open_ = true;
    level_ = level;
    selected_ = 0;
    first_ = 0;
    view_.reset();
    const BoardCalls& calls = board_calls();
    if (!calls.fetch_board) {
        view_ = BoardView{};
        view_->offline = "THIS BUILD HAS NO BOARD CLIENT";
        return;
    }
    // Everything is captured by value, since the parameters are references and the call may run
    // after `open` has returned.
    fetch_.start([server, level, name, cache_dir, call = calls.fetch_board](const std::atomic<bool>* abandon) {
        return call(server, level, name, cache_dir, abandon);
    });
}

void LeaderboardCard::move(int delta) {
    const std::size_t n = std::max<std::size_t>(rows_, 1);
    // Adding `n` keeps the unsigned sum from going below zero, so the selection wraps: with 5
    // rows, -1 from row 0 gives (0 + 5 + 4) % 5 = 4, the BACK row.
    selected_ = (selected_ + n + static_cast<std::size_t>(delta + static_cast<int>(n))) % n;
}

bool LeaderboardCard::select(std::size_t index) {
    if (index >= rows_) return false;
    selected_ = index;
    return true;
}

bool LeaderboardCard::activate() {
    if (selected_ + 1 != rows_) return false;  // only BACK does something
    close();
    return true;
}

scene::OptionsScreen LeaderboardCard::screen(std::size_t visible_rows) {
    if (std::optional<BoardView> done = fetch_.take()) view_ = std::move(*done);
    scene::OptionsScreen o;
    o.heading = fmt::format("LEADERBOARD LEVEL {}", level_ + 1);
    const auto entry = [](const BoardRow& r, std::string_view who) {
        return scene::OptionsScreen::Row{fmt::format("{}{:>4}  {}", who, r.rank, r.name),
                                         fmt::format("{}  {:>7}", r.time, r.score)};
    };
    if (!view_) {
        o.rows.push_back({"FETCHING...", ""});
    } else {
        const BoardView& v = *view_;
        if (!v.offline.empty()) {
            o.rows.push_back({"OFFLINE: " + shown_words(v.offline), ""});
            o.rows.push_back({v.fetched.empty() ? "NO LIST FETCHED YET" : "LAST LIST FETCHED " + v.fetched, ""});
        } else {
            o.rows.push_back({"FETCHED " + v.fetched, ""});
        }
        if (v.rules > 0) {
            o.rows.push_back({fmt::format("RULES {}: {} PLAYER{}", v.rules, v.total, v.total == 1 ? "" : "S"), ""});
        }
        for (const BoardRow& r : v.top) o.rows.push_back(entry(r, ""));
        if (v.own) o.rows.push_back(entry(*v.own, "YOU "));
    }
    o.rows.push_back({"BACK", ""});
    rows_ = o.rows.size();
    // The fetched list can have fewer rows than the one drawn before it.
    selected_ = std::min(selected_, rows_ - 1);
    if (visible_rows > 0) {
        first_ = std::min(first_, selected_);
        // Scrolls just far enough to show the selection: row 7 with 5 visible rows moves `first_`
        // from 0 to 3.
        if (selected_ >= first_ + visible_rows) first_ = selected_ + 1 - visible_rows;
    }
    o.selected = selected_;
    o.first = first_;
    o.footer = "UP/DOWN SCROLL   ESC BACK";
    return o;
}

}  // namespace play
