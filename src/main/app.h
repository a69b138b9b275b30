// The windowed run: the game in an SDL2 window with an OpenGL 4.1 core
// context, played with keyboard and mouse or, in a tour, by the pilot.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "game/game.h"
#include "game/milestones.h"
#include "guide/coach.h"
#include "main/command_line.h"
#include "pilots/pilot.h"

namespace app {

// Loads the best results (not in a tour or a frame-limited run), opens the
// window and plays until it is closed (or the process gets SIGINT, SIGTERM
// or SIGHUP), Escape is pressed outside a fight, the frame limit is reached
// or a fatal error happens. Prints the frame-time line
// when more than 30 frames were shown. Returns the fatal error, if any.
// `advanced` says when the preparation's advance passed each milestone, for
// the split times shown after it.
// `watched` is the coach that watched the advance, so the recap counts it.
std::optional<std::string> run_interactive(game::Game game, Pilot pilot, const Options& options,
                                           const game::MilestoneClocks& advanced = {},
                                           const guide::Coach& watched = {});

// "--replay FILE": watches the journal in the window (see app_playback.h).
std::optional<std::string> run_replay(const std::string& file);

// "--timedemo FILE": draws the journal's frames (the first `frames` of them)
// as fast as possible and prints the TIMEDEMO line.
std::optional<std::string> run_timedemo(const std::string& file, std::optional<std::uint64_t> frames,
                                        bool auto_quality = false);

}  // namespace app
