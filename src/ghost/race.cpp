/*
 * Compares a live run with a recorded best run at equal game time. best_run_from replays a journal
 * once and hands back its splits with it; GhostRace shares that run read-only and plays it again,
 * frame by frame, through its own game and cursor. start sets the level that later calls compare
 * against, after_update belongs after each live update because new milestones are timed at the
 * clock it is given, and view reads the state without changing it.
 */
#include "ghost/race.h"

#include <utility>

#include "game/rules.h"
#include "replay/verdict.h"

namespace ghost {
namespace {

// Every journal is cut at a level start; a race starts the ghost there too.
void reset_ghost(GhostRace& race, std::size_t level) {
    // Cursor and game are reset together, because a place in the journal only fits the game that
    // its earlier frames produced.
    race.cursor = replay::Cursor{};
    race.ghost = game::Game::for_level(level);
    race.ghost.begin();
}

}  // namespace

RunSplits replay_splits(const replay::Journal& journal, std::size_t level) {
    RunSplits splits = start_splits(level);
    replay::Cursor cursor;
    game::Game game = game::Game::for_level(level);
    while (replay::step_frame(journal, cursor, game)) splits.note(game);
    return splits;
}

std::optional<BestRun> best_run_from(replay::Journal journal, std::size_t level, replay::StopFlag stop) {
    const replay::Header& h = journal.header;
    // The header is compared first, so a journal that cannot qualify costs no replay.
    if (h.rules != game::RULES_VERSION || h.result != replay::Result::Won || h.level != level) {
        return std::nullopt;
    }
    // The whole run once, headless: it must prove its header, a win of this
    // level, bit for bit; its splits are taken on the way.
    RunSplits splits = start_splits(level);
    auto judged = replay::verdict(journal, stop, [&](const game::Game& after) { splits.note(after); });
    const auto* proven = std::get_if<replay::Proven>(&judged);
    if (!proven || proven->game.run.level != level) return std::nullopt;
    // h refers into journal, so nothing may read it after this move.
    return BestRun{std::move(journal), splits};
}

void GhostRace::start(std::size_t level) {
    live = start_splits(level);
    last_split.reset();
    reset_ghost(*this, level);
}

void GhostRace::set_best(std::shared_ptr<const BestRun> run) {
    best = std::move(run);
    // The ghost goes back to its start even when the live run is under way; if the levels match,
    // the next after_update plays the journal up to the live clock in one call.
    reset_ghost(*this, live.level);
}

void GhostRace::after_update(const game::Game& now) {
    const game::Passed fresh = live.note(now);
    // Several milestones can pass in one update; with fresh positions 1 and 2, position 2 becomes
    // the latest split.
    if (fresh.count > 0) last_split = fresh.index[fresh.count - 1];
    if (!best || best->splits.level != now.run.level) return;
    // Stepped even while hidden, so turning it back on finds it in its place.
    while (ghost.run.clock < now.run.clock && replay::step_frame(best->journal, cursor, ghost)) {
    }
}

void GhostRace::passed_before(const game::MilestoneClocks& passed_at) {
    for (std::size_t i = 0; i < live.ms.size(); ++i) {
        if (passed_at[i] && !live.ms[i]) live.ms[i] = clock_ms(*passed_at[i]);
    }
    last_split = live.last_passed();
}

std::size_t GhostRace::ghost_milestones() const {
    if (!best) return 0;
    std::size_t n = 0;
    for (const game::MilestoneEntry& e : game::level_milestones(ghost.run.level)) {
        if (game::passed(ghost, e.milestone)) ++n;
    }
    return n;
}

scene::RaceView GhostRace::view(const game::Game& now, const SplitsBook& book) const {
    scene::RaceView out;
    const bool racing = best && best->splits.level == now.run.level && live.level == now.run.level;
    if (racing && ghost_enabled) {
        out.ghost = &ghost;
        std::size_t mine = 0;
        for (const auto& ms : live.ms) mine += ms ? 1 : 0;
        // Equal counts do not put the ghost ahead: 2 against 2 gives false, 3 against 2 gives
        // true.
        out.ghost_ahead = ghost_milestones() > mine;
    }
    const auto list = game::level_milestones(now.run.level);
    if (last_split && live.level == now.run.level && live.ms[*last_split]) {
        scene::RaceView::Split split;
        split.name = game::milestone_name(list[*last_split].milestone, now.run.level);
        split.ms = *live.ms[*last_split];
        if (racing) split.delta = split_delta(live, best->splits, *last_split);
        out.split = split;
    }
    if (now.run.phase == game::Phase::Won && live.level == now.run.level) {
        for (std::size_t i = 0; i < list.size() && i < out.rows.size(); ++i) {
            scene::SplitRow& row = out.rows[i];
            row.name = game::milestone_name(list[i].milestone, now.run.level);
            row.ms = live.ms[i];
            if (racing) row.best = best->splits.ms[i];
        }
        out.row_count = std::min(list.size(), out.rows.size());
        out.sum_of_best = book.sum_of_best(now.run.level);
    }
    return out;
}

}  // namespace ghost
