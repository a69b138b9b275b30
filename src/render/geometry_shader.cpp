/*
 * Holds the GLSL source for the sky, the lit world, its sun shadow and the on-screen layer, and
 * hands it out as one module of named stages. The programs share data through the Camera block:
 * the shadow stage draws depth with `camera.light`, and the lit stage projects through the same
 * matrix to look that depth up. The camera matrices yield depth in 0..1, so both stages remap z
 * just before rasterisation. Stages are joined by `layout(location)` numbers, which must agree
 * between a vertex stage and the fragment stage that follows it.
 */
#include "render/shaders.h"

namespace render {

namespace {

// Must open the shader string, because `#version` has to precede the declarations. The std140 size
// is 3 x 64 bytes of matrices + 5 x 16 of vectors + 8 x 16 of lamps = 400, the size of the uniform
// buffer, so a member added or moved here needs the same change in the C++ data. Several w
// components carry separate values: `lamps[i].w` is an intensity, `sky.w` a switch and `clock.w` a
// z coordinate.
#define OSSUVANE_CAMERA_BLOCK                                                    \
    "#version 410 core\n"                                                        \
    "layout(std140) uniform Camera {\n"                                          \
    "    mat4 vp;\n"                                                             \
    "    mat4 light;\n"                                                          \
    "    mat4 inv_vp;\n"                                                         \
    "    vec4 eye;\n"                                                            \
    "    vec4 clock;\n"                                                          \
    "    vec4 theme;\n"                                                          \
    "    vec4 sky;\n"                                                            \
    "    vec4 tint;\n"                                                           \
    "    vec4 lamps[8];\n"                                                       \
    "} camera;\n"

// The vertex stream's attributes and what the world and on-screen vertex
// stages hand on; both declare them alike so one fragment stage can read either.
#define OSSUVANE_VERTEX_IO                                                       \
    "layout(location = 0) in vec3 position;\n"                                   \
    "layout(location = 1) in vec3 normal;\n"                                     \
    "layout(location = 2) in vec4 color;\n"                                      \
    "layout(location = 0) out vec3 v_world;\n"                                   \
    "layout(location = 1) out vec3 v_normal;\n"                                  \
    "layout(location = 2) out vec4 v_color;\n"                                   \
    "layout(location = 3) out vec4 v_light;\n"

// The z remap sends 0 to -w and w to +w: with w = 1, a depth of 0.25 becomes -0.5, which the
// default depth range stores as 0.25 again. `v_light` is left without that remap because fs_main
// compares its z directly with the 0..1 shadow map. Alpha goes out twice, flat for choosing the
// material and interpolated in `v_color` for the strength of the glow.
constexpr const char VS_MAIN[] = OSSUVANE_CAMERA_BLOCK OSSUVANE_VERTEX_IO R"(
// The material code of the triangle, uninterpolated: interpolation could
// nudge a code lying on a bound (-0.5, -1.5) across it.
layout(location = 4) flat out float v_material;

void vs_main() {
    gl_Position = camera.vp * vec4(position, 1.0);
    v_world = position;
    v_normal = normal;
    v_color = color;
    v_light = camera.light * vec4(position, 1.0);
    v_material = color.a;
    // 0..1 depth into GL's clip range
    gl_Position.z = 2.0 * gl_Position.z - gl_Position.w;
}

void main() { vs_main(); }
)";

// The matrix and z remap must stay in step with `v_light` in vs_main: the depth stored here is
// what fs_main compares against, so a change to one alone would misplace the shadows. It reads
// only location 0, so the shadow stream can hold bare positions.
constexpr const char VS_SHADOW[] = OSSUVANE_CAMERA_BLOCK R"(
layout(location = 0) in vec3 position;

void vs_shadow() {
    gl_Position = camera.light * vec4(position, 1.0);
    gl_Position.z = 2.0 * gl_Position.z - gl_Position.w;
}

void main() { vs_shadow(); }
)";

// Brings its own `#version` since it uses no camera block. With w = 1 and no remap, z is already
// in GL's -1..1. `v_light` is zeroed so that no declared output is left undefined. There is no
// `v_material` here, so this stage can feed fs_ui but not fs_main, which reads location 4.
constexpr const char VS_UI[] = "#version 410 core\n" OSSUVANE_VERTEX_IO R"(

