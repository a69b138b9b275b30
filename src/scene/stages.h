// The stages of `Scene::build`, in the order the frame is composed, and the
// few derived values they share with the tests.
//
// Each `add_...` stage appends to the scene's world list only; the display is
// `add_hud` (scene/hud.h). Every stage is a pure function of the game (and,
// for the first-person magnet, the camera): nothing is cached between frames.
#pragma once

#include <cstddef>
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <optional>

#include "game/game.h"
#include "scene/camera.h"
#include "scene/scene.h"

namespace scene {

constexpr float TAU = 6.2831855f;
constexpr float PI = 3.1415927f;

// The level's row of the level table; an index past the table is a broken
// invariant and throws std::out_of_range.
const game::LevelInfo& level_info(const game::Game& game);

// The level's emissive accent (its look's): foundry red, citadel violet, cyan otherwise.
glm::vec4 level_accent(std::size_t level);

// --- Environment (ground, floor, lamps, level scenery, beacon) ------------

void add_ground(Scene& scene, const game::Game& game);
void add_floor_slab(Scene& scene, const game::Game& game);
void add_street_lamps(Scene& scene, glm::vec4 accent);
// The scenery the level's look names: buildings, foundry or citadel; nothing on the port.
void add_level_scenery(Scene& scene, const game::Game& game, glm::vec4 accent);
void add_floor_lines_and_beacon(Scene& scene, const game::Game& game);

// One of the 36 flooded buildings of the drowned quarter.
struct Building {
    glm::vec3 base;   // ground centre (x, 0, z)
    float height;     // 4..14 m
    int window_rows;  // floor(height / 2)
    bool spire;       // every fourth building
};
Building drowned_building(int j);

// Emissive strength of the hot rails at this clock: a flicker in the second
// before they heat, 3 while hot (exactly the window in which the rails hurt),
// a faint glow otherwise.
float rail_glow(const game::HotRails& rails, float clock);

// --- The colossard ----------------------------------------------------------

// Values derived once per frame from the giant's state.
struct GiantFrame {
    glm::vec3 body;    // body centre B: bobs while walking, drops when won
    float hip_height;  // hips sink with the kneel
    bool exposed;      // the heart casing is open
};
GiantFrame giant_frame(const game::Game& game);
// Foot of leg k (0..3), raised over the stomp mark while a stomp winds up.
glm::vec3 giant_foot(const game::Game& game, int k);
// Unit direction from the cannon mount to the player's chest; +Z when the
// two coincide.
glm::vec3 cannon_aim(const game::Game& game);

void add_giant(Scene& scene, const game::Game& game);

// --- Actors and effects -----------------------------------------------------

void add_strike_marks(Scene& scene, const game::Game& game);
// Props and the magnet link, the player's machine and dash streak, bolts, the
// stomp telegraph, shockwaves, sparks, rain and the first-person magnet.
void add_actors(Scene& scene, const game::Game& game, const Camera& camera);

// How the salvage machine looks: its colours (tracks and cab, wheels, body,
// emitters and visor, the ring on the ground) and its wheels, balls on the
// player's machine or flat ten-sided discs (a tenth of the triangles) on the
// ghost, whose see-through surfaces show no roundness anyway.
struct MachineStyle {
    glm::vec4 track;
    glm::vec4 wheel;
    glm::vec4 body;
    glm::vec4 glow;
    glm::vec4 ring;
    bool disc_wheels = false;
};
// The machine standing at `feet`, turned toward the horizontal `facing`: the
// player's, and the best run's ghost in its own colours.
void add_machine(Scene& scene, glm::vec3 feet, glm::vec3 facing, const MachineStyle& style);

glm::vec4 prop_color(const game::Prop& prop);
// A held plate is carried as a shield; everything else spins, and tumbles
// only while above 1 m.
glm::quat prop_rotation(const game::Game& game, std::size_t i);
// Where prop i is drawn and at what size (1 = its own): where it is, except
// a held plate or heart seen through the player's eyes with `held_low`,
// which is drawn lower, further right and smaller.
struct PropPlace {
    glm::vec3 pos;
    float scale = 1.0f;
};
PropPlace prop_place(const game::Game& game, const Camera& camera, std::size_t i);

// The first-person magnet's frame: view direction, camera right and up, all
// finite and unit even for a vertical or empty line of sight.
struct ViewFrame {
    glm::vec3 forward;
    glm::vec3 right;
    glm::vec3 up;
};
ViewFrame view_frame(const game::Game& game, const Camera& camera);
// Whether the camera is the player's own eyes (within 4 m of the player):
// the magnet is drawn and the sparks nearer than `NEAR_SPARK` are not.
bool in_first_person(const game::Game& game, const Camera& camera);
constexpr float NEAR_SPARK = 1.0f;  // metres from the eye

// --- The port level ---------------------------------------------------------

// The crane counterweight's centre height: hanging at the jib, then falling
// from the sabotage and resting 1.2 m above the giant's root.
float counterweight_height(const game::Game& game);
// The fallen gantry's free end, from 7 s after the heart is freed.
std::optional<glm::vec3> fallen_gantry_end(const game::Game& game);
// The harbor's slam warning: node standing, past the first 2 s, cycle 13..15.
bool slam_warning(const game::Game& game);
// How far the gravity node's shield fins stand out: open while the harbor is
// high in the exposure window.
float shield_fin_distance(const game::Game& game, float lift);

void add_port_scenery(Scene& scene, const game::Game& game);

}  // namespace scene
