#include <cstdint>
#include <vector>

#include "game/game.h"
#include "gl_test.h"
#include "scene/camera.h"

namespace {

using render_test::GlTest;

class RenderScaleTest : public GlTest {};

// Pixels the HUD covers fully: the white of its text (0.84, 0.91, 0.90 linear,
// sRGB-encoded), whatever lies beneath.
std::vector<std::size_t> white_text(const std::vector<std::uint8_t>& rgba) {
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
        if (rgba[i] == 236 && rgba[i + 1] == 245 && rgba[i + 2] == 243) at.push_back(i / 4);
    }
    return at;
}

TEST_F(RenderScaleTest, HalfScaleDrawsTheWorldSmallerAndTheHudAtFullSize) {
    constexpr std::uint32_t w = 320;
    constexpr std::uint32_t h = 200;
    auto made = render::Renderer::create();
    ASSERT_TRUE(std::holds_alternative<render::Renderer>(made)) << std::get<std::string>(made);
    render::Renderer renderer = std::move(std::get<render::Renderer>(made));
    game::Game g = game::Game::for_level(0);
    g.begin();
    const scene::Camera camera = scene::Camera::create(g, std::nullopt, 1.6f);
    render::Target target = make_target(w, h);

    auto draw = [&](float scale) {
        renderer.set_quality(render::Quality{scale});
        auto drawn = renderer.draw(target, g, camera, w, h, false, w / 2.0f, h / 2.0f);
        EXPECT_TRUE(std::holds_alternative<std::size_t>(drawn));
        return target.read_pixels();
    };
    const std::vector<std::uint8_t> full = draw(1.0f);
    const std::vector<std::uint8_t> half = draw(0.5f);
    ASSERT_EQ(full.size(), half.size());  // the image itself stays full size
    EXPECT_NE(full, half);                // the 3-D image was made at another size
    const std::vector<std::size_t> text = white_text(full);
    EXPECT_GT(text.size(), 100u);
    EXPECT_EQ(white_text(half), text);    // the HUD's text, pixel for pixel

    EXPECT_EQ(render::scaled_side(1440, 0.5f), 720u);
    EXPECT_EQ(render::scaled_side(1440, 1.0f), 1440u);
    EXPECT_EQ(render::scaled_side(1, 0.5f), 1u);
    EXPECT_EQ(render::scaled_side(900, 0.2f), 900u);  // out of range: full size
}

}  // namespace