// Positions are already device coordinates.
void vs_ui() {
    gl_Position = vec4(position, 1.0);
    v_world = position;
    v_normal = normal;
    v_color = color;
    v_light = vec4(0.0);
}

void main() { vs_ui(); }
)";

// Alpha passes through unchanged for the pipeline's blending; here it is opacity, not the material
// code it is in fs_main.
constexpr const char FS_UI[] = R"(#version 410 core
layout(location = 2) in vec4 v_color;
layout(location = 0) out vec4 frag;

void fs_ui() { frag = v_color; }

void main() { fs_ui(); }
)";

// The 1.0 is the depth of the far plane, so the depth comparison must accept equality for the sky
// to show over a buffer cleared to 1. fs_bg undoes the flip of y: (0, 0) turns back into device
// position (-1, 1).
constexpr const char VS_BG[] = "#version 410 core\n" OSSUVANE_FULL_SCREEN_TRIANGLE R"(
layout(location = 0) out vec2 v_screen;

// The full-screen triangle on the far plane; v_screen runs 0..1 with (0, 0)
// at the top-left.
void vs_bg() {
    vec2 s = full_screen_triangle(1.0);
    v_screen = vec2(s.x, 1.0 - s.y);
}

void main() { vs_bg(); }
)";

// Unprojects the pixel at depth 1, the far plane in the matrices' 0..1 range, and takes the
// direction from the eye. Below the horizon the clamp keeps the plain horizon colour. The cloud
// divisor is R.y + 0.2 but never under 0.12, reached at R.y = -0.08, so looking down cannot divide
// by zero or mirror the pattern. The moon's m is the distance between unit vectors, with a soft
// rim from 0.028 to 0.031. The `theme.y` flash comes last, so the blue shift does not tint it.
constexpr const char FS_BG[] = OSSUVANE_CAMERA_BLOCK R"(
layout(location = 0) in vec2 v_screen;
layout(location = 0) out vec4 frag;

void fs_bg() {
    vec2 u = v_screen;
    vec4 W = camera.inv_vp * vec4(2.0 * u.x - 1.0, 1.0 - 2.0 * u.y, 1.0, 1.0);
    vec3 R = normalize(W.xyz / W.w - camera.eye.xyz);
    float t = camera.clock.x;

    vec3 horizon = camera.sky.rgb;  // the level's own
    vec3 colour = mix(horizon, vec3(0.009, 0.014, 0.038), clamp(R.y, 0.0, 1.0));

    vec2 q = R.xz / max(0.12, R.y + 0.2);
    float k = sin(2.0 * q.x + 0.022 * t) * sin(3.0 * q.y - 0.015 * t) + 0.3 * sin(6.0 * q.x + 4.0 * q.y);
    colour += vec3(0.025, 0.03, 0.04) * smoothstep(-0.7, 0.8, k);

    vec3 M = normalize(vec3(0.5, 0.65, -0.6));
    float m = length(R - M);
    colour += vec3(0.22, 0.30, 0.38) * exp(-15.0 * m);
    colour += vec3(0.7, 0.8, 0.72) * (1.0 - smoothstep(0.028, 0.031, m));

    // the sky turns blue as the harbor rises
    if (camera.sky.w > 0.5) {
        colour = mix(colour, colour * vec3(0.4, 0.7, 1.2) + vec3(0.01, 0.025, 0.06), 0.7 * camera.theme.z);
    }
    colour += vec3(0.3, 0.35, 0.6) * camera.theme.y;
    frag = vec4(colour, 1.0);
}

void main() { fs_bg(); }
)";

// Alpha codes: above 0 glows, -1 is water, -2 pavement, and -0.5 to 0 plain. The water normal must
// be set before the lighting that uses it. `textureLod` needs no derivatives, which are undefined
// inside the shadow branch; 0.0025 keeps surfaces from shadowing themselves. Tap offsets are one
// texel of a 2048 map, half a texel of a 1024 one. Fog comes last, so glowing parts fade too: at
// ground level density is 0.016, so 50 m away fog is 1 - exp(-0.8), about 0.55. Output alpha is
// 1.0, so the ghost's opacity has to come from blend state.
constexpr const char FS_MAIN[] = OSSUVANE_CAMERA_BLOCK R"(
layout(location = 0) in vec3 v_world;
layout(location = 1) in vec3 v_normal;
layout(location = 2) in vec4 v_color;
layout(location = 3) in vec4 v_light;
layout(location = 4) flat in float v_material;
layout(location = 0) out vec4 frag;

