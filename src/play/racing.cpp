#include "play/racing.h"

#include <utility>

#include <fmt/core.h>

#include "replay/library.h"

namespace play {

void Racing::open(const std::optional<std::filesystem::path>& replays_dir,
                  std::optional<std::filesystem::path> splits_file, replay::Worker& worker) {
    active = true;
    book_file = std::move(splits_file);
    if (book_file) {
        ghost::Parsed read = ghost::load(*book_file);
        if (!read.problem.empty()) {
            fmt::print(stderr, "splits file {}: {}\n", book_file->string(), read.problem);
        }
        book = std::move(read.book);
        book_writable = !read.newer;
    }
    if (!replays_dir) return;
    for (std::size_t level = 0; level < game::LEVEL_COUNT; ++level) {
        worker.submit([dir = *replays_dir, level, box = arrivals, stop = worker.stop_flag()] {
            const auto file = replay::fastest_win(dir, level, stop);
            if (!file) return;
            auto read = replay::read_file(file->string());
            auto* journal = std::get_if<replay::Journal>(&read);
            if (!journal) return;
            // A journal of other rules, or one that no longer proves its
            // win, races nothing, and says nothing about it.
            auto run = ghost::best_run_from(std::move(*journal), level, stop);
            if (!run) return;
            std::lock_guard lock(box->mutex);
            box->runs[level] = std::make_shared<const ghost::BestRun>(std::move(*run));
        });
    }
}

void Racing::take_arrivals(std::size_t level) {
    std::lock_guard lock(arrivals->mutex);
    for (std::size_t l = 0; l < best.size(); ++l) {
        auto arrived = std::move(arrivals->runs[l]);
        arrivals->runs[l].reset();
        // A win played while the file was loading is kept unless the file's
        // is faster (on a tie the newer one counts, as in the replays folder).
        if (arrived && (!best[l] || arrived->journal.header.clock < best[l]->journal.header.clock)) {
            best[l] = std::move(arrived);
        }
    }
    if (level < best.size() && race.best != best[level]) race.set_best(best[level]);
}

void Racing::level_start(std::size_t level) {
    if (!active || assisted) return;
    run_over = false;
    race.start(level);
    race.best.reset();
    take_arrivals(level);
}

void Racing::after_update(const game::Game& game) {
    if (!active || assisted) return;
    if (!race.best) take_arrivals(game.run.level);
    race.after_update(game);
}

void Racing::offer_segments(replay::Worker& worker) {
    if (!active || assisted || practice || run_over) return;
    run_over = true;
    if (book.note_run(race.live) && book_file && book_writable) {
        worker.submit([file = *book_file, saved = book] {
            if (auto failure = ghost::save(file, saved)) {
                fmt::print(stderr, "Could not save splits: {}\n", *failure);
            }
        });
    }
}

void Racing::run_ended(const game::Game& game, const std::optional<replay::Journal>& journal,
                       replay::Worker& worker) {
    if (!active || assisted || run_over || game.run.phase == game::Phase::Fight || game.run.phase == game::Phase::Title) return;
    offer_segments(worker);
    run_over = true;
    if (practice || game.run.phase != game::Phase::Won || !journal || game.run.level >= best.size()) return;
    const std::shared_ptr<const ghost::BestRun>& old = best[game.run.level];
    // The same rule as the replays folder's: the shortest time, the newest of equals.
    if (old && journal->header.clock > old->journal.header.clock) return;
    best[game.run.level] = std::make_shared<const ghost::BestRun>(ghost::BestRun{*journal, race.live});
}

scene::Race Racing::view(const game::Game& game) const {
    if (!active || assisted || game.run.phase == game::Phase::Title) return scene::Race{};
    return race.view(game, book);
}

}  // namespace play
