#include "render/frame.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>

#include <fmt/format.h>

#include "common/result.h"
#include "render/shaders.h"
#include "scene/scene.h"

namespace render {

namespace {

constexpr GLuint CAMERA_BINDING = 0;
constexpr GLint SHADOW_UNIT = 0;
constexpr GLint HDR_UNIT = 0;
constexpr GLint GLOW_UNIT = 1;

// Names a stretch of GL calls for debuggers, when the context can.
class DebugGroup {
public:
    DebugGroup(bool enabled, std::string_view name) : enabled_(enabled) {
        if (enabled_) {
            glPushDebugGroup(GL_DEBUG_SOURCE_APPLICATION, 0, static_cast<GLsizei>(name.size()),
                             name.data());
        }
    }
    ~DebugGroup() {
        if (enabled_) glPopDebugGroup();
    }
    DebugGroup(const DebugGroup&) = delete;
    DebugGroup& operator=(const DebugGroup&) = delete;

private:
    bool enabled_;
};

template <typename T>
std::optional<std::string> take(std::variant<T, std::string>& made, T& into) {
    if (auto* error = common::failure(made)) return std::move(*error);
    into = std::move(std::get<T>(made));
    return std::nullopt;
}

}  // namespace

std::variant<std::unique_ptr<Resources>, std::string> make_resources() {
    // Errors left by whoever used the context before are not ours. A lost
    // context reports errors forever, so the drain is bounded like every other.
    take_gl_errors();

    auto gpu = std::make_unique<Resources>();
    gpu->debug_groups = has_debug_labels();

    // As many HDR samples as the driver can make, up to 4.
    GLint max_samples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &max_samples);
    gpu->hdr_samples = choose_samples(max_samples, hdr_samples_work);
    if (gpu->hdr_samples != HDR_SAMPLES) {
        fmt::print(stderr, "HDR multisampling: {} {} ({} are not possible here)\n", gpu->hdr_samples,
                   gpu->hdr_samples == 1 ? "sample" : "samples", HDR_SAMPLES);
    }

    const std::array<std::uint8_t, sizeof(Uniforms)> zeros{};
    gpu->uniform_buffer = make_buffer(GL_UNIFORM_BUFFER, sizeof(Uniforms), zeros.data());

    gpu->shadow_sampler = make_sampler(GL_LEQUAL);

    // The pipelines: the geometry program's five entries in five pipelines,
    // then the composite.
    const PipelineLayout main_layout{{{CAMERA_BLOCK, CAMERA_BINDING}}, {{SHADOW_SAMPLER, SHADOW_UNIT}}};
    const PipelineLayout camera_layout{{{CAMERA_BLOCK, CAMERA_BINDING}}, {}};
    const PipelineLayout no_groups{};
    const PipelineLayout composite_layout{{}, {{HDR_SAMPLER, HDR_UNIT}, {GLOW_SAMPLER, GLOW_UNIT}}};
    const PipelineLayout bright_layout{{}, {{HDR_SAMPLER, HDR_UNIT}}};
    const PipelineLayout blur_layout{{}, {{GLOW_SOURCE_SAMPLER, HDR_UNIT}}};
    const ShaderModule& geometry = geometry_module();
    const ShaderModule& composite = composite_module();

    struct Made {
        Pipeline& into;
        std::variant<Pipeline, std::string> made;
    };
    std::array<Made, 8> pipelines{{
        {gpu->main, pipeline(main_layout, geometry, "vs_main", "fs_main",
                             ColorFormat::Rgba16Float, true, true, false)},
        {gpu->depth, pipeline(camera_layout, geometry, "vs_main", std::nullopt,
                              ColorFormat::Rgba16Float, true, true, false)},
        {gpu->shadow, pipeline(camera_layout, geometry, "vs_shadow", std::nullopt,
                               ColorFormat::Rgba16Float, true, true, false)},
        {gpu->background, pipeline(camera_layout, geometry, "vs_bg", "fs_bg",
                                   ColorFormat::Rgba16Float, false, true, false)},
        {gpu->ui, pipeline(no_groups, geometry, "vs_ui", "fs_ui", ColorFormat::Srgb8Alpha8,
                           true, false, true)},
        {gpu->composite, pipeline(composite_layout, composite, "vs_main", "fs_main",
                                  ColorFormat::Srgb8Alpha8, false, false, false)},
        {gpu->glow_bright, pipeline(bright_layout, composite, "vs_main", "fs_bright",
                                    ColorFormat::Rgba16Float, false, false, false)},
        {gpu->glow_blur, pipeline(blur_layout, composite, "vs_main", "fs_blur",
                                  ColorFormat::Rgba16Float, false, false, false)},
    }};
    for (Made& p : pipelines) {
        if (auto error = take(p.made, p.into)) return std::move(*error);
    }
    // The two pipelines drawn into the multisampled pass say what it has.
    gpu->main.samples = gpu->hdr_samples;
    gpu->depth.samples = gpu->hdr_samples;
    gpu->background.samples = gpu->hdr_samples;
    gpu->shadow_taps_location = glGetUniformLocation(gpu->main.program.get(), "shadow_taps");
    gpu->lamp_slots_location = glGetUniformLocation(gpu->main.program.get(), "lamp_slots");

