// The frame's quality options and the `auto` preset: multisampling and the
// shadow filter change the picture only where asked, full quality is the
// frame as it always was, and `auto` keeps a GPU at full quality while a
// software rasteriser trades samples, shadow taps and then render scale for
// its frame time.
#include <cmath>
#include <optional>
#include <vector>

#include "game/game.h"
#include "gl_test.h"
#include "render/renderer.h"
#include "render/uniforms.h"
#include "scene/camera.h"
#include "scene/scene.h"

namespace render_test {
namespace {

TEST(SoftwareRenderer, MesasCpuRasterisersAreNamedSo) {
    const struct {
        const char* name;
        bool software;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Mesa Offscreen swrast", true},
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0)", false},
        {"NVIDIA GeForce GTX 1080/PCIe/SSE2", false},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(render::software_renderer(c.name), c.software) << c.name;
}

// Feeds `frames` frames of `ms` each.
void present(render::AutoQuality& q, int frames, double ms) {
    for (int i = 0; i < frames; ++i) q.frame_presented(ms);
}

TEST(AutoQuality, AGpuKeepsFullQualityHoweverSlowItsFrames) {
    render::AutoQuality q(false);
    EXPECT_EQ(q.quality(), render::Quality{});
    present(q, 200, 400.0);
    EXPECT_EQ(q.quality(), render::Quality{});
}

TEST(AutoQuality, SoftwareDropsSamplesAndShadowTapsBeforeTheScale) {
    render::AutoQuality q(true, {}, 1.0f);
    EXPECT_EQ(q.quality().samples, 1);
    EXPECT_EQ(q.quality().shadow, render::ShadowFilter::Single);
    EXPECT_EQ(q.quality().shadow_map_size, 1024);
    EXPECT_EQ(q.quality().render_scale, 1.0f);
    // Frames on target leave the scale alone.
    present(q, 200, render::AutoQuality::FRAME_TARGET_MS);
    EXPECT_EQ(q.quality().render_scale, 1.0f);
}

TEST(AutoQuality, TheScaleFollowsTheFrameTimeWithinHalfToFull) {
    render::AutoQuality q(true, {}, 1.0f);
    // Far too slow: down to the floor, never below it.
    float last = q.quality().render_scale;
    for (int i = 0; i < 300; ++i) {
        q.frame_presented(300.0);
        EXPECT_LE(q.quality().render_scale, last);
        last = q.quality().render_scale;
    }
    EXPECT_EQ(q.quality().render_scale, 0.5f);
    // Plenty of room: back up to full size, never above it.
    present(q, 300, 5.0);
    EXPECT_EQ(q.quality().render_scale, 1.0f);
    // A frame cost that goes with the pixel count settles near the target
    // and then stays put.
    const double full_ms = 66.0;
    auto cost = [&] {
        const double s = q.quality().render_scale;
        return full_ms * s * s;
    };
    for (int i = 0; i < 300; ++i) q.frame_presented(cost());
    const float settled = q.quality().render_scale;
    EXPECT_LE(cost(), render::AutoQuality::FRAME_TARGET_MS);
    EXPECT_GT(cost(), 0.8 * render::AutoQuality::FRAME_TARGET_MS);
    for (int i = 0; i < 300; ++i) q.frame_presented(cost());
    EXPECT_EQ(q.quality().render_scale, settled);
    // Steps of 5 %.
    const float steps = q.quality().render_scale / 0.05f;
    EXPECT_NEAR(steps, std::round(steps), 1e-3f);
}

// What the player fixed stays fixed; the preset chooses only the rest.
TEST(AutoQuality, FixedChoicesAreKept) {
    render::QualityChoices fixed;
    fixed.samples = 4;
    fixed.shadow = render::ShadowFilter::Full;
    render::AutoQuality scaling(true, fixed);
    present(scaling, 300, 300.0);
    EXPECT_EQ(scaling.quality().samples, 4);
    EXPECT_EQ(scaling.quality().shadow, render::ShadowFilter::Full);
    EXPECT_EQ(scaling.quality().shadow_map_size, 2048) << "the full filter reads the full-size map";
    EXPECT_EQ(scaling.quality().render_scale, 0.5f);

    render::QualityChoices scale_only;
    scale_only.render_scale = 0.75f;
    render::AutoQuality sized(true, scale_only);
    present(sized, 300, 300.0);
    EXPECT_EQ(sized.quality().render_scale, 0.75f);
    EXPECT_EQ(sized.quality().samples, 1);
    EXPECT_EQ(sized.quality().shadow, render::ShadowFilter::Single);
    EXPECT_EQ(sized.quality().shadow_map_size, 1024);

    render::QualityChoices off;
    off.samples = 1;
    render::AutoQuality gpu(false, off);
    EXPECT_EQ(gpu.quality().samples, 1);
    EXPECT_EQ(gpu.quality().shadow, render::ShadowFilter::Full);
}

TEST(AutoQuality, NonsenseFrameTimesAreIgnored) {
    render::AutoQuality q(true, {}, 1.0f);
    for (double ms : {0.0, -5.0, double(NAN), double(INFINITY), 1e9}) present(q, 50, ms);
    EXPECT_EQ(q.quality().render_scale, 1.0f);
    EXPECT_EQ(q.settled_scale(), std::nullopt) << "no real frame was seen";
}

// A software rasteriser starts where the last run settled, or at half size
// when nothing was kept (or what was kept is no scale); a GPU starts at full
// size whatever was kept, and a scale the player fixed wins over both.
TEST(AutoQuality, SoftwareStartsAtTheKeptScaleOrAtHalf) {
    const struct {
        bool software;
        std::optional<float> kept;
        std::optional<float> fixed;
        float start;
    } cases[] = {
        {true, std::nullopt, std::nullopt, 0.5f},
        {true, 0.75f, std::nullopt, 0.75f},
        {true, 1.0f, std::nullopt, 1.0f},
        {true, 0.5f, std::nullopt, 0.5f},
        {true, 0.81f, std::nullopt, 0.8f},  // onto a step
        {true, 0.3f, std::nullopt, 0.5f},
        {true, 1.5f, std::nullopt, 0.5f},
        {true, float(NAN), std::nullopt, 0.5f},
        {true, 0.75f, 0.9f, 0.9f},
        {false, std::nullopt, std::nullopt, 1.0f},
        {false, 0.6f, std::nullopt, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "software " << c.software << " kept " << c.kept.value_or(-1.0f));
        render::QualityChoices fixed;
        fixed.render_scale = c.fixed;
        const render::AutoQuality q(c.software, fixed, c.kept);
        EXPECT_FLOAT_EQ(q.quality().render_scale, c.start);
    }
}

// The scale to keep is the one the frames held for a while: none while it
// still moves, the settled one once it stays; never on a GPU or when the
// player fixed the scale.
TEST(AutoQuality, TheSettledScaleIsTheOneTheFramesHeld) {
    render::AutoQuality q(true);
    EXPECT_EQ(q.settled_scale(), std::nullopt);
    // Frames that cost half the target at full size: the scale grows.
    const auto cost = [&] {
        const double s = q.quality().render_scale;
        return 0.5 * render::AutoQuality::FRAME_TARGET_MS * s * s;
    };
    for (int i = 0; i < 10; ++i) q.frame_presented(cost());
    EXPECT_GT(q.quality().render_scale, 0.5f);
    EXPECT_EQ(q.settled_scale(), std::nullopt) << "still moving";
    for (int i = 0; i < 600; ++i) q.frame_presented(cost());
    ASSERT_TRUE(q.settled_scale().has_value());
    EXPECT_EQ(*q.settled_scale(), q.quality().render_scale);
    // A start at the kept scale with frames on target settles right there.
    render::AutoQuality again(true, {}, *q.settled_scale());
    for (int i = 0; i < render::AutoQuality::SETTLE_FRAMES + 5; ++i) {
        again.frame_presented(0.9 * render::AutoQuality::FRAME_TARGET_MS);
    }
    EXPECT_EQ(again.settled_scale(), q.settled_scale());

    render::AutoQuality gpu(false);
    present(gpu, 600, 10.0);
    EXPECT_EQ(gpu.settled_scale(), std::nullopt);
    render::QualityChoices fixed;
    fixed.render_scale = 0.75f;
    render::AutoQuality sized(true, fixed);
    present(sized, 600, 10.0);
    EXPECT_EQ(sized.settled_scale(), std::nullopt);
}

class QualityTest : public GlTest {
protected:
    // One frame of the foundry, in mid-fight, at the given samples, taps
    // and side of the sun's depth map.
    std::vector<std::uint8_t> frame(GLsizei samples, GLint taps, GLsizei shadow_size = render::SHADOW_MAP_SIZE) {
        gpu->frame_samples = samples;
        gpu->shadow_taps = taps;
        gpu->frame_shadow_size = shadow_size;
        game::Game g = game::Game::for_level(1);
        g.begin();
        for (int i = 0; i < 240; ++i) g.update(game::Input{}, game::DT);
        const scene::Camera camera = scene::Camera::create(g, "side", float(W) / float(H));
        const scene::Scene s = scene::Scene::build(g, camera, false, float(W), float(H), W / 2.0f, H / 2.0f);
        const render::Target target = make_target(W, H);
        auto drawn = render::draw_frame(*gpu, target.objects(), s, render::make_uniforms(scene::frame_shading(g), camera), W, H);
        EXPECT_TRUE(std::holds_alternative<std::size_t>(drawn)) << std::get<std::string>(drawn);
        // 0, or more than the driver makes, means as many as it makes.
        const GLsizei expected = samples >= 1 && samples <= gpu->hdr_samples ? samples : gpu->hdr_samples;
        EXPECT_EQ(gpu->frame_targets->samples, expected);
        EXPECT_EQ(gpu->shadow_size, shadow_size);
        return target.read_pixels();
    }
};

// Full quality is the frame as drawn before the options existed (the
// defaults); fewer samples, one shadow tap and a smaller depth map each
// change it, and going back to full quality gives the very same pixels again.
TEST_F(QualityTest, EachOptionChangesThePictureAndFullQualityComesBack) {
    const std::vector<std::uint8_t> full = frame(0, 9);
    const std::vector<std::uint8_t> one_sample = frame(1, 9);
    const std::vector<std::uint8_t> one_tap = frame(0, 1);
    const std::vector<std::uint8_t> small_map = frame(0, 1, render::FAST_SHADOW_MAP_SIZE);
    if (gpu->hdr_samples > 1) {
        EXPECT_NE(one_sample, full);
    }
    EXPECT_NE(one_tap, full);
    EXPECT_NE(small_map, one_tap);
    // The same shadows, a little coarser: most pixels are the one-tap frame's.
    std::size_t differ = 0;
    for (std::size_t i = 0; i < small_map.size(); i += 4) {
        differ += small_map[i] != one_tap[i] || small_map[i + 1] != one_tap[i + 1] || small_map[i + 2] != one_tap[i + 2];
    }
    EXPECT_LT(differ, small_map.size() / 4 / 10);
    EXPECT_EQ(frame(4, 9), full);
    EXPECT_EQ(frame(0, 9), full);
}

}  // namespace
}  // namespace render_test
