// Every framebuffer the renderer uses is made by make_framebuffer: checked
// complete, named in its error, left unbound.
#include <string>
#include <variant>

#include "gl_test.h"
#include "render/gpu.h"

namespace render_test {
namespace {

// Builds framebuffers from small 8x8 textures and renderbuffers on the shared headless context and
// checks both outcomes of make_framebuffer: a variant holding either the framebuffer or an error
// string. Each attachment names its point, then a texture, or a null texture followed by a
// renderbuffer.
class Framebuffers : public GlTest {};

GLint bound_framebuffer() {
    // Starts at -1 so a query that writes nothing cannot pass for 0, the default framebuffer.
    GLint id = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &id);
    return id;
}

TEST_F(Framebuffers, ColourDepthOnlyAndRenderbufferTargetsAreComplete) {
    const render::Texture color = render::make_texture_2d(GL_RGBA16F, 8, 8, GL_RGBA, GL_FLOAT);
    const render::Texture depth = render::make_texture_2d(GL_DEPTH_COMPONENT32F, 8, 8, GL_DEPTH_COMPONENT, GL_FLOAT);
    const render::Renderbuffer msaa = render::make_renderbuffer(GL_RGBA16F, 0, 8, 8);
    const render::Renderbuffer msaa_depth = render::make_renderbuffer(GL_DEPTH_COMPONENT32F, 0, 8, 8);

    auto colour_only = render::make_framebuffer({{GL_COLOR_ATTACHMENT0, &color}}, "colour");
    // The streamed std::get runs only when the assertion fails; on success the variant holds no
    // string and it would throw.
    ASSERT_TRUE(std::holds_alternative<render::Framebuffer>(colour_only)) << std::get<std::string>(colour_only);
    EXPECT_EQ(bound_framebuffer(), 0);

    // Depth only: complete because it neither draws nor reads colour.
    auto depth_only = render::make_framebuffer({{GL_DEPTH_ATTACHMENT, &depth}}, "depth");
    ASSERT_TRUE(std::holds_alternative<render::Framebuffer>(depth_only)) << std::get<std::string>(depth_only);
    // The draw buffer is state of each framebuffer object, so this one must be bound for the query
    // to read it.
    glBindFramebuffer(GL_FRAMEBUFFER, std::get<render::Framebuffer>(depth_only).get());
    GLint draw_buffer = -1;
    glGetIntegerv(GL_DRAW_BUFFER, &draw_buffer);
    EXPECT_EQ(draw_buffer, GL_NONE);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);

    auto stored = render::make_framebuffer(
        {{GL_COLOR_ATTACHMENT0, nullptr, &msaa}, {GL_DEPTH_ATTACHMENT, nullptr, &msaa_depth}}, "stored");
    EXPECT_TRUE(std::holds_alternative<render::Framebuffer>(stored)) << std::get<std::string>(stored);
    EXPECT_EQ(render::take_gl_errors(), std::nullopt);
}

TEST_F(Framebuffers, AnIncompleteOneIsRefusedByName) {
    // A colour and a depth attachment of different sizes cannot draw together.
    const render::Texture color = render::make_texture_2d(GL_RGBA16F, 8, 8, GL_RGBA, GL_FLOAT);
    // Both images are 8x8, but this one has 4 samples and the texture is single-sampled, which GL
    // reports as incomplete.
    const render::Renderbuffer depth = render::make_renderbuffer(GL_DEPTH_COMPONENT32F, 4, 8, 8);
    auto made = render::make_framebuffer({{GL_COLOR_ATTACHMENT0, &color}, {GL_DEPTH_ATTACHMENT, nullptr, &depth}},
                                         "mixed samples");
    ASSERT_TRUE(std::holds_alternative<std::string>(made));
    // rfind from position 0 can match only at the start, so the status code after 0x is left open.
    EXPECT_EQ(std::get<std::string>(made).rfind("mixed samples framebuffer incomplete: 0x", 0), 0u)
        << std::get<std::string>(made);
    EXPECT_EQ(bound_framebuffer(), 0);
    // The context outlives this test, so an error left pending here could surface in a later one.
    render::take_gl_errors();
}

}  // namespace
}  // namespace render_test
