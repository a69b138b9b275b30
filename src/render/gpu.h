// A thin layer over OpenGL 4.1 core: every GL object owned by one RAII
// handle, and "pipelines" that bundle a linked program with the fixed
// state it is drawn with.
//
// What it does not do: it keeps no cache of GL state and does not restore
// state after a draw. Whoever draws binds a pipeline first (`Pipeline::bind`
// sets every piece of fixed state the pipelines differ in) and sets its own
// framebuffer and viewport. Nothing here calls GL beyond 4.1; debug labels
// are used only when the context offers KHR_debug.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <epoxy/gl.h>

namespace render {

// One GL object name, released by Kind::release when the handle dies.
template <typename Kind>
class Handle {
public:
    Handle() = default;
    explicit Handle(GLuint id) : id_(id) {}
    Handle(Handle&& other) noexcept : id_(std::exchange(other.id_, 0)) {}
    Handle& operator=(Handle&& other) noexcept {
        if (this != &other) {
            reset();
            id_ = std::exchange(other.id_, 0);
        }
        return *this;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { reset(); }

    GLuint get() const { return id_; }
    explicit operator bool() const { return id_ != 0; }
    void reset() {
        if (id_ != 0) Kind::release(id_);
        id_ = 0;
    }

private:
    GLuint id_ = 0;
};

struct BufferKind {
    static void release(GLuint id) { glDeleteBuffers(1, &id); }
};
struct TextureKind {
    static void release(GLuint id) { glDeleteTextures(1, &id); }
};
struct RenderbufferKind {
    static void release(GLuint id) { glDeleteRenderbuffers(1, &id); }
};
struct FramebufferKind {
    static void release(GLuint id) { glDeleteFramebuffers(1, &id); }
};
struct VertexArrayKind {
    static void release(GLuint id) { glDeleteVertexArrays(1, &id); }
};
struct SamplerKind {
    static void release(GLuint id) { glDeleteSamplers(1, &id); }
};
struct ShaderKind {
    static void release(GLuint id) { glDeleteShader(id); }
};
struct ProgramKind {
    static void release(GLuint id) { glDeleteProgram(id); }
};
struct QueryKind {
    static void release(GLuint id) { glDeleteQueries(1, &id); }
};

using Buffer = Handle<BufferKind>;
using Texture = Handle<TextureKind>;
using Renderbuffer = Handle<RenderbufferKind>;
using Framebuffer = Handle<FramebufferKind>;
using VertexArray = Handle<VertexArrayKind>;
using Sampler = Handle<SamplerKind>;
using Shader = Handle<ShaderKind>;
using Program = Handle<ProgramKind>;
using Query = Handle<QueryKind>;

// True when the current context offers KHR_debug (object labels, debug groups).
bool has_debug_labels();
// Labels a GL object for debuggers when KHR_debug is there; otherwise nothing.
void label(GLenum kind, GLuint id, std::string_view text);

// Every pending glGetError code as one line ("GL error 0x0502 (GL_INVALID_OPERATION)"),
// or nothing when there was none. Drains the error queue.
std::optional<std::string> take_gl_errors();
// The framebuffer bound to `target` is complete, or the status as a message.
std::optional<std::string> check_framebuffer(GLenum target, std::string_view what);

// A buffer of `bytes` bytes (GL_ARRAY_BUFFER or GL_UNIFORM_BUFFER), GL_DYNAMIC_DRAW,
// filled from `initial` or left undefined when it is null.
Buffer make_buffer(GLenum target, GLsizeiptr bytes, const void* initial);
// A single-level 2-D texture with no data (GL_TEXTURE_MAX_LEVEL 0, so it is
// complete without mipmaps).
Texture make_texture_2d(GLenum internal_format, GLsizei width, GLsizei height, GLenum format,
                        GLenum type);
Renderbuffer make_renderbuffer(GLenum internal_format, GLsizei samples, GLsizei width,
                               GLsizei height);
// What a framebuffer draws into at one attachment point (GL_COLOR_ATTACHMENT0
// or GL_DEPTH_ATTACHMENT): a 2-D texture's level 0 or a renderbuffer.
struct Attachment {
    GLenum point;
    const Texture* texture = nullptr;
    const Renderbuffer* renderbuffer = nullptr;
};
// A framebuffer over `attachments`, checked complete; the message names it by
// `what`. With no colour attachment it neither draws nor reads colour. Leaves
// GL_FRAMEBUFFER unbound.
std::variant<Framebuffer, std::string> make_framebuffer(std::initializer_list<Attachment> attachments,
                                                        std::string_view what);
// Linear filtering, clamp to edge, level of detail 0..32; with `compare`
// set, a depth comparison sampler (reference <= stored passes).
Sampler make_sampler(std::optional<GLenum> compare);
// The one vertex layout (40-byte stride: position, normal, colour at
// locations 0, 1, 2) reading from `buffer`.
VertexArray make_vertex_layout(const Buffer& buffer);
// Positions alone (12-byte stride, location 0) from `positions`, drawn
// through the 32-bit indices in `indices` (glDrawElements).
VertexArray make_indexed_position_layout(const Buffer& positions, const Buffer& indices);
// A vertex array with no attributes, for the full-screen triangles.
VertexArray make_empty_vertex_array();

// Colour formats of the two kinds of colour target.
enum class ColorFormat : std::uint8_t {
    Rgba16Float,  // the linear HDR target
    Srgb8Alpha8,  // the final image; written with sRGB encoding on
};

// The GLSL text of one program family: one complete shader source per entry
// point, each defining the entry function and a main() that calls it.
struct ShaderStage {
    std::string_view entry;  // "vs_main", "fs_bg", ...
    GLenum kind;             // GL_VERTEX_SHADER or GL_FRAGMENT_SHADER
    std::string_view source;
};
struct ShaderModule {
    std::string_view label;  // "colossard geometry", "BRAXO HDR composite"
    std::vector<ShaderStage> stages;
};

// What GL's binding points stand for: uniform blocks by name to binding
// indices, sampler uniforms by name to texture units. A name the program
// does not use is skipped.
struct PipelineLayout {
    std::vector<std::pair<const char*, GLuint>> blocks;
    std::vector<std::pair<const char*, GLint>> samplers;
};

struct Pipeline {
    Program program;
    std::string label;  // the vertex entry name
    ColorFormat format = ColorFormat::Rgba16Float;
    bool vertex_buffer = false;  // reads the 40-byte vertex layout; else a full-screen triangle
    bool has_fragment = false;   // false: depth only, no colour output
    bool depth = false;          // depth test and write, less-or-equal
    bool depth_bias = false;     // polygon offset 2 / 2 (depth-only pipelines)
    bool blend = false;          // alpha blending
    int samples = 1;             // 4 for the multisampled HDR pass

    // Makes the program current and sets all fixed state: depth test, depth
    // writes and bias, blending, sRGB encoding, no face culling.
    void bind() const;
};

// Builds one pipeline from the module's entries and the switches, after the
// table the renderer is described by. Fails with the compiler's or linker's
// log, prefixed by the module label and the entry name.
std::variant<Pipeline, std::string> pipeline(const PipelineLayout& layout,
                                             const ShaderModule& module,
                                             std::string_view vertex_entry,
                                             std::optional<std::string_view> fragment_entry,
                                             ColorFormat format, bool vertex_buffer, bool depth,
                                             bool blend);

}  // namespace render
