// The board's verdict on a submitted journal.
//
// Nothing the client says is taken on trust: the journal is replayed by this
// build's own rules from its level start to its end, and the level, clock and
// score that go on the board are the replay's. A run is refused, with the
// reason in words, when it
//   - is not a journal at all, or was recorded with other rules;
//   - was scripted: a "--time" advance, a start other than play in the
//     window, more than one level start, or inputs equal frame for frame to
//     the built-in pilot's on any route;
//   - does not prove its header: the one verdict of --check (replay/verdict.h)
//     on its hashes, level, result, clock and frame count;
//   - runs past 30 minutes of game time, or is not won.
// Copies (a replay equal to another player's accepted run) are told apart in
// the database, by the replay's fingerprint.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>

#include "replay/journal.h"

namespace board {

constexpr float MAX_GAME_SECONDS = 1800.0f;  // a run longer than this is "too long"

struct Accepted {
    std::uint32_t level = 0;  // level index 0..3
    float clock = 0.0f;       // game clock at the win, s
    std::uint32_t score = 0;
    std::uint64_t frames = 0;
    std::string fingerprint;  // of the replayed state hashes: equal runs, equal fingerprints
};

// Accepted, or the reason of the refusal.
using Verdict = std::variant<Accepted, std::string>;

// The header of submitted bytes if this board can rank them, else the
// reason: "not a journal: truncated: 20 of 64 header bytes", "recorded with
// rules 1; this board ranks rules 2".
std::variant<replay::Header, std::string> submitted_header(std::string_view bytes);

struct JudgeLimits {
    float max_seconds = MAX_GAME_SECONDS;  // game time past which a run is too long
    std::uint64_t ask_every = 4096;        // frames between questions to `keep_going`
};

// Replays the journal and judges it. `keep_going` is asked every
// `ask_every` frames; when it answers false the replay stops and the verdict
// is the empty reason (the caller lets go of the job, nobody is told
// anything).
Verdict judge(std::string_view bytes, const std::function<bool()>& keep_going = {}, JudgeLimits limits = {});

}  // namespace board
