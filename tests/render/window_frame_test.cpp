// What the window's renderer forgives: a frame too busy for the vertex
// buffers draws what fits, a GL error in a frame is reported and play goes
// on, and a context that reports errors forever cannot hang the start.
#include <epoxy/gl.h>

#include "game/game.h"
#include "gl_test.h"
#include "scene/camera.h"

namespace render_test {
namespace {

class WindowFrameTest : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        testing::internal::CaptureStderr();
        auto made = render::Renderer::create();
        testing::internal::GetCapturedStderr();
        ASSERT_TRUE(std::holds_alternative<render::Renderer>(made)) << std::get<std::string>(made);
        renderer.emplace(std::move(std::get<render::Renderer>(made)));
    }
    void TearDown() override {
        renderer.reset();
        GlTest::TearDown();
    }

    // One frame of `game` and what it printed.
    std::pair<std::variant<std::size_t, std::string>, std::string> frame(const game::Game& game,
                                                                        const render::Target& target) {
        const scene::Camera camera = scene::Camera::first_person(game, 3.14159274f, 0.34f, float(W) / float(H));
        testing::internal::CaptureStderr();
        auto drawn = renderer->draw(target, game, camera, W, H, false, W / 2.0f, H / 2.0f);
        return {drawn, testing::internal::GetCapturedStderr()};
    }

    std::optional<render::Renderer> renderer;
};

// A fight that has gathered far more metal than the buffers can draw.
game::Game crowded() {
    game::Game g = game::Game::for_level(0);
    g.begin();
    game::Prop shell;
    shell.kind = game::PropKind::Shell;
    for (int i = 0; i < 900; ++i) {
        shell.pos = glm::vec3(static_cast<float>(i % 30) - 15.0f, 0.65f, static_cast<float>(i / 30) - 15.0f);
        g.objects.props.push_back(shell);
    }
    return g;
}

TEST_F(WindowFrameTest, AFrameOverTheVertexCapacityDrawsWhatFitsAndSaysSoOnce) {
    const render::Target target = make_target(W, H);
    const game::Game g = crowded();

    // A capture still refuses such a frame.
    auto [refused, quiet] = frame(g, target);
    ASSERT_TRUE(std::holds_alternative<std::string>(refused));
    EXPECT_EQ(std::get<std::string>(refused), "Scene vertex capacity exceeded");

    renderer->draw_what_fits();
    auto [first, said] = frame(g, target);
    ASSERT_TRUE(std::holds_alternative<std::size_t>(first)) << std::get<std::string>(first);
    EXPECT_EQ(std::get<std::size_t>(first), render::WORLD_VERTEX_CAPACITY / 3);
    EXPECT_TRUE(said.starts_with("Scene vertex capacity exceeded: drawing what fits (838860 of ")) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1);

    auto [second, again] = frame(g, target);
    EXPECT_TRUE(std::holds_alternative<std::size_t>(second));
    EXPECT_EQ(again, "");

    // Once the crowd is gone the whole frame is drawn again.
    auto [light, none] = frame(game::Game::for_level(0), target);
    ASSERT_TRUE(std::holds_alternative<std::size_t>(light));
    EXPECT_LT(std::get<std::size_t>(light), render::WORLD_VERTEX_CAPACITY / 3);
}

// glGetError replaced through epoxy's dispatch pointer.
int error_calls = 0;
int errors_left = 0;
GLenum fake_error() {
    ++error_calls;
    if (errors_left > 0) {
        --errors_left;
        return GL_INVALID_OPERATION;
    }
    return GL_NO_ERROR;
}

class FakeGlErrors {
public:
    FakeGlErrors() : real_(epoxy_glGetError) { epoxy_glGetError = fake_error; }
    ~FakeGlErrors() { epoxy_glGetError = real_; }

private:
    PFNGLGETERRORPROC real_;
};

TEST_F(WindowFrameTest, AGlErrorInAFrameIsReportedOnceAndPlayGoesOn) {
    const render::Target target = make_target(W, H);
    const game::Game g = game::Game::for_level(1);
    renderer->draw_what_fits();
    ASSERT_TRUE(std::holds_alternative<std::size_t>(frame(g, target).first));  // targets made
    std::string said;
    {
        FakeGlErrors fake;
        for (int i = 0; i < 3; ++i) {
            errors_left = 1;  // every frame leaves the same error behind
            auto [drawn, printed] = frame(g, target);
            EXPECT_TRUE(std::holds_alternative<std::size_t>(drawn));
            said += printed;
        }
    }
    EXPECT_EQ(said, "GL error 0x0502 (GL_INVALID_OPERATION) while drawing a frame\n");
}

TEST_F(WindowFrameTest, ErrorsLeftOnTheContextAreDrainedWithinBounds) {
    // A lost context answers every glGetError with an error.
    FakeGlErrors fake;
    error_calls = 0;
    errors_left = 100000;
    auto made = render::make_resources();
    EXPECT_LT(error_calls, 1000) << "every drain stops after a handful";
    errors_left = 0;
}

}  // namespace
}  // namespace render_test