    gpu->composite_sampler = make_sampler(std::nullopt);

    // Empty until a frame needs room: a driver may clear storage when it is
    // made, and a first frame needs far less than the most a frame may hold.
    gpu->world_vertices = make_buffer(GL_ARRAY_BUFFER, 0, nullptr);
    gpu->ui_vertices = make_buffer(GL_ARRAY_BUFFER, 0, nullptr);
    gpu->world_layout = make_vertex_layout(gpu->world_vertices);
    gpu->ui_layout = make_vertex_layout(gpu->ui_vertices);
    gpu->no_vertices = make_empty_vertex_array();

    if (auto errors = take_gl_errors()) return std::move(*errors);
    return gpu;
}

std::vector<GLsizei> hdr_sample_candidates(GLint max_samples) {
    std::vector<GLsizei> out;
    for (GLsizei n : {GLsizei{4}, GLsizei{2}}) {
        if (n <= max_samples) out.push_back(n);
    }
    out.push_back(1);
    return out;
}

namespace {

// Colour and depth storage of `samples` samples; 1 is plain storage, so a
// driver without multisampling still draws.
Renderbuffer make_hdr_renderbuffer(GLenum format, GLsizei samples, GLsizei w, GLsizei h) {
    return make_renderbuffer(format, samples > 1 ? samples : 0, w, h);
}

}  // namespace

bool hdr_samples_work(GLsizei samples) {
    take_gl_errors();
    constexpr GLsizei PROBE = 64;
    Renderbuffer color = make_hdr_renderbuffer(GL_RGBA16F, samples, PROBE, PROBE);
    Renderbuffer depth = make_hdr_renderbuffer(GL_DEPTH_COMPONENT32F, samples, PROBE, PROBE);
    const auto framebuffer = make_framebuffer(
        {{GL_COLOR_ATTACHMENT0, nullptr, &color}, {GL_DEPTH_ATTACHMENT, nullptr, &depth}}, "probe");
    const bool complete = !common::failure(framebuffer);
    const bool clean = !take_gl_errors().has_value();
    return complete && clean;
}

std::optional<std::string> check_capacity(std::size_t world_vertices, std::size_t ui_vertices) {
    if (world_vertices > static_cast<std::size_t>(WORLD_BUFFER_BYTES) / sizeof(scene::Vertex)) {
        return std::string("Scene vertex capacity exceeded");
    }
    if (ui_vertices > static_cast<std::size_t>(UI_BUFFER_BYTES) / sizeof(scene::Vertex)) {
        return std::string("UI capacity exceeded");
    }
    return std::nullopt;
}

bool fit_to_capacity(scene::Scene& scene) {
    const std::size_t world_room = static_cast<std::size_t>(WORLD_BUFFER_BYTES) / sizeof(scene::Vertex);
    const std::size_t ui_room = static_cast<std::size_t>(UI_BUFFER_BYTES) / sizeof(scene::Vertex);
    const auto whole = [](std::size_t n) { return n - n % 3; };
    bool cut = false;
    if (scene.world.size() + scene.ghost.size() > world_room) {
        scene.world.resize(std::min(scene.world.size(), whole(world_room)));
        scene.ghost.resize(std::min(scene.ghost.size(), whole(world_room - scene.world.size())));
        cut = true;
    }
    if (scene.ui.size() > ui_room) {
        scene.ui.resize(whole(ui_room));
        cut = true;
    }
    return cut;
}

