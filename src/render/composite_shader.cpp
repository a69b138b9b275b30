#include "render/shaders.h"

namespace render {

namespace {

constexpr const char VS_MAIN[] = R"(#version 410 core
layout(location = 0) out vec2 v_uv;

// One triangle over the whole screen. GL's texture rows start at the bottom,
// so the top-left-origin coordinate (s.x, 1 - s.y) addresses the image as s.
void vs_main() {
    int i = gl_VertexID;
    vec2 s = vec2(float((i * 2) & 2), float(i & 2));
    gl_Position = vec4(2.0 * s - 1.0, 0.0, 1.0);
    v_uv = s;
}

void main() { vs_main(); }
)";

constexpr const char FS_MAIN[] = R"(#version 410 core
layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec4 frag;

uniform sampler2D hdr;
uniform float hurt;  // the screen flash while the player reels from a hit, 0 .. 1

void fs_main() {
    vec2 u = v_uv;
    vec2 texel = 1.0 / vec2(textureSize(hdr, 0));
    vec3 colour = texture(hdr, u).rgb;

    // soft glow from everything brighter than 0.8: three rings of eight taps
    // at 3, 12 and 27 texels, each ring turned 0.3 rad against the last
    // (screen y runs down, texture t runs up: the tap's y is negated)
    vec3 glow = vec3(0.0);
    for (int k = 1; k <= 3; ++k) {
        for (int j = 0; j < 8; ++j) {
            float a = 0.785398 * float(j) + 0.3 * float(k);
            vec2 offset = vec2(cos(a), -sin(a)) * texel * (3.0 * float(k * k));
            vec3 tap = texture(hdr, u + offset).rgb;
            glow += max(tap - 0.8, 0.0) / 24.0;
        }
    }
    colour += 0.32 * glow;

    // fitted ACES filmic curve
    colour = clamp(colour * (2.51 * colour + 0.03) / (colour * (2.43 * colour + 0.59) + 0.14), 0.0, 1.0);

    // vignette: 1 at the centre, 0.76 at the edges
    vec2 q = u * (1.0 - u);
    colour *= 0.76 + 0.24 * pow(max(16.0 * q.x * q.y, 0.0), 0.16);

    // being hurt reddens the frame's edges for as long as the flash lasts;
    // the centre, where the player aims, stays clear
    float edge = pow(1.0 - clamp(16.0 * q.x * q.y, 0.0, 1.0), 1.5);
    colour = mix(colour, vec3(0.6, 0.015, 0.01), 0.75 * clamp(hurt, 0.0, 1.0) * edge);

    // linear out; the sRGB target encodes
    frag = vec4(colour, 1.0);
}

void main() { fs_main(); }
)";

}  // namespace

const ShaderModule& composite_module() {
    static const ShaderModule module{
        "BRAXO HDR composite",
        {
            {"vs_main", GL_VERTEX_SHADER, VS_MAIN},
            {"fs_main", GL_FRAGMENT_SHADER, FS_MAIN},
        }};
    return module;
}

}  // namespace render
