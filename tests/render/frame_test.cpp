// Frame drawing: the sky, the sun's shadow on the lit world, the capacity
// checks and the size-dependent targets.
#include <array>
#include <cmath>
#include <utility>

#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

#include "world_test.h"

namespace render_test {
namespace {

class FrameTest : public WorldTest {};

// The sky at a screen coordinate, written out from the look the game wants.
glm::dvec3 sky_reference(const render::Uniforms& u, double ux, double uy) {
    const glm::dvec4 w = glm::dmat4(u.inverse) * glm::dvec4(2 * ux - 1, 1 - 2 * uy, 1, 1);
    const glm::dvec3 r = glm::normalize(glm::dvec3(w) / w.w - glm::dvec3(u.eye));
    const double t = u.clock.x;
    const glm::dvec3 horizon(u.sky);
    glm::dvec3 c = glm::mix(horizon, glm::dvec3(0.009, 0.014, 0.038), std::clamp(r.y, 0.0, 1.0));
    const glm::dvec2 q = glm::dvec2(r.x, r.z) / std::max(0.12, r.y + 0.2);
    const double k = std::sin(2 * q.x + 0.022 * t) * std::sin(3 * q.y - 0.015 * t) +
                     0.3 * std::sin(6 * q.x + 4 * q.y);
    const auto smooth = [](double e0, double e1, double x) {
        const double s = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
        return s * s * (3 - 2 * s);
    };
    c += glm::dvec3(0.025, 0.03, 0.04) * smooth(-0.7, 0.8, k);
    const double m = glm::length(r - glm::normalize(glm::dvec3(0.5, 0.65, -0.6)));
    c += glm::dvec3(0.22, 0.30, 0.38) * std::exp(-15 * m);
    c += glm::dvec3(0.7, 0.8, 0.72) * (1 - smooth(0.028, 0.031, m));
    if (u.sky.w > 0.5f) {
        c = glm::mix(c, c * glm::dvec3(0.4, 0.7, 1.2) + glm::dvec3(0.01, 0.025, 0.06),
                     0.7 * double(u.theme.z));
    }
    return c + glm::dvec3(0.3, 0.35, 0.6) * double(u.theme.y);
}

// An odd-sized image has a pixel centred on the line of sight, so the sky
// there is exactly the colour of the camera's direction. Straight down past
// the clouds' dark band it is the level's horizon; near the zenith it is the
// night blue plus half the cloud light.
TEST_F(FrameTest, SkyInKnownDirectionsShowsEachLevelsHorizon) {
    // q = R.xz / 0.12 = (pi/4, -pi/6): the cloud term there is -0.85, below its band
    const glm::vec3 cloudless_down(0.0942478f, -0.9935647f, -0.0628319f);
    const glm::vec3 near_zenith(0.0f, 1.0f, -0.001f);
    struct Case {
        float level;
        float lift;
        glm::vec3 dir;
        glm::dvec3 expected;
    };
    const Case cases[] = {
        {0.0f, 0.0f, cloudless_down, {0.045, 0.10, 0.145}},  // drowned quarter
        {1.0f, 0.0f, cloudless_down, {0.23, 0.065, 0.02}},   // foundry
        {2.0f, 0.0f, cloudless_down, {0.045, 0.10, 0.145}},  // citadel: the default horizon
        {3.0f, 0.0f, cloudless_down, {0.25, 0.15, 0.09}},    // port, harbor down
        // port, harbor fully up: 30 % dusk, 70 % dusk tinted blue
        {3.0f, 1.0f, cloudless_down, {0.25 * 0.3 + 0.7 * (0.25 * 0.4 + 0.01),
                                      0.15 * 0.3 + 0.7 * (0.15 * 0.7 + 0.025),
                                      0.09 * 0.3 + 0.7 * (0.09 * 1.2 + 0.06)}},
        {1.0f, 0.0f, near_zenith, {0.009 + 0.025 * 0.450074, 0.014 + 0.03 * 0.450074,
                                   0.038 + 0.04 * 0.450074}},
    };
    constexpr std::uint32_t w = 161, h = 101;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << " lift " << c.lift);
        const scene::Camera camera = looking({0.0f, 2.0f, 0.0f}, c.dir, float(w) / float(h));
        const std::vector<float> hdr = draw_hdr({}, uniforms_for(camera, c.level, c.lift, 0.0f, 0.0f), w, h);
        const glm::dvec3 got = texel(hdr, w, h, w / 2, h / 2);
        for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(got[ch], c.expected[ch], 2e-3 * (1 + c.expected[ch]));
    }
}

