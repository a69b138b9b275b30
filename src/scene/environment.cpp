// The static surroundings of every level: the ground, the paved floor slab,
// the street lamps, the scenery of the first three levels and the extraction
// beacon. Only the foundry's rails and the citadel's storm rod move, and both
// are pure functions of the game clock and the giant's position.
#include <array>
#include <cmath>

#include "game/math.h"
#include "scene/palette.h"
#include "scene/stages.h"

namespace scene {
namespace {

// Street lamps stand in two rows along the arena's long sides.
constexpr std::array<float, 2> LAMP_X{-24.0f, 24.0f};
constexpr std::array<float, 5> LAMP_Z{-22.0f, -11.0f, 0.0f, 11.0f, 22.0f};

// --- The drowned quarter ------------------------------------------------------

constexpr int BUILDINGS = 36;
constexpr glm::vec4 BUILDING_WALL{0.07f, 0.105f, 0.13f, 0.0f};
constexpr glm::vec4 WINDOW_LIGHT{0.5f, 0.3f, 0.12f, 0.3f};
// Window columns on each +z face, all rows of one column before the next.
constexpr std::array<float, 3> WINDOW_COLUMNS{-1.3f, 0.0f, 1.3f};

void add_drowned_quarter(Scene& scene) {
    for (int j = 0; j < BUILDINGS; ++j) {
        const Building b = drowned_building(j);
        const float x = b.base.x;
        const float z = b.base.z;
        const float h = b.height;
        scene.box_rot({x, h / 2.0f, z}, {4.5f, h, 5.0f}, IDENTITY, BUILDING_WALL);   // body
        scene.box_rot({x, h + 0.25f, z}, {4.9f, 0.5f, 5.4f}, IDENTITY, DARK_STEEL);  // roof
        for (float dx : WINDOW_COLUMNS) {
            for (int k = 0; k < b.window_rows; ++k) {
                const float y = 1.5f + 2.0f * static_cast<float>(k);
                scene.box_rot({x + dx, y, z + 2.53f}, {0.45f, 0.8f, 0.08f}, IDENTITY, WINDOW_LIGHT);
            }
        }
        // A square pyramid standing on the roof.
        if (b.spire) {
            scene.cylinder({x, h + 3.0f, z}, IDENTITY, 4, DARK_STEEL, 1.5f, 0.0f, 6.0f);
        }
    }
}

// --- The iron foundry ---------------------------------------------------------

constexpr glm::vec4 RAIL_HEAT{1.0f, 0.16f, 0.012f, 0.0f};  // alpha from rail_glow
// While the rails warn and burn, a row of crosses on each bed says so by
// shape too: a cold bed has only its straight strips. Yellower than the
// strips, in the same glow.
constexpr glm::vec4 RAIL_CROSS{1.0f, 0.55f, 0.04f, 0.0f};
constexpr float RAIL_COLD_GLOW = 0.05f;
constexpr std::array<float, 12> RAIL_CROSS_Z{-22.0f, -18.0f, -14.0f, -10.0f, -6.0f, -2.0f,
                                             2.0f,   6.0f,   10.0f,  14.0f,  18.0f, 22.0f};
constexpr std::array<float, 2> CROSS_ARMS{0.7853982f, -0.7853982f};  // radians about +y
constexpr std::array<float, 2> RAIL_BEDS{-game::HOT_RAIL_X, game::HOT_RAIL_X};
constexpr std::array<float, 4> FURNACE_Z{-30.0f, -10.0f, 10.0f, 30.0f};
constexpr std::array<float, 4> FURNACE_BANDS{2.0f, 5.0f, 8.0f, 11.0f};
constexpr std::array<float, 4> FURNACE_VENTS{1.0f, 4.0f, 7.0f, 10.0f};
constexpr std::array<float, 2> GANTRY_Z{-33.0f, 33.0f};
constexpr std::array<float, 2> SIDES{-1.0f, 1.0f};

void add_iron_foundry(Scene& scene, const game::Game& game, glm::vec4 accent) {
    // Rail beds, then the hot rail strips of the left bed before the right.
    for (float x : RAIL_BEDS) {
        scene.box_rot({x, -0.01f, 0.0f}, {3.2f, 0.08f, 50.0f}, IDENTITY, DARK_STEEL);
    }

    glm::vec4 heat = RAIL_HEAT;
    heat.a = game.info().hot_rails ? rail_glow(*game.info().hot_rails, game.run.clock) : RAIL_COLD_GLOW;
    for (float x : RAIL_BEDS) {
        for (int z = -24; z <= 24; ++z) {
            scene.box_rot({x, 0.045f, static_cast<float>(z)}, {3.0f, 0.04f, 0.14f}, IDENTITY, heat);
        }
    }
    if (heat.a > RAIL_COLD_GLOW) {
        glm::vec4 cross = RAIL_CROSS;
        cross.a = heat.a;
        for (float x : RAIL_BEDS) {
            for (float z : RAIL_CROSS_Z) {
                for (float arm : CROSS_ARMS) scene.box_rot({x, 0.075f, z}, {0.2f, 0.03f, 3.4f}, rot_y(arm), cross);
            }
        }
    }

    // Furnaces on both sides: body, bands, glowing crown, chimney, pipe, vents.
    for (float s : SIDES) {
        const float x0 = 34.0f * s;
        for (float z : FURNACE_Z) {
            scene.cylinder({x0, 7.0f, z}, IDENTITY, 16, DARK_STEEL, 3.8f, 3.8f, 14.0f);
            for (float y : FURNACE_BANDS) {
                scene.ring({x0, y, z}, IDENTITY, OXIDE, 3.85f, 0.18f);
            }
            scene.cylinder({x0, 15.0f, z}, IDENTITY, 16, accent, 2.0f, 2.0f, 2.0f);       // crown
            scene.cylinder({x0, 22.0f, z}, IDENTITY, 12, DARK_STEEL, 1.4f, 1.4f, 12.0f);  // chimney
            scene.strut({34.0f * s, 12.0f, z}, {28.0f * s, 12.0f, z}, 0.65f, OXIDE);      // pipe
            for (float y : FURNACE_VENTS) {
                scene.box_rot({30.3f * s, y, z}, {0.2f, 1.4f, 2.0f}, IDENTITY, accent);
            }
        }
    }

    // Overhead gantries: girder, two legs, thirteen truss struts.
    for (float z0 : GANTRY_Z) {
        scene.box_rot({0.0f, 26.0f, z0}, {70.0f, 1.4f, 2.0f}, IDENTITY, OXIDE);
        scene.box_rot({-31.0f, 13.0f, z0}, {1.6f, 26.0f, 2.0f}, IDENTITY, DARK_STEEL);
        scene.box_rot({31.0f, 13.0f, z0}, {1.6f, 26.0f, 2.0f}, IDENTITY, DARK_STEEL);
        for (int j = -6; j <= 6; ++j) {
            const float x = 5.0f * static_cast<float>(j);
            scene.strut({x, 25.0f, z0}, {x + 3.0f, 29.0f, z0}, 0.18f, DARK_STEEL);
        }
    }
}

// --- The tempest citadel ------------------------------------------------------

constexpr int TOWERS = 12;
constexpr glm::vec4 TOWER_STONE{0.17f, 0.19f, 0.29f, 0.0f};
constexpr std::array<float, 3> TOWER_BANDS{6.0f, 12.0f, 18.0f};

void add_tempest_citadel(Scene& scene, const game::Game& game, glm::vec4 accent) {
    // Twelve towers: footing, shaft, bands, lantern, spire.
    for (int i = 0; i < TOWERS; ++i) {
        const float theta = TAU * static_cast<float>(i) / 12.0f;
        const float x = 34.0f * std::cos(theta);
        const float z = 34.0f * std::sin(theta);
        scene.cylinder({x, 1.0f, z}, IDENTITY, 6, DARK_STEEL, 4.0f, 3.0f, 2.0f);
        scene.cylinder({x, 10.0f, z}, IDENTITY, 6, TOWER_STONE, 1.7f, 0.8f, 18.0f);
        for (float y : TOWER_BANDS) {
            scene.ring({x, y, z}, IDENTITY, accent, 2.2f, 0.13f);
        }
        scene.sphere({x, 20.0f, z}, accent, 0.7f);
        scene.cylinder({x, 24.0f, z}, IDENTITY, 6, OXIDE, 0.8f, 0.0f, 7.0f);
    }

    // The sky halo hangs over the arena.
    scene.ring({0.0f, 29.0f, 0.0f}, IDENTITY, DARK_STEEL, 35.0f, 0.4f);
    scene.ring({0.0f, 29.0f, 0.0f}, IDENTITY, accent, 35.6f, 0.08f);

    // The storm rod rides on the colossard; its ring turns once per 2 pi s.
    const glm::vec3 g = game.giant.root;
    const glm::vec3 tip{g.x - 9.0f, g.y + 8.0f, g.z - 2.0f};
    scene.strut(tip, {g.x, g.y + 10.0f, g.z}, 0.5f, DARK_STEEL);
    scene.sphere(tip, accent, 1.1f);
    scene.ring(tip, rot_z(game.run.clock), OXIDE, 1.8f, 0.15f);
}

}  // namespace

const game::LevelInfo& level_info(const game::Game& game) { return game::level_info(game.run.level); }

glm::vec4 level_accent(std::size_t level) { return game::level_info(level).look.accent; }

Building drowned_building(int j) {
    const float r = 39.0f + 4.0f * static_cast<float>(j % 4);
    const float theta = TAU * static_cast<float>(j) / 36.0f;
    const int s = (7 * j) % 11;
    const int h = s + 4;
    return Building{
        {r * std::cos(theta), 0.0f, r * std::sin(theta)}, static_cast<float>(h), h / 2, j % 4 == 0};
}

float rail_glow(const game::HotRails& rails, float clock) {
    const float p = game::wrap(clock, rails.period);
    // A flicker in the second before the rails burn, then the full glow.
    if (p > rails.on - 1.0f && p <= rails.on) return std::fabs(std::sin(18.0f * clock)) + 0.8f;
    if (p > rails.on && p < rails.off) return 3.0f;
    return 0.05f;
}

void add_ground(Scene& scene, const game::Game& game) {
    scene.box_rot({0.0f, -0.6f, 0.0f}, {1500.0f, 0.15f, 1500.0f}, IDENTITY, game.info().look.ground);
}

void add_floor_slab(Scene& scene, const game::Game& game) {
    scene.box_rot({0.0f, -0.35f, 0.0f}, {53.0f, 0.5f, 53.0f}, IDENTITY, game.info().look.paving);
}

void add_street_lamps(Scene& scene, glm::vec4 accent) {
    for (float x : LAMP_X) {
        for (float z : LAMP_Z) {
            scene.box_rot({x, 0.6f, z}, {1.2f, 1.2f, 1.2f}, IDENTITY, DARK_STEEL);  // base
            scene.cylinder({x, 2.5f, z}, IDENTITY, 16, OXIDE, 0.13f, 0.13f, 5.0f);  // pole
            scene.sphere({x, 5.0f, z}, accent, 0.24f);                              // globe
        }
    }
}

void add_level_scenery(Scene& scene, const game::Game& game, glm::vec4 accent) {
    switch (game.info().look.scenery) {
        case game::Scenery::DrownedQuarter: add_drowned_quarter(scene); break;
        case game::Scenery::IronFoundry: add_iron_foundry(scene, game, accent); break;
        case game::Scenery::TempestCitadel: add_tempest_citadel(scene, game, accent); break;
        case game::Scenery::Harbour: break;  // the port's quays and cranes are a stage of their own
    }
}

void add_floor_lines_and_beacon(Scene& scene, const game::Game& game) {
    // Two floor lines across the arena.
    scene.box_rot({0.0f, 0.01f, -20.0f}, {40.0f, 0.04f, 0.08f}, IDENTITY, OXIDE);
    scene.box_rot({0.0f, 0.01f, 20.0f}, {40.0f, 0.04f, 0.08f}, IDENTITY, OXIDE);

    const glm::vec3 beacon = level_info(game).beacon;
    const float bx = beacon.x;
    const float bz = beacon.z;
    // The extraction beacon: two rings and four posts.
    scene.ring({bx, 0.03f, bz}, IDENTITY, CYAN_GLOW, 3.3f, 0.14f);
    scene.ring({bx, 0.05f, bz}, IDENTITY, CYAN_GLOW, 2.5f, 0.03f);
    for (int j = 0; j < 4; ++j) {
        const float phi = PI * static_cast<float>(j) / 2.0f;
        scene.cylinder({bx + 3.0f * std::cos(phi), 1.5f, bz + 3.0f * std::sin(phi)}, IDENTITY, 16,
                       CYAN_GLOW, 0.06f, 0.06f, 3.0f);
    }
}

}  // namespace scene
