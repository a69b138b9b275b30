/*
 * Creates the OpenGL objects the renderer draws with and builds pipelines from GLSL text. The
 * make_ functions put a fresh GL name into its owning handle before doing anything else, so early
 * returns release it, and the ones that bind an object leave that binding point at zero rather
 * than restoring what was there. Building a pipeline runs from stage lookup through compiling and
 * linking to tying names to slots; failures come back as text in the variant instead of being
 * thrown. All of it needs a current GL context on the calling thread. Pipeline::bind must then run
 * before drawing, because fixed state is global to the context.
 */
#include "render/gpu.h"

#include <fmt/format.h>

#include "common/result.h"
#include "scene/scene.h"

namespace render {

namespace {

const char* error_name(GLenum code) {
    switch (code) {
    case GL_INVALID_ENUM: return "GL_INVALID_ENUM";
    case GL_INVALID_VALUE: return "GL_INVALID_VALUE";
    case GL_INVALID_OPERATION: return "GL_INVALID_OPERATION";
    case GL_INVALID_FRAMEBUFFER_OPERATION: return "GL_INVALID_FRAMEBUFFER_OPERATION";
    case GL_OUT_OF_MEMORY: return "GL_OUT_OF_MEMORY";
    default: return "unknown";
    }
}

// A status of 0, which GL returns when the check itself raised an error, also ends up as "unknown
// status"; the caller prints the number beside the name.
const char* framebuffer_status_name(GLenum status) {
    switch (status) {
    case GL_FRAMEBUFFER_UNDEFINED: return "GL_FRAMEBUFFER_UNDEFINED";
    case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT: return "GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT";
    case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT:
        return "GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT";
    case GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER: return "GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER";
    case GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER: return "GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER";
    case GL_FRAMEBUFFER_UNSUPPORTED: return "GL_FRAMEBUFFER_UNSUPPORTED";
    case GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE: return "GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE";
    default: return "unknown status";
    }
}

// The `program` flag must match what `id` names, since shaders and programs have separate query
// calls. Returns an empty string when GL has no log.
std::string info_log(GLuint id, bool program) {
    GLint length = 0;
    if (program) {
        glGetProgramiv(id, GL_INFO_LOG_LENGTH, &length);
    } else {
        glGetShaderiv(id, GL_INFO_LOG_LENGTH, &length);
    }
    std::string log(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    if (length > 0) {
        GLsizei written = 0;
        if (program) {
            glGetProgramInfoLog(id, length, &written, log.data());
        } else {
            glGetShaderInfoLog(id, length, &written, log.data());
        }
        // GL_INFO_LOG_LENGTH counts the terminating null but `written` does not, so a 20-byte
        // length normally shrinks to 19 characters here.
        log.resize(static_cast<std::size_t>(written));
    }
    while (!log.empty() && (log.back() == '\n' || log.back() == '\0')) log.pop_back();
    return log;
}

// Both name and kind must match, so a vertex entry is not picked up as a fragment one. With
// duplicates the first wins. The pointer refers into `module.stages` and is good only while that
// vector is left unchanged.
const ShaderStage* find_stage(const ShaderModule& module, std::string_view entry, GLenum kind) {
    for (const ShaderStage& stage : module.stages) {
        if (stage.entry == entry && stage.kind == kind) return &stage;
    }
    return nullptr;
}

std::variant<Shader, std::string> compile(const ShaderModule& module, const ShaderStage& stage) {
    Shader shader(glCreateShader(stage.kind));
    const GLchar* text = stage.source.data();
    // The source is a string_view and need not end in a null, so its length is passed explicitly.
    const GLint length = static_cast<GLint>(stage.source.size());
    glShaderSource(shader.get(), 1, &text, &length);
    glCompileShader(shader.get());
    GLint ok = GL_FALSE;
    glGetShaderiv(shader.get(), GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        // The log is read while `shader` still owns the object; the handle deletes it once the
        // message has been built.
        return fmt::format("{}: {} does not compile: {}", module.label, stage.entry,
                           info_log(shader.get(), false));
    }
    return shader;
}

}  // namespace

bool has_debug_labels() { return epoxy_has_gl_extension("GL_KHR_debug"); }

void label(GLenum kind, GLuint id, std::string_view text) {
    // glObjectLabel is not part of core 4.1, so it may be called only after this check.
    if (!has_debug_labels()) return;
    glObjectLabel(kind, id, static_cast<GLsizei>(text.size()), text.data());
}

// Each glGetError call returns one code and clears it, hence the loop. Codes 0x0500 and 0x0502
// pending together give "GL error 0x0500 (GL_INVALID_ENUM), GL error 0x0502
// (GL_INVALID_OPERATION)".
std::optional<std::string> take_gl_errors() {
    std::string all;
    // A lost context can report errors forever; a handful is enough to say what went wrong.
    for (int i = 0; i < 16; ++i) {
        const GLenum code = glGetError();
        if (code == GL_NO_ERROR) break;
        if (!all.empty()) all += ", ";
        all += fmt::format("GL error 0x{:04X} ({})", code, error_name(code));
    }
    if (all.empty()) return std::nullopt;
    return all;
}

std::optional<std::string> check_framebuffer(GLenum target, std::string_view what) {
    const GLenum status = glCheckFramebufferStatus(target);
    if (status == GL_FRAMEBUFFER_COMPLETE) return std::nullopt;
    return fmt::format("{} framebuffer incomplete: 0x{:04X} ({})", what, status,
                       framebuffer_status_name(status));
}

Buffer make_buffer(GLenum target, GLsizeiptr bytes, const void* initial) {
    GLuint id = 0;
    glGenBuffers(1, &id);
    Buffer buffer(id);
    glBindBuffer(target, id);
    glBufferData(target, bytes, initial, GL_DYNAMIC_DRAW);
    // Clears the caller's binding at `target` too, so anyone relying on an earlier binding must
    // bind again.
    glBindBuffer(target, 0);
    return buffer;
}

Texture make_texture_2d(GLenum internal_format, GLsizei width, GLsizei height, GLenum format,
                        GLenum type) {
    GLuint id = 0;
    glGenTextures(1, &id);
    Texture texture(id);
    glBindTexture(GL_TEXTURE_2D, id);
    // The null pointer means "allocate only" as long as no buffer is bound to
    // GL_PIXEL_UNPACK_BUFFER; with one bound, GL would read it as offset 0 into that buffer.
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internal_format), width, height, 0, format,
                 type, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

Renderbuffer make_renderbuffer(GLenum internal_format, GLsizei samples, GLsizei width,
                               GLsizei height) {
    GLuint id = 0;
    glGenRenderbuffers(1, &id);
    Renderbuffer renderbuffer(id);
    glBindRenderbuffer(GL_RENDERBUFFER, id);
    // The sample count has to agree with the other attachments of the same framebuffer, or the
    // completeness check reports GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE.
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, internal_format, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    return renderbuffer;
}

std::variant<Framebuffer, std::string> make_framebuffer(std::initializer_list<Attachment> attachments,
                                                        std::string_view what) {
    GLuint id = 0;
    glGenFramebuffers(1, &id);
    Framebuffer framebuffer(id);
    glBindFramebuffer(GL_FRAMEBUFFER, id);
    bool color = false;
    for (const Attachment& a : attachments) {
        // If an attachment carries both pointers, the texture wins. The handles are only borrowed:
        // the framebuffer does not own them, so they must outlive its use.
        if (a.texture) {
            glFramebufferTexture2D(GL_FRAMEBUFFER, a.point, GL_TEXTURE_2D, a.texture->get(), 0);
        } else if (a.renderbuffer) {
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, a.point, GL_RENDERBUFFER, a.renderbuffer->get());
        }
        color = color || a.point == GL_COLOR_ATTACHMENT0;
    }
    if (!color) {
        // A new framebuffer object starts with GL_COLOR_ATTACHMENT0 as its draw and read buffer.
        // The setting is stored in the object, so doing it once is enough, but it has to precede
        // the completeness check.
        glDrawBuffer(GL_NONE);  // depth only: no colour output at all
        glReadBuffer(GL_NONE);
    }
    std::optional<std::string> incomplete = check_framebuffer(GL_FRAMEBUFFER, what);
    // Unbinds before the result is looked at, so success and failure leave the same state.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (incomplete) return std::move(*incomplete);
    return framebuffer;
}

// While bound to a texture unit, a sampler overrides the filter and wrap settings of the texture
// there. The parameters are set by name, so no unit's binding is disturbed.
Sampler make_sampler(std::optional<GLenum> compare) {
    GLuint id = 0;
    glGenSamplers(1, &id);
    Sampler sampler(id);
    glSamplerParameteri(id, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(id, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(id, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    // The textures have one level, so linear is the nearest-mip linear filter.
    glSamplerParameteri(id, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glSamplerParameteri(id, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glSamplerParameterf(id, GL_TEXTURE_MIN_LOD, 0.0f);
    glSamplerParameterf(id, GL_TEXTURE_MAX_LOD, 32.0f);
    if (compare) {
        // The shader then reads the outcome of the comparison rather than the stored depth, which
        // calls for a shadow sampler type in GLSL.
        glSamplerParameteri(id, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glSamplerParameteri(id, GL_TEXTURE_COMPARE_FUNC, static_cast<GLint>(*compare));
    } else {
        glSamplerParameteri(id, GL_TEXTURE_COMPARE_MODE, GL_NONE);
    }
    return sampler;
}

// Each glVertexAttribPointer call records the buffer bound to GL_ARRAY_BUFFER at that moment, so
// the buffer must be bound first and can be unbound afterwards. Offsets follow scene::Vertex by
// themselves, but the component counts 3, 3 and 4 are fixed here: (3 + 3 + 4) * 4 bytes = 40.
VertexArray make_vertex_layout(const Buffer& buffer) {
    GLuint id = 0;
    glGenVertexArrays(1, &id);
    VertexArray layout(id);
    glBindVertexArray(id);
    glBindBuffer(GL_ARRAY_BUFFER, buffer.get());
    constexpr GLsizei stride = sizeof(scene::Vertex);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(scene::Vertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(scene::Vertex, normal)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(scene::Vertex, color)));
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return layout;
}

VertexArray make_indexed_position_layout(const Buffer& positions, const Buffer& indices) {
    GLuint id = 0;
    glGenVertexArrays(1, &id);
    VertexArray layout(id);
    glBindVertexArray(id);
    glBindBuffer(GL_ARRAY_BUFFER, positions.get());
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 3 * sizeof(float), nullptr);
    // The element buffer binding belongs to the vertex array.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices.get());
    // The vertex array must be unbound while the index buffer is still bound; binding element
    // buffer 0 first would erase the indices from it. GL_ARRAY_BUFFER is not part of that state,
    // so its order is free.
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return layout;
}

// The core profile refuses to draw with no vertex array bound, even when the shader reads no
// attributes.
VertexArray make_empty_vertex_array() {
    GLuint id = 0;
    glGenVertexArrays(1, &id);
    return VertexArray(id);
}

// Every switch is set in both directions, since the previous pipeline's state is still in force. A
// new piece of fixed state needs its off branch here as well.
void Pipeline::bind() const {
    glUseProgram(program.get());
    glDisable(GL_CULL_FACE);
    if (depth) {
        glEnable(GL_DEPTH_TEST);
        // Less-or-equal lets a fragment at exactly the stored depth pass, so of two equal ones the
        // later drawn stays.
        glDepthFunc(GL_LEQUAL);
        glDepthMask(GL_TRUE);
    } else {
        glDisable(GL_DEPTH_TEST);
        // The depth mask also applies to glClear: after binding a pipeline without depth, clearing
        // the depth buffer has no effect until writes are turned on again.
        glDepthMask(GL_FALSE);
    }
    if (depth_bias) {
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(2.0f, 2.0f);  // slope scale 2, constant 2
    } else {
        glDisable(GL_POLYGON_OFFSET_FILL);
    }
    if (blend) {
        glEnable(GL_BLEND);
        glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
        // Alpha uses a source factor of one so that coverage accumulates. Source alpha 0.25 over
        // destination alpha 0.5 gives 0.25 + 0.5 * 0.75 = 0.625, while colour becomes 0.25 *
        // source + 0.75 * destination.
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    } else {
        glDisable(GL_BLEND);
    }
    // Only the sRGB target encodes; the switch does nothing to float targets.
    if (format == ColorFormat::Srgb8Alpha8) {
        glEnable(GL_FRAMEBUFFER_SRGB);
    } else {
        glDisable(GL_FRAMEBUFFER_SRGB);
    }
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

// Both entry points are looked up before anything is compiled, so a misspelt name fails without
// creating a GL object. An absent `fragment_entry` asks for a depth-only program; a name that is
// given but not found is an error.
std::variant<Pipeline, std::string> pipeline(const PipelineLayout& layout,
                                             const ShaderModule& module,
                                             std::string_view vertex_entry,
                                             std::optional<std::string_view> fragment_entry,
                                             ColorFormat format, bool vertex_buffer, bool depth,
                                             bool blend) {
    const ShaderStage* vertex_stage = find_stage(module, vertex_entry, GL_VERTEX_SHADER);
    if (vertex_stage == nullptr) {
        return fmt::format("{}: no vertex entry point {}", module.label, vertex_entry);
    }
    const ShaderStage* fragment_stage = nullptr;
    if (fragment_entry) {
        fragment_stage = find_stage(module, *fragment_entry, GL_FRAGMENT_SHADER);
        if (fragment_stage == nullptr) {
            return fmt::format("{}: no fragment entry point {}", module.label, *fragment_entry);
        }
    }

    auto vertex = compile(module, *vertex_stage);
    if (auto* error = common::failure(vertex)) return std::move(*error);
    std::optional<Shader> fragment;
    if (fragment_stage != nullptr) {
        auto compiled = compile(module, *fragment_stage);
        if (auto* error = common::failure(compiled)) return std::move(*error);
        fragment = std::move(std::get<Shader>(compiled));
    }

    Program program(glCreateProgram());
    glAttachShader(program.get(), std::get<Shader>(vertex).get());
    if (fragment) glAttachShader(program.get(), fragment->get());
    glLinkProgram(program.get());
    GLint ok = GL_FALSE;
    glGetProgramiv(program.get(), GL_LINK_STATUS, &ok);
    // Detached whatever the link result: a shader still attached would outlive its handle, as GL
    // defers deletion until the program lets go of it.
    glDetachShader(program.get(), std::get<Shader>(vertex).get());
    if (fragment) glDetachShader(program.get(), fragment->get());
    if (ok != GL_TRUE) {
        return fmt::format("{}: {} does not link: {}", module.label, vertex_entry,
                           info_log(program.get(), true));
    }

    // GLSL 410 has no layout(binding): tie blocks and samplers to their slots here.
    for (const auto& [name, binding] : layout.blocks) {
        const GLuint index = glGetUniformBlockIndex(program.get(), name);
        // Blocks the linked program does not use have no index, so one layout can serve several
        // programs.
        if (index != GL_INVALID_INDEX) glUniformBlockBinding(program.get(), index, binding);
    }
    // glUniform1i writes to the current program, so it has to be made current first. Afterwards no
    // program is current, whatever the caller had in use.
    glUseProgram(program.get());
    for (const auto& [name, unit] : layout.samplers) {
        const GLint location = glGetUniformLocation(program.get(), name);
        // Location -1 marks a sampler that is not active in this program.
        if (location >= 0) glUniform1i(location, unit);
    }
    glUseProgram(0);
    label(GL_PROGRAM, program.get(), fmt::format("{} {}", module.label, vertex_entry));

    Pipeline made;
    made.program = std::move(program);
    made.label = std::string(vertex_entry);
    made.format = format;
    made.vertex_buffer = vertex_buffer;
    made.has_fragment = fragment_stage != nullptr;
    made.depth = depth;
    // Bias and sample count are derived, not passed in. Depth with a fragment stage gives no bias
    // and 4 samples; depth alone gives bias and 1 sample; without depth there is no bias and 1
    // sample. `bind` does not apply `samples`, so the target has to be created to match it.
    made.depth_bias = depth && fragment_stage == nullptr;
    made.blend = blend;
    made.samples = depth && fragment_stage != nullptr ? 4 : 1;
    return made;
}

}  // namespace render
