#include "scene/guide_overlay.h"

#include <cmath>

#include <glm/ext/scalar_constants.hpp>
#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "game/game.h"
#include "scene/scene.h"

namespace scene {
// Named: the unity build compiles this file together with others that have helpers of the same names.
namespace guide_overlay_test {

constexpr float W = 1440.0f;
constexpr float H = 900.0f;

TEST(GuideArrow, PointsAtTheTargetFromEveryYawAndHidesWhileItIsOnScreen) {
    game::Game g = game::Game::for_level(0);
    g.begin();
    const glm::vec3 heart = g.player.pos + glm::vec3(6.0f, 1.85f, -4.0f);  // at eye height
    int shown = 0;
    int hidden = 0;
    for (int k = 0; k < 72; ++k) {
        const float yaw = static_cast<float>(k) * glm::two_pi<float>() / 72.0f;
        const Camera cam = Camera::first_person(g, yaw, 0.0f, W / H);
        const std::optional<EdgeArrow> arrow = edge_arrow(cam, heart, W, H);
        const glm::vec4 clip = cam.vp() * glm::vec4(heart, 1.0f);
        const bool on_screen = clip.w > 0.0f && std::fabs(clip.x) < clip.w && std::fabs(clip.y) < clip.w;
        SCOPED_TRACE(yaw);
        if (on_screen) {
            EXPECT_FALSE(arrow);
            ++hidden;
            continue;
        }
        ASSERT_TRUE(arrow);
        ++shown;
        // The heart's side as the eye sees it: its bearing from the line of sight.
        const glm::vec3 forward = glm::normalize(cam.look_at - cam.eye);
        const glm::vec3 right = glm::normalize(glm::cross(forward, glm::vec3(0.0f, 1.0f, 0.0f)));
        const glm::vec3 to = heart - cam.eye;
        const float side = glm::dot(right, to);
        // Level with the eye, the arrow lies flat, pointing to the heart's side,
        // within three degrees.
        EXPECT_LT(std::fabs(std::asin(std::clamp(arrow->direction.y, -1.0f, 1.0f))), 3.0f * glm::pi<float>() / 180.0f);
        EXPECT_EQ(arrow->direction.x > 0.0f, side > 0.0f);
        // In front of the eye it points where the heart projects.
        if (clip.w > 0.0f) {
            const glm::vec2 d = glm::normalize(cam.screen(heart, W, H) - glm::vec2(W / 2.0f, H / 2.0f));
            EXPECT_GT(glm::dot(d, arrow->direction), std::cos(3.0f * glm::pi<float>() / 180.0f));
        }
        // Its tip stays on screen, inside the margin.
        EXPECT_GT(arrow->tip.x, 0.0f);
        EXPECT_LT(arrow->tip.x, W);
        EXPECT_GT(arrow->tip.y, 0.0f);
        EXPECT_LT(arrow->tip.y, H);
    }
    EXPECT_GT(shown, 40);
    EXPECT_GT(hidden, 5);

    // Above the eye, the arrow leans up; below, down.
    const Camera ahead = Camera::first_person(g, glm::pi<float>(), 0.0f, W / H);
    EXPECT_LT(edge_arrow(ahead, g.player.pos + glm::vec3(0.0f, 60.0f, -5.0f), W, H)->direction.y, -0.9f);
    EXPECT_GT(edge_arrow(ahead, g.player.pos + glm::vec3(0.0f, -40.0f, -5.0f), W, H)->direction.y, 0.9f);
}

TEST(GuideOverlay, DrawsOnlyWhatTheWindowHandsOverAndNothingWhilePaused) {
    game::Game g = game::Game::for_level(0);
    g.begin();
    const Camera cam = Camera::first_person(g, glm::pi<float>(), 0.34f, W / H);
    auto drawn = [&](const game::Game& game, const Guidance& guidance, bool paused) {
        Scene s;
        add_guidance(s, game, cam, paused, W, H, Prompts{}, guidance);
        return s.ui.size();
    };
    EXPECT_EQ(drawn(g, Guidance{}, false), 0u) << "no shells, no heart, nothing asked";
    Guidance prompt;
    prompt.prompt = "HOLD LMB TO LIFT IT";
    EXPECT_GT(drawn(g, prompt, false), 0u);
    EXPECT_EQ(drawn(g, prompt, true), 0u);
    // The recap and the card's note are lines of the card, which the HUD lays out with it.
    auto on_the_card = [&](const game::Game& game, const Guidance& guidance) {
        Overlay with;
        with.guidance = &guidance;
        Scene a;
        add_hud(a, game, cam, false, W, H, W / 2.0f, H / 2.0f, RaceView{}, &with);
        Scene b;
        add_hud(b, game, cam, false, W, H, W / 2.0f, H / 2.0f, RaceView{}, nullptr);
        return a.ui.size() - b.ui.size();
    };
    Guidance recap;
    recap.recap = {"HIT BY SHELLS X3", "FURTHEST: NO ARMOUR BROKEN IN 28.0S", "TIP: TAP LMB"};
    EXPECT_EQ(on_the_card(g, recap), 0u) << "the recap belongs to the defeat card";
    game::Game lost = g;
    lost.run.phase = game::Phase::Lost;
    EXPECT_GT(on_the_card(lost, recap), 0u);
    EXPECT_EQ(drawn(lost, prompt, false), 0u) << "no prompts once the fight is over";
    Guidance note;
    note.card_note = "NEW HERE? PRESS 1 FOR THE FIRST FIGHT";
    EXPECT_EQ(on_the_card(g, note), 0u);
    EXPECT_GT(on_the_card(game::Game::for_level(3), note), 0u) << "on the title card";
}

// The title card's note names the player's own keys and buttons: the level
// key of the first fight and the use key that turns the sound cues on, as
// every other prompt does.
TEST(GuideOverlay, TheCardNoteNamesTheBoundKeys) {
    const game::Game title = game::Game::for_level(3);
    const Camera cam = Camera::create(title, std::nullopt, W / H);
    auto note_as_drawn = [&](const Prompts& prompts) {
        Guidance note;
        note.card_note = "NEW HERE? PRESS 1 FOR THE FIRST FIGHT - C: SOUND CUES ON";
        Overlay overlay;
        overlay.prompts = &prompts;
        overlay.guidance = &note;
        for (const LineBox& l : hud_lines(title, cam, false, W, H, W / 2.0f, H / 2.0f, RaceView{}, &overlay)) {
            if (l.card && l.text.starts_with("NEW HERE?")) return l.text;
        }
        return std::string("(no note)");
    };
    Prompts rebound;
    rebound.use = "F";
    rebound.levels[0] = "KP1";
    EXPECT_EQ(note_as_drawn(rebound), "NEW HERE? PRESS KP1 FOR THE FIRST FIGHT - F: SOUND CUES ON");
    Prompts pad;
    pad.use = "X";
    pad.levels[0] = "DPAD";
    EXPECT_EQ(note_as_drawn(pad), "NEW HERE? PRESS DPAD FOR THE FIRST FIGHT - X: SOUND CUES ON");
}

}  // namespace guide_overlay_test
}  // namespace scene
