// The colossard, assembled every frame from about three hundred primitives.
//
// There is no model and no animation data: the gait is a function of the
// clock, the kneel lowers the hull and hips once the leg drive breaks, the
// stomp raises the nearest foot over its mark, broken parts are simply not
// emitted, and the heart casing opens when the armour is broken. Everything
// hung from the body centre B drops 2.8 m when the run is won, while the feet,
// hips and weak points stay where they are.
//
// The weak points come from `Game::weak_point`, the same points the aim
// query, the throws and the display labels use.
#include <algorithm>
#include <array>
#include <cmath>

#include "game/math.h"
#include "scene/palette.h"
#include "scene/stages.h"

namespace scene {
namespace {

constexpr glm::vec4 PISTON_STEEL{0.55f, 0.65f, 0.68f, 0.0f};
constexpr glm::vec4 HIP_BOLT{0.23f, 0.29f, 0.31f, 0.0f};
constexpr glm::vec4 HOUSING_GLOW{0.8f, 0.3f, 0.02f, 1.5f};
constexpr glm::vec4 ARM_STEEL{0.35f, 0.43f, 0.45f, 0.0f};
constexpr glm::vec4 FLANK_GLOW{0.95f, 0.24f, 0.025f, 1.6f};
constexpr glm::vec4 ROOF_SLATE{0.07f, 0.15f, 0.17f, 0.0f};
constexpr glm::vec4 NAVE_WINDOW{0.85f, 0.32f, 0.065f, 1.4f};
constexpr glm::vec4 BELFRY_GLOW{0.6f, 0.26f, 0.07f, 1.0f};
constexpr glm::vec4 SPIRE_SLATE{0.06f, 0.16f, 0.18f, 0.0f};
constexpr glm::vec4 LANCET_GLOW{0.9f, 0.27f, 0.04f, 1.2f};
constexpr glm::vec4 HEART_HOT{1.0f, 0.44f, 0.05f, 3.8f};
constexpr glm::vec4 MUZZLE_GLOW{0.9f, 0.25f, 0.03f, 2.0f};
constexpr glm::vec4 CORE_PULSE{0.2f, 0.65f, 1.0f, 1.0f};

constexpr std::array<float, 2> SIDES{-1.0f, 1.0f};
constexpr std::array<float, 4> COLLAR_AT{0.2f, 0.4f, 0.6f, 0.8f};
constexpr std::array<float, 3> TOE_DZ{-0.8f, 0.0f, 0.8f};
constexpr std::array<float, 4> TOWER_BANDS{3.0f, 7.0f, 11.0f, 15.5f};
constexpr std::array<float, 3> LANCET_BASES{3.5f, 6.8f, 9.6f};
constexpr std::array<float, 4> SIDE_PORTS_DZ{-4.5f, -2.0f, 0.5f, 3.0f};
constexpr std::array<float, 3> SIDE_PORT_SLATS{-0.3f, 0.05f, 0.4f};
constexpr std::array<float, 3> PIPES_DX{-2.0f, 0.0f, 2.0f};
// Corner sign pairs (x, z) of a tower, in the order they are placed.
constexpr std::array<std::array<float, 2>, 4> TOWER_CORNERS{
    {{-1.0f, -1.0f}, {-1.0f, 1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}}};

bool leg_alive(const game::Game& game) { return game.giant.hp[game::LEG_NODE] > 0.0f; }

// Phase of leg k: diagonal pairs (0, 3) and (1, 2) step together.
float leg_phase(const game::Game& game, int k) {
    float a = 1.3f * game.run.clock;
    if (k == 1 || k == 2) a += PI;
    return a;
}

// 1. Four legs, each from its thigh root on the body to its foot.
void add_legs(Scene& scene, const game::Game& game, const GiantFrame& frame) {
    const glm::vec3 g = game.giant.root;
    const glm::vec3 b = frame.body;
    for (int k = 0; k < 4; ++k) {
        const float r = k < 2 ? 1.0f : -1.0f;  // front pair on +z
        const float s = k % 2 == 1 ? 1.0f : -1.0f;
        const glm::vec3 f = giant_foot(game, k);
        const glm::vec3 hip{g.x + 6.2f * s, frame.hip_height, g.z + 4.5f * r};
        const glm::vec3 root{b.x + 4.1f * s, b.y, b.z + 3.2f * r};

        scene.box_rot(f, {3.0f, 0.9f, 3.6f}, IDENTITY, DARK_STEEL);  // foot
        for (float dz : TOE_DZ) {                                    // three toes
            scene.box_rot({f.x + 0.5f * s, f.y + 0.5f, f.z + dz}, {2.0f, 0.25f, 0.3f}, IDENTITY,
                          OXIDE);
        }
        scene.strut(root, hip, 0.65f, STEEL);                         // thigh
        scene.strut(hip, {f.x, f.y + 0.5f, f.z}, 0.48f, DARK_STEEL);  // shin
        scene.strut({root.x, root.y, root.z + 0.65f}, {hip.x, hip.y, hip.z + 0.65f}, 0.2f,
                    OXIDE);  // thigh rod
        scene.strut({hip.x, hip.y, hip.z + 0.65f}, {f.x, f.y + 0.8f, f.z + 0.65f}, 0.17f,
                    PISTON_STEEL);            // shin piston
        scene.sphere(hip, DARK_STEEL, 0.9f);  // hip ball
        scene.cylinder({hip.x, hip.y, hip.z + 0.75f}, ROT_X90, 20, OXIDE, 0.84f, 0.84f,
                       0.28f);          // hip disc
        for (int i = 0; i < 12; ++i) {  // hip bolts
            const float bolt = TAU * static_cast<float>(i) / 12.0f;
            scene.box_rot(
                {hip.x + 0.78f * std::cos(bolt), hip.y + 0.78f * std::sin(bolt), hip.z + 0.92f},
                {0.16f, 0.21f, 0.13f}, rot_z(bolt), HIP_BOLT);
        }
        const glm::quat along_thigh = arc_from_up(hip - root);
        for (float at : COLLAR_AT) {  // thigh collars
            scene.cylinder(root + (hip - root) * at, along_thigh, 12, OXIDE, 0.7f, 0.7f, 0.12f);
        }
        // The leg drive node sits on the front leg of the -x side until broken.
        if (k == 0 && leg_alive(game)) {
            const glm::vec3 node = game.weak_point(game::LEG_NODE);
            scene.sphere(node, ORANGE_GLOW, 0.9f);
            scene.ring(node, ROT_X90, ORANGE_GLOW, 1.3f, 0.12f);
        }
    }
}

// 2. Hull, deck and the core housing with its turning gear.
void add_hull(Scene& scene, const game::Game& game, glm::vec3 b) {
    scene.box_rot(b, {10.0f, 2.0f, 10.0f}, IDENTITY, DARK_STEEL);                            // hull
    scene.box_rot(b + glm::vec3(0.0f, 1.25f, 0.0f), {10.8f, 0.5f, 11.0f}, IDENTITY, OXIDE);  // deck
    scene.cylinder(b + glm::vec3(0.0f, -1.25f, 0.0f), ROT_X90, 24, DARK_STEEL, 1.25f, 1.25f,
                   2.2f);                                                        // core housing
    scene.ring(b + glm::vec3(0.0f, -1.25f, 1.2f), ROT_X90, OXIDE, 2.0f, 0.35f);  // housing rim
    scene.ring(b + glm::vec3(0.0f, -1.25f, 1.23f), ROT_X90, HOUSING_GLOW, 1.5f,
               0.07f);              // glowing rim
    for (int k = 0; k < 24; ++k) {  // gear teeth
        const float o = 0.7f * game.run.clock + TAU * static_cast<float>(k) / 24.0f;
        scene.box_rot(b + glm::vec3(2.0f * std::cos(o), -1.25f + 2.0f * std::sin(o), 1.2f),
                      {0.3f, 0.42f, 0.3f}, rot_z(o - PI / 2.0f), OXIDE);
    }
}

// 3. Three bobbing arms on each flank and a glowing strip beneath them.
void add_side_arms(Scene& scene, const game::Game& game, glm::vec3 b) {
    for (float s : SIDES) {
        const float p = b.x + 1.7f * s;
        const float q = b.x + 4.1f * s;
        const float x45 = 0.55f * p + 0.45f * q;
        for (int l = 0; l < 3; ++l) {
            const float lf = static_cast<float>(l);
            const float z = b.z + 2.6f * lf - 2.6f;
            const float e = b.y - 1.3f + 0.23f * std::sin(3.0f * game.run.clock + lf);
            const glm::vec3 inner{p, b.y - 0.7f, z};
            const glm::vec3 outer{q, e, z};
            scene.strut(inner, outer, 0.19f, ARM_STEEL);
            scene.strut(inner, {x45, 0.55f * (b.y - 0.7f) + 0.45f * e, z}, 0.29f, DARK_STEEL);
            scene.ring(inner, arc_from_up(outer - inner), OXIDE, 0.35f, 0.08f);
        }
        scene.strut({b.x + 2.8f * s, b.y - 1.0f, b.z - 4.0f},
                    {b.x + 2.8f * s, b.y - 1.0f, b.z + 4.0f}, 0.12f, FLANK_GLOW);
    }
}

// 4.-5. The nave, its pitched roof, lit windows and buttresses.
void add_nave(Scene& scene, glm::vec3 b) {
    scene.box_rot(b + glm::vec3(0.0f, 5.0f, 0.0f), {7.0f, 7.0f, 9.0f}, IDENTITY, STEEL);
    for (float s : SIDES) {
        scene.box_rot({b.x + 1.85f * s, b.y + 9.1f, b.z}, {4.9f, 0.5f, 10.0f}, rot_z(-0.62f * s),
                      ROOF_SLATE);
        for (int l = 0; l < 5; ++l) {
            const float z = b.z + 2.0f * static_cast<float>(l) - 4.0f;
            scene.box_rot({b.x + 3.62f * s, b.y + 4.7f, z}, {0.12f, 4.4f, 0.55f}, IDENTITY,
                          NAVE_WINDOW);
            scene.box_rot({b.x + 3.8f * s, b.y + 5.0f, z + 0.6f}, {0.5f, 7.0f, 0.4f}, IDENTITY,
                          OXIDE);
            scene.strut({b.x + 3.8f * s, b.y + 7.0f, z}, {b.x + 6.0f * s, b.y + 2.0f, z}, 0.21f,
                        STEEL);  // flying buttress
            scene.cylinder({b.x + 6.0f * s, b.y + 2.2f, z}, IDENTITY, 6, OXIDE, 0.3f, 0.05f,
                           2.0f);  // pinnacle
        }
    }
}

// 6. Twin towers, first pass: shaft, bands, belfry, spire and its cross.
void add_towers(Scene& scene, glm::vec3 b) {
    const float z = b.z + 3.7f;
    for (float s : SIDES) {
        const float t = b.x + 3.5f * s;
        scene.box_rot({t, b.y + 8.7f, z}, {2.8f, 15.0f, 2.8f}, IDENTITY, STEEL);  // shaft
        for (float y : TOWER_BANDS) {                                             // four bands
            scene.box_rot({t, b.y + y, z}, {3.3f, 0.35f, 3.3f}, IDENTITY, OXIDE);
        }
        for (float side : SIDES) {  // left then right belfry opening
            const float x = t + 0.65f * side;
            scene.arch({x, b.y + 11.3f, z + 1.43f}, 0.8f, 3.0f);
            scene.box_rot({x, b.y + 12.4f, z + 1.45f}, {0.44f, 2.0f, 0.06f}, IDENTITY, BELFRY_GLOW);
        }
        scene.cylinder({t, b.y + 18.4f, z}, IDENTITY, 8, SPIRE_SLATE, 2.2f, 0.0f, 6.0f);  // spire
        scene.strut({t, b.y + 21.2f, z}, {t, b.y + 23.0f, z}, 0.08f, OXIDE);              // finial
        scene.strut({t - 0.5f, b.y + 22.4f, z}, {t + 0.5f, b.y + 22.4f, z}, 0.07f,
                    OXIDE);                    // cross bar
        for (const auto& c : TOWER_CORNERS) {  // corner pinnacles
            scene.cylinder({t + 1.3f * c[0], b.y + 16.8f, z + 1.3f * c[1]}, IDENTITY, 6, OXIDE,
                           0.28f, 0.0f, 2.8f);
        }
    }
}

// 7. Twin towers, second pass: corner posts, lancet windows, spire ribs.
void add_tower_details(Scene& scene, glm::vec3 b) {
    const float z = b.z + 3.7f;
    for (float s : SIDES) {
        const float t = b.x + 3.5f * s;
        for (const auto& c : TOWER_CORNERS) {  // corner posts
            scene.box_rot({t + 1.25f * c[0], b.y + 8.0f, z + 1.25f * c[1]}, {0.14f, 14.5f, 0.14f},
                          IDENTITY, OXIDE);
        }
        for (float base : LANCET_BASES) {  // lancet windows: arch, lit pane, mullion
            const float y0 = b.y + base;
            scene.arch({t, y0, z + 1.44f}, 1.2f, 2.3f);
            scene.box_rot({t, y0 + 0.85f, z + 1.46f}, {0.7f, 1.5f, 0.05f}, IDENTITY, LANCET_GLOW);
            scene.box_rot({t, y0 + 0.9f, z + 1.5f}, {0.07f, 1.7f, 0.06f}, IDENTITY,
                          DARK_STEEL);  // mullion
        }
        for (int i = 0; i < 8; ++i) {  // spire ribs
            const float rib = TAU * static_cast<float>(i) / 8.0f;
            scene.strut({t + 2.15f * std::cos(rib), b.y + 15.4f, z + 2.15f * std::sin(rib)},
                        {t, b.y + 21.4f, z}, 0.035f, OXIDE);
        }
    }
}

// 8. Side ports: a block with three slats on each flank.
void add_side_ports(Scene& scene, glm::vec3 b) {
    for (float dz : SIDE_PORTS_DZ) {
        const float z = b.z + dz;
        for (float s : SIDES) {
            const float x = b.x + 4.8f * s;
            scene.box_rot({x, b.y, z}, {0.6f, 1.5f, 1.0f}, IDENTITY, OXIDE);
            for (float dy : SIDE_PORT_SLATS) {
                scene.box_rot({x, b.y + dy, z + 0.55f}, {0.45f, 0.06f, 0.12f}, IDENTITY,
                              DARK_STEEL);
            }
        }
    }
}

// 9. The rose window on the front of the nave.
void add_rose_window(Scene& scene, glm::vec3 b) {
    const glm::vec3 w{b.x, b.y + 7.5f, b.z + 4.6f};
    scene.ring(w, ROT_X90, OXIDE, 2.5f, 0.22f);
    scene.ring(w + glm::vec3(0.0f, 0.0f, 0.04f), ROT_X90, ORANGE_GLOW, 2.1f, 0.08f);
    scene.ring(w + glm::vec3(0.0f, 0.0f, 0.05f), ROT_X90, ORANGE_GLOW, 0.7f, 0.09f);
    for (int i = 0; i < 12; ++i) {  // spokes
        const float spoke = TAU * static_cast<float>(i) / 12.0f;
        const float c = std::cos(spoke);
        const float s = std::sin(spoke);
        scene.strut({w.x + 0.65f * c, w.y + 0.65f * s, w.z},
                    {w.x + 2.15f * c, w.y + 2.15f * s, w.z}, 0.055f, ORANGE_GLOW);
    }
}

// 10. The heart and its slowly turning casing, until the core breaks (then
// the heart is a prop).
void add_heart(Scene& scene, const game::Game& game, const GiantFrame& frame) {
    if (!(game.giant.hp[game::CORE] > 0.0f)) return;
    const glm::vec3 c = game.weak_point(game::CORE);
    scene.sphere(c, frame.exposed ? HEART_HOT : DARK_STEEL, 1.4f);
    // Six casing plates, open (farther out) once the heart is exposed.
    const float d = frame.exposed ? 2.1f : 1.25f;
    for (int i = 0; i < 6; ++i) {
        const float plate = 0.2f * game.run.clock + TAU * static_cast<float>(i) / 6.0f;
        scene.box_rot({c.x + d * std::cos(plate), c.y + d * std::sin(plate), c.z},
                      {0.85f, 1.55f, 0.45f}, rot_z(plate - PI / 2.0f), OXIDE);
    }
}

// 11. The cannon, always facing the player's chest, until torn off.
void add_cannon(Scene& scene, const game::Game& game) {
    if (!(game.giant.hp[game::CANNON_NODE] > 0.0f)) return;
    const glm::vec3 m = game.weak_point(game::CANNON_NODE);
    const glm::vec3 d = cannon_aim(game);
    scene.sphere(m, DARK_STEEL, 1.4f);                            // mount
    scene.strut(m, m + 4.0f * d, 0.72f, OXIDE);                   // barrel
    scene.strut(m + 3.0f * d, m + 4.2f * d, 0.43f, MUZZLE_GLOW);  // muzzle band
}

// 12. Three pipes on the back.
void add_pipes(Scene& scene, glm::vec3 b) {
    for (float dx : PIPES_DX) {
        const float x = b.x + dx;
        scene.cylinder({x, b.y + 11.0f, b.z - 3.7f}, IDENTITY, 10, DARK_STEEL, 0.5f, 0.8f,
                       8.0f);  // pipe
        scene.cylinder({x, b.y + 15.0f, b.z - 3.7f}, IDENTITY, 10, OXIDE, 0.9f, 0.9f, 0.3f);  // cap
    }
}

// 13. Rings pulsing out of the exposed core twice a second.
void add_core_pulse(Scene& scene, const game::Game& game) {
    if (!(game.giant.core_glow > 0.1f)) return;
    const glm::vec3 c = game.weak_point(game::CORE);
    const float f = 2.0f * game.run.clock - std::floor(2.0f * game.run.clock);
    const std::array<float, 3> radii{f + 3.0f, f + 4.8f, f + 6.6f};
    const std::array<float, 3> tilts{PI / 2.0f, PI / 2.0f + 0.6f, PI / 2.0f + 1.2f};
    for (std::size_t i = 0; i < radii.size(); ++i) {
        scene.ring(c, rot_x(tilts[i]), CORE_PULSE, radii[i], 0.035f);
    }
}

}  // namespace

GiantFrame giant_frame(const game::Game& game) {
    const glm::vec3 g = game.giant.root;
    const float bob =
        !game.on_port() && leg_alive(game) ? 0.16f * std::sin(1.7f * game.run.clock) : 0.0f;
    const float drop = game.run.phase == game::Phase::Won ? 2.8f : 0.0f;
    return GiantFrame{{g.x, g.y + bob + 8.8f - game.giant.kneel - drop, g.z},
                      g.y + 4.2f - 0.35f * game.giant.kneel,
                      game.open()};
}

glm::vec3 giant_foot(const game::Game& game, int k) {
    const glm::vec3 g = game.giant.root;
    const float r = k < 2 ? 1.0f : -1.0f;
    const float s = k % 2 == 1 ? 1.0f : -1.0f;
    const float a = leg_phase(game, k);
    // A broken drive freezes the gait at its lowest lift.
    const float u = leg_alive(game) ? std::max(std::sin(a), 0.0f) + 0.45f : 0.45f;
    const glm::vec3 foot{g.x + 7.6f * s, g.y + u, g.z + 5.8f * r + 0.45f * std::cos(a)};
    if (game.giant.stomp_time > 0.0f && game::distance(foot, game.giant.stomp_at) < 4.0f) {
        const glm::vec3 at = game.giant.stomp_at;
        return {at.x, at.y + 0.45f + 3.5f * std::sin(1.4f - game.giant.stomp_time), at.z};
    }
    return foot;
}

glm::vec3 cannon_aim(const game::Game& game) {
    const glm::vec3 m = game.weak_point(game::CANNON_NODE);
    const glm::vec3 d = game::unit_or_zero(game.player.pos + glm::vec3(0.0f, 1.0f, 0.0f) - m);
    if (d == glm::vec3(0.0f)) return {0.0f, 0.0f, 1.0f};
    return d;
}

void add_giant(Scene& scene, const game::Game& game) {
    const GiantFrame frame = giant_frame(game);
    const glm::vec3 b = frame.body;
    add_legs(scene, game, frame);
    add_hull(scene, game, b);
    add_side_arms(scene, game, b);
    add_nave(scene, b);
    add_towers(scene, b);
    add_tower_details(scene, b);
    add_side_ports(scene, b);
    add_rose_window(scene, b);
    add_heart(scene, game, frame);
    add_cannon(scene, game);
    add_pipes(scene, b);
    add_core_pulse(scene, game);
}

}  // namespace scene