std::optional<std::string> ensure_shadow_map(Resources& gpu) {
    const GLsizei size = gpu.frame_shadow_size;
    if (gpu.shadow_map && gpu.shadow_size == size) return std::nullopt;
    // The old map goes before the new one is made.
    gpu.shadow_framebuffer.reset();
    gpu.shadow_map.reset();
    gpu.shadow_size = 0;
    Texture map = make_texture_2d(GL_DEPTH_COMPONENT32F, size, size, GL_DEPTH_COMPONENT, GL_FLOAT);
    auto framebuffer = make_framebuffer({{GL_DEPTH_ATTACHMENT, &map}}, "shadow map");
    if (auto* error = common::failure(framebuffer)) return std::move(*error);
    if (auto errors = take_gl_errors()) return errors;
    gpu.shadow_map = std::move(map);
    gpu.shadow_framebuffer = std::move(std::get<Framebuffer>(framebuffer));
    gpu.shadow_size = size;
    return std::nullopt;
}

std::optional<std::string> ensure_frame_targets(Resources& gpu, std::uint32_t width,
                                                std::uint32_t height) {
    const GLsizei samples = gpu.frame_samples >= 1 && gpu.frame_samples <= gpu.hdr_samples
                                ? gpu.frame_samples
                                : gpu.hdr_samples;
    if (gpu.frame_targets && gpu.frame_targets->width == width &&
        gpu.frame_targets->height == height && gpu.frame_targets->samples == samples) {
        return std::nullopt;
    }
    const auto w = static_cast<GLsizei>(width);
    const auto h = static_cast<GLsizei>(height);
    GLint max_size = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &max_size);
    if (width == 0 || height == 0 || w > max_size || h > max_size) {
        return fmt::format("render size {}x{} is not possible here (1..{} pixels a side)", width,
                           height, max_size);
    }

    FrameTargets made;
    made.width = width;
    made.height = height;
    made.samples = samples;
    // At one sample the pass draws straight into the texture the composite
    // reads: a resolve would only copy it.
    if (samples > 1) made.msaa_target = make_hdr_renderbuffer(GL_RGBA16F, samples, w, h);
    made.depth_target = make_hdr_renderbuffer(GL_DEPTH_COMPONENT32F, samples, w, h);
    made.hdr_target = make_texture_2d(GL_RGBA16F, w, h, GL_RGBA, GL_FLOAT);

    // Every framebuffer of the set is made; the first incomplete one is reported.
    std::optional<std::string> incomplete;
    const auto keep = [&incomplete](std::variant<Framebuffer, std::string> made_one, Framebuffer& into) {
        if (auto* error = common::failure(made_one)) {
            if (!incomplete) incomplete = std::move(*error);
            return;
        }
        into = std::move(std::get<Framebuffer>(made_one));
    };
    const Attachment drawn_colour = samples > 1 ? Attachment{GL_COLOR_ATTACHMENT0, nullptr, &made.msaa_target}
                                                : Attachment{GL_COLOR_ATTACHMENT0, &made.hdr_target};
    keep(make_framebuffer({drawn_colour, {GL_DEPTH_ATTACHMENT, nullptr, &made.depth_target}}, "multisampled HDR"),
         made.msaa_framebuffer);
    keep(make_framebuffer({{GL_COLOR_ATTACHMENT0, &made.hdr_target}}, "resolved HDR"), made.hdr_framebuffer);

    made.glow_width = (width + 3) / 4;
    made.glow_height = (height + 3) / 4;
    for (int k = 0; k < 2; ++k) {
        made.glow_targets[k] = make_texture_2d(GL_RGBA16F, static_cast<GLsizei>(made.glow_width),
                                               static_cast<GLsizei>(made.glow_height), GL_RGBA, GL_FLOAT);
        keep(make_framebuffer({{GL_COLOR_ATTACHMENT0, &made.glow_targets[k]}}, "glow"), made.glow_framebuffers[k]);
    }
    if (incomplete) return incomplete;
    if (auto errors = take_gl_errors()) return errors;

    made.generation = ++gpu.targets_made;
    // The new set replaces the old one, which is released here.
    gpu.frame_targets = std::move(made);
    return std::nullopt;
}

