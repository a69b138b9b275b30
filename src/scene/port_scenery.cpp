// The harbour of the port heist: quays around the canal, the walkways, the
// crane and its counterweight, floating containers, the socket platform, the
// escape boat, the gravity node and everything the harbour lift moves.
//
// It is drawn after the ground and before the street lamps. What moves does
// so through the game: the jib, counterweight, boarding struts, hatch, deck
// anchor and halos follow the colossard; containers, rails, float rings,
// spray and the quay anchor follow the lift; fins and rail colours follow the
// 24 s harbour cycle; the counterweight falls from the sabotage and the
// gantry seven seconds after the heart is freed.
#include <algorithm>
#include <array>
#include <cmath>
#include <glm/geometric.hpp>

#include "game/math.h"
#include "gravity/gravity.h"
#include "port/walkway.h"
#include "scene/palette.h"
#include "scene/stages.h"

namespace scene {
namespace {

constexpr glm::vec4 CRANE_PAINT{0.66f, 0.29f, 0.055f, 0.0f};
constexpr glm::vec4 QUAY_PAVING{0.14f, 0.19f, 0.2f, -2.0f};
constexpr glm::vec4 RUST_CONTAINER{0.45f, 0.19f, 0.09f, 0.0f};
constexpr glm::vec4 TEAL_CONTAINER{0.12f, 0.3f, 0.33f, 0.0f};
constexpr glm::vec4 GUIDE_LINE{0.3f, 0.9f, 1.0f, 1.0f};
constexpr glm::vec4 GRAVITY_BLUE{0.1f, 0.35f, 0.8f, 1.8f};
constexpr glm::vec4 SPRAY_BLOB{0.08f, 0.3f, 0.38f, 0.4f};
constexpr glm::vec4 SPRAY_STREAK{0.06f, 0.25f, 0.32f, 0.3f};
constexpr glm::vec4 HALO{0.12f, 0.35f, 0.6f, 1.0f};

constexpr std::array<float, 2> SIDES{-1.0f, 1.0f};

constexpr float QUAY_THICKNESS = 0.5f;      // paving slabs, their tops at the ground
constexpr float BOLLARD_SPACING = 3.0f;     // m along a canal edge
constexpr float BOLLARD_INSET = 2.0f;       // m from the quays' outer edge to the last bollard
constexpr float CRANE_LEG_OFFSET = 2.0f;    // m west and east of the lever
constexpr float CABIN_HALF_HEIGHT = 0.7f;   // the cabin stands on the crane platform
constexpr std::array<float, 3> HAZARD_STRIPES_DX{6.5f, 7.5f, 8.5f};
constexpr std::array<float, 7> CONTAINER_RIBS_DZ{-2.6f, -1.85f, -1.1f, -0.35f, 0.4f, 1.15f, 1.9f};
// The socket platform's legs, from the east socket along x (the socket
// stands over the west pair) and either side of it along z.
constexpr std::array<float, 2> PLATFORM_LEGS_DX{0.0f, 4.0f};
constexpr float PLATFORM_LEGS_DZ = 2.0f;
constexpr float GUIDE_LIFT = 0.15f;         // a socket's guide line floats over the plate's place
constexpr std::array<float, 3> FAR_CRANES_X{27.0f, -32.0f, 38.0f};
constexpr glm::vec3 GANTRY_FALLEN_END{-12.0f, 1.0f, 8.0f};
constexpr std::array<float, 3> HALO_HEIGHTS{4.0f, 9.0f, 14.0f};
constexpr std::array<float, 3> HALO_RADII{18.0f, 21.0f, 24.0f};

float deck_height(const game::Game& game) { return game.deck_height(); }

bool node_alive(const game::Game& game) { return game.giant.hp[game::GRAVITY_NODE] > 0.0f; }

// A paved slab between x0..x1 and z0..z1, its top at the ground.
void add_quay(Scene& scene, float x0, float x1, float z0, float z1) {
    scene.box_rot({(x0 + x1) / 2.0f, -QUAY_THICKNESS / 2.0f, (z0 + z1) / 2.0f}, {x1 - x0, QUAY_THICKNESS, z1 - z0},
                  IDENTITY, QUAY_PAVING);
}

// 1.-2. Paved quays round the canal (main, north and the two piers at its
// ends), and the bollards along both canal edges.
void add_quays(Scene& scene, const game::CanalBox& canal) {
    const float r = canal.quay_reach;
    add_quay(scene, -r, r, canal.north_z, r);
    add_quay(scene, -r, r, -r, canal.south_z);
    add_quay(scene, -r, -canal.half_length, canal.south_z, canal.north_z);
    add_quay(scene, canal.half_length, r, canal.south_z, canal.north_z);
    const float reach = r - BOLLARD_INSET;
    for (float z : {canal.north_z, canal.south_z}) {
        for (float x = -reach; x <= reach; x += BOLLARD_SPACING) {
            scene.box_rot({x, -0.45f, z}, {0.16f, 0.9f, 0.3f}, IDENTITY, OXIDE);
        }
    }
}

// 3. Walkways: the slab, two lit edges and cross slats. The edges and slats
// follow the stored tread ends, not the slab's render transform.
void add_walkways(Scene& scene, const game::PortWalkways& walkways) {
    for (const game::Walkway& w : walkways) {
        const glm::vec3 ab = w.b - w.a;
        const float length = game::length(ab);
        const game::WalkwayTransform slab = w.render_transform();
        scene.box_rot(slab.centre, {w.width, w.thickness, length}, slab.rotation, w.color);

        glm::vec3 side = game::unit_or_zero(glm::vec3(-ab.z, 0.0f, ab.x));
        if (side == glm::vec3(0.0f)) side = {1.0f, 0.0f, 0.0f};
        const float o = w.width / 2.0f - 0.12f;
        const glm::vec3 lift{0.0f, 0.05f, 0.0f};
        scene.strut(w.a - o * side + lift, w.b - o * side + lift, 0.045f, ORANGE_GLOW);
        scene.strut(w.a + o * side + lift, w.b + o * side + lift, 0.045f, ORANGE_GLOW);

        // Counted in single precision: lengths 4 and 8 give 5 and 10 slats.
        const float spacing = length / 0.8f;
        const int slats = static_cast<int>(std::floor(spacing));
        for (int i = 0; i < slats; ++i) {
            const glm::vec3 m =
                w.a + ab * (static_cast<float>(i) + 0.5f) / spacing + glm::vec3(0.0f, 0.035f, 0.0f);
            const glm::vec3 half = 0.4f * w.width * side;
            scene.strut(m - half, m + half, 0.025f, DARK_STEEL);
        }
    }
}

// 4. The crane over its lever: tower, jib over the colossard, counterweight
// and control cabin.
void add_crane(Scene& scene, const game::Game& game) {
    const glm::vec3 g = game.giant.root;
    const game::PortCrane& crane = game.port_info().crane;
    const float cx = crane.lever.x;
    const float cz = crane.lever.z;
    const std::array<float, 2> legs_x{cx - CRANE_LEG_OFFSET, cx + CRANE_LEG_OFFSET};
    for (std::size_t leg = 0; leg < legs_x.size(); ++leg) {
        const float x = legs_x[leg];
        const float other = legs_x[1 - leg];
        scene.cylinder({x, 9.5f, cz}, IDENTITY, 16, CRANE_PAINT, 0.22f, 0.22f, 19.0f);
        for (int step = 0; step < 6; ++step) {  // braces crossing into an X
            const float y = 3.0f * static_cast<float>(step);
            scene.strut({x, y, cz}, {other, y + 3.0f, cz}, 0.1f, CRANE_PAINT);
        }
    }

    const glm::vec3 jib_end{g.x + 9.0f, g.y + 19.0f, g.z + 8.0f};
    const glm::vec3 arm_end{g.x + 7.5f, g.y + 19.0f, g.z};
    scene.strut({legs_x[0], 19.0f, cz}, jib_end, 0.25f, CRANE_PAINT);
    scene.strut(jib_end, arm_end, 0.25f, CRANE_PAINT);
    scene.strut({cx, 23.0f, cz}, jib_end, 0.06f, DARK_STEEL);  // stay
    scene.cylinder({cx, 21.0f, cz}, IDENTITY, 16, CRANE_PAINT, 0.2f, 0.2f,
                   4.0f);  // mast head

    if (!game.port.sabotage_at) {
        scene.strut(arm_end, {g.x + 7.5f, g.y + 16.0f, g.z}, 0.055f, DARK_STEEL);  // cable
    }
    const float yw = counterweight_height(game);
    scene.box_rot({g.x + 7.5f, yw, g.z}, {3.6f, 2.0f, 3.3f}, IDENTITY, CRANE_PAINT);
    for (float dx : HAZARD_STRIPES_DX) {
        scene.box_rot({g.x + dx, yw, g.z + 1.68f}, {0.16f, 1.8f, 0.04f}, IDENTITY, DARK_STEEL);
    }

    const glm::vec3 cabin{cx, crane.platform + CABIN_HALF_HEIGHT, cz};
    scene.box_rot(cabin, {0.7f, 2.0f * CABIN_HALF_HEIGHT, 0.6f}, IDENTITY, DARK_STEEL);
    scene.strut(cabin + glm::vec3(0.0f, 0.4f, 0.0f), cabin + glm::vec3(0.4f, 1.2f, 0.0f), 0.09f,
                game.port.sabotage_at ? CYAN_GLOW : ORANGE_GLOW);  // lever
}

// 5. Side quays beyond the quays' east and west edges, with container
// stacks that float up with the harbour.
void add_side_quays(Scene& scene, float reach, float lift) {
    for (float s : SIDES) {
        scene.box_rot({(reach + 8.0f) * s, -0.5f, 0.0f}, {16.0f, 1.0f, 52.0f}, IDENTITY, QUAY_PAVING);
        for (int j = 0; j < 7; ++j) {
            const bool odd = j % 2 == 1;
            const float rise = static_cast<float>(8 + 2 * j - 6 * (j / 3));  // 8, 10 or 12 m
            const float x = s * (reach + (odd ? 9.0f : 4.0f));
            const float y = 1.5f + lift * rise;
            const float z = 7.0f * static_cast<float>(j) - 20.0f;
            scene.box_rot({x, y, z}, {5.0f, 3.0f, 6.0f}, IDENTITY,
                          odd ? RUST_CONTAINER : TEAL_CONTAINER);
            for (float dz : CONTAINER_RIBS_DZ) {
                scene.box_rot({x - 2.52f * s, y, z + dz}, {0.06f, 2.8f, 0.08f}, IDENTITY, OXIDE);
            }
        }
    }
}

// 6. The socket platform's legs and braces, and the boarding struts on the giant.
void add_socket_platform(Scene& scene, const game::Game& game) {
    const glm::vec3 g = game.giant.root;
    const float k = game.giant.kneel;
    const float e = deck_height(game);
    const glm::vec3 socket = game.port_info().sockets.east;
    for (float dx : PLATFORM_LEGS_DX) {
        for (float s : SIDES) {
            scene.cylinder({socket.x + dx, socket.y / 2.0f, socket.z + PLATFORM_LEGS_DZ * s}, IDENTITY, 16,
                           CRANE_PAINT, 0.22f, 0.22f, socket.y);
        }
    }
    for (float s : SIDES) {
        scene.strut({g.x + 4.0f * s, g.y + 7.0f - k, g.z + 4.0f},
                    {g.x + 9.0f * s, g.y + e - 0.2f, g.z + 8.0f}, 0.18f, OXIDE);
    }
    for (float s : SIDES) {
        const float z = socket.z + PLATFORM_LEGS_DZ * s;
        scene.strut({socket.x + PLATFORM_LEGS_DX[0], 0.0f, z}, {socket.x + PLATFORM_LEGS_DX[1], socket.y, z}, 0.1f,
                    CRANE_PAINT);
    }
}

// 7.-8. Harbour cranes on the far side, and the escape boat.
void add_far_side(Scene& scene) {
    for (float x : FAR_CRANES_X) {
        scene.box_rot({x, 1.0f, -37.0f}, {8.0f, 3.0f, 20.0f}, IDENTITY, DARK_STEEL);
        scene.box_rot({x, 4.0f, -41.0f}, {5.0f, 4.0f, 5.0f}, IDENTITY, STEEL);     // machine house
        scene.strut({x, 1.0f, -37.0f}, {x, 16.0f, -37.0f}, 0.13f, OXIDE);          // mast
        scene.strut({x, 12.0f, -37.0f}, {x + 5.0f, 7.0f, -34.0f}, 0.045f, OXIDE);  // stay
    }
    scene.box_rot({0.0f, -0.1f, -29.0f}, {7.0f, 1.2f, 7.0f}, IDENTITY, DARK_STEEL);  // hull
    scene.box_rot({0.0f, 1.0f, -30.0f}, {3.5f, 2.0f, 3.0f}, IDENTITY, STEEL);        // cabin
    scene.box_rot({0.0f, 1.4f, -28.45f}, {2.8f, 0.8f, 0.08f}, IDENTITY, CYAN_GLOW);  // window
}

// 9. The two sockets: cyan once a plate is set, otherwise orange with a guide
// line showing where the plate belongs (from the socket to the deck's end or
// over the canal). A set plate is drawn as a walkway.
void add_sockets(Scene& scene, const game::Game& game) {
    const glm::vec3 g = game.giant.root;
    const float e = deck_height(game);
    const game::PortSockets& port = game.port_info().sockets;
    const std::array<glm::vec3, 2> sockets{port.east, port.canal};
    const glm::vec3 lift{0.0f, GUIDE_LIFT, 0.0f};
    const std::array<std::array<glm::vec3, 2>, 2> guides{{
        {port.east + lift, glm::vec3(g.x + port.deck_end.x, g.y + e + GUIDE_LIFT, g.z + port.deck_end.z)},
        {port.canal + lift, port.canal_end + lift},
    }};
    for (std::size_t i = 0; i < sockets.size(); ++i) {
        const bool set = game.port.bridges[i].has_value();
        scene.ring(sockets[i] + glm::vec3(0.0f, 0.05f, 0.0f), IDENTITY,
                   set ? CYAN_GLOW : ORANGE_GLOW, 1.2f, 0.08f);
        if (!set) scene.strut(guides[i][0], guides[i][1], 0.035f, GUIDE_LINE);
    }
}

// 10. The service hatch on the deck; its ring turns cyan once it is unlocked,
// which on this level is exactly when the core is open.
void add_service_hatch(Scene& scene, const game::Game& game) {
    const glm::vec3 g = game.giant.root;
    const float e = deck_height(game);
    scene.box_rot({g.x, g.y + e + 0.25f, g.z + 7.2f}, {2.5f, 0.5f, 2.0f}, IDENTITY, DARK_STEEL);
    scene.ring({g.x, g.y + e + 0.53f, g.z + 7.2f}, IDENTITY, game.open() ? CYAN_GLOW : ORANGE_GLOW,
               0.9f, 0.12f);
}

// 11. The gantry after it has fallen (before that it is a walkway).
void add_fallen_gantry(Scene& scene, const game::Game& game) {
    const std::optional<glm::vec3> end = fallen_gantry_end(game);
    if (!end) return;
    const glm::vec3 lever = game.port_info().crane.lever;
    scene.strut(lever, *end, 0.3f, CRANE_PAINT);
    for (int i = 0; i < 12; ++i) {
        const glm::vec3 at = lever + (*end - lever) * static_cast<float>(i) / 12.0f;
        scene.box_rot(at, {3.2f, 0.18f, 0.5f}, IDENTITY, OXIDE);  // plank
    }
}

// 12. The gravity node on its arm, with gyro rings and shield fins.
void add_gravity_node(Scene& scene, const game::Game& game, float lift) {
    const glm::vec3 g = game.giant.root;
    const float k = game.giant.kneel;
    const glm::vec3 n = game.weak_point(game::GRAVITY_NODE);
    const bool alive = node_alive(game);
    const float t = game.run.clock;

    scene.strut({g.x - 4.0f, g.y + 13.0f - k, g.z + 4.0f}, n, 0.35f, OXIDE);  // arm
    if (alive) {
        scene.sphere(n, GRAVITY_BLUE, 1.05f);
    } else {
        scene.sphere(n, DARK_STEEL, 0.55f);
    }
    // The gyros spin faster as the harbour rises, and stop when destroyed.
    for (int i = 0; i < 3; ++i) {
        const float fi = static_cast<float>(i);
        const float beta = alive ? t * (lift + 0.35f) + fi : fi;
        scene.ring(n, rot_z(1.04f * fi) * rot_x(beta), alive ? OXIDE : DARK_STEEL, 1.6f + 0.2f * fi,
                   0.12f);
    }
    const float d = shield_fin_distance(game, lift);
    for (int i = 0; i < 6; ++i) {
        const float theta = PI * static_cast<float>(i) / 3.0f;
        const glm::vec3 v{-std::sin(theta), std::cos(theta), 0.0f};
        const glm::vec3 fin = n + d * v;
        scene.box_rot(fin, {1.0f, 1.3f, 0.3f}, rot_z(theta), alive ? STEEL : DARK_STEEL);
        scene.strut(fin, n + 0.9f * v, 0.08f, OXIDE);
        if (alive) scene.sphere(fin + glm::vec3(0.0f, 0.0f, 0.2f), GRAVITY_BLUE, 0.12f);
    }
}

// 13.-14. Rails of the rising quay blocks and the lift lane's edges: cyan
// and oxide when calm, orange during the slam warning.
void add_rising_quay(Scene& scene, const game::Game& game, float lift) {
    const float h = lift * deck_height(game);
    const bool warning = slam_warning(game);
    const game::PortInfo& port = game.port_info();
    for (const game::SlabRow& block : port.quay_blocks) {
        const float z = (block.a.z + block.b.z) / 2.0f;
        const float x0 = (block.a.x + block.b.x) / 2.0f;
        for (float s : SIDES) {
            scene.strut({x0 + 2.4f * s, h + 0.06f, z - 1.8f}, {x0 + 2.4f * s, h + 0.06f, z + 1.8f},
                        0.07f, warning ? ORANGE_GLOW : CYAN_GLOW);  // rail
            scene.strut({x0 + 2.0f * s, h - 0.4f, z + 1.8f}, {x0 + 2.3f * s, h - 1.4f, z + 2.2f},
                        0.06f, OXIDE);  // leg
        }
        if (lift > 0.02f) {
            scene.ring({x0, h - 0.8f, z}, IDENTITY, GRAVITY_BLUE, 2.7f, 0.025f);  // float ring
        }
    }

    // the lane's edges, as far as the slam reaches
    const game::LiftLane& lane = port.lift_lane;
    const glm::quat along_z = arc_from_up({0.0f, 0.0f, 1.0f});
    for (float x : {lane.x0, lane.x1}) {
        scene.cylinder({x, 0.04f, (lane.slam_z0 + lane.z1) / 2.0f}, along_z, 16, warning ? ORANGE_GLOW : OXIDE,
                       0.06f, 0.06f, lane.z1 - lane.slam_z0);
    }
}

// 15. The magnet anchors, with the tether to the player locked onto one.
void add_magnet_anchors(Scene& scene, const game::Game& game, float lift) {
    for (std::size_t i = 0; i < game.port_info().anchors.size(); ++i) {
        const glm::vec3 a = game::anchor_point(game, i, lift);
        scene.box_rot(a - glm::vec3(0.0f, 0.35f, 0.0f), {0.7f, 0.7f, 0.7f}, IDENTITY, DARK_STEEL);
        scene.ring(a, ROT_X90, CYAN_GLOW, 0.55f, 0.13f);
        if (game.port.anchor == i) {
            scene.strut(a, game.player.pos + glm::vec3(0.0f, 1.2f, 0.0f), 0.055f, CYAN_GLOW);
            scene.ring(a, ROT_X90, GRAVITY_BLUE, 0.85f, 0.035f);
        }
    }
}

// 16. Spray columns on both sides, just off the quays' edges, and halos
// round the colossard while the harbour is lifted.
void add_spray_and_halos(Scene& scene, const game::Game& game, float lift) {
    if (!(lift > 0.01f)) return;
    const float t = game.run.clock;
    const float edge = game.port_info().canal.quay_reach + 1.0f;
    for (float x : {-edge, edge}) {
        for (int i = 0; i < 4; ++i) {
            const float fi = static_cast<float>(i);
            const float z = 9.0f * fi - 10.0f;
            const float h = lift * (2.0f * fi + 10.0f);
            for (int j = 0; j < 9; ++j) {
                const float f = static_cast<float>(j) / 9.0f;
                const float gamma = fi + 0.5f * t + 4.0f * f;
                const glm::vec3 blob{x + 2.0f * f * std::sin(gamma), h * f - 0.5f,
                                     z + 2.0f * f * std::cos(gamma)};
                scene.sphere(blob, SPRAY_BLOB, 0.2f + 0.32f * f);
                if (j < 8) {
                    scene.strut(blob, blob + glm::vec3(0.0f, h / 12.0f, 0.0f), 0.12f, SPRAY_STREAK);
                }
            }
            scene.ring({x, -0.3f, z}, IDENTITY, CYAN_GLOW, 2.0f + 2.0f * lift, 0.04f);
        }
    }
    const glm::vec3 g = game.giant.root;
    for (std::size_t i = 0; i < HALO_RADII.size(); ++i) {
        const float fi = static_cast<float>(i);
        scene.ring({g.x, g.y + lift * HALO_HEIGHTS[i], g.z}, rot_z(0.12f * std::sin(0.3f * t + fi)),
                   HALO, HALO_RADII[i], 0.025f);
    }
}

}  // namespace

float counterweight_height(const game::Game& game) {
    const float root = game.giant.root.y;
    if (!game.port.sabotage_at) return root + 16.0f;
    const float since = (game.run.clock - *game.port.sabotage_at) / game.port_info().crane.drop_seconds;
    return root + std::max(16.0f - 4.5f * (since * since), 1.2f);
}

std::optional<glm::vec3> fallen_gantry_end(const game::Game& game) {
    if (!game.port.heart_at) return std::nullopt;
    const float since = game.run.clock - *game.port.heart_at;
    if (!(since >= game::GANTRY_SECONDS)) return std::nullopt;
    const float fall = std::min(since - game::GANTRY_SECONDS, 1.0f);
    const float q = fall * fall;
    // it falls from where it met the deck, level with the crane platform
    const game::PortInfo& port = game.port_info();
    glm::vec3 standing{0.0f, port.crane.platform, 0.0f};
    for (const game::SlabRow& row : port.walkways) {
        if (row.when != game::SlabWhen::Gantry) continue;
        standing.x = row.b.x;
        standing.z = row.b.z;
        break;
    }
    return standing * (1.0f - q) + GANTRY_FALLEN_END * q;
}

bool slam_warning(const game::Game& game) { return game::harbor_slamming(game); }

float shield_fin_distance(const game::Game& game, float lift) {
    // Open while the node can be struck, as Game::gravity_exposed has it, for
    // the lift the frame was drawn with.
    const game::HarborPhase phase = game::harbor_phase(game);
    const bool open = (phase == game::HarborPhase::Rising || phase == game::HarborPhase::Exposed) &&
                      lift > game::EXPOSED_LIFT;
    return open ? 3.0f : 1.3f;
}

void add_port_scenery(Scene& scene, const game::Game& game) {
    // The lift and the walkway list are read once for the whole frame.
    const float lift = game.harbor_lift();
    const game::PortWalkways walkways = game.port_walkways();

    add_quays(scene, game.port_info().canal);
    add_walkways(scene, walkways);
    add_crane(scene, game);
    add_side_quays(scene, game.port_info().canal.quay_reach, lift);
    add_socket_platform(scene, game);
    add_far_side(scene);
    add_sockets(scene, game);
    add_service_hatch(scene, game);
    add_fallen_gantry(scene, game);
    add_gravity_node(scene, game, lift);
    add_rising_quay(scene, game, lift);
    add_magnet_anchors(scene, game, lift);
    add_spray_and_halos(scene, game, lift);
}

}  // namespace scene
