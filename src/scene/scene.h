// The frame's geometry: one vertex format, two triangle lists and the shape
// generators everything on screen is assembled from.
//
// Nothing is loaded from files. Every frame `Scene::build` describes the whole
// world and the display as independent triangles (three vertices each, no
// index buffer), and the renderer uploads both lists as they are. Primitives
// only append; they never reorder or rewrite what is already there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "scene/shading.h"

namespace game {
struct Game;
}

namespace scene {

struct Camera;
struct Overlay;
struct RaceView;

// The one vertex format, also the GPU vertex buffer layout (stride 40 bytes):
// position at byte 0 (location 0), normal at 12 (location 1), colour at 24
// (location 2).
// World colours: rgb is linear albedo (may exceed 1); alpha is a material
// code: 0 plain, > 0 emissive strength, -1 water (-1.5..-0.5), -2 paving
// (below -1.5, grout on upward faces). On-screen colours: alpha is opacity.
struct Vertex {
    glm::vec3 position;
    glm::vec3 normal;
    glm::vec4 color;

    // Leaves the vertex unset: the emitters make room for a whole shape at
    // once (`append_room`) and write every vertex of it, so the room is never
    // zeroed first. The other constructor builds a vertex in place.
    Vertex() {}  // NOLINT(modernize-use-equals-default): `= default` would zero the room
    constexpr Vertex(glm::vec3 position_, glm::vec3 normal_, glm::vec4 color_)
        : position(position_), normal(normal_), color(color_) {}
};
static_assert(sizeof(Vertex) == 40, "Vertex must be ten packed floats");
static_assert(offsetof(Vertex, normal) == 12 && offsetof(Vertex, color) == 24);

// Room for `n` more vertices at the end of `list`: the first of them, for the
// caller to write every one (they start unset).
inline Vertex* append_room(std::vector<Vertex>& list, std::size_t n) {
    const std::size_t start = list.size();
    list.resize(start + n);
    return list.data() + start;
}

// Room reserved up front by `Scene::build`, enough for the busiest frames
// (a port frame in mid-fight holds about 250,000 world vertices, a card over
// the fight some 55,000 on-screen ones), so a one-off build never copies a
// list to grow it; the lists still grow beyond it if needed. Room not
// written is never touched.
constexpr std::size_t WORLD_RESERVE = 262144;
constexpr std::size_t UI_RESERVE = 65536;

// Rotations used across the scene code. Quaternions are glm's (w first in the
// constructor). ROT_X90 turns a ring's normal and a cylinder's axis from +Y
// to +Z.
constexpr glm::quat IDENTITY{1.0f, 0.0f, 0.0f, 0.0f};
constexpr glm::quat ROT_X90{0.707107f, 0.707107f, 0.0f, 0.0f};
glm::quat rot_x(float angle);
glm::quat rot_y(float angle);
glm::quat rot_z(float angle);
// The shortest arc turning +Y onto `dir`; +Y itself (identity) when `dir` has
// zero, infinite or not-a-number length.
glm::quat arc_from_up(glm::vec3 dir);

struct Scene {
    std::vector<Vertex> world;  // world-space triangles (metres, +Y up)
    std::vector<Vertex> ui;     // device-coordinate triangles: x, y in -1..1, +y up, z 0
    std::size_t missing_glyphs = 0;  // cells `text` drew as the font's hollow box
    // World-space triangles drawn see-through over the world and left out of
    // the shadow: the best run's ghost. Empty unless a race gives one.
    std::vector<Vertex> ghost;
    // The level's look and the frame's lights, for the shaders.
    Shading shading;

    // The whole frame from the game state; defined with the scene assembly.
    // `width`/`height` are the drawable size in pixels, (`cursor_x`,
    // `cursor_y`) the aim point in pixels; `paused` only changes the display.
    // `overlay` (may be null) names the player's controls and carries the
    // options screen; without it the HUD shows the default keys.
    static Scene build(const game::Game& game, const Camera& camera, bool paused, float width,
                       float height, float cursor_x, float cursor_y);
    // The same frame built into this scene, replacing what it held: the
    // lists keep their room, so a scene kept from frame to frame allocates
    // nothing once it has held its busiest frame. The result is bit for bit
    // what `build` gives.
    void rebuild(const game::Game& game, const Camera& camera, bool paused, float width,
                 float height, float cursor_x, float cursor_y);
    // Both with the best run raced beside the live one (scene/race.h).
    // `overlay` (may be null) names the player's controls and carries the
    // options screen; without it the HUD shows the default keys.
    static Scene build(const game::Game& game, const Camera& camera, bool paused, float width,
                       float height, float cursor_x, float cursor_y, const RaceView& race,
                       const Overlay* overlay = nullptr);
    void rebuild(const game::Game& game, const Camera& camera, bool paused, float width,
                 float height, float cursor_x, float cursor_y, const RaceView& race,
                 const Overlay* overlay = nullptr);

    // World primitives. Sizes are full extents; lengths in metres.
    // One triangle (a, b, c), all three vertices with normal n.
    void tri(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 n, glm::vec4 color);
    // Oriented box: 44 triangles with bevelled edges, or 12 when its smallest
    // full extent is 0.28 m or less (thin slats and strips stay sharp).
    void box_rot(glm::vec3 center, glm::vec3 size, glm::quat rotation, glm::vec4 color);
    // Cylinder, cone or truncated cone along the rotated local +Y axis, from
    // y = -length/2 (radius r0) to +length/2 (radius r1): 4n triangles.
    void cylinder(glm::vec3 center, glm::quat rotation, std::uint32_t segments, glm::vec4 color,
                  float r0, float r1, float length);
    // Smooth sphere, 10 bands x 16 segments: 320 triangles.
    void sphere(glm::vec3 center, glm::vec4 color, float radius);
    // Flat annulus in the rotated local XZ plane, outer radius `radius`, inner
    // radius `radius - width`, 48 segments: 96 triangles.
    void ring(glm::vec3 center, glm::quat rotation, glm::vec4 color, float radius, float width);
    // A gate in the XY plane at the base's z: two posts and a pointed top,
    // always in oxide.
    void arch(glm::vec3 base, float width, float height);
    // A straight 16-segment bar from a to b; along +Y when a == b (length 0).
    void strut(glm::vec3 a, glm::vec3 b, float radius, glm::vec4 color);

    // On-screen layer. Pixel positions from the top-left, y down; the target
    // size converts them to device coordinates.
    // One line of 5x7 bitmap text, top-left of the first cell at (x, y); each
    // font pixel is a square of side `pixel_size`, a character advances
    // 6 * pixel_size. Counted by code point; lower case is drawn as upper
    // case, spaces are blank and a character the font lacks is a hollow box
    // (counted in `missing_glyphs`). Glyphs and their font pixels' edges are
    // rounded to whole screen pixels. Each row's run of lit font pixels is
    // one quad (six vertices).
    void text(std::string_view text, glm::vec4 color, float x, float y, float pixel_size,
              float screen_width, float screen_height);
    // One rectangle, top-left (x, y), size rw x rh: six vertices.
    void ui_rect(float x, float y, float rw, float rh, glm::vec4 color, float screen_width,
                 float screen_height);
};

// The number of cells `Scene::text` gives a string: one per UTF-8 code point
// (a malformed byte is one blank cell).
std::size_t code_point_count(std::string_view text);

// How many of those cells the font lacks a glyph for (drawn as a hollow box).
std::size_t missing_glyph_count(std::string_view text);

}  // namespace scene
