// The two shading programs as GLSL 410 text.
//
// "colossard geometry": the lit world (vs_main, fs_main), the depth-only sun
// pass (vs_shadow), the sky (vs_bg, fs_bg) and the on-screen layer (vs_ui,
// fs_ui). Bindings: uniform block `Camera` at 0, the shadow map at texture unit 0.
// "BRAXO HDR composite": the glow's bright pass and blur into quarter-size
// targets (vs_main with fs_bright, fs_blur), then glow, filmic curve and
// vignette (vs_main, fs_main); the HDR image at texture unit 0, the glow at 1.
//
// Depth stays 0..1 in every matrix the CPU makes; the world and shadow vertex
// stages remap it to GL's -1..1 clip range as their last step, so stored
// depths equal the 0..1 depth and the sky at z = 1 sits on the far plane.
// GL textures start at the bottom row: the shadow lookup and the composite's
// texture coordinate are written for that.
#pragma once

#include "render/gpu.h"

// The one full-screen triangle, shared by the sky and the composite passes
// (drawn from an empty vertex array, three vertices): corner gl_VertexID of
// (0, 0), (2, 0), (0, 2) in s, placed at clip depth z. Returns s, which runs
// 0..1 over the screen from the bottom-left. Follows a "#version" line.
#define OSSUVANE_FULL_SCREEN_TRIANGLE                                            \
    "vec2 full_screen_triangle(float z) {\n"                                     \
    "    int i = gl_VertexID;\n"                                                 \
    "    vec2 s = vec2(float((i * 2) & 2), float(i & 2));\n"                     \
    "    gl_Position = vec4(2.0 * s - 1.0, z, 1.0);\n"                           \
    "    return s;\n"                                                            \
    "}\n"

namespace render {

// Uniform block and sampler names, for the pipeline layouts.
inline constexpr const char* CAMERA_BLOCK = "Camera";
inline constexpr const char* SHADOW_SAMPLER = "shadow_map";
inline constexpr const char* HDR_SAMPLER = "hdr";
inline constexpr const char* GLOW_SAMPLER = "glow";
inline constexpr const char* GLOW_SOURCE_SAMPLER = "glow_source";

const ShaderModule& geometry_module();
const ShaderModule& composite_module();

}  // namespace render
