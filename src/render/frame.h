// The renderer's GPU objects and its passes, one function each.
//
// `Renderer` wraps these; they are open here so the passes can be driven
// and inspected one at a time (tests, profiling).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "render/gpu.h"
#include "render/shadow_stream.h"
#include "render/uniforms.h"

namespace scene {
struct Scene;
}

namespace render {

constexpr GLsizei SHADOW_MAP_SIZE = 2048;       // a side of the sun's depth map
constexpr GLsizei FAST_SHADOW_MAP_SIZE = 1024;  // the same where `auto` saves pixel work
// The most the vertex buffers hold (a frame's lists are checked against it).
constexpr GLsizeiptr WORLD_BUFFER_BYTES = 33'554'432;  // 32 MiB
constexpr GLsizeiptr UI_BUFFER_BYTES = 8'388'608;      // 8 MiB
constexpr GLsizei HDR_SAMPLES = 4;  // the samples asked for first

// The sample counts tried for the HDR pass, best first: 4, 2, then 1, each
// only when GL_MAX_SAMPLES allows it (1 always remains).
std::vector<GLsizei> hdr_sample_candidates(GLint max_samples);
// The first candidate `accepts` takes, or 1 when it takes none.
template <typename Accepts>
GLsizei choose_samples(GLint max_samples, Accepts accepts) {
    for (GLsizei n : hdr_sample_candidates(max_samples)) {
        if (accepts(n)) return n;
    }
    return 1;
}
// Whether an RGBA16F colour and a DEPTH_COMPONENT32F depth renderbuffer of
// `samples` samples make a complete framebuffer on the current context
// without a GL error (1 = plain single-sample storage). Some drivers (Mesa's
// softpipe, some integrated GPUs) have no 4x RGBA16F; GL 4.1 has no query
// for a format's sample counts, so the only answer is to try.
bool hdr_samples_work(GLsizei samples);
constexpr float GHOST_OPACITY = 0.42f;

// The colour target of the final pass (see Target in renderer.h).
struct TargetObjects {
    Texture color;  // SRGB8_ALPHA8
    Framebuffer framebuffer;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Everything that depends on the render size. Made on the first frame and
// again whenever the size changes.
struct FrameTargets {
    // RGBA16F, `samples` samples (4 where possible); none at one sample,
    // where msaa_framebuffer draws into hdr_target itself.
    Renderbuffer msaa_target;
    Renderbuffer depth_target;  // DEPTH_COMPONENT32F, as many samples, never read back
    Framebuffer msaa_framebuffer;
    Texture hdr_target;  // resolved RGBA16F, sampled by the composite
    Framebuffer hdr_framebuffer;
    // The glow's two quarter-size RGBA16F targets (a side rounded up): the
    // bright parts, blurred across into the second, then down into the first.
    Texture glow_targets[2];
    Framebuffer glow_framebuffers[2];
    std::uint32_t glow_width = 0;
    std::uint32_t glow_height = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    GLsizei samples = 0;           // of msaa_target and depth_target
    std::uint64_t generation = 0;  // counts the sets made by this renderer, from 1
};

struct Resources {
    Pipeline main;        // vs_main / fs_main, lit world, 4x HDR
    Pipeline depth;       // vs_main alone: the world's depth before it is lit
    Pipeline shadow;      // vs_shadow, depth only, biased
    Pipeline background;  // vs_bg / fs_bg, sky on the far plane
    Pipeline ui;          // vs_ui / fs_ui, alpha-blended into the final target
    Pipeline composite;   // composite vs_main / fs_main into the final target
    Pipeline glow_bright; // composite vs_main / fs_bright, quarter-size RGBA16F
    Pipeline glow_blur;   // composite vs_main / fs_blur, quarter-size RGBA16F

