// The per-frame uniform block as filled from the scene's shading values and the camera.
#include <gtest/gtest.h>

#include <glm/matrix.hpp>

#include "game/game.h"
#include "render/uniforms.h"
#include "scene/camera.h"
#include "scene/shading.h"

namespace {

scene::Camera test_camera() {
    scene::Camera camera;
    camera.eye = {3.0f, 2.0f, 18.0f};
    camera.look_at = {3.0f, 2.5f, 17.0f};
    camera.aspect = 1.6f;
    camera.fov_y = 1.2f;
    return camera;
}

render::Uniforms uniforms_of(const game::Game& g, const scene::Camera& camera) {
    return render::make_uniforms(scene::frame_shading(g), camera);
}

TEST(Uniforms, HeatPhaseIsTheRailsClockOnTheRailsLevelAndNothingOnTheOthers) {
    struct Case {
        std::size_t level;
        float clock;
        float expected;
    };
    const Case cases[] = {
        {1, 0.0f, 0.0f}, {1, 3.0f, 3.0f},  {1, 11.5f, 3.5f},
        {1, 16.0f, 0.0f}, {0, 21.0f, 0.0f}, {2, 299.0f, 0.0f},
        {1, -0.5f, 7.5f},  // never negative
        {1, -1e-9f, 0.0f}, // and never 8
    };
    for (const Case& c : cases) {
        game::Game g = game::Game::for_level(c.level);
        g.run.clock = c.clock;
        EXPECT_EQ(scene::heat_or_lift(g), c.expected) << "level " << c.level << " clock " << c.clock;
        EXPECT_EQ(uniforms_of(g, test_camera()).theme.z, c.expected);
    }
}

TEST(Uniforms, PortLevelCarriesTheHarborLiftInstead) {
    game::Game g = game::Game::for_level(3);
    g.begin();
    for (float clock : {0.0f, 7.0f, 9.5f, 14.0f}) {
        g.run.clock = clock;
        EXPECT_EQ(scene::heat_or_lift(g), g.harbor_lift()) << clock;
        EXPECT_EQ(uniforms_of(g, test_camera()).theme.z, g.harbor_lift()) << clock;
    }
}

TEST(Uniforms, OnlyTheFirstEightShellsAreLamps) {
    game::Game g = game::Game::for_level(0);
    for (int i = 0; i < 10; ++i) g.objects.bolts.push_back({glm::vec3(float(i), 1.0f, -float(i)), {}});
    render::Uniforms u = uniforms_of(g, test_camera());
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(u.lamps[i], glm::vec4(float(i), 1.0f, -float(i), 1.0f)) << i;
    }

    g.objects.bolts.resize(3);
    u = uniforms_of(g, test_camera());
    EXPECT_EQ(u.lamps[2], glm::vec4(2.0f, 1.0f, -2.0f, 1.0f));
    for (int i = 3; i < 8; ++i) EXPECT_EQ(u.lamps[i], glm::vec4(0.0f)) << i;
}

TEST(Uniforms, CameraClockAndThemeFields) {
    game::Game g = game::Game::for_level(2);
    g.run.clock = 12.25f;
    g.giant.root = {4.0f, 0.0f, -7.5f};
    g.effects.lightning_flash = 0.6f;
    g.effects.flash = 0.25f;
    g.run.phase = game::Phase::Fight;
    g.player.invulnerable = 0.5f;  // the flash of a hit on the player
    const scene::Camera camera = test_camera();
    render::Uniforms u = uniforms_of(g, camera);
    EXPECT_EQ(u.vp, camera.vp());
    EXPECT_EQ(u.eye, glm::vec4(3.0f, 2.0f, 18.0f, 1.0f));
    EXPECT_EQ(u.clock, glm::vec4(12.25f, 1.0f, 4.0f, -7.5f));
    EXPECT_EQ(u.theme, glm::vec4(0.0f, 0.6f, 0.0f, 0.25f));
    // The player's flash setting scales both flashes.
    EXPECT_EQ(render::make_uniforms(scene::frame_shading(g), camera, 0.5f).theme, glm::vec4(0.0f, 0.3f, 0.0f, 0.125f));
    EXPECT_EQ(u.inverse, glm::inverse(camera.vp()));

    g.giant.heart_free = true;  // the freed heart glows at 30 %
    EXPECT_EQ(uniforms_of(g, camera).clock.y, 0.3f);

    // The player's own hits and the stomps flash without reddening the view.
    g.player.invulnerable = 0.0f;
    EXPECT_EQ(uniforms_of(g, camera).theme.w, 0.0f);
    // Nor does a run that ended on a hit, whose flash no longer fades.
    g.player.invulnerable = 0.5f;
    g.run.phase = game::Phase::Lost;
    EXPECT_EQ(uniforms_of(g, camera).theme.w, 0.0f);
}

// Each level's look reaches the shaders from its row: the sky and tint, the
// rails' light on a level with hot rails, the harbour's on a port level.
TEST(Uniforms, EveryLevelsLookComesFromItsRow) {
    for (std::size_t level = 0; level < game::LEVEL_COUNT; ++level) {
        SCOPED_TRACE(level);
        const game::LevelInfo& row = game::LEVELS[level];
        const render::Uniforms u = uniforms_of(game::Game::for_level(level), test_camera());
        EXPECT_EQ(u.sky, glm::vec4(row.look.sky, row.port ? 1.0f : 0.0f));
        EXPECT_EQ(u.tint, glm::vec4(row.look.tint, 0.0f));
        EXPECT_EQ(u.theme.x, row.hot_rails ? 1.0f : 0.0f);
    }
}

// The sun camera: orthographic, 86 m square, depth 0..1 from 1 m to 160 m
// along the line from (-40, 75, 35) toward (0, 4, 0).
TEST(Uniforms, ShadowCameraCoversTheArenaWithZeroToOneDepth) {
    const glm::mat4 light = render::shadow_matrix();
    const glm::vec3 from(-40.0f, 75.0f, 35.0f);
    const glm::vec3 dir = glm::normalize(glm::vec3(0.0f, 4.0f, 0.0f) - from);
    const glm::vec3 side = glm::normalize(glm::cross(dir, glm::vec3(0.0f, 1.0f, 0.0f)));
    const glm::vec3 up = glm::cross(side, dir);
    struct Case {
        glm::vec3 point;
        glm::vec3 expected;  // x, y in -1..1, z in 0..1
    };
    const Case cases[] = {
        {from + dir * 1.0f, {0.0f, 0.0f, 0.0f}},
        {from + dir * 160.0f, {0.0f, 0.0f, 1.0f}},
        {from + dir * 80.5f + side * 43.0f, {1.0f, 0.0f, 0.5f}},
        {from + dir * 80.5f - up * 21.5f, {0.0f, -0.5f, 0.5f}},
    };
    for (const Case& c : cases) {
        const glm::vec4 clip = light * glm::vec4(c.point, 1.0f);
        EXPECT_NEAR(clip.w, 1.0f, 1e-6f);
        EXPECT_NEAR(clip.x, c.expected.x, 1e-4f);
        EXPECT_NEAR(clip.y, c.expected.y, 1e-4f);
        EXPECT_NEAR(clip.z, c.expected.z, 1e-4f);
    }
}

}  // namespace
