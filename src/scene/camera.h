// The view: where the eye is, where it looks, and the one picking query.
//
// A `Camera` is rebuilt from the `Game` every frame and never stored. Up is
// always world +Y (no roll); no camera with an exactly vertical line of sight
// is ever built. Matrices are column-major and multiply column vectors; the
// projection maps depth to 0..1 (near 0, far 1). Screen positions are pixels
// from the top-left corner, y downwards.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace game {
struct Game;
}

namespace scene {

constexpr float NEAR_PLANE = 0.08f;   // metres
constexpr float FAR_PLANE = 2000.0f;  // metres

// What lies under the cursor.
struct Aim {
    glm::vec3 point{0.0f};              // world point under the cursor
    std::optional<std::size_t> target;  // weak point picked: 0 leg, 1 cannon, 2 core, 3 gravity
};

// How the player likes to see: the base vertical field of view and how much
// of the head bob and shake reaches the eye. The defaults are the game's own
// view, which the aim query always uses whatever the player chose.
struct ViewStyle {
    float fov_degrees = 72.0f;  // before the dash and stride widening
    float head_motion = 1.0f;   // 0..1
    // A held plate or the carried heart drawn lower and smaller, so the
    // crosshair and the giant stay in sight (the window's view; the game's
    // own view and every capture draw it where it hovers).
    bool held_low = false;
};

struct Camera {
    glm::vec3 eye{0.0f};
    glm::vec3 look_at{0.0f, 0.0f, -1.0f};  // a point on the line of sight
    float aspect = 1.0f;                   // width / height
    float fov_y = 1.0f;                    // vertical field of view, radians
    bool held_low = false;                 // the view style's choice of the same name

    // The player's view with shake, head bob and the dash widening. Yaw 0
    // looks toward +Z, yaw pi toward -Z; positive pitch looks up.
    static Camera first_person(const game::Game& game, float yaw, float pitch, float aspect,
                               ViewStyle style = {});
    // The capture camera: no name or "fps" is the first-person view at yaw pi,
    // pitch 0.34; "top", "rear", "side", "front" and any other name are fixed
    // overviews (exact, case-sensitive names).
    static Camera create(const game::Game& game, std::optional<std::string_view> view,
                         float aspect);
    // Whether `create` knows `name` ("fps" or an overview's); any other name
    // draws the default overview.
    static bool is_view_name(std::string_view name);

    glm::mat4 view() const;        // right-handed look-at, up +Y
    glm::mat4 projection() const;  // right-handed perspective, depth 0..1
    glm::mat4 vp() const;          // projection * view

    // Pixel position of a world point. Points behind the eye are not
    // special-cased: test `visible` first.
    glm::vec2 screen(glm::vec3 p, float width, float height) const;
    // In front of the eye and within 10 % beyond the screen edges.
    bool visible(glm::vec3 p) const;
    // The weak point, prop or ground point under the cursor (pixels).
    Aim aim(const game::Game& game, float cursor_x, float cursor_y, float width,
            float height) const;
};

}  // namespace scene
