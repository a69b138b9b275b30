/*
 * Holds the GLSL for the passes that turn the linear HDR image into the finished picture. In a
 * frame, fs_bright fills the first glow target, fs_blur runs across into the second and down back
 * into the first, and fs_main adds that glow to the HDR image, tone maps it and darkens the edges.
 * The three fragment stages share one vertex stage, and composite_module hands out the sources by
 * entry name.
 */
#include "render/shaders.h"

namespace render {

namespace {

// The version line stays ahead of the pasted macro because GLSL wants it before any other code.
// These passes draw three vertices with an empty vertex array bound, so the corners cannot come
// from vertex attributes.
constexpr const char VS_MAIN[] = "#version 410 core\n" OSSUVANE_FULL_SCREEN_TRIANGLE R"(
layout(location = 0) out vec2 v_uv;

// The full-screen triangle. GL's texture rows start at the bottom, so the
// top-left-origin coordinate (s.x, 1 - s.y) addresses the image as s.
void vs_main() { v_uv = full_screen_triangle(0.0); }

void main() { vs_main(); }
)";

// The glow is added while colours are still linear, so the curve compresses the sum. An input of
// 1.0 comes out as 2.54 / 3.16, about 0.80, and very large ones tend to 2.51 / 2.43, just over 1,
// hence the clamp. The glow coordinate allows for sizes rounded up: 1918 pixels give 480 texels,
// so the right edge samples at 1918 / 1920 instead of 1. draw_final_pass looks `hurt` up by name,
// so the two must change together.
constexpr const char FS_MAIN[] = R"(#version 410 core
layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec4 frag;

uniform sampler2D hdr;
uniform sampler2D glow;  // the blurred bright parts, a quarter of the size
uniform float hurt;  // the screen flash while the player reels from a hit, 0 .. 1

void fs_main() {
    vec2 u = v_uv;
    vec3 colour = texture(hdr, u).rgb;

    // soft glow from everything brighter than 0.8: the halo the glow passes
    // made (its quarter-size texels cover four pixels a side, the last row
    // and column partly)
    vec2 glow_uv = u * vec2(textureSize(hdr, 0)) / (4.0 * vec2(textureSize(glow, 0)));
    colour += 0.32 * texture(glow, glow_uv).rgb;

    // fitted ACES filmic curve
    colour = clamp(colour * (2.51 * colour + 0.03) / (colour * (2.43 * colour + 0.59) + 0.14), 0.0, 1.0);

    // vignette: 1 at the centre, 0.76 at the edges
    vec2 q = u * (1.0 - u);
    colour *= 0.76 + 0.24 * pow(max(16.0 * q.x * q.y, 0.0), 0.16);

    // being hurt reddens the frame's edges for as long as the flash lasts;
    // the centre, where the player aims, stays clear
    // (a loop run once or not at all, which a software rasteriser skips
    // when it is not run; a branch it would work out and throw away)
    for (int on = hurt > 0.0 ? 1 : 0; on > 0; --on) {
        float edge = pow(1.0 - clamp(16.0 * q.x * q.y, 0.0, 1.0), 1.5);
        colour = mix(colour, vec3(0.6, 0.015, 0.01), 0.75 * clamp(hurt, 0.0, 1.0) * edge);
    }

    // linear out; the sRGB target encodes
    frag = vec4(colour, 1.0);
}

void main() { fs_main(); }
)";

// The glow's first pass: each texel of the quarter-size target is the mean
// of the 4 x 4 pixels it covers of how far each rises above 0.8.
constexpr const char FS_BRIGHT[] = R"(#version 410 core
layout(location = 0) out vec4 frag;

uniform sampler2D hdr;

void fs_bright() {
    ivec2 last = textureSize(hdr, 0) - 1;
    ivec2 base = 4 * ivec2(gl_FragCoord.xy);
    vec3 sum = vec3(0.0);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            sum += max(texelFetch(hdr, min(base + ivec2(x, y), last), 0).rgb - 0.8, 0.0);
        }
    }
    frag = vec4(sum / 16.0, 1.0);
}

void main() { fs_bright(); }
)";

// The glow's blur, once across and once down: a Gaussian of 2.75 texels
// (11 pixels), 17 taps whose weights add up to 1, the edge texels repeated.
constexpr const char FS_BLUR[] = R"(#version 410 core
layout(location = 0) out vec4 frag;

uniform sampler2D glow_source;
uniform ivec2 blur_step;  // (1, 0) across, (0, 1) down

const float WEIGHTS[9] = float[9](0.1453437, 0.1360450, 0.1115685, 0.0801628, 0.0504635,
                                  0.0278326, 0.0134494, 0.0056941, 0.0021121);

void fs_blur() {
    ivec2 last = textureSize(glow_source, 0) - 1;
    ivec2 p = ivec2(gl_FragCoord.xy);
    vec3 sum = WEIGHTS[0] * texelFetch(glow_source, p, 0).rgb;
    for (int k = 1; k <= 8; ++k) {
        vec3 a = texelFetch(glow_source, clamp(p + k * blur_step, ivec2(0), last), 0).rgb;
        vec3 b = texelFetch(glow_source, clamp(p - k * blur_step, ivec2(0), last), 0).rgb;
        sum += WEIGHTS[k] * (a + b);
    }
    frag = vec4(sum, 1.0);
}

void main() { fs_blur(); }
)";

}  // namespace

// Built on the first call and kept until the program ends, so callers may hold the reference.
// make_resources picks the stages by these strings; a renamed entry must be renamed there too.
const ShaderModule& composite_module() {
    static const ShaderModule module{
        "BRAXO HDR composite",
        {
            {"vs_main", GL_VERTEX_SHADER, VS_MAIN},
            {"fs_main", GL_FRAGMENT_SHADER, FS_MAIN},
            {"fs_bright", GL_FRAGMENT_SHADER, FS_BRIGHT},
            {"fs_blur", GL_FRAGMENT_SHADER, FS_BLUR},
        }};
    return module;
}

}  // namespace render
