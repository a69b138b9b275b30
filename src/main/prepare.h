// Run preparation shared by the capture and the windowed run: build the chosen
// level, start it when asked, and advance it headless at the fixed step with
// the scripted pilot (or a player standing still) before it is shown.
#pragma once

#include <cstdint>

#include "game/game.h"
#include "game/milestones.h"
#include "guide/coach.h"
#include "main/command_line.h"
#include "pilots/pilot.h"

namespace app {

struct Prepared {
    game::Game game;
    Pilot pilot;  // the pilot after the advance; it plays on in a tour
    // When the advance passed each of the level's milestones, for the split
    // times shown after it; empty after "--title".
    game::MilestoneClocks passed_at{};
    // The window's coach as it would have watched the advance frame by frame,
    // so a defeat card after it recaps what hit the player during it too.
    guide::Coach coach;
};

// Whether the prepared game starts in the fight: "--tour", a time above 0
// (even one too short for a single step), or "--capture" with or without a value.
bool starts_fight(const Options& options);

// Fixed steps of the advance: the time times 120 in single precision,
// truncated toward zero (at most 36000).
std::uint32_t advance_steps(float time);

// Level, start, pilot, advance and the "--title" reset, in that order.
Prepared prepare(const Options& options);

}  // namespace app