namespace {

// Binds `buffer` to GL_ARRAY_BUFFER with room for `bytes`: when it holds
// fewer it is made anew (its contents dropped) with half as much again, up
// to `most`, so a frame a little busier than the last rarely makes it again.
void bind_with_room(const Buffer& buffer, GLsizeiptr& room, GLsizeiptr bytes, GLsizeiptr most) {
    glBindBuffer(GL_ARRAY_BUFFER, buffer.get());
    if (bytes <= room) return;
    constexpr GLsizeiptr LEAST = GLsizeiptr{1} << 20;
    room = std::min(std::max(bytes + bytes / 2, LEAST), std::max(most, bytes));
    glBufferData(GL_ARRAY_BUFFER, room, nullptr, GL_DYNAMIC_DRAW);
}

// Writes `bytes` of `data` into `buffer` from offset 0, growing it first.
void write_growing(const Buffer& buffer, GLsizeiptr& room, const void* data, GLsizeiptr bytes,
                   GLsizeiptr most) {
    bind_with_room(buffer, room, bytes, most);
    if (bytes > 0) glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, data);
}

void upload_shadow_stream(Resources& gpu, const scene::Scene& scene) {
    ShadowStream& stream = gpu.shadow_stream;
    stream.rebuild(scene.world);
    if (!gpu.shadow_layout) {
        gpu.shadow_positions = make_buffer(GL_ARRAY_BUFFER, 0, nullptr);
        gpu.shadow_indices = make_buffer(GL_ARRAY_BUFFER, 0, nullptr);
        gpu.shadow_layout = make_indexed_position_layout(gpu.shadow_positions, gpu.shadow_indices);
    }
    // As many positions and indices as the world buffer holds vertices.
    constexpr GLsizeiptr MOST = WORLD_BUFFER_BYTES / GLsizeiptr{sizeof(scene::Vertex)};
    write_growing(gpu.shadow_positions, gpu.shadow_position_bytes, stream.positions.data(),
                  static_cast<GLsizeiptr>(stream.positions.size() * sizeof(glm::vec3)),
                  MOST * GLsizeiptr{sizeof(glm::vec3)});
    write_growing(gpu.shadow_indices, gpu.shadow_index_bytes, stream.indices.data(),
                  static_cast<GLsizeiptr>(stream.indices.size() * sizeof(std::uint32_t)),
                  MOST * GLsizeiptr{sizeof(std::uint32_t)});
}

}  // namespace

void upload_frame(Resources& gpu, const Uniforms& uniforms, const scene::Scene& scene) {
    gpu.lamp_slots = 0;
    for (std::size_t i = 0; i < LAMP_COUNT; ++i) {
        if (uniforms.lamps[i].w != 0.0f) gpu.lamp_slots = static_cast<GLint>(i + 1);
    }
    glBindBuffer(GL_UNIFORM_BUFFER, gpu.uniform_buffer.get());
    glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof(Uniforms), &uniforms);
    glBindBuffer(GL_UNIFORM_BUFFER, 0);
    // Stale vertices past the written lengths stay in the buffers and are never drawn.
    const auto world_bytes = static_cast<GLsizeiptr>((scene.world.size() + scene.ghost.size()) * sizeof(scene::Vertex));
    bind_with_room(gpu.world_vertices, gpu.world_vertex_bytes, world_bytes, WORLD_BUFFER_BYTES);
    if (!scene.world.empty()) {
        glBufferSubData(GL_ARRAY_BUFFER, 0,
                        static_cast<GLsizeiptr>(scene.world.size() * sizeof(scene::Vertex)),
                        scene.world.data());
    }
    // The ghost follows the world in the same buffer.
    if (!scene.ghost.empty()) {
        glBufferSubData(GL_ARRAY_BUFFER,
                        static_cast<GLintptr>(scene.world.size() * sizeof(scene::Vertex)),
                        static_cast<GLsizeiptr>(scene.ghost.size() * sizeof(scene::Vertex)),
                        scene.ghost.data());
    }
    upload_shadow_stream(gpu, scene);
    bind_with_room(gpu.ui_vertices, gpu.ui_vertex_bytes,
                   static_cast<GLsizeiptr>(scene.ui.size() * sizeof(scene::Vertex)), UI_BUFFER_BYTES);
    if (!scene.ui.empty()) {
        glBufferSubData(GL_ARRAY_BUFFER, 0,
                        static_cast<GLsizeiptr>(scene.ui.size() * sizeof(scene::Vertex)),
                        scene.ui.data());
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void draw_shadow_pass(Resources& gpu, GLsizei world_vertices) {
    DebugGroup group(gpu.debug_groups, "colossard shadow");
    // The map must not be bound for sampling while it is being written.
    glActiveTexture(GL_TEXTURE0 + SHADOW_UNIT);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, gpu.shadow_framebuffer.get());
    glViewport(0, 0, gpu.shadow_size, gpu.shadow_size);
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glClearDepth(1.0);
    glClear(GL_DEPTH_BUFFER_BIT);

    gpu.shadow.bind();
    glBindBufferBase(GL_UNIFORM_BUFFER, CAMERA_BINDING, gpu.uniform_buffer.get());
    if (world_vertices <= 0 || !gpu.shadow_layout) return;
    glBindVertexArray(gpu.shadow_layout.get());
    glDrawElements(GL_TRIANGLES, world_vertices, GL_UNSIGNED_INT, nullptr);
    glBindVertexArray(0);
}