uniform sampler2DShadow shadow_map;
// 1: one filtered tap of the shadow map (the fast quality); anything else,
// the full 3 x 3 filter.
uniform int shadow_taps;
// The lamp slots up to the last one lit (0..8): the slots after it are empty.
uniform int lamp_slots;

// A software rasteriser runs both sides of a branch for a block of pixels
// and masks the results, and every iteration of a loop of fixed count; it
// leaves a loop as soon as its count, here a uniform, is reached. So the
// shadow filter and the shells' light are loops of uniform length, not
// branches that skip their work.

float noise(vec2 q) {
    return fract(sin(q.x * 127.1 + q.y * 311.7) * 43758.5453);
}

// Like normalize, but a zero vector stays zero instead of becoming NaN.
vec3 direction(vec3 v) {
    float l2 = dot(v, v);
    return l2 > 0.0 ? v * inversesqrt(l2) : vec3(0.0);
}

void fs_main() {
    vec3 P = v_world;
    vec3 n = normalize(v_normal);
    vec3 V = normalize(camera.eye.xyz - P);
    vec3 L = normalize(vec3(-0.45, 0.85, 0.4));
    vec3 albedo = v_color.rgb;
    float a = v_color.a;
    bool water = v_material > -1.5 && v_material < -0.5;
    bool pavement = v_material < -1.5;
    bool emissive = v_material > 0.0;
    float t = camera.clock.x;

    // grain: a 38-per-metre speckle that also varies with height
    float g = noise(vec2(floor(P.x * 38.0) + floor(P.y * 27.0), floor(P.z * 38.0) + floor(P.y * 27.0)));
    albedo *= 0.95 + 0.1 * g;

    // 2 m paving tiles on upward faces; derivatives are taken outside the branch
    float w = max(fwidth(P.x / 2.0), fwidth(P.z / 2.0));
    if (pavement && n.y > 0.9) {
        vec2 cell = fract(P.xz / 2.0);
        float edge = min(min(cell.x, 1.0 - cell.x), min(cell.y, 1.0 - cell.y));
        // a flat derivative would make the step's edges meet; keep them apart
        float grout = 1.0 - smoothstep(0.005, 0.005 + max(w, 1e-6), edge);
        albedo *= 1.0 - 0.4 * grout;
        albedo *= 0.82 + 0.32 * noise(floor(P.xz / 2.0));
    }

    // two slow swells
    if (water) {
        n = normalize(vec3(0.10 * sin(0.65 * P.x + 0.8 * t), 1.0, 0.11 * cos(0.85 * P.z - t)));
    }

    // 3 x 3 filtered sun shadow; outside the map everything is lit
    vec3 lp = v_light.xyz / v_light.w;
    vec2 uv = vec2(0.5 + 0.5 * lp.x, 0.5 + 0.5 * lp.y);
    // (one tap: the loops run once, at the centre, and the sum is the tap)
    float shade = 1.0;
    if (uv.x > 0.0 && uv.x < 1.0 && uv.y > 0.0 && uv.y < 1.0 && lp.z > 0.0 && lp.z < 1.0) {
        int reach = shadow_taps == 1 ? 0 : 1;
        float sum = 0.0;
        for (int dy = -reach; dy <= reach; ++dy) {
            for (int dx = -reach; dx <= reach; ++dx) {
                vec2 at = uv + vec2(float(dx), float(dy)) / 2048.0;
                sum += textureLod(shadow_map, vec3(at, lp.z - 0.0025), 0.0);
            }
        }
        shade = reach == 0 ? sum : sum / 9.0;
    }

    float diffuse = max(dot(n, L), 0.0);
    vec3 H = normalize(V + L);
    float spec = pow(max(dot(n, H), 0.0), water ? 180.0 : 68.0);

    vec3 tint = camera.tint.rgb;  // the level's own
    vec3 ambient = tint * (0.6 + 0.4 * max(n.y, 0.0)) + vec3(0.015, 0.025, 0.035);
    vec3 colour = albedo * (ambient + vec3(0.9, 0.83, 0.68) * diffuse * shade);
    colour += vec3(0.75, 0.9, 1.0) * spec * shade * (water ? 2.3 : 0.65);

    // the heart glowing inside the giant
    vec3 K = vec3(camera.clock.z, 9.0, camera.clock.w + 4.5);
    vec3 D = K - P;
    colour += vec3(1.0, 0.27, 0.035) * max(dot(n, direction(D)), 0.0) * 12.0 / (2.0 + dot(D, D)) * camera.clock.y;

    float facing = 1.0 - max(dot(n, V), 0.0);
    colour += vec3(0.025, 0.07, 0.09) * (facing * facing * facing * facing);

    if (water) {
        colour = mix(colour, vec3(0.025, 0.07, 0.10), facing * facing * facing);
        float stripe = pow(max(0.0, sin(1.8 * P.x + 0.4 * sin(P.z) + t)), 12.0);
        colour += vec3(0.005, 0.015, 0.02) * stripe;
    }

    // shells in flight; an empty slot has intensity 0 and adds nothing
    for (int i = 0; i < lamp_slots; ++i) {
        vec4 lamp = camera.lamps[i];
        if (lamp.w == 0.0) continue;
        vec3 Dl = lamp.xyz - P;
        colour += vec3(1.0, 0.18, 0.025) * lamp.w * max(dot(n, direction(Dl)), 0.0) * 8.0 / (1.0 + dot(Dl, Dl));
    }

    // hot rails at x = +-9, hot while the phase is between 3 and 6 (a loop
    // run once or not at all: see above)
    for (int on = camera.theme.x > 0.5 ? 1 : 0; on > 0; --on) {
        float r = abs(abs(P.x) - 9.0);
        float hot = (camera.theme.z > 3.0 && camera.theme.z < 6.0) ? 1.0 : 0.05;
        colour += vec3(1.0, 0.15, 0.01) * hot * 2.0 / (1.0 + r * r + P.y * P.y);
    }

    // the port giant's gravity node
    for (int on = camera.sky.w > 0.5 ? 1 : 0; on > 0; --on) {
        vec3 Dg = vec3(camera.clock.z - 6.0, 14.5, camera.clock.w + 6.5) - P;
        colour += vec3(0.1, 0.45, 1.0) * camera.theme.z * 12.0 / (3.0 + dot(Dg, Dg));
    }

    colour += vec3(0.35, 0.4, 0.7) * camera.theme.y;

    if (emissive) colour += albedo * a;

    // fog, thicker near the ground, in the level's tint
    float d = length(camera.eye.xyz - P);
    float density = 0.006 + 0.010 * exp(-0.16 * max(P.y, 0.0));
    float fog = 1.0 - exp(-d * density);
    colour = mix(colour, 0.45 * tint, fog);

    frag = vec4(colour, 1.0);
}

void main() { fs_main(); }
)";

#undef OSSUVANE_CAMERA_BLOCK
#undef OSSUVANE_VERTEX_IO

}  // namespace

// Built on the first call and shared by later ones; C++ makes that first initialisation
// thread-safe. The sources are constants with static storage, so they outlive the module. Each
// entry's GL stage must match its source, as a mismatch would surface only when GL compiles or
// links the shader.
const ShaderModule& geometry_module() {
    static const ShaderModule module{
        "colossard geometry",
        {
            {"vs_main", GL_VERTEX_SHADER, VS_MAIN},
            {"fs_main", GL_FRAGMENT_SHADER, FS_MAIN},
            {"vs_shadow", GL_VERTEX_SHADER, VS_SHADOW},
            {"vs_bg", GL_VERTEX_SHADER, VS_BG},
            {"fs_bg", GL_FRAGMENT_SHADER, FS_BG},
            {"vs_ui", GL_VERTEX_SHADER, VS_UI},
            {"fs_ui", GL_FRAGMENT_SHADER, FS_UI},
        }};
    // The reference stays valid until static destruction at exit, so callers can keep it without
    // copying the module.
    return module;
}

}  // namespace render
