// A held plate or heart drawn low in the window's view: the crosshair keeps a
// clear circle, while the game's own view and captures draw it as it hovers.
#include <gtest/gtest.h>

#include <cmath>
#include <glm/ext/scalar_constants.hpp>

#include "game/game.h"
#include "scene/camera.h"
#include "scene/scene.h"
#include "scene/stages.h"

namespace {

constexpr float W = 1440.0f;
constexpr float H = 900.0f;

// A fighting level-1 game holding one prop of `kind`, settled at its hover
// point, seen from the player's eyes.
game::Game holding(game::PropKind kind) {
    game::Game g = game::Game::for_level(0);
    g.begin();
    game::Prop p;
    p.kind = kind;
    p.pos = g.player.pos + glm::vec3(0.0f, 1.85f, 0.0f) + g.player.facing * 2.7f +
            glm::vec3(-g.player.facing.z, 0.0f, g.player.facing.x) * 1.25f;
    g.objects.props = {p};
    g.player.held = 0;
    g.player.carrying_heart = kind == game::PropKind::Heart;
    return g;
}

// The nearest any drawn point of the held prop's body (its own colour) comes
// to the crosshair, in pixels (points behind the eye do not count).
float nearest_to_crosshair(const game::Game& g, const scene::Camera& cam) {
    scene::Scene s;
    scene::add_actors(s, g, cam);
    const glm::vec4 body = scene::prop_color(g.objects.props[0]);
    float nearest = std::numeric_limits<float>::infinity();
    for (const scene::Vertex& v : s.world) {
        if (v.color != body) continue;
        const glm::vec4 clip = cam.vp() * glm::vec4(v.position, 1.0f);
        if (!(clip.w > 0.0f)) continue;
        const glm::vec2 at = cam.screen(v.position, W, H);
        nearest = std::min(nearest, std::hypot(at.x - W / 2.0f, at.y - H / 2.0f));
    }
    return nearest;
}

TEST(HeldView, AHeldPlateOrHeartDrawnLowLeavesTheCrosshairClear) {
    for (game::PropKind kind : {game::PropKind::Plate, game::PropKind::Heart}) {
        SCOPED_TRACE(static_cast<int>(kind));
        const game::Game g = holding(kind);
        for (float pitch : {-0.3f, 0.0f, 0.34f}) {
            scene::ViewStyle low;
            low.held_low = true;
            const scene::Camera window = scene::Camera::first_person(g, glm::pi<float>(), pitch, W / H, low);
            const scene::Camera own = scene::Camera::first_person(g, glm::pi<float>(), pitch, W / H);
            const float low_gap = nearest_to_crosshair(g, window);
            EXPECT_GT(low_gap, 0.12f * H) << "pitch " << pitch;
            EXPECT_GT(low_gap, nearest_to_crosshair(g, own)) << "further out than where it hovers";
        }
    }
    // Scrap and the other views are drawn where the prop is.
    game::Game scrap = holding(game::PropKind::Scrap);
    scene::ViewStyle low;
    low.held_low = true;
    const scene::Camera window = scene::Camera::first_person(scrap, glm::pi<float>(), 0.0f, W / H, low);
    EXPECT_EQ(scene::prop_place(scrap, window, 0).pos, scrap.objects.props[0].pos);
    const game::Game plate = holding(game::PropKind::Plate);
    scene::Camera side = scene::Camera::create(plate, "side", W / H);
    side.held_low = true;
    EXPECT_EQ(scene::prop_place(plate, side, 0).scale, 1.0f);
}

}  // namespace
