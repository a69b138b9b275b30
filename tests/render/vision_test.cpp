// The accents for colour-blind players, checked on drawn frames: each kind
// of colour blindness is simulated on the captured pixels (the matrices of
// Machado, Oliveira and Fernandes 2009 at full severity), and the weak point,
// the freed heart and a live shell must stay clearly apart from what is
// around them and from one another.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>

#include <glm/mat3x3.hpp>

#include "game/game.h"
#include "gl_test.h"
#include "scene/camera.h"
#include "scene/hud.h"
#include "scene/vision.h"

namespace render_test {
namespace {

using scene::Vision;

// Rows of each simulation, applied to linear RGB.
constexpr double MACHADO[3][3][3] = {
    {{0.152286, 1.052583, -0.204868}, {0.114503, 0.786281, 0.099216}, {-0.003882, -0.048116, 1.051998}},  // protanopia
    {{0.367322, 0.860646, -0.227968}, {0.280085, 0.672501, 0.047413}, {-0.011820, 0.042940, 0.968881}},   // deuteranopia
    {{1.255528, -0.076749, -0.178779}, {-0.078411, 0.930809, 0.147602}, {0.004733, 0.691367, 0.303900}},  // tritanopia
};

double to_linear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

// CIELAB of a linear RGB colour (D65).
glm::dvec3 lab(glm::dvec3 rgb) {
    const double x = (0.4124 * rgb.r + 0.3576 * rgb.g + 0.1805 * rgb.b) / 0.95047;
    const double y = 0.2126 * rgb.r + 0.7152 * rgb.g + 0.0722 * rgb.b;
    const double z = (0.0193 * rgb.r + 0.1192 * rgb.g + 0.9505 * rgb.b) / 1.08883;
    auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0; };
    return {116.0 * f(y) - 16.0, 500.0 * (f(x) - f(y)), 200.0 * (f(y) - f(z))};
}

struct Frame {
    // The mean linear colour of the most colourful quarter of the pixels
    // within `r` of (x, y): the glowing part of a thing however much of it is
    // hidden (its overexposed middle is near white whatever its colour).
    glm::dvec3 glow(double x, double y, double r, int deficiency) const {
        std::vector<std::pair<double, glm::dvec3>> found;
        for (double dy = -r; dy <= r; dy += 1.0) {
            for (double dx = -r; dx <= r; dx += 1.0) {
                if (dx * dx + dy * dy > r * r) continue;
                const glm::dvec3 c = seen(x + dx, y + dy, 0, deficiency);
                const glm::dvec3 drawn = seen(x + dx, y + dy, 0, 3);
                const double hi = std::max({drawn.r, drawn.g, drawn.b});
                const double lo = std::min({drawn.r, drawn.g, drawn.b});
                found.emplace_back(hi - lo, c);
            }
        }
        std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        glm::dvec3 sum(0.0);
        const std::size_t n = std::max<std::size_t>(found.size() / 4, 1);
        for (std::size_t i = 0; i < n; ++i) sum += found[i].second;
        return sum / static_cast<double>(n);
    }
    std::vector<std::uint8_t> pixels;  // sRGB RGBA, top row first
    std::uint32_t width, height;
    // The mean linear colour of the (2r+1)^2 pixels around (x, y), as seen
    // through `deficiency` (0..2; 3: as drawn).
    glm::dvec3 seen(double x, double y, int r, int deficiency) const {
        glm::dvec3 sum(0.0);
        int n = 0;
        for (int dy = -r; dy <= r; ++dy) {
            for (int dx = -r; dx <= r; ++dx) {
                const int px = std::clamp(static_cast<int>(x) + dx, 0, static_cast<int>(width) - 1);
                const int py = std::clamp(static_cast<int>(y) + dy, 0, static_cast<int>(height) - 1);
                const std::size_t i = 4 * (static_cast<std::size_t>(py) * width + static_cast<std::size_t>(px));
                glm::dvec3 c(to_linear(pixels[i] / 255.0), to_linear(pixels[i + 1] / 255.0),
                             to_linear(pixels[i + 2] / 255.0));
                if (deficiency < 3) {
                    const auto& m = MACHADO[deficiency];
                    c = glm::dvec3(m[0][0] * c.r + m[0][1] * c.g + m[0][2] * c.b,
                                   m[1][0] * c.r + m[1][1] * c.g + m[1][2] * c.b,
                                   m[2][0] * c.r + m[2][1] * c.g + m[2][2] * c.b);
                    c = glm::clamp(c, 0.0, 1.0);
                }
                sum += c;
                ++n;
            }
        }
        return sum / static_cast<double>(n);
    }
};

double delta_e(glm::dvec3 a, glm::dvec3 b) { return glm::length(lab(a) - lab(b)); }

class VisionTest : public GlTest {
protected:
    // Level 1 with the cannon torn off and the core broken: the leg's drive
    // node still glows, the freed heart lies to its left and a live shell flies
    // to its right, seen from in front of the giant.
    void SetUp() override {
        GlTest::SetUp();
        game = game::Game::for_level(0);
        game.begin();
        game.giant.hp[game::CANNON_NODE] = 0.0f;
        game.giant.hp[game::CORE] = 0.0f;
        game.giant.heart_free = true;
        node = game.weak_point(game::LEG_NODE);
        game::Prop heart;
        heart.kind = game::PropKind::Heart;
        heart.pos = node + glm::vec3(-4.0f, 0.5f, 5.0f);
        game.objects.props.push_back(heart);
        game::Bolt bolt;
        bolt.pos = node + glm::vec3(4.0f, 0.5f, 5.0f);
        bolt.vel = glm::vec3(0.0f, 0.0f, 20.0f);
        game.objects.bolts.push_back(bolt);
        camera.eye = node + glm::vec3(5.0f, 1.0f, 15.0f);
        camera.look_at = node + glm::vec3(0.0f, 0.5f, 0.0f);
        camera.aspect = static_cast<float>(WIDTH) / static_cast<float>(HEIGHT);
        camera.fov_y = 0.8f;
    }

