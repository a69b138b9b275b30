// What the window adds to the display to help a player along: a note on the
// title card, the first fight's teaching prompt, the arrow at the screen's
// edge toward the heart or the beacon, the highlight on the magnet's target
// and the defeat card's recap. The window app fills it in (see src/guide);
// captures and journal playback never have one, so nothing here is ever in
// a captured frame.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "scene/camera.h"
#include "scene/hud.h"

namespace game {
struct Game;
}

namespace scene {

struct Guidance {
    // The title card's first line ("NEW HERE? PRESS 1 FOR THE FIRST FIGHT");
    // empty: none. Key words are named as the HUD names them.
    std::string card_note;
};

// Appends the guidance to the display, after the card: its fight parts only
// while fighting unpaused, its card parts only while the card shows.
void add_guidance(Scene& scene, const game::Game& game, const Camera& camera, bool paused, float width,
                  float height, const Prompts& prompts, const Guidance& guidance);

}  // namespace scene
