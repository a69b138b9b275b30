// Racing the best run in free play: the play core's side of the ghost and
// the split times.
//
// At the start of free play the splits file is read and the fastest won
// journal of every level (replay/library.h) is loaded by the background
// worker, checked and replayed headless for its splits; the results are
// picked up by the frame loop when they arrive, so no frame waits for a disk.
// Each fight then races the best run of its level (ghost/race.h). When a run
// ends, its segments go into the splits book (saved by the worker when one
// improved) and a faster win becomes the level's best run straight from
// memory. Tours and timed runs race nothing and keep nothing, as they keep no
// records. Assisted fights are another game: they race the fastest assisted
// win and keep splits of their own ("splits-assisted-v1.txt"), and a plain
// fight never races or times itself against an assisted one.
#pragma once

#include <array>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "game/game.h"
#include "game/rules.h"
#include "ghost/race.h"
#include "ghost/splits.h"
#include "replay/journal.h"
#include "replay/worker.h"
#include "scene/race.h"

namespace play {

using BestRuns = std::array<std::shared_ptr<const ghost::BestRun>, game::LEVEL_COUNT>;

// What free play keeps of one kind of fight (plain or assisted).
struct Kept {
    ghost::SplitsBook book;
    std::optional<std::filesystem::path> book_file;  // none: the splits are not kept
    bool book_writable = true;  // false for a file this build must not overwrite
    BestRuns best{};
};

struct Racing {
    bool active = false;  // free play: race, time and keep the splits
    ghost::GhostRace race;
    Kept plain;         // fights with every assist at its default
    Kept with_assists;  // fights with any assist on
    bool run_over = false;  // the live run's end has been taken into account
    // This fight is assisted: it races and keeps `with_assists`.
    bool assisted = false;
    Kept& kept() { return assisted ? with_assists : plain; }
    const Kept& kept() const { return assisted ? with_assists : plain; }

    // Best runs found by the worker, waiting for the frame loop.
    struct Arrivals {
        std::mutex mutex;
        BestRuns plain{};
        BestRuns assisted{};
    };
    std::shared_ptr<Arrivals> arrivals = std::make_shared<Arrivals>();
    // The board's fastest run of the level played (game.ghost = "world"),
    // raced beside the live run as the best one is; it arrives checked from
    // the replaying worker through `world_arrival`.
    ghost::GhostRace world;
    std::string world_name;
    struct WorldArrival {
        std::mutex mutex;
        std::shared_ptr<const ghost::BestRun> run;
        std::string name;
    };
    std::shared_ptr<WorldArrival> world_arrival = std::make_shared<WorldArrival>();
    // A run that began with a "--time" advance is practice: it races the
    // ghost but offers no segments and never becomes the best run.
    bool practice = false;
    // Every ending (won, lost, quit, restart, level switch) offers the live
    // run's better segments to the book by this one rule, once per run:
    // saved by `worker` if one improved. Nothing in practice.
    void offer_segments(replay::Worker& worker);

    // Free play begins: reads the splits file and the assisted one beside it
    // (a problem with either is one line on standard error) and hands the
    // loading of each level's best run of either kind to
    // `worker` (the core's replayer, which stops at once when the game ends;
    // its flag ends a replay midway). Without a replays folder there is no
    // best run to race.
    void open(const std::optional<std::filesystem::path>& replays_dir,
              std::optional<std::filesystem::path> splits_file, replay::Worker& worker);
    // A fight of `level` starts or restarts: fresh splits, the ghost at its start.
    void level_start(std::size_t level);
    // After every update of the live fight.
    void after_update(const game::Game& game);
    // The live fight began with a "--time" advance, which passed these
    // milestones when it did (after `level_start`).
    void advanced(const game::MilestoneClocks& passed_at);
    // The live run has ended (won or lost; `journal` is its journal when
    // attempts are journaled): its segments go into the book, saved by
    // `worker` if one improved, and a faster win becomes the level's best run.
    void run_ended(const game::Game& game, const std::optional<replay::Journal>& journal,
                   replay::Worker& worker);
    // What the frame shows of the race; nothing outside free play.
    scene::RaceView view(const game::Game& game) const;

private:
    void take_arrivals(std::size_t level);
    void take_world_arrival(std::size_t level);
};

}  // namespace play
