// Journals of the windowed run.
//
// Every free-play attempt — from the start of a fight to its win, loss,
// restart, level switch or the end of the program — is journaled in memory
// and handed, when it ends, to the background worker, which saves it into the
// replays folder and prunes the folder (replay/library.h). With "--record
// FILE" the whole run, title screens and all, is journaled as well and
// written to FILE when the program ends. Events reach both journals in the
// order they happen to the game.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "game/game.h"
#include "replay/journal.h"
#include "replay/worker.h"

namespace play {

struct Recording {
    std::optional<std::filesystem::path> replays_dir;  // where attempts are kept; none: not kept
    std::optional<std::string> record_file;            // "--record"
    std::optional<replay::Writer> attempt;              // the attempt now being played
    std::optional<replay::Writer> session;              // the whole run, with record_file
    std::optional<replay::Journal> last_attempt;        // the attempt that ended last (V watches it)
    // Prunes the replays folder after a save: the core's replayer, as the
    // prune replays journals for its verdicts; none: pruned by the saving worker.
    replay::Worker* pruner = nullptr;

    // Starts the whole-run journal when there is a record file.
    void start_session();
    // A new attempt journal; events from now on go into it too. Only when
    // attempts are kept.
    void begin_attempt();
    // Closes the attempt with its result and hands it to `worker` to save.
    // `time_to_beat` is the level's best time in the records when the run
    // played for them (0: none yet), so the journal can prove its bests.
    void end_attempt(const game::Game& game, replay::Result result, bool best_score, bool best_time,
                     replay::Worker& worker, std::optional<float> time_to_beat = std::nullopt);
    // End of the program: the attempt ends as "quit", and the whole run goes
    // to the record file.
    void end_run(const game::Game& game, replay::Worker& worker);

    void level_start(std::size_t level, bool begun);
    void set_best(std::uint32_t best);
    void assists(const game::Assists& assists);
    void advance(std::uint32_t steps, std::optional<std::uint32_t> route);
    void frame(float dt, const game::Input& input, const replay::View& view, const game::Game& after);
};

}  // namespace play
