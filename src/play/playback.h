// Watching a journal in the window (--replay) and the timedemo (--timedemo).
//
// A replay steps the journal into the app's game at the recorded frame times,
// scaled by the speed, and shows each frame with the recorded view: Space
// pauses, Left and Right halve and double the speed (0.25x to 4x), R starts
// over, Escape quits; the display says REPLAY and the speed. A timedemo
// draws one journal frame per drawn frame, as fast as the machine can, and
// measures it. Neither reads or writes the records, the settings or the
// replays folder.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "game/game.h"
#include "replay/journal.h"
#include "scene/scene.h"

namespace play {

constexpr float REPLAY_MIN_SPEED = 0.25f;
constexpr float REPLAY_MAX_SPEED = 4.0f;

struct Playback {
    replay::Journal journal;
    replay::Cursor cursor;
    replay::View view;      // of the last frame played
    float speed = 1.0f;     // journal seconds per wall second
    bool paused = false;
    bool timedemo = false;  // one journal frame per drawn frame
    bool ended = false;     // every frame has been played
    double owed = 0.0;      // journal time due but not yet played, s
    std::vector<double> build_ms;  // timedemo: CPU time building each frame's scene
    std::vector<double> frame_ms;  // timedemo: wall time between drawn frames
    scene::Scene scene;            // rebuilt every drawn frame, as the renderer does

    // Plays the journal frames that `dt` wall seconds pay for (one frame in
    // a timedemo) into `game`.
    void advance(float dt, game::Game& game);
    // Back to the journal's start.
    void restart(game::Game& game);
    // "REPLAY 1X", "REPLAY 0.25X PAUSED", "REPLAY 2X END".
    std::string label() const;
};

// "TIMEDEMO frames=N seconds=S fps=F median=…ms p95=…ms build=…ms": the
// intervals between drawn frames and the mean CPU time of building a scene.
std::string timedemo_line(std::vector<double> frame_ms, double seconds, const std::vector<double>& build_ms);

}  // namespace play
