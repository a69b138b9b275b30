#include "scene/guide_overlay.h"

#include <cmath>

#include "game/game.h"
#include "scene/palette.h"

namespace scene {
namespace {

constexpr glm::vec4 NOTE_BACK{0.012f, 0.025f, 0.035f, 0.94f};
constexpr glm::vec4 SHADOW{0.0f, 0.008f, 0.012f, 0.8f};

struct Painter {
    Scene& scene;
    float w;
    float h;
    float u;
    void rect(float x, float y, float rw, float rh, glm::vec4 color) { scene.ui_rect(x, y, rw, rh, color, w, h); }
    void text(std::string_view s, glm::vec4 color, float x, float y, float size) {
        glm::vec4 shadow = SHADOW;
        shadow.a *= color.a;
        scene.text(s, shadow, x + 1.0f, y + 1.0f, size, w, h);
        scene.text(s, color, x, y, size, w, h);
    }
};

// The note sits on the card's top edge, as its first line.
void add_card_note(Painter& p, const Prompts& prompts, const std::string& note) {
    const Area card = card_area(p.w, p.h);
    const float strip = 30.0f * p.u;
    p.rect(card.x, card.y - strip, card.width, strip, NOTE_BACK);
    p.rect(card.x, card.y - strip, 6.0f * p.u, strip, HUD_ORANGE);
    p.text(name_keys(note, prompts), HUD_ORANGE, card.x + 30.0f * p.u, card.y - strip + 9.0f * p.u, 1.6f * p.u);
}

}  // namespace

void add_guidance(Scene& scene, const game::Game& game, const Camera& camera, bool paused, float width,
                  float height, const Prompts& prompts, const Guidance& guidance) {
    (void)camera;
    Painter p{scene, width, height, ui_scale(width, height)};
    const bool card = paused || game.phase != game::Phase::Fight;
    if (card && !paused && game.phase == game::Phase::Title && !guidance.card_note.empty()) {
        add_card_note(p, prompts, guidance.card_note);
    }
}

}  // namespace scene
