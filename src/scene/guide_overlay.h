// What the window adds to the display to help a player along: a note on the
// title card, the first fight's teaching prompt, the arrow at the screen's
// edge toward the heart or the beacon, the highlight on the magnet's target
// and the defeat card's recap. The window app fills it in (see src/guide);
// captures and journal playback never have one, so nothing here is ever in
// a captured frame. The note and the recap are the card's own lines, laid
// out and fitted with it by `add_hud` (the guidance comes in its overlay).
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
    // The title or victory card's first line ("NEW HERE? PRESS 1 FOR THE
    // FIRST FIGHT", the level's bests, what a win made new); empty: none.
    // Key words are named as the HUD names them.
    std::string card_note;
    // The first fight's prompt and a one-line explanation, with their
    // opacities (0..1, fading); empty: none.
    std::string prompt;
    float prompt_alpha = 1.0f;
    std::string note;
    float note_alpha = 1.0f;
    // The pieces to outline (world points): the metal the magnet can reach
    // while the lessons run and nothing is held, nearest first.
    std::vector<glm::vec3> outlined;
    // The weak point to throw at while the lessons run and metal is held:
    // marked on screen.
    std::optional<glm::vec3> throw_at;
    // An arrow at the screen's edge toward this world point while it is off
    // screen (the free heart, then the beacon while carrying it).
    std::optional<glm::vec3> arrow_to;
    // The defeat card's recap, one line each; the last is the tip.
    std::vector<std::string> recap;
    // The fight is assisted: an "ASSISTED" tag under the status panel.
    bool assisted = false;
};

// The arrow at the screen's edge toward a world point: where its tip is, in
// pixels, and the screen direction it points (unit, y down). None while the
// point is on screen.
struct EdgeArrow {
    glm::vec2 tip{0.0f};
    glm::vec2 direction{0.0f, 1.0f};
};
std::optional<EdgeArrow> edge_arrow(const Camera& camera, glm::vec3 point, float width, float height);

// Appends the guidance to the display, after the card: its fight parts only
// while fighting unpaused, and the assisted tag (kept off `card`, the drawn
// card's whole box, when given). (The card's note and the defeat card's
// recap are the card's own lines: `add_hud` lays them out with it.)
void add_guidance(Scene& scene, const game::Game& game, const Camera& camera, bool paused, float width,
                  float height, const Prompts& prompts, const Guidance& guidance, float hud_scale = 1.0f,
                  const Area* card = nullptr);

}  // namespace scene
