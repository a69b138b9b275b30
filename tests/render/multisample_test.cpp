// The HDR pass takes as many samples as the driver can make: 4, else 2,
// else 1, bounded by GL_MAX_SAMPLES and each tried for completeness.
#include <cstdlib>
#include <vector>

#include "game/game.h"
#include "gl_test.h"
#include "render/uniforms.h"
#include "scene/camera.h"
#include "scene/scene.h"

namespace render_test {
namespace {

TEST(MultisampleChoice, CandidatesFollowTheDriversLimit) {
    const struct {
        GLint max_samples;
        std::vector<GLsizei> tried;
    } cases[] = {
        {0, {1}}, {1, {1}}, {2, {2, 1}}, {3, {2, 1}}, {4, {4, 2, 1}}, {8, {4, 2, 1}}, {-5, {1}},
    };
    for (const auto& c : cases) EXPECT_EQ(render::hdr_sample_candidates(c.max_samples), c.tried) << c.max_samples;
}

TEST(MultisampleChoice, TheFirstCountTheDriverAcceptsWins) {
    const struct {
        GLint max_samples;
        bool (*accepts)(GLsizei);
        GLsizei chosen;
    } cases[] = {
        {8, [](GLsizei) { return true; }, 4},
        {8, [](GLsizei n) { return n <= 2; }, 2},
        {8, [](GLsizei n) { return n == 1; }, 1},           // softpipe: no multisampled RGBA16F
        {2, [](GLsizei) { return true; }, 2},               // never asks beyond the limit
        {8, [](GLsizei) { return false; }, 1},              // plain storage is the floor
        {8, [](GLsizei n) { return n == 2 || n == 1; }, 2},
    };
    for (const auto& c : cases) {
        std::vector<GLsizei> asked;
        const GLsizei chosen = render::choose_samples(c.max_samples, [&](GLsizei n) {
            asked.push_back(n);
            return c.accepts(n);
        });
        EXPECT_EQ(chosen, c.chosen);
        for (GLsizei n : asked) EXPECT_LE(n, std::max<GLint>(c.max_samples, 1));
    }
}

class MultisampleTest : public GlTest {
protected:
    // One frame of level 1 at `samples` HDR samples, read back.
    std::vector<std::uint8_t> frame(GLsizei samples) {
        gpu->hdr_samples = samples;
        gpu->frame_targets.reset();
        game::Game g = game::Game::for_level(0);
        g.begin();
        const scene::Camera camera = scene::Camera::create(g, "side", float(W) / float(H));
        const scene::Scene s = scene::Scene::build(g, camera, false, float(W), float(H), W / 2.0f, H / 2.0f);
        const render::Target target = make_target(W, H);
        auto drawn = render::draw_frame(*gpu, target.objects(), s, render::make_uniforms(scene::frame_shading(g), camera), W, H);
        EXPECT_TRUE(std::holds_alternative<std::size_t>(drawn)) << std::get<std::string>(drawn);
        return target.read_pixels();
    }
};

// The count the renderer chose is one the driver makes a complete
// framebuffer of, and no better count within the limit would have worked.
TEST_F(MultisampleTest, TheChosenCountIsOneTheDriverAccepts) {
    GLint max_samples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &max_samples);
    const GLsizei chosen = gpu->hdr_samples;
    EXPECT_TRUE(chosen == 4 || chosen == 2 || chosen == 1) << chosen;
    EXPECT_LE(chosen, std::max<GLint>(max_samples, 1));
    EXPECT_TRUE(render::hdr_samples_work(chosen));
    for (GLsizei better : render::hdr_sample_candidates(max_samples)) {
        if (better > chosen) {
            EXPECT_FALSE(render::hdr_samples_work(better)) << better;
        }
    }
    EXPECT_EQ(gpu->main.samples, chosen);
    EXPECT_EQ(gpu->background.samples, chosen);
}

// Fewer samples draw the same picture with rougher edges: most pixels
// agree closely with the 4x frame, and the picture is not blank.
TEST_F(MultisampleTest, FewerSamplesStillDrawThePicture) {
    if (!render::hdr_samples_work(4)) GTEST_SKIP() << "no 4x HDR here to compare with";
    const std::vector<std::uint8_t> four = frame(4);
    for (GLsizei n : {GLsizei{2}, GLsizei{1}}) {
        if (!render::hdr_samples_work(n)) continue;
        const std::vector<std::uint8_t> fewer = frame(n);
        ASSERT_EQ(fewer.size(), four.size());
        std::size_t close = 0;
        std::size_t lit = 0;
        for (std::size_t i = 0; i < four.size(); i += 4) {
            int worst = 0;
            for (int k = 0; k < 3; ++k) worst = std::max(worst, std::abs(int(four[i + k]) - int(fewer[i + k])));
            if (worst <= 24) ++close;
            if (fewer[i] + fewer[i + 1] + fewer[i + 2] > 30) ++lit;
        }
        const std::size_t pixels = four.size() / 4;
        EXPECT_GT(close, pixels * 9 / 10) << n << " samples";
        EXPECT_GT(lit, pixels / 2) << n << " samples";
    }
}

}  // namespace
}  // namespace render_test
