// The first-person and overview views, the view-projection, projection to
// pixels and the aim query.
//
// The aim query is the game's only picking code. It first looks for a live
// weak point near the cursor on screen (aim assist), then for the nearest
// liftable prop along the cursor ray, and otherwise returns the ground point
// under the cursor (or a point 50 m out when the ray does not come down).
#include "scene/camera.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <glm/ext/scalar_constants.hpp>
#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

#include "game/game.h"
#include "game/math.h"

namespace scene {
namespace {

constexpr float DEGREES = glm::pi<float>() / 180.0f;

// Overview views keep their look-at point near the giant, drifting a little
// with the player; the eye is offset from it (dx, dz) at an absolute height.
struct Overview {
    std::string_view name;
    float dx;
    float height;
    float dz;
};
constexpr std::array<Overview, 4> OVERVIEWS{{
    {"top", 0.0f, 81.0f, 0.1f},
    {"rear", 0.0f, 26.0f, -60.0f},
    {"side", 60.0f, 26.0f, 0.0f},
    {"front", 0.0f, 26.0f, 60.0f},
}};
constexpr Overview DEFAULT_OVERVIEW{"", 33.0f, 39.0f, 48.0f};

// Aim assist: a weak point is picked only within this many pixels of the
// cursor, and within its own distance-scaled pick radius.
constexpr float PICK_PIXELS = 50.0f;
constexpr float PICK_RADIUS_MIN = 18.0f;
constexpr float PICK_RADIUS_MAX = 65.0f;
// Props are picked along the ray up to this distance.
constexpr float PROP_REACH = 12.0f;

// How far from the ray a prop may lie and still be picked, by kind.
float prop_pick_radius(game::PropKind kind) {
    switch (kind) {
        case game::PropKind::Plate: return 1.7f;
        case game::PropKind::Heart: return 1.2f;
        default: return 1.1f;
    }
}

bool weak_point_alive(const game::Game& game, std::size_t w) {
    if (w < 3) return game.giant.hp[w] > 0.0f;
    return game.on_port() && game.giant.hp[game::GRAVITY_NODE] > 0.0f;
}

}  // namespace

Camera Camera::first_person(const game::Game& game, float yaw, float pitch, float aspect,
                            ViewStyle style) {
    float t = game.run.clock;
    float s = game.player.stride;
    float k = game.display.shake;
    float d = game.player.dash_time;

    // Head bob with the stride; shake moves the eye only sideways and up.
    // (The head-motion factor is exactly 1 by default, leaving every term as it was.)
    const float m = style.head_motion;
    float bob = game::EYE_HEIGHT + m * (0.025f * s * std::sin(11.0f * t));
    glm::vec3 offset(m * (0.028f * k * std::sin(71.0f * t)),
                     bob + m * (0.028f * k * std::cos(59.0f * t)), 0.0f);
    glm::vec3 forward(std::sin(yaw) * std::cos(pitch), std::sin(pitch),
                      std::cos(yaw) * std::cos(pitch));

    Camera camera;
    camera.eye = game.player.pos + offset;
    camera.look_at = camera.eye + forward;
    camera.aspect = aspect;
    // A fresh dash widens the view by about 8.7 degrees, fading as it runs out.
    camera.fov_y = (style.fov_degrees + 38.0f * d + 2.0f * s) * DEGREES;
    camera.held_low = style.held_low;
    return camera;
}

bool Camera::is_view_name(std::string_view name) {
    return name == "fps" || std::any_of(OVERVIEWS.begin(), OVERVIEWS.end(),
                                        [&](const Overview& o) { return o.name == name; });
}

Camera Camera::create(const game::Game& game, std::optional<std::string_view> view,
                      float aspect) {
    if (!view || *view == "fps") return first_person(game, game::START_YAW, game::START_PITCH, aspect);

    Overview pick = DEFAULT_OVERVIEW;
    for (const Overview& o : OVERVIEWS) {
        if (o.name == *view) pick = o;
    }
    glm::vec3 p = game.player.pos;
    float cx = 0.12f * p.x;
    float cz = 0.08f * p.z;

    Camera camera;
    camera.look_at = glm::vec3(cx, 6.0f, cz);
    camera.eye = glm::vec3(cx + pick.dx, pick.height, cz + pick.dz);
    camera.aspect = aspect;
    camera.fov_y = 52.0f * DEGREES;
    return camera;
}

glm::mat4 Camera::view() const {
    glm::vec3 f = glm::normalize(look_at - eye);
    glm::vec3 s = glm::normalize(glm::cross(f, glm::vec3(0.0f, 1.0f, 0.0f)));
    glm::vec3 u = glm::cross(s, f);
    glm::mat4 m(1.0f);  // m[column][row]
    for (int i = 0; i < 3; ++i) {
        m[i][0] = s[i];
        m[i][1] = u[i];
        m[i][2] = -f[i];
    }
    m[3][0] = -glm::dot(s, eye);
    m[3][1] = -glm::dot(u, eye);
    m[3][2] = glm::dot(f, eye);
    return m;
}

glm::mat4 Camera::projection() const {
    float c = 1.0f / std::tan(fov_y / 2.0f);
    float r = FAR_PLANE / (NEAR_PLANE - FAR_PLANE);
    glm::mat4 m(0.0f);  // m[column][row]
    m[0][0] = c / aspect;
    m[1][1] = c;
    m[2][2] = r;
    m[3][2] = r * NEAR_PLANE;
    m[2][3] = -1.0f;
    return m;
}

glm::mat4 Camera::vp() const { return projection() * view(); }

glm::vec2 Camera::screen(glm::vec3 p, float width, float height) const {
    glm::vec4 clip = vp() * glm::vec4(p, 1.0f);
    float nx = clip.x / clip.w;
    float ny = clip.y / clip.w;
    return glm::vec2(width * (nx + 1.0f) * 0.5f, height * (1.0f - ny) * 0.5f);
}

bool Camera::visible(glm::vec3 p) const {
    glm::vec4 clip = vp() * glm::vec4(p, 1.0f);
    return clip.w > 0.1f && std::fabs(clip.x) < 1.1f * clip.w &&
           std::fabs(clip.y) < 1.1f * clip.w;
}

Aim Camera::aim(const game::Game& game, float cursor_x, float cursor_y, float width,
                float height) const {
    // The cursor ray, from the near plane toward the far plane.
    glm::mat4 m = vp();
    glm::mat4 inv = glm::inverse(m);
    float nx = cursor_x / width * 2.0f - 1.0f;
    float ny = 1.0f - cursor_y / height * 2.0f;
    glm::vec4 near_h = inv * glm::vec4(nx, ny, 0.0f, 1.0f);
    glm::vec4 far_h = inv * glm::vec4(nx, ny, 1.0f, 1.0f);
    glm::vec3 origin = glm::vec3(near_h) / near_h.w;
    glm::vec3 dir = game::unit_or_zero(glm::vec3(far_h) / far_h.w - origin);
    if (dir == glm::vec3(0.0f) || !std::isfinite(origin.x) || !std::isfinite(origin.y) ||
        !std::isfinite(origin.z)) {
        // A zero-sized target leaves no ray through the cursor: use the line
        // of sight.
        origin = eye;
        dir = game::unit_or_zero(look_at - eye);
        if (dir == glm::vec3(0.0f)) dir = glm::vec3(0.0f, 0.0f, -1.0f);
    }

    // The ground under the cursor, cut at 60 m; 50 m out when looking level or up.
    float t = 50.0f;
    if (dir.y < -0.03f) t = std::min(-origin.y / dir.y, 60.0f);
    Aim result;
    result.point = origin + dir * t;

    // Aim assist: the live weak point nearest the cursor on screen.
    glm::vec2 cursor(cursor_x, cursor_y);
    float best = PICK_PIXELS;
    for (std::size_t w = 0; w < 4; ++w) {
        if (!weak_point_alive(game, w)) continue;
        glm::vec3 c = game.weak_point(w);
        if (!visible(c)) continue;
        glm::vec2 s = screen(c, width, height);
        float e = game::length(s - cursor);
        float r = 1.8f * height / (std::tan(fov_y) * game::length(c - origin));
        if (!(r >= PICK_RADIUS_MIN)) r = PICK_RADIUS_MIN;
        if (r > PICK_RADIUS_MAX) r = PICK_RADIUS_MAX;
        if (e < best && e < r) {
            best = e;
            result.point = c;
            result.target = w;
        }
    }
    if (result.target) return result;

    // The nearest liftable prop along the ray; never the one already held.
    float best_t = PROP_REACH;
    for (std::size_t i = 0; i < game.objects.props.size(); ++i) {
        if (game.player.held && *game.player.held == i) continue;
        const game::Prop& prop = game.objects.props[i];
        glm::vec3 v = prop.pos - origin;
        float along = glm::dot(v, dir);
        if (!(along > 0.0f && along < best_t)) continue;
        if (game::length(v - dir * along) < prop_pick_radius(prop.kind)) {
            best_t = along;
            result.point = prop.pos;
        }
    }
    return result;
}

}  // namespace scene