// Across the whole screen, for a level and a lightning flash, with the moon
// in view: the sky is the formula at every probed pixel (a flipped screen
// coordinate or a wrong unprojection shows at once).
TEST_F(FrameTest, SkyMatchesItsFormulaAcrossTheScreen) {
    struct Case {
        float level, lift, lightning, clock;
    };
    const Case cases[] = {{0.0f, 0.0f, 0.0f, 0.0f}, {1.0f, 4.0f, 0.0f, 30.0f},
                          {3.0f, 0.6f, 0.0f, 80.0f}, {2.0f, 3.0f, 0.7f, 12.0f}};
    // Toward the moon, a little above the horizon.
    const scene::Camera camera =
        looking({0.0f, 2.0f, 0.0f}, glm::vec3(0.5f, 0.3f, -0.6f), float(W) / float(H));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level);
        const render::Uniforms u = uniforms_for(camera, c.level, c.lift, c.lightning, c.clock);
        const std::vector<float> hdr = draw_hdr({}, u);
        for (std::uint32_t y = 3; y < H; y += 12) {
            for (std::uint32_t x = 5; x < W; x += 15) {
                const glm::dvec3 want = sky_reference(u, (x + 0.5) / W, (y + 0.5) / H);
                const glm::dvec3 got = texel(hdr, W, H, x, y);
                for (int ch = 0; ch < 3; ++ch) {
                    ASSERT_NEAR(got[ch], want[ch], 3e-3 * (1 + want[ch])) << x << "," << y;
                }
            }
        }
    }
}