void draw_hdr_pass(Resources& gpu, GLsizei world_vertices, GLsizei ghost_vertices) {
    DebugGroup group(gpu.debug_groups, "colossard HDR geometry");
    const FrameTargets& targets = *gpu.frame_targets;
    const auto w = static_cast<GLsizei>(targets.width);
    const auto h = static_cast<GLsizei>(targets.height);
    glBindFramebuffer(GL_FRAMEBUFFER, targets.msaa_framebuffer.get());
    glViewport(0, 0, w, h);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glBindBufferBase(GL_UNIFORM_BUFFER, CAMERA_BINDING, gpu.uniform_buffer.get());

    // The world's depth first, unlit: the lit pass after it then shades
    // only the nearest surface at each sample instead of every surface
    // drawn there in turn. Under GL_LEQUAL the image is the one drawing lit
    // straight away gives: a sample ends up with the last triangle drawn at
    // its nearest depth either way, so ties go to the later triangle as
    // before (the same vertex stage gives both passes the same depths).
    gpu.depth.bind();
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glBindVertexArray(gpu.world_layout.get());
    glDrawArrays(GL_TRIANGLES, 0, world_vertices);

    // Then the lit world, and the sky on the far plane under the depth
    // test: it shades only the samples the world left empty.
    gpu.main.bind();
    if (gpu.shadow_taps_location >= 0) glUniform1i(gpu.shadow_taps_location, gpu.shadow_taps);
    if (gpu.lamp_slots_location >= 0) glUniform1i(gpu.lamp_slots_location, gpu.lamp_slots);
    glActiveTexture(GL_TEXTURE0 + SHADOW_UNIT);
    glBindTexture(GL_TEXTURE_2D, gpu.shadow_map.get());
    glBindSampler(SHADOW_UNIT, gpu.shadow_sampler.get());
    glBindVertexArray(gpu.world_layout.get());
    glDrawArrays(GL_TRIANGLES, 0, world_vertices);

    gpu.background.bind();
    glBindVertexArray(gpu.no_vertices.get());
    glDrawArrays(GL_TRIANGLES, 0, 3);

    // The ghost last: it writes no depth, so a sky after it would paint over it.
    if (ghost_vertices > 0) {
        gpu.main.bind();
        glBindVertexArray(gpu.world_layout.get());
        // See-through over the finished world: tested against its depth but
        // writing none, so the ghost hides nothing.
        glEnable(GL_BLEND);
        glBlendColor(0.0f, 0.0f, 0.0f, GHOST_OPACITY);
        glBlendEquation(GL_FUNC_ADD);
        glBlendFunc(GL_CONSTANT_ALPHA, GL_ONE_MINUS_CONSTANT_ALPHA);
        glDepthMask(GL_FALSE);
        glDrawArrays(GL_TRIANGLES, world_vertices, ghost_vertices);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
    }
    glBindVertexArray(0);

    // Resolve the samples into the texture the composite reads (drawn
    // into already at one sample); the depth is simply not used again.
    if (targets.samples > 1) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, targets.msaa_framebuffer.get());
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, targets.hdr_framebuffer.get());
        glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindSampler(SHADOW_UNIT, 0);
}

