// Racing the best run: the ghost and the split times of a live run.
//
// The best run of a level is its fastest won journal recorded with this
// build's rules. Its ghost is a `Game` of its own, stepped from the journal:
// after every live frame the journal's frames are played until the ghost's
// clock reaches the live clock, so the two runs are compared at the same game
// time whatever the frame rates of the two sessions; once the journal is
// played out the ghost stays where its run ended. The ghost never touches the
// live game: it has no collision and no sound, and the live game's state and
// hash are the same with or without it.
//
// The best run's split times are worked out once, when it is loaded, by
// replaying its journal headless, so the live run's difference is known at
// each milestone before the ghost gets there.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>

#include "game/game.h"
#include "ghost/splits.h"
#include "replay/journal.h"
#include "replay/verdict.h"
#include "scene/race.h"

namespace ghost {

// A level's best run, ready to race: its journal and its splits.
struct BestRun {
    replay::Journal journal;
    RunSplits splits;
};

// The best run from a journal: only a won run of `level` recorded with this
// build's rules whose journal proves its header (replay/verdict.h); nothing
// otherwise, and nothing once `stop` is raised (polled every frame).
std::optional<BestRun> best_run_from(replay::Journal journal, std::size_t level, replay::StopFlag stop = nullptr);

// The splits a journal's run passes, replayed headless.
RunSplits replay_splits(const replay::Journal& journal, std::size_t level);

// The race beside one live run. Owned by the window app; pure (no SDL, no
// GL, no files).
struct GhostRace {
    bool ghost_enabled = true;              // the H key and the ghost setting
    std::shared_ptr<const BestRun> best;    // of the level now played; none: no ghost
    game::Game ghost;                       // the best run at the live clock
    replay::Cursor cursor;                  // where the ghost stands in its journal
    RunSplits live;                         // the live run's splits
    std::optional<std::size_t> last_split;  // position of the live run's latest split

    // A live fight of `level` starts (or restarts): the live splits empty,
    // the ghost back at its journal's start.
    void start(std::size_t level);
    // The best run to race on its level (none: no ghost, no differences).
    void set_best(std::shared_ptr<const BestRun> run);
    // After every live update: the live run's new milestones are timed and
    // the ghost is stepped to the live clock.
    void after_update(const game::Game& live);
    // Milestones the live run passed before its first shown frame (a "--time"
    // advance), timed when each happened rather than when the frames begin.
    void passed_before(const game::MilestoneClocks& passed_at);

    bool has_ghost() const { return best != nullptr && ghost_enabled; }
    // How many of the level's milestones the ghost has passed by now.
    std::size_t ghost_milestones() const;
    // What the frame shows of the race beside the live game `live`; a won
    // run gets the splits table, with the sum of the best segments in `book`.
    // The view points into this race: it lives as long as the race is unchanged.
    scene::RaceView view(const game::Game& live, const SplitsBook& book) const;
};

}  // namespace ghost
