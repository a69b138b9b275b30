// The one verdict on a journal: `replay::verdict(bytes)` (or a decoded
// `Journal`) says whether the journal proves everything its header claims.
//
//     common::Result<replay::Proven> v = replay::verdict(bytes);
//     if (const std::string* refusal = common::failure(v)) {
//         // one line: "header says t=5.00; the run ends at 19.94"
//     } else {
//         const replay::Proven& p = std::get<replay::Proven>(v);  // header proved
//     }
//
// --check, --replay, the ghost, the replays folder's retention and the board
// all take this verdict and nothing else. A journal is ok only when:
//   * it is within the limits (MAX_FRAMES frames, MAX_PLAY_SECONDS of game
//     time), checked before a single frame is played;
//   * a state hash follows at least every HASH_EVERY frames, the last event is
//     a state hash, and nothing follows it;
//   * a format-2 header's play time equals what its frames add up to;
//   * replaying it matches every stored hash;
//   * the replay's own level (of its first level start), result, final clock,
//     frame count and best flags equal the header's.
// Refusals are one line without a trailing newline, e.g.
//   "diverged at frame 1200 (t=10.00)", "header says won; the run ends Lost",
//   "no state hash after frame 2489", "too long: 33200000 frames; ...".
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "game/game.h"
#include "replay/journal.h"

namespace replay {

// A journal that proved its header.
struct Proven {
    Header header;        // every claim in it equals the replay's
    game::Game game;      // the state at the end of the journal
    std::uint64_t frames = 0;
    bool practice = false;  // it began with a "--time" advance: never a ghost
};

// Polled before every event: once it holds true the verdict ends at once with
// the refusal STOPPED (a stopped verdict proves nothing).
using StopFlag = const std::atomic<bool>*;
constexpr std::string_view STOPPED = "stopped";

// Called after each replayed frame with the state after its update (the
// ghost takes its splits this way, in the same pass).
using AfterFrame = std::function<void(const game::Game&)>;

common::Result<Proven> verdict(std::string_view bytes, StopFlag stop = nullptr, const AfterFrame& after = {});
common::Result<Proven> verdict(const Journal& journal, StopFlag stop = nullptr, const AfterFrame& after = {});

// "ok level=1 frames=2489 phase=Won t=19.94", as --check prints it after the
// file name.
std::string summary(const Proven& proven);

// "--check FILE...": one line per file, "CHECK FILE ok level=1 frames=2489
// phase=Won t=19.94" or "CHECK FILE <refusal>". Returns an empty error
// (nothing more to print) when any file is not ok.
std::optional<std::string> run_check(const std::vector<std::string>& files);

}  // namespace replay
