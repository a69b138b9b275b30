/*
 * Keeps up to two journals, one for the current attempt and one for the whole run, and passes each
 * game event to whichever is open. Closing a journal takes it out of its writer, stamps its header
 * on the calling thread and moves it into a worker job. The jobs capture copies rather than this
 * object, so play can go on while they write.
 */
#include "play/recording.h"

#include <ctime>

#include <fmt/core.h>

#include "common/result.h"
#include "replay/library.h"

namespace play {

void Recording::start_session() {
    if (record_file) session.emplace(replay::Header{});
}

void Recording::begin_attempt() {
    // Emplacing over an attempt still open would drop it unsaved, so end_attempt has to come
    // first.
    if (replays_dir) attempt.emplace(replay::Header{});
}

void Recording::end_attempt(const game::Game& game, replay::Result result, bool best_score, bool best_time,
                            replay::Worker& worker, std::optional<float> time_to_beat) {
    if (!attempt) return;
    replay::Journal journal = attempt->finish(game, result);
    // Emptying the writer makes a second end_attempt, such as the one in end_run, return early
    // instead of saving twice.
    attempt.reset();
    journal.header.best_score = best_score;
    journal.header.best_time = best_time;
    journal.header.time_to_beat = time_to_beat;
    journal.header.recorded_at = static_cast<std::int64_t>(std::time(nullptr));
    // Copied before the job below moves the journal away.
    last_attempt = journal;
    std::filesystem::path dir = *replays_dir;
    worker.submit([dir, journal = std::move(journal), pruner = pruner] {
        auto saved = replay::write_to_library(dir, journal);
        if (auto* error = common::failure(saved)) {
            fmt::print(stderr, "Could not save replay: {}\n", *error);
            return;
        }
        if (!pruner) {
            replay::prune(dir);
            return;
        }
        // Queued from inside the save job, so pruning starts only after a successful save.
        pruner->submit([dir, stop = pruner->stop_flag()] { replay::prune(dir, stop); });
    });
}

void Recording::end_run(const game::Game& game, replay::Worker& worker) {
    end_attempt(game, replay::Result::Quit, false, false, worker);
    if (!session) return;
    replay::Journal journal = session->finish(game, replay::Result::None);
    session.reset();
    journal.header.recorded_at = static_cast<std::int64_t>(std::time(nullptr));
    // Set whenever a session exists, as start_session checks it.
    std::string file = *record_file;
    worker.submit([file, journal = std::move(journal)] {
        if (auto error = replay::write_file(file, replay::encode(journal))) {
            fmt::print(stderr, "Could not write the journal: {}\n", *error);
        }
    });
}

void Recording::level_start(std::size_t level, bool begun) {
    if (attempt) attempt->level_start(level, begun);
    if (session) session->level_start(level, begun);
}

void Recording::set_best(std::uint32_t best) {
    if (attempt) attempt->set_best(best);
    if (session) session->set_best(best);
}

void Recording::assists(const game::Assists& assists) {
    if (attempt) attempt->assists(assists);
    if (session) session->assists(assists);
}

void Recording::advance(std::uint32_t steps, std::optional<std::uint32_t> route) {
    if (attempt) attempt->advance(steps, route);
    if (session) session->advance(steps, route);
}

// Between attempts a frame reaches the session alone.
void Recording::frame(float dt, const game::Input& input, const replay::View& view, const game::Game& after) {
    if (attempt) attempt->frame(dt, input, view, after);
    if (session) session->frame(dt, input, view, after);
}

}  // namespace play
