// The last pass: glow, filmic curve and vignette over the resolved HDR
// image, then the on-screen layer blended on top, into the sRGB target.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "gl_test.h"
#include "scene/scene.h"

namespace render_test {
namespace {

class CompositeTest : public GlTest {
protected:
    // Runs only the last pass over a uniform HDR image of `value`, with `ui` on top.
    std::vector<std::uint8_t> composite(float value, const scene::Scene& ui, float hurt = 0.0f) {
        EXPECT_FALSE(render::ensure_frame_targets(*gpu, W, H));
        std::vector<float> hdr(4 * static_cast<std::size_t>(W) * H, value);
        fill_hdr(*gpu, hdr);
        render::upload_frame(*gpu, render::Uniforms{}, ui);
        render::draw_glow_pass(*gpu);
        const render::Target target = make_target(W, H);
        render::draw_final_pass(*gpu, target.objects(), static_cast<GLsizei>(ui.ui.size()), hurt);
        return target.read_pixels();
    }
};

// Every pixel of a uniform image: the curve of the value plus its glow (all
// 24 taps read the same value, so the glow is max(v - 0.8, 0)), darkened by
// the vignette at the pixel centre; corners included.
TEST_F(CompositeTest, UniformImagesFollowTheCurveGlowAndVignette) {
    struct Case {
        float hdr;
        double glow;
    };
    const Case cases[] = {
        {0.0f, 0.0},   // black stays black
        {0.5f, 0.0},   // below the glow threshold
        {0.8f, 0.0},   // exactly at it: still no glow
        {2.0f, 1.2},   // every tap adds (2 - 0.8) / 24
        {20.0f, 19.2}, // saturates to white before the vignette
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hdr);
        const std::vector<std::uint8_t> image = composite(c.hdr, scene::Scene{});
        const double curve = aces(static_cast<double>(c.hdr) + 0.32 * c.glow);
        int worst = 0;
        for (std::uint32_t y = 0; y < H; ++y) {
            for (std::uint32_t x = 0; x < W; ++x) {
                const double ux = (x + 0.5) / W;
                const double uy = (y + 0.5) / H;
                const int expected = srgb8(static_cast<float>(curve * vignette(ux, uy)));
                const std::uint8_t* px = &image[4 * (y * W + x)];
                for (int ch = 0; ch < 3; ++ch) worst = std::max(worst, std::abs(px[ch] - expected));
                ASSERT_EQ(px[3], 255);
            }
        }
        EXPECT_LE(worst, 1);
    }
}

TEST_F(CompositeTest, CornersDarkenTowardTheVignetteFloor) {
    const std::vector<std::uint8_t> image = composite(0.6f, scene::Scene{});
    const auto at = [&](std::uint32_t x, std::uint32_t y) { return int(image[4 * (y * W + x)]); };
    const double curve = aces(0.6);
    // The centre keeps the whole curve; the pixel-centre corners sit just above
    // the floor of 0.76 that the edge itself reaches.
    EXPECT_NEAR(at(W / 2, H / 2), srgb8(static_cast<float>(curve)), 1);
    for (auto [x, y] : {std::pair{0u, 0u}, {W - 1, 0u}, {0u, H - 1}, {W - 1, H - 1}}) {
        EXPECT_LT(at(x, y), at(W / 2, H / 2));
        EXPECT_GT(at(x, y), srgb8(static_cast<float>(curve * 0.76)));
        EXPECT_NEAR(at(x, y), srgb8(static_cast<float>(curve * vignette(0.5 / W, 0.5 / H))), 1);
    }
}

// Being hurt reddens the edges of the frame in proportion to the flash and
// leaves the centre, where the player aims, as it was.
TEST_F(CompositeTest, HurtFlashReddensTheEdgesOnly) {
    const std::vector<std::uint8_t> calm = composite(0.6f, scene::Scene{});
    const std::vector<std::uint8_t> half = composite(0.6f, scene::Scene{}, 0.5f);
    const std::vector<std::uint8_t> full = composite(0.6f, scene::Scene{}, 1.0f);
    const auto px = [&](const std::vector<std::uint8_t>& image, std::uint32_t x, std::uint32_t y) {
        return &image[4 * (y * W + x)];
    };
    for (int ch = 0; ch < 3; ++ch) {
        EXPECT_NEAR(px(full, W / 2, H / 2)[ch], px(calm, W / 2, H / 2)[ch], 1) << "the centre stays clear";
    }
    for (auto [x, y] : {std::pair{0u, 0u}, {W - 1, H / 2}, {W / 2, H - 1}}) {
        SCOPED_TRACE(testing::Message() << x << " " << y);
        const std::uint8_t* c = px(calm, x, y);
        const std::uint8_t* h = px(half, x, y);
        const std::uint8_t* f = px(full, x, y);
        EXPECT_GT(f[0], f[1] + 40) << "red over green at the edge";
        EXPECT_LT(f[2], c[2]);
        EXPECT_LT(f[1], h[1]);  // stronger with the flash
        EXPECT_LT(h[1], c[1]);
    }
}

// A small bright object glows as one smooth halo: brightness falls steadily
// with distance, the same in every direction, with no rings of separate dots,
// and has faded out by about 40 pixels.
TEST_F(CompositeTest, SmallBrightObjectsGlowAsASmoothHalo) {
    ASSERT_FALSE(render::ensure_frame_targets(*gpu, W, H));
    std::vector<float> hdr(4 * static_cast<std::size_t>(W) * H, 0.0f);
    const std::uint32_t cx = W / 2;
    const std::uint32_t cy = H / 2;
    for (std::uint32_t y = cy - 1; y <= cy; ++y) {
        for (std::uint32_t x = cx - 1; x <= cx; ++x) {
            for (int ch = 0; ch < 3; ++ch) hdr[4 * (y * W + x) + ch] = 60.0f;
        }
    }
    fill_hdr(*gpu, hdr);
    render::draw_glow_pass(*gpu);
    const render::Target target = make_target(W, H);
    render::draw_final_pass(*gpu, target.objects(), 0);
    const std::vector<std::uint8_t> image = target.read_pixels();
    const auto at = [&](double r, double angle) {
        const auto x = static_cast<std::uint32_t>(std::lround(cx + r * std::cos(angle)));
        const auto y = static_cast<std::uint32_t>(std::lround(cy + r * std::sin(angle)));
        return int(image[4 * (y * W + x)]);
    };
    // Along eight directions, between and on the old taps' lines.
    for (int d = 0; d < 8; ++d) {
        const double angle = 0.3 + 0.785398 * d / 2.0;
        SCOPED_TRACE(angle);
        int last = 255;
        for (double r = 4.0; r <= 36.0; r += 2.0) {
            const int v = at(r, angle);
            EXPECT_LE(v, last + 2) << "at " << r << " px";
            last = v;
        }
        EXPECT_GT(at(6.0, angle), 20) << "a halo close by";
        EXPECT_GT(at(14.0, angle), at(30.0, angle));
        EXPECT_LE(at(45.0, angle), 2) << "gone well beyond the old 27-pixel ring";
    }
    for (double r : {6.0, 12.0, 20.0}) {
        int lo = 255;
        int hi = 0;
        for (int d = 0; d < 16; ++d) {
            const int v = at(r, 0.392699 * d);
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        EXPECT_LE(hi - lo, 6 + hi / 6) << "the same all round at " << r << " px";
    }
}

// A rectangle of the on-screen layer lands at its pixel position (rows read
// top first) and blends in linear light over the tone-mapped image.
TEST_F(CompositeTest, UiRectanglesDrawAtTheirPixelsAndBlendLinearly) {
    scene::Scene ui;
    ui.ui_rect(20.0f, 10.0f, 40.0f, 20.0f, {1.0f, 0.5f, 0.25f, 1.0f}, float(W), float(H));
    ui.ui_rect(100.0f, 60.0f, 30.0f, 30.0f, {1.0f, 1.0f, 1.0f, 0.5f}, float(W), float(H));
    const std::vector<std::uint8_t> image = composite(0.0f, ui);
    const auto px = [&](std::uint32_t x, std::uint32_t y) { return &image[4 * (y * W + x)]; };

    struct Probe {
        std::uint32_t x, y;
        int r, g, b;
    };
    const Probe probes[] = {
        {20, 10, 255, srgb8(0.5f), srgb8(0.25f)},   // opaque rectangle, top-left pixel
        {59, 29, 255, srgb8(0.5f), srgb8(0.25f)},   // its bottom-right pixel
        {19, 10, 0, 0, 0},                           // just left of it
        {20, 30, 0, 0, 0},                           // just below it
        {40, 100 - 1 - 20, 0, 0, 0},                 // the same rows mirrored: empty
        {115, 75, srgb8(0.5f), srgb8(0.5f), srgb8(0.5f)},  // half-covered white over black
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(testing::Message() << "pixel " << p.x << "," << p.y);
        EXPECT_NEAR(px(p.x, p.y)[0], p.r, 1);
        EXPECT_NEAR(px(p.x, p.y)[1], p.g, 1);
        EXPECT_NEAR(px(p.x, p.y)[2], p.b, 1);
        EXPECT_EQ(px(p.x, p.y)[3], 255);  // blending keeps the image opaque
    }
}

// The image keeps its orientation through the composite: a bright block in
// the HDR image's top-left corner (screen terms) ends up top-left.
TEST_F(CompositeTest, TheImageIsNotFlipped) {
    ASSERT_FALSE(render::ensure_frame_targets(*gpu, W, H));
    std::vector<float> hdr(4 * static_cast<std::size_t>(W) * H, 0.0f);
    for (std::uint32_t y = 0; y < H / 2; ++y) {      // screen rows, top first
        for (std::uint32_t x = 0; x < W / 2; ++x) {  // left half
            const std::size_t gl_row = H - 1 - y;
            for (int ch = 0; ch < 3; ++ch) hdr[4 * (gl_row * W + x) + ch] = 0.5f;
        }
    }
    fill_hdr(*gpu, hdr);
    render::draw_glow_pass(*gpu);
    const render::Target target = make_target(W, H);
    render::draw_final_pass(*gpu, target.objects(), 0);
    const std::vector<std::uint8_t> image = target.read_pixels();
    const auto red = [&](std::uint32_t x, std::uint32_t y) { return int(image[4 * (y * W + x)]); };
    EXPECT_NEAR(red(W / 4, H / 4), srgb8(float(aces(0.5) * vignette((W / 4 + 0.5) / W, (H / 4 + 0.5) / H))), 1);
    EXPECT_EQ(red(3 * W / 4, H / 4), 0);
    EXPECT_EQ(red(W / 4, 3 * H / 4), 0);
    EXPECT_EQ(red(3 * W / 4, 3 * H / 4), 0);
}

}  // namespace
}  // namespace render_test