    Frame draw(Vision vision) {
        auto made = render::Renderer::create();
        EXPECT_TRUE(std::holds_alternative<render::Renderer>(made));
        render::Renderer renderer = std::move(std::get<render::Renderer>(made));
        render::Target target = make_target(WIDTH, HEIGHT);
        scene::Overlay overlay;
        overlay.vision = vision;
        const float w = static_cast<float>(WIDTH);
        const float h = static_cast<float>(HEIGHT);
        scene::Scene s = scene::Scene::build(game, camera, false, w, h, w / 2.0f, h / 2.0f, scene::RaceView{}, &overlay);
        s.ui.clear();  // the world alone: the HUD would cover it at this size
        auto drawn = renderer.draw_scene(target, s, camera, WIDTH, HEIGHT);
        EXPECT_TRUE(std::holds_alternative<std::size_t>(drawn));
        return Frame{target.read_pixels(), WIDTH, HEIGHT};
    }

    // Where a point of the world lands in the image, in pixels from the top-left.
    glm::dvec2 on_screen(glm::vec3 p) const {
        const glm::vec4 c = camera.vp() * glm::vec4(p, 1.0f);
        return {(0.5 + 0.5 * double(c.x / c.w)) * WIDTH, (0.5 - 0.5 * double(c.y / c.w)) * HEIGHT};
    }

    static constexpr std::uint32_t WIDTH = 320;
    static constexpr std::uint32_t HEIGHT = 200;
    game::Game game;
    scene::Camera camera;
    glm::vec3 node{0.0f};
};

// The weakest of the colour differences (CIELAB, delta E) between each of
// the three things and its surroundings, and between each pair of them.
struct Contrast {
    double surroundings;
    double between;
};

TEST_F(VisionTest, WeakPointHeartAndShellStayApartForEveryColourBlindness) {
    const std::array<glm::vec3, 3> things{node, game.objects.props.back().pos, game.objects.bolts.back().pos};
    const std::array<float, 3> outline{1.3f, 0.95f, 0.42f};  // m: the node's ring, the heart's rings, the shell
    const char* kinds[3] = {"protan", "deutan", "tritan"};
    auto contrast = [&](const Frame& f, int deficiency) {
        Contrast worst{1e9, 1e9};
        std::array<glm::dvec3, 3> colour;
        for (std::size_t t = 0; t < things.size(); ++t) {
            const glm::dvec2 at = on_screen(things[t]);
            const double metres = double(glm::length(things[t] - camera.eye));
            double px = double(outline[t]) * HEIGHT / (2.0 * std::tan(0.5 * double(camera.fov_y)) * metres);
            colour[t] = f.glow(at.x, at.y, px, deficiency);
            // Eight points at twice its outline's radius.
            px *= 2.0;
            for (int k = 0; k < 8; ++k) {
                const double a = 0.7853981633974483 * k;
                const glm::dvec3 around = f.seen(at.x + px * std::cos(a), at.y + px * std::sin(a), 1, deficiency);
                worst.surroundings = std::min(worst.surroundings, delta_e(colour[t], around));
            }
        }
        for (std::size_t a = 0; a < 3; ++a) {
            for (std::size_t b = a + 1; b < 3; ++b) {
                worst.between = std::min(worst.between, delta_e(colour[a], colour[b]));
            }
        }
        return worst;
    };
    const Frame normal = draw(Vision::Normal);
    for (int d = 0; d < 3; ++d) {
        SCOPED_TRACE(kinds[d]);
        const Frame remapped = draw(static_cast<Vision>(d + 1));
        const Contrast before = contrast(normal, d);
        const Contrast after = contrast(remapped, d);
        std::fprintf(stderr,
                     "VISION %s: normal accents: surroundings %.1f, between %.1f; %s accents: surroundings %.1f, "
                     "between %.1f (delta E)\n",
                     kinds[d], before.surroundings, before.between, kinds[d], after.surroundings, after.between);
        // Differences of 10 and more are plain at a glance.
        EXPECT_GT(after.surroundings, 10.0);
        EXPECT_GT(after.between, 10.0);
    }
    // And with normal vision the normal accents keep them apart too.
    const Contrast seen = contrast(normal, 3);
    EXPECT_GT(seen.surroundings, 10.0);
    EXPECT_GT(seen.between, 10.0);
}

}  // namespace
}  // namespace render_test
