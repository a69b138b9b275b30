// The on-screen display: status panel, objective, weak-point labels, score,
// port hints, messages, the lift marker, the crosshair and the full-screen
// cards. Laid out every frame from the drawable size, so it has no state.
#pragma once

#include <cstdint>
#include <string>

#include "scene/camera.h"
#include "scene/race.h"
#include "scene/scene.h"

namespace game {
struct Game;
}

namespace scene {

// The last stage of `Scene::build`: appends the whole display to `ui`.
// Pixel sizes are the drawable's; the crosshair sits at the cursor.
void add_hud(Scene& scene, const game::Game& game, const Camera& camera, bool paused,
             float width, float height, float cursor_x, float cursor_y);
// The same with the race's additions: the ghost's label, the latest split
// under the objective and the splits table beside the victory card.
void add_hud(Scene& scene, const game::Game& game, const Camera& camera, bool paused,
             float width, float height, float cursor_x, float cursor_y, const Race& race);

// Every HUD size and offset is a multiple of this (never below 0.7).
float ui_scale(float width, float height);

// The formatted lines, exposed so they can be checked on their own.
std::string health_text(const game::Game& game);   // "100", "007"
std::string score_text(const game::Game& game);    // "SCORE 000000   X1   CHAIN 0"
std::string escape_text(const game::Game& game);   // "BOAT LEAVES IN 64S / GANTRY FAILING"
std::string beacon_text(const game::Game& game);   // "BEACON 12M"
std::string result_text(const game::Game& game);   // the card's result line
std::string stats_text(const game::Game& game);    // "MAX CHAIN 3  PERFECT 1  AIR HITS 0"

}  // namespace scene
