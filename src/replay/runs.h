// The headless journal runs: recording the scripted pilot and checking a
// journal by replaying it. Neither reads settings or records, so their
// results are the same on every machine.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "game/game.h"
#include "replay/journal.h"

namespace replay {

// The render size and aspect a recorded pilot run is shown at.
constexpr std::uint16_t PILOT_VIEW_WIDTH = 1440;
constexpr std::uint16_t PILOT_VIEW_HEIGHT = 900;

// Plays the level from its start with the scripted pilot of `route` (or the
// idle player) until the run ends, at most 300 s, as the verification run
// does, and journals it with explicit inputs and the view the window's tour
// would show. `game` receives the final state.
Journal record_pilot(std::size_t level, std::optional<std::uint32_t> route, game::Game& game);

// The view that follows the pilot's aim, as in the window's tour: yaw and
// pitch toward the aim point from the eye (pitch within +-1.35).
void follow_aim(const game::Game& game, const game::Input& input, float& yaw, float& pitch);

struct CheckResult {
    game::Game game;  // the state at the end of the journal
    std::uint64_t frames = 0;
    std::optional<Cursor::Divergence> diverged;
};

// Replays the whole journal and compares every stored hash (and nothing
// else: replay/verdict.h says whether a journal proves its header).
CheckResult check(const Journal& journal);

// "ok level=1 frames=2393 phase=Won t=19.94" or
// "diverged at frame 1200 (t=10.00)", without the leading "CHECK FILE ".
std::string check_summary(const CheckResult& result);

// "--record-pilot FILE": records the pilot (or the idle player) on `level`,
// writes the journal and prints "RECORD FILE level=1 frames=2489 phase=Won
// t=19.94".
std::optional<std::string> run_record_pilot(const std::string& file, std::size_t level,
                                            std::optional<std::uint32_t> route);

}  // namespace replay
