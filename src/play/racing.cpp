/*
 * Runs the races of free play and keeps their results. Worker jobs load best runs into
 * mutex-guarded boxes, and the frame loop collects them in level_start and after_update, so the
 * races themselves are touched only by the frame loop. `assisted` selects, through kept(), which
 * book and best runs a fight uses, so it must be set before level_start. `run_over` lets each run
 * be counted once, until level_start clears it.
 */
#include "play/racing.h"

#include <utility>

#include <fmt/core.h>

#include "replay/library.h"

namespace play {

namespace {

// Reads a splits file into `kept` (a problem with it is one line on standard error).
void open_book(Kept& kept, std::optional<std::filesystem::path> file) {
    kept.book_file = std::move(file);
    // Without a file the book still works in memory, and offer_segments saves nothing.
    if (!kept.book_file) return;
    ghost::Parsed read = ghost::load(*kept.book_file);
    if (!read.problem.empty()) {
        fmt::print(stderr, "splits file {}: {}\n", kept.book_file->string(), read.problem);
    }
    kept.book = std::move(read.book);
    // What could be read of a newer file is used, but offer_segments will not write over it.
    kept.book_writable = !read.newer;
}

// A best run that arrived takes a level's place unless the one there is
// faster (a win played while the file was loading; on a tie the newer one
// counts, as in the replays folder).
void take_faster(BestRuns& arrived, BestRuns& best) {
    for (std::size_t l = 0; l < best.size(); ++l) {
        auto run = std::move(arrived[l]);
        arrived[l].reset();
        if (run && (!best[l] || run->journal.header.clock < best[l]->journal.header.clock)) best[l] = std::move(run);
    }
}

}  // namespace

void Racing::open(const std::optional<std::filesystem::path>& replays_dir,
                  std::optional<std::filesystem::path> splits_file, replay::Worker& worker) {
    active = true;
    // Goes before the plain book, because the next line moves `splits_file` away.
    open_book(with_assists, splits_file ? std::optional(ghost::assisted_splits_beside(*splits_file)) : std::nullopt);
    open_book(plain, std::move(splits_file));
    if (!replays_dir) return;
    for (const replay::Fight kind : {replay::Fight::Plain, replay::Fight::Assisted}) {
        for (std::size_t level = 0; level < game::LEVEL_COUNT; ++level) {
            // The job owns copies of the directory and of the pointer to the box, so it uses
            // nothing of this Racing while it runs.
            worker.submit([dir = *replays_dir, level, kind, box = arrivals, stop = worker.stop_flag()] {
                const auto file = replay::fastest_win(dir, level, stop, kind);
                if (!file) return;
                auto read = replay::read_file(file->string());
                auto* journal = std::get_if<replay::Journal>(&read);
                if (!journal) return;
                // A journal of other rules, or one that no longer proves its
                // win, races nothing, and says nothing about it.
                auto run = ghost::best_run_from(std::move(*journal), level, stop);
                if (!run) return;
                // Locked only to store the result: the file is read and checked before this, so
                // the frame loop never waits for that work.
                std::lock_guard lock(box->mutex);
                (kind == replay::Fight::Assisted ? box->assisted : box->plain)[level] =
                    std::make_shared<const ghost::BestRun>(std::move(*run));
            });
        }
    }
}

void Racing::take_arrivals(std::size_t level) {
    {
        std::lock_guard lock(arrivals->mutex);
        take_faster(arrivals->plain, plain.best);
        take_faster(arrivals->assisted, with_assists.best);
    }
    const BestRuns& best = kept().best;
    // Compares pointers, so a run already being raced is not set again.
    if (level < best.size() && race.best != best[level]) race.set_best(best[level]);
}

void Racing::level_start(std::size_t level) {
    if (!active) return;
    run_over = false;
    race.start(level);
    // With no best set, take_arrivals hands over this level's run even if it is the one raced
    // before, and leaves none if the level has none.
    race.best.reset();
    take_arrivals(level);
    world.start(level);
    // A world run of the same level is kept over a restart.
    if (world.best && world.best->journal.header.level != level) world.set_best(nullptr);
}

void Racing::take_world_arrival(std::size_t level) {
    std::lock_guard lock(world_arrival->mutex);
    if (!world_arrival->run) return;
    if (world_arrival->run->journal.header.level == level) {
        world.set_best(std::move(world_arrival->run));
        world_name = world_arrival->name;
    }
    // A run for another level is dropped, so one that arrives after a level switch is never raced.
    world_arrival->run.reset();
}

void Racing::after_update(const game::Game& game) {
    if (!active) return;
    // Looks only while there is nothing to race. A faster run that arrives later waits in the box
    // for the next level_start, so the ghost does not change in the middle of a fight.
    if (!race.best) take_arrivals(game.run.level);
    race.after_update(game);
    if (!world.best) take_world_arrival(game.run.level);
    if (world.best) world.after_update(game);
}

void Racing::advanced(const game::MilestoneClocks& passed_at) {
    if (active) race.passed_before(passed_at);
}

void Racing::offer_segments(replay::Worker& worker) {
    if (!active || practice || run_over) return;
    run_over = true;
    Kept& k = kept();
    // note_run comes first so that the book in memory improves even when it has no file or may not
    // be written.
    if (k.book.note_run(race.live) && k.book_file && k.book_writable) {
        // The job saves a copy of the book, which the frame loop may go on changing meanwhile.
        worker.submit([file = *k.book_file, saved = k.book] {
            if (auto failure = ghost::save(file, saved)) {
                fmt::print(stderr, "Could not save splits: {}\n", *failure);
            }
        });
    }
}

void Racing::run_ended(const game::Game& game, const std::optional<replay::Journal>& journal,
                       replay::Worker& worker) {
    if (!active || run_over || game.run.phase == game::Phase::Fight || game.run.phase == game::Phase::Title) return;
    // Must come before `run_over` is set, since offer_segments returns at once when it is. The
    // line after it covers practice, where offer_segments leaves the flag alone.
    offer_segments(worker);
    run_over = true;
    BestRuns& best = kept().best;
    if (practice || game.run.phase != game::Phase::Won || !journal || game.run.level >= best.size()) return;
    const std::shared_ptr<const ghost::BestRun>& old = best[game.run.level];
    // The same rule as the replays folder's: the shortest time, the newest of equals.
    if (old && journal->header.clock > old->journal.header.clock) return;
    // Uses the splits just timed live, so this win needs no replay. It is raced from the next
    // level_start.
    best[game.run.level] = std::make_shared<const ghost::BestRun>(ghost::BestRun{*journal, race.live});
}

scene::RaceView Racing::view(const game::Game& game) const {
    if (!active || game.run.phase == game::Phase::Title) return scene::RaceView{};
    scene::RaceView v = race.view(game, kept().book);
    if (world.has_ghost() && !assisted && game.run.phase == game::Phase::Fight) {
        // Points into this Racing, so the view must not outlive it.
        v.world_ghost = &world.ghost;
        v.world_name = world_name;
    }
    return v;
}

}  // namespace play