// A small odd-sized view from 2 m up along +Z, over the first level's sky,
// and a bright red to stand out against it.
constexpr std::pair<std::uint32_t, std::uint32_t> AHEAD{161, 101};
constexpr glm::vec4 RED(2.0f, 0.1f, 0.1f, 0.0f);
scene::Camera looking_ahead() {
    return looking({0.0f, 2.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, float(AHEAD.first) / float(AHEAD.second));
}

// Whatever order the world comes in, the nearest surface is what shows, and
// of two surfaces at the very same depth the one drawn later: the depth
// drawn ahead of the lit world changes no picture.
TEST_F(FrameTest, TheNearestSurfaceShowsAndTiesGoToTheLaterOne) {
    const glm::vec4 green(0.1f, 2.0f, 0.1f, 0.0f);
    const auto w = AHEAD.first, h = AHEAD.second;  // clang++ 14 captures no structured binding
    const render::Uniforms u = uniforms_for(looking_ahead(), 0.0f, 0.0f, 0.0f, 0.0f);
    const auto square = [](float z, glm::vec4 colour) {
        std::vector<scene::Vertex> v;
        add_quad(v, {0.0f, 2.0f, z}, 1.0f, colour, true);
        return v;
    };
    const auto centre = [&](std::vector<scene::Vertex> first, const std::vector<scene::Vertex>& second) {
        first.insert(first.end(), second.begin(), second.end());
        const std::vector<float> hdr = draw_hdr(first, u, w, h);
        const glm::dvec3 c = texel(hdr, w, h, w / 2, h / 2);
        return c.r > c.g ? "red" : "green";
    };
    EXPECT_STREQ(centre(square(6.0f, green), square(8.0f, RED)), "green") << "near, then far";
    EXPECT_STREQ(centre(square(8.0f, RED), square(6.0f, green)), "green") << "far, then near";
    EXPECT_STREQ(centre(square(6.0f, RED), square(6.0f, green)), "green") << "a tie: the later";
    EXPECT_STREQ(centre(square(6.0f, green), square(6.0f, RED)), "red") << "a tie: the later";
}

// The sky fills only what the world leaves, and the ghost is blended over
// both: where it stands against the sky the sky shows through it, and where
// it stands before a wall the wall does; nothing of the sky is painted over
// it. Against the same square drawn solid, the ghost is that square at its
// opacity over what lies behind.
TEST_F(FrameTest, TheGhostIsSeeThroughOverTheSkyAndTheWorld) {
    const glm::vec4 grey(0.4f, 0.4f, 0.45f, 0.0f);
    const auto w = AHEAD.first, h = AHEAD.second;  // clang++ 14 captures no structured binding
    const scene::Camera camera = looking_ahead();
    const render::Uniforms u = uniforms_for(camera, 0.0f, 0.0f, 0.0f, 0.0f);
    // A square straight ahead over the sky, and a wall behind its right half.
    std::vector<scene::Vertex> square;
    add_quad(square, {0.0f, 2.0f, 6.0f}, 1.0f, RED, true);
    std::vector<scene::Vertex> wall;
    add_quad(wall, {3.0f, 2.0f, 9.0f}, 3.0f, grey, true);
    const auto draw = [&](const std::vector<scene::Vertex>& world, const std::vector<scene::Vertex>& ghost) {
        scene::Scene s;
        s.world = world;
        s.ghost = ghost;
        const render::Target target = make_target(w, h);
        EXPECT_TRUE(std::holds_alternative<std::size_t>(render::draw_frame(*gpu, target.objects(), s, u, w, h)));
        return read_hdr(*gpu);
    };
    std::vector<scene::Vertex> solid = wall;
    solid.insert(solid.end(), square.begin(), square.end());
    const std::vector<float> behind = draw(wall, {});
    const std::vector<float> opaque = draw(solid, {});
    const std::vector<float> ghosted = draw(wall, square);
    // Two points of the square: the one at x -0.5 has the sky behind it,
    // the one at x +0.5 the wall (its line of sight meets the wall at 0.75).
    const auto pixel_of = [&](float x) {
        const glm::vec2 p = camera.screen({x, 2.0f, 6.0f}, float(w), float(h));
        return std::pair{std::uint32_t(p.x), std::uint32_t(p.y)};
    };
    for (float side : {-0.5f, 0.5f}) {
        const auto [x, y] = pixel_of(side);
        SCOPED_TRACE(testing::Message() << "pixel " << x << "," << y);
        const glm::dvec3 back = texel(behind, w, h, x, y);
        const glm::dvec3 front = texel(opaque, w, h, x, y);
        const glm::dvec3 got = texel(ghosted, w, h, x, y);
        const glm::dvec3 want = 0.42 * front + 0.58 * back;
        for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(got[ch], want[ch], 4e-3 * (1 + want[ch])) << ch;
        EXPECT_GT(glm::length(got - back), 0.2) << "the ghost shows";
        const glm::dvec3 sky = sky_reference(u, (x + 0.5) / w, (y + 0.5) / h);
        if (side < 0.0f) {
            EXPECT_LT(glm::length(back - sky), 5e-3) << "the sky behind";
        } else {
            EXPECT_GT(glm::length(back - sky), 0.02) << "the wall behind";
        }
    }
}

// A plate 20 m up throws its shadow along the sun camera onto the ground
// around the origin. There the sunlight and the highlight vanish and only the
// ambient light stays; ground away from the shadow is untouched.
TEST_F(FrameTest, APlateShadowsTheGroundBelowItAlongTheSun) {
    const glm::vec4 grey(0.5f, 0.5f, 0.5f, 0.0f);
    std::vector<scene::Vertex> open;
    add_quad(open, {0.0f, 0.0f, 0.0f}, 40.0f, grey);
    std::vector<scene::Vertex> shaded = open;
    // 20 m up, shifted back along the light direction (40, -71, -35)
    add_quad(shaded, {-20.0f * 40.0f / 71.0f, 20.0f, 20.0f * 35.0f / 71.0f}, 4.0f, grey);

    const scene::Camera camera = looking({20.0f, 15.0f, 20.0f}, {-20.0f, -15.0f, -20.0f},
                                         float(W) / float(H));
    const render::Uniforms u = uniforms_for(camera, 0.0f, 0.0f, 0.0f, 0.0f);
    const std::vector<float> lit = draw_hdr(open, u);
    const std::vector<float> dark = draw_hdr(shaded, u);

    const auto pixel_of = [&](glm::vec3 p) {
        const glm::vec2 s = camera.screen(p, float(W), float(H));
        return std::pair{std::uint32_t(s.x), std::uint32_t(s.y)};
    };
    const auto [ox, oy] = pixel_of({0.0f, 0.0f, 0.0f});
    const auto [fx, fy] = pixel_of({8.0f, 0.0f, 8.0f});
    const glm::dvec3 far_open = texel(lit, W, H, fx, fy);
    const glm::dvec3 far_shaded = texel(dark, W, H, fx, fy);
    for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(far_open[ch], far_shaded[ch], 1e-3);

    // What the sun adds at the origin when nothing is in the way, with the
    // grain taken as 1 (it varies by +-5 %).
    const glm::dvec3 P(0.0);
    const glm::dvec3 V = glm::normalize(glm::dvec3(camera.eye) - P);
    const glm::dvec3 L = glm::normalize(glm::dvec3(-0.45, 0.85, 0.4));
    const double diffuse = L.y;
    const double spec = std::pow(glm::normalize(V + L).y, 68.0);
    const double d = glm::length(glm::dvec3(camera.eye));
    const double fog = 1 - std::exp(-d * (0.006 + 0.010));
    const glm::dvec3 sun = (1 - fog) * (0.5 * glm::dvec3(0.9, 0.83, 0.68) * diffuse +
                                        glm::dvec3(0.75, 0.9, 1.0) * spec * 0.65);
    const glm::dvec3 lost = texel(lit, W, H, ox, oy) - texel(dark, W, H, ox, oy);
    for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(lost[ch], sun[ch], 0.07 * sun[ch]) << ch;
}

TEST_F(FrameTest, CapacityChecksComeBeforeAnyUpload) {
    struct Case {
        std::size_t world, ui;
        const char* error;  // null: drawn
    };
    const Case cases[] = {
        {838'860, 0, nullptr},
        {838'861, 0, "Scene vertex capacity exceeded"},
        {0, 209'715, nullptr},
        {0, 209'716, "UI capacity exceeded"},
        {838'861, 209'716, "Scene vertex capacity exceeded"},  // the world is checked first
        {838'860, 209'715, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.world << " world, " << c.ui << " ui");
        SetUp();  // fresh resources: uniform buffer all zero, no targets yet
        scene::Scene s;
        const scene::Vertex blank(glm::vec3(0.0f), glm::vec3(0.0f), glm::vec4(0.0f));
        s.world.assign(c.world, blank);
        s.ui.assign(c.ui, blank);
        render::Uniforms u;
        u.eye = glm::vec4(1.0f, 2.0f, 3.0f, 1.0f);
        const render::Target target = make_target(W, H);
        auto drawn = render::draw_frame(*gpu, target.objects(), s, u, W, H);
        if (c.error == nullptr) {
            ASSERT_TRUE(std::holds_alternative<std::size_t>(drawn));
            EXPECT_EQ(std::get<std::size_t>(drawn), c.world / 3);
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<std::string>(drawn));
        EXPECT_EQ(std::get<std::string>(drawn), c.error);
        EXPECT_FALSE(gpu->frame_targets.has_value());
        std::array<float, sizeof(render::Uniforms) / 4> stored{};
        glBindBuffer(GL_UNIFORM_BUFFER, gpu->uniform_buffer.get());
        glGetBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof stored, stored.data());
        glBindBuffer(GL_UNIFORM_BUFFER, 0);
        for (float f : stored) ASSERT_EQ(f, 0.0f);
    }
}

TEST_F(FrameTest, TargetsAreReusedAtTheSameSizeAndRebuiltAtAnother) {
    const scene::Camera camera =
        looking({0.0f, 2.0f, 0.0f}, {0.3f, 0.1f, -1.0f}, float(W) / float(H));
    const render::Uniforms u = uniforms_for(camera, 1.0f, 0.0f, 0.0f, 0.0f);
    struct Step {
        std::uint32_t width, height;
        std::uint64_t generation;
    };
    const Step steps[] = {{W, H, 1}, {W, H, 1}, {120, H, 2}, {120, 80, 3}, {120, 80, 3}, {W, H, 4}};
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << step.width << "x" << step.height);
        const render::Target target = make_target(step.width, step.height);
        const scene::Scene empty;
        ASSERT_TRUE(std::holds_alternative<std::size_t>(
            render::draw_frame(*gpu, target.objects(), empty, u, step.width, step.height)));
        ASSERT_TRUE(gpu->frame_targets.has_value());
        EXPECT_EQ(gpu->frame_targets->generation, step.generation);
        GLint tw = 0, th = 0;
        glBindTexture(GL_TEXTURE_2D, gpu->frame_targets->hdr_target.get());
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &tw);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &th);
        glBindTexture(GL_TEXTURE_2D, 0);
        EXPECT_EQ(std::uint32_t(tw), step.width);
        EXPECT_EQ(std::uint32_t(th), step.height);

        // The composite reads the new image: the same as a renderer that never had another size.
        const std::vector<std::uint8_t> reused = target.read_pixels();
        auto fresh = render::make_resources();
        ASSERT_TRUE(std::holds_alternative<std::unique_ptr<render::Resources>>(fresh));
        auto& other = *std::get<std::unique_ptr<render::Resources>>(fresh);
        const render::Target second = make_target(step.width, step.height);
        render::draw_frame(other, second.objects(), empty, u, step.width, step.height);
        EXPECT_EQ(reused, second.read_pixels());
    }
}

}  // namespace
}  // namespace render_test