void draw_glow_pass(Resources& gpu) {
    DebugGroup group(gpu.debug_groups, "BRAXO glow");
    const FrameTargets& targets = *gpu.frame_targets;
    glViewport(0, 0, static_cast<GLsizei>(targets.glow_width), static_cast<GLsizei>(targets.glow_height));
    glDisable(GL_SCISSOR_TEST);
    glBindVertexArray(gpu.no_vertices.get());
    glActiveTexture(GL_TEXTURE0 + HDR_UNIT);
    glBindSampler(HDR_UNIT, gpu.composite_sampler.get());

    // The bright parts, a quarter of the size.
    glBindFramebuffer(GL_FRAMEBUFFER, targets.glow_framebuffers[0].get());
    gpu.glow_bright.bind();
    glBindTexture(GL_TEXTURE_2D, targets.hdr_target.get());
    glDrawArrays(GL_TRIANGLES, 0, 3);

    // Blurred across into the second target, then down back into the first.
    gpu.glow_blur.bind();
    const GLint step = glGetUniformLocation(gpu.glow_blur.program.get(), "blur_step");
    for (int k = 0; k < 2; ++k) {
        glBindFramebuffer(GL_FRAMEBUFFER, targets.glow_framebuffers[1 - k].get());
        glBindTexture(GL_TEXTURE_2D, targets.glow_targets[k].get());
        glUniform2i(step, 1 - k, k);
        glDrawArrays(GL_TRIANGLES, 0, 3);
    }
    glBindVertexArray(0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindSampler(HDR_UNIT, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void draw_final_pass(Resources& gpu, const TargetObjects& target, GLsizei ui_vertices, float hurt) {
    DebugGroup group(gpu.debug_groups, "BRAXO tone map and HUD");
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer.get());
    // The whole target: a larger target stretches the image over itself.
    glViewport(0, 0, static_cast<GLsizei>(target.width), static_cast<GLsizei>(target.height));
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);

    gpu.composite.bind();
    glUniform1f(glGetUniformLocation(gpu.composite.program.get(), "hurt"), hurt);
    glActiveTexture(GL_TEXTURE0 + HDR_UNIT);
    glBindTexture(GL_TEXTURE_2D, gpu.frame_targets->hdr_target.get());
    glBindSampler(HDR_UNIT, gpu.composite_sampler.get());
    glActiveTexture(GL_TEXTURE0 + GLOW_UNIT);
    glBindTexture(GL_TEXTURE_2D, gpu.frame_targets->glow_targets[0].get());
    glBindSampler(GLOW_UNIT, gpu.composite_sampler.get());
    glBindVertexArray(gpu.no_vertices.get());
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindSampler(GLOW_UNIT, 0);
    glActiveTexture(GL_TEXTURE0 + HDR_UNIT);

    gpu.ui.bind();
    glBindVertexArray(gpu.ui_layout.get());
    glDrawArrays(GL_TRIANGLES, 0, ui_vertices);
    glBindVertexArray(0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindSampler(HDR_UNIT, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

std::variant<std::size_t, std::string> draw_frame(Resources& gpu, const TargetObjects& target,
                                                  const scene::Scene& scene,
                                                  const Uniforms& uniforms, std::uint32_t width,
                                                  std::uint32_t height) {
    if (auto error = check_capacity(scene.world.size() + scene.ghost.size(), scene.ui.size())) {
        return std::move(*error);
    }
    upload_frame(gpu, uniforms, scene);
    if (auto error = ensure_shadow_map(gpu)) return std::move(*error);
    if (auto error = ensure_frame_targets(gpu, width, height)) return std::move(*error);
    const auto world = static_cast<GLsizei>(scene.world.size());
    draw_shadow_pass(gpu, world);
    draw_hdr_pass(gpu, world, static_cast<GLsizei>(scene.ghost.size()));
    draw_glow_pass(gpu);
    draw_final_pass(gpu, target, static_cast<GLsizei>(scene.ui.size()), uniforms.theme.w);
    glFlush();
    return scene.world.size() / 3;
}

}  // namespace render