    Buffer uniform_buffer;  // 400 bytes, binding 0
    // The vertex buffers, grown as the frames need up to their most
    // (WORLD_BUFFER_BYTES, UI_BUFFER_BYTES); their sizes in bytes.
    Buffer world_vertices;
    Buffer ui_vertices;
    GLsizeiptr world_vertex_bytes = 0;
    GLsizeiptr ui_vertex_bytes = 0;
    VertexArray world_layout;
    VertexArray ui_layout;
    // The shadow pass's positions and indices (render/shadow_stream.h),
    // made on the first frame and grown when a frame needs more room.
    ShadowStream shadow_stream;
    Buffer shadow_positions;
    Buffer shadow_indices;
    GLsizeiptr shadow_position_bytes = 0;  // the two buffers' sizes
    GLsizeiptr shadow_index_bytes = 0;
    VertexArray shadow_layout;
    VertexArray no_vertices;  // full-screen triangles

    // DEPTH_COMPONENT32F, shadow_size^2; made on the first frame and again
    // when the quality asks for another size.
    Texture shadow_map;
    Framebuffer shadow_framebuffer;
    GLsizei shadow_size = 0;
    Sampler shadow_sampler;     // linear, clamp, compare less-or-equal
    Sampler composite_sampler;  // linear, clamp

    // Samples of the HDR pass: 4, or 2 or 1 where the driver cannot make 4
    // (chosen once by make_resources, which then says so in one line).
    GLsizei hdr_samples = HDR_SAMPLES;
    // What the next frames are drawn with (the renderer's quality): HDR
    // samples asked for (0 or more than hdr_samples: hdr_samples), and the
    // shadow taps of the lit world (1, or 9 for the full filter).
    GLsizei frame_samples = 0;
    GLint shadow_taps = 9;
    GLsizei frame_shadow_size = SHADOW_MAP_SIZE;  // a side of the sun's depth map
    GLint shadow_taps_location = -1;  // of fs_main's `shadow_taps`
    // The frame's lamp slots up to the last lit one (set by upload_frame).
    GLint lamp_slots = 0;
    GLint lamp_slots_location = -1;  // of fs_main's `lamp_slots`

    std::optional<FrameTargets> frame_targets;
    std::uint64_t targets_made = 0;
    bool debug_groups = false;  // KHR_debug: passes show up named in GL debuggers
};

// Builds every resource on the current context. Fails with the shader log,
// the GL errors or the framebuffer status; the GL renderer line is printed by
// the caller.
std::variant<std::unique_ptr<Resources>, std::string> make_resources();

// The capacity check: the error message, or nothing when both lists fit.
std::optional<std::string> check_capacity(std::size_t world_vertices, std::size_t ui_vertices);

// Cuts the scene's vertex lists to what the buffers hold, in whole triangles
// (the world before the ghost, which shares its buffer). Returns whether
// anything was cut.
bool fit_to_capacity(scene::Scene& scene);

// Makes the sun's depth map when absent or made for another size than
// `frame_shadow_size`.
std::optional<std::string> ensure_shadow_map(Resources& gpu);

// Makes the size-dependent targets when absent or made for another size.
std::optional<std::string> ensure_frame_targets(Resources& gpu, std::uint32_t width,
                                                std::uint32_t height);

// One uniform write and one write per vertex list, all from offset 0, and
// the world's shadow stream built and written.
void upload_frame(Resources& gpu, const Uniforms& uniforms, const scene::Scene& scene);

// The passes, in frame order.
// The world's depth from the sun, through the shadow stream's
// `world_vertices` indices.
void draw_shadow_pass(Resources& gpu, GLsizei world_vertices);
// The ghost's vertices follow the world's in the buffer and are blended at
// GHOST_OPACITY after it; they are left out of the shadow pass.
void draw_hdr_pass(Resources& gpu, GLsizei world_vertices, GLsizei ghost_vertices = 0);
// The glow: the resolved image's bright parts, a quarter of the size, then
// blurred; what the final pass adds as the halo.
void draw_glow_pass(Resources& gpu);
// `hurt` (0..1, the uniforms' hurt flash) reddens the frame's edges.
void draw_final_pass(Resources& gpu, const TargetObjects& target, GLsizei ui_vertices,
                     float hurt = 0.0f);

// Capacity check, upload, targets and the four passes: the world triangle
// count, or the error. Nothing is uploaded when a list is too long.
std::variant<std::size_t, std::string> draw_frame(Resources& gpu, const TargetObjects& target,
                                                  const scene::Scene& scene,
                                                  const Uniforms& uniforms, std::uint32_t width,
                                                  std::uint32_t height);

}  // namespace render
