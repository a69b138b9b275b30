// Everything that is neither scenery nor the colossard: strike marks, the
// props and the magnet's link, the player's machine, shells, the stomp
// telegraph, shockwaves, sparks, rain and the first-person magnet.
//
// Every list is drawn in its stored order, so an entry appears from the frame
// the simulation pushes it until the frame it is removed. Directions that can
// vanish (a resting prop's trail, a vertical view) fall back to finite values
// so no NaN ever reaches a vertex.
#include <algorithm>
#include <array>
#include <cmath>
#include <glm/geometric.hpp>
#include <glm/gtx/quaternion.hpp>

#include "game/math.h"
#include "scene/palette.h"
#include "scene/stages.h"

namespace scene {
namespace {

constexpr glm::vec4 STRIKE_TARGET{0.65f, 0.25f, 1.0f, 3.0f};
constexpr glm::vec4 LIGHTNING{0.5f, 0.65f, 1.0f, 7.0f};
constexpr glm::vec4 PLATE_STEEL{0.25f, 0.36f, 0.39f, 0.0f};
constexpr glm::vec4 SHELL_PERFECT{0.15f, 0.8f, 1.0f, 4.0f};
constexpr glm::vec4 SHELL_HOT{1.0f, 0.21f, 0.025f, 3.0f};
constexpr glm::vec4 HEART_GLOW{1.0f, 0.58f, 0.12f, 4.0f};
constexpr glm::vec4 CHARGED_RING{0.2f, 0.5f, 1.0f, 3.0f};
constexpr glm::vec4 THROW_TRAIL{1.0f, 0.43f, 0.05f, 2.0f};
constexpr glm::vec4 MACHINE_BODY{0.58f, 0.65f, 0.57f, 0.0f};
constexpr glm::vec4 BOLT_GLOW{1.0f, 0.1f, 0.01f, 5.0f};
constexpr glm::vec4 STOMP_MARK{1.0f, 0.13f, 0.015f, 2.0f};
constexpr glm::vec4 SHOCK_BAND{1.0f, 0.16f, 0.015f, 1.3f};
constexpr glm::vec4 SHOCK_RING{1.0f, 0.35f, 0.03f, 1.5f};
constexpr glm::vec4 RAIN{0.18f, 0.3f, 0.36f, 0.3f};
constexpr glm::vec4 MAGNET_HOUSING{0.055f, 0.085f, 0.1f, 0.0f};
constexpr glm::vec4 MAGNET_BARREL{0.3f, 0.4f, 0.43f, 0.0f};
constexpr glm::vec4 MAGNET_TETHER{0.05f, 0.6f, 1.0f, 2.0f};

constexpr std::array<float, 2> SIDES{-1.0f, 1.0f};
constexpr std::array<float, 4> PLATE_RIBS{0.12f, 0.22f, 0.32f, 0.42f};
constexpr std::array<float, 3> WHEELS_Z{-0.55f, 0.0f, 0.55f};
constexpr std::array<float, 3> INDICATORS_D{-0.07f, 0.0f, 0.07f};

// A held plate or heart drawn low (ViewStyle::held_low): its offset from the
// eye shortened, then moved right and down in metres, and its size.
constexpr float HELD_LOW_PULL = 0.9f;
constexpr float HELD_LOW_RIGHT = 0.35f;
constexpr float HELD_LOW_DROP = 1.05f;
constexpr float HELD_LOW_SCALE = 0.55f;

constexpr int LIGHTNING_SEGMENTS = 14;
constexpr int SHOCK_QUADS = 80;
constexpr int RAIN_STREAKS = 95;

bool is_bridge_plate(const game::Game& game, std::size_t i) {
    return game.on_port() && (game.port.bridges[0] == i || game.port.bridges[1] == i);
}

// A streak behind something moving; zero length when it is at rest.
glm::vec3 trail_end(glm::vec3 pos, glm::vec3 vel, float length) {
    return pos - length * game::unit_or_zero(vel);
}

float heading(glm::vec3 facing) { return std::atan2(facing.x, facing.z); }

void add_prop(Scene& scene, const game::Game& game, const Camera& camera, std::size_t i) {
    const game::Prop& prop = game.objects.props[i];
    const bool held = game.player.held == i;
    const glm::vec4 color = prop_color(prop);
    const glm::quat r = prop_rotation(game, i);
    const PropPlace place = prop_place(game, camera, i);
    const glm::vec3 pos = place.pos;
    const float s = place.scale;

    switch (prop.kind) {
        case game::PropKind::Scrap: scene.box_rot(pos, glm::vec3(1.2f, 0.7f, 0.9f) * s, r, color); break;
        case game::PropKind::Shell:
        case game::PropKind::Heart:
            scene.sphere(pos, color, 0.65f * s);
            scene.ring(pos, r, OXIDE, 0.95f * s, 0.09f * s);
            // The heart wears a second ring across the first, so it is told
            // from a shell by its shape, whatever the colours look like.
            if (prop.kind == game::PropKind::Heart) scene.ring(pos, r * rot_x(1.5707964f), OXIDE, 0.95f * s, 0.09f * s);
            break;
        case game::PropKind::Plate:
            scene.box_rot(pos, glm::vec3(2.6f, 0.65f, 1.8f) * s, r, color);
            if (game.on_port()) {
                for (float h : PLATE_RIBS) {
                    scene.box_rot(pos + r * glm::vec3(0.0f, h * s, 0.0f), glm::vec3(2.7f, 0.08f, 1.9f) * s, r,
                                  OXIDE);
                }
            }
            scene.box_rot(pos + r * glm::vec3(0.0f, 0.36f * s, 0.0f), glm::vec3(2.2f, 0.08f, 0.14f) * s, r,
                          held ? CYAN_GLOW : OXIDE);  // grip stripe
            break;
    }

    if (prop.charged) {
        float radius = 0.9f;
        if (prop.kind == game::PropKind::Plate) radius = 1.5f;
        if (prop.kind == game::PropKind::Heart) radius = 1.0f;
        scene.ring(pos, r, CHARGED_RING, radius, 0.045f);
    }
    if (held) {  // the magnet link
        scene.strut(game.player.pos + glm::vec3(0.0f, 1.1f, 0.0f), pos, 0.035f, CYAN_GLOW);
        scene.ring(pos, rot_x(2.0f * game.run.clock), CYAN_GLOW, 1.5f * s, 0.04f);
    }
    if (prop.flying) {
        scene.strut(pos, trail_end(pos, prop.vel, 2.5f), 0.06f, THROW_TRAIL);
    }
}

// The player's salvage machine in its own colours; the ring turns orange
// while hurt is ignored.
void add_player_machine(Scene& scene, const game::Game& game) {
    const MachineStyle style{DARK_STEEL, OXIDE, MACHINE_BODY, CYAN_GLOW,
                             game.player.invulnerable > 0.0f ? ORANGE_GLOW : CYAN_GLOW};
    add_machine(scene, game.player.pos, game.player.facing, style);
}

void add_dash_streak(Scene& scene, const game::Game& game) {
    if (!(game.player.dash_time > 0.0f)) return;
    const glm::vec3 from = game.player.pos + glm::vec3(0.0f, 0.5f, 0.0f);
    scene.strut(from, from - 4.0f * game.player.facing, 0.24f, CYAN_GLOW);
}

void add_bolts(Scene& scene, const game::Game& game) {
    for (const game::Bolt& bolt : game.objects.bolts) {
        scene.sphere(bolt.pos, BOLT_GLOW, 0.42f);
        scene.strut(bolt.pos, trail_end(bolt.pos, bolt.vel, 2.0f), 0.1f, ORANGE_GLOW);
    }
}

// The inner ring grows from 1 m to 3.8 m as the stomp comes down.
void add_stomp_telegraph(Scene& scene, const game::Game& game) {
    if (!(game.giant.stomp_time > 0.0f)) return;
    scene.ring(game.giant.stomp_at + glm::vec3(0.0f, 0.04f, 0.0f), IDENTITY, STOMP_MARK, 3.0f, 0.1f);
    scene.ring(game.giant.stomp_at + glm::vec3(0.0f, 0.06f, 0.0f), IDENTITY, ORANGE_GLOW,
               1.0f + 2.0f * (1.4f - game.giant.stomp_time), 0.05f);
}

// Each shockwave: a standing band 0.33 m tall and a flat ring, expanding at 13 m/s.
void add_shockwaves(Scene& scene, const game::Game& game) {
    for (const game::Ring& wave : game.objects.rings) {
        const glm::vec3 p = wave.pos;
        const float r = 13.0f * wave.age;
        for (int i = 0; i < SHOCK_QUADS; ++i) {
            const float t0 = TAU * static_cast<float>(i) / 80.0f;
            const float t1 = TAU * static_cast<float>(i + 1) / 80.0f;
            const float c0 = std::cos(t0);
            const float s0 = std::sin(t0);
            const float c1 = std::cos(t1);
            const float s1 = std::sin(t1);
            const glm::vec3 a = p + glm::vec3(r * c0, 0.05f, r * s0);
            const glm::vec3 b = p + glm::vec3(r * c1, 0.05f, r * s1);
            const glm::vec3 c = p + glm::vec3(r * c1, 0.38f, r * s1);
            const glm::vec3 d = p + glm::vec3(r * c0, 0.38f, r * s0);
            const glm::vec3 n{c0, 0.0f, s0};
            scene.tri(a, b, c, n, SHOCK_BAND);
            scene.tri(a, c, d, n, SHOCK_BAND);
        }
        scene.ring(p + glm::vec3(0.0f, 0.08f, 0.0f), IDENTITY, SHOCK_RING, r, 0.15f);
    }
}

// Sparks shrink during their last second; every spark glows at strength 1.
// Seen from the player's own eyes, a spark closer than a metre would fill the
// frame (the hurt burst rises through the eye), so those are left out.
void add_particles(Scene& scene, const game::Game& game, const Camera& camera) {
    const bool own_eyes = in_first_person(game, camera);
    for (const game::Particle& spark : game.effects.particles) {
        if (own_eyes && game::distance(spark.pos, camera.eye) < NEAR_SPARK) continue;
        const float k = spark.size * std::min(spark.life, 1.0f);
        scene.box_rot(spark.pos, {k, k, k}, IDENTITY,
                      {spark.color.r, spark.color.g, spark.color.b, 1.0f});
    }
}

// Rain over the arena centre on every level, falling at 9 m/s and wrapping
// every 36 m; the streaks do not follow the player.
void add_rain(Scene& scene, const game::Game& game) {
    for (int i = 0; i < RAIN_STREAKS; ++i) {
        const float fi = static_cast<float>(i);
        const float x = 65.0f * (static_cast<float>((137 * i) % 601) / 601.0f - 0.5f);
        const float z = 65.0f * (static_cast<float>((211 * i) % 607) / 607.0f - 0.5f);
        const float y = game::wrap(1.73f * fi - 9.0f * game.run.clock, 36.0f);
        scene.strut({x, y, z}, {x - 0.1f, y + 0.65f, z}, 0.009f, RAIN);
    }
}

// The magnet in the player's hands, only in the first-person view.
void add_first_person_magnet(Scene& scene, const game::Game& game, const Camera& camera) {
    if (!in_first_person(game, camera)) return;
    const ViewFrame v = view_frame(game, camera);
    const glm::vec3 d = v.forward;
    const glm::vec3 r = v.right;
    const glm::vec3 u = v.up;
    // The magnet kicks back on grab, throw and dash; the prongs lengthen as
    // the throw charges.
    const float reach = 0.68f - (0.08f * game.effects.magnet_pulse + 0.04f * game.effects.flash);
    const glm::vec3 e = camera.eye + reach * d;
    const float w = 0.17f + 0.02f * game.player.hold_time;
    // Both turns come from the camera's own basis, so the magnet never rolls
    // as the view turns: the housings' +Z runs along the view with their +Y
    // up the screen, the muzzle rings face along the view.
    const glm::quat along_view = glm::quat_cast(glm::mat3(-r, u, d));
    const glm::quat muzzle_turn = glm::quat_cast(glm::mat3(r, d, u));

    for (float k : SIDES) {
        const glm::vec3 root = e + 0.32f * k * r - 0.4f * u;
        const glm::vec3 tip = root + 0.34f * d;
        scene.box_rot(root, {0.18f, 0.16f, 0.38f}, along_view, MAGNET_HOUSING);
        scene.box_rot(root + 0.1f * u, {0.15f, 0.025f, 0.28f}, along_view, OXIDE);  // top plate
        scene.strut(root, tip, 0.065f, MAGNET_BARREL);
        scene.ring(tip, muzzle_turn, CYAN_GLOW, 0.085f, 0.02f);
        for (float m : SIDES) {  // prongs
            const glm::vec3 start = tip + 0.065f * m * r;
            const glm::vec3 end = start + w * d - 0.025f * m * r;
            scene.strut(start, end, 0.025f, OXIDE);
            scene.sphere(end, CYAN_GLOW, 0.022f);
        }
        for (float along : INDICATORS_D) {
            scene.box_rot(root + 0.12f * u + along * d, {0.1f, 0.012f, 0.018f}, along_view,
                          CYAN_GLOW);
        }
        if (game.player.held) {
            scene.strut(tip, prop_place(game, camera, *game.player.held).pos, 0.008f, MAGNET_TETHER);
        }
    }
}

}  // namespace

// Its local +z is the facing direction.
void add_machine(Scene& scene, glm::vec3 feet, glm::vec3 facing, const MachineStyle& colors) {
    const glm::quat q = rot_y(heading(facing));
    const glm::vec3 p = feet;
    for (float s : SIDES) {
        scene.box_rot(p + q * glm::vec3(0.65f * s, 0.35f, 0.0f), {0.4f, 0.65f, 1.8f}, q,
                      colors.track);
        for (float z : WHEELS_Z) {
            const glm::vec3 hub = p + q * glm::vec3(0.83f * s, 0.35f, z);
            if (colors.disc_wheels) {
                scene.cylinder(hub, q * rot_z(0.5f * PI), 10, colors.wheel, 0.18f, 0.18f, 0.12f);
            } else {
                scene.sphere(hub, colors.wheel, 0.18f);
            }
        }
    }
    scene.box_rot(p + glm::vec3(0.0f, 0.75f, 0.0f), {1.15f, 0.65f, 1.3f}, q, colors.body);
    scene.box_rot(p + glm::vec3(0.0f, 1.2f, 0.0f), {0.75f, 0.45f, 0.8f}, q, colors.track);  // cab
    for (float x : {-0.48f, 0.48f}) {  // emitter tubes
        scene.strut(p + q * glm::vec3(x, 1.0f, 0.3f), p + q * glm::vec3(x, 1.0f, 1.3f), 0.12f,
                    colors.glow);
    }
    scene.box_rot(p + q * glm::vec3(0.0f, 1.3f, 0.43f), {0.58f, 0.12f, 0.08f}, q,
                  colors.glow);  // visor
    scene.ring(p + glm::vec3(0.0f, 0.02f, 0.0f), IDENTITY, colors.ring, 1.35f, 0.035f);
}

glm::vec4 prop_color(const game::Prop& prop) {
    switch (prop.kind) {
        case game::PropKind::Scrap: return OXIDE;
        case game::PropKind::Plate: return PLATE_STEEL;
        case game::PropKind::Shell: return prop.charge > 1.0f ? SHELL_PERFECT : SHELL_HOT;
        case game::PropKind::Heart: return HEART_GLOW;
    }
    return OXIDE;
}

glm::quat prop_rotation(const game::Game& game, std::size_t i) {
    const game::Prop& prop = game.objects.props.at(i);
    if (game.player.held == i && prop.kind == game::PropKind::Plate) {
        return rot_y(heading(game.player.facing)) * rot_x(1.2f);  // carried as a shield
    }
    const float tumble = prop.pos.y > 1.0f ? 0.6f * prop.spin : 0.0f;
    return rot_y(prop.spin) * rot_z(tumble);
}

PropPlace prop_place(const game::Game& game, const Camera& camera, std::size_t i) {
    const game::Prop& prop = game.objects.props.at(i);
    const bool heavy = prop.kind == game::PropKind::Plate || prop.kind == game::PropKind::Heart;
    if (!camera.held_low || game.player.held != i || !heavy || !in_first_person(game, camera)) return {prop.pos, 1.0f};
    // Down and out to the right of where it hovers, along the view's own axes.
    const ViewFrame v = view_frame(game, camera);
    return {camera.eye + (prop.pos - camera.eye) * HELD_LOW_PULL + v.right * HELD_LOW_RIGHT - v.up * HELD_LOW_DROP,
            HELD_LOW_SCALE};
}

bool in_first_person(const game::Game& game, const Camera& camera) {
    return game::distance(camera.eye, game.player.pos) < 4.0f;
}

ViewFrame view_frame(const game::Game& game, const Camera& camera) {
    const glm::vec3 up_axis{0.0f, 1.0f, 0.0f};
    glm::vec3 d = game::unit_or_zero(camera.look_at - camera.eye);
    if (d == glm::vec3(0.0f)) d = {0.0f, 0.0f, -1.0f};
    // Looking straight up or down leaves the camera's right undefined; take
    // it from the player's heading, then from +X.
    glm::vec3 r = game::unit_or_zero(glm::cross(d, up_axis));
    if (r == glm::vec3(0.0f)) r = game::unit_or_zero(glm::cross(game.player.facing, up_axis));
    if (r == glm::vec3(0.0f)) r = {1.0f, 0.0f, 0.0f};
    return ViewFrame{d, r, glm::cross(r, d)};
}

void add_strike_marks(Scene& scene, const game::Game& game) {
    for (const game::Strike& strike : game.objects.strikes) {
        const glm::vec3 p = strike.pos;
        const float a = strike.age;
        const glm::vec3 centre = p + glm::vec3(0.0f, 0.08f, 0.0f);
        scene.ring(centre, IDENTITY, STRIKE_TARGET, 3.2f, 0.13f);
        // The fill ring closes on the target in the 1.6 s before the strike lands.
        scene.ring(centre, IDENTITY, ORANGE_GLOW, 3.2f * std::min(a / 1.6f, 1.0f), 0.05f);
        if (game.on_port()) {
            // Pursuit debris: three slabs fall from 22 m and rest 0.5 m above the mark.
            const float fall = 1.0f - a / 1.6f;
            const float v = strike.struck ? 0.5f : std::max(22.0f * (fall * fall), 0.5f);
            for (int k = 0; k < 3; ++k) {
                const float kf = static_cast<float>(k);
                scene.box_rot(
                    p + glm::vec3(std::sin(2.1f * kf), 0.08f + 0.3f * kf + v, std::cos(2.1f * kf)),
                    {1.8f, 0.5f, 1.4f}, rot_z(2.0f * a + kf), OXIDE);
            }
        } else if (strike.struck) {
            // The lightning bolt jitters sideways every frame and thins as it ages.
            const float radius = 0.11f * (1.0f - 1.6f * (a - 1.6f));
            auto point = [&](int j) {
                const float jf = static_cast<float>(j);
                return glm::vec3(p.x + 0.9f * std::sin(51.0f * game.run.clock + 7.0f * jf),
                                 p.y + 0.08f + 3.0f * jf, p.z + 0.8f * std::cos(11.0f * jf));
            };
            for (int j = 0; j < LIGHTNING_SEGMENTS; ++j) {
                scene.strut(point(j), point(j + 1), radius, LIGHTNING);
            }
        }
    }
}

void add_actors(Scene& scene, const game::Game& game, const Camera& camera) {
    for (std::size_t i = 0; i < game.objects.props.size(); ++i) {
        if (is_bridge_plate(game, i)) continue;  // drawn as walkways by the port scenery
        add_prop(scene, game, camera, i);
    }
    add_player_machine(scene, game);
    add_dash_streak(scene, game);
    add_bolts(scene, game);
    add_stomp_telegraph(scene, game);
    add_shockwaves(scene, game);
    add_particles(scene, game, camera);
    add_rain(scene, game);
    add_first_person_magnet(scene, game, camera);
}

}  // namespace scene
