// What the shaders need of a frame besides its triangles and its camera: the
// level's look and the few values of the moment that light the world. The
// scene layer fills it from the game with the frame's geometry, so the
// renderer draws a scene and never reads the game.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace game {
struct Game;
struct LevelInfo;
}  // namespace game

namespace scene {

// Shells in flight light the scene; beyond the eighth the rest cast no light.
constexpr std::size_t SHELL_LIGHTS = 8;

struct Shading {
    float clock = 0.0f;            // game time, s: the sky's drift, the swells, the water stripes
    float core_glow = 0.0f;        // the heart's light inside the giant: 1, 0.3 once it is free
    glm::vec2 giant_root{0.0f};    // x, z of the giant's root: where the heart and the gravity node shine from
    float lightning_flash = 0.0f;  // 0..1, before the player's flash setting scales it
    float hurt_flash = 0.0f;       // 0..1, the red of a hit on the player, before that setting
    // The hot rails' phase (the clock modulo their period) on a level with
    // rails, the harbour lift (0..1) on a port level, 0 elsewhere.
    float heat_or_lift = 0.0f;
    // From the level's look: the sky at the horizon, the ambient and fog tint.
    glm::vec3 sky{0.0f};
    glm::vec3 tint{0.0f};
    bool rail_light = false;     // hot rails light the floor around them (phase between 3 and 6)
    bool harbour_light = false;  // the sky blues with the lift and the gravity node shines
    std::array<glm::vec3, SHELL_LIGHTS> shells{};  // shells in flight that light the scene
    std::size_t shell_count = 0;                   // of `shells`
};

// The look of a level alone: its sky, tint and which lights it has; the
// values of the moment are left at zero.
Shading level_shading(const game::LevelInfo& level);

// Everything for one frame of `game`.
Shading frame_shading(const game::Game& game);

// The hot rails' phase or the harbour lift, as `Shading::heat_or_lift`.
float heat_or_lift(const game::Game& game);

// The screen flash while the player recovers from a hit (0 otherwise): the
// composite's red vignette.
float hurt_flash(const game::Game& game);

// How a capture names its frame: "phase=Fight t=12.25" (the clock to 2 places).
std::string frame_caption(const game::Game& game);

}  // namespace scene
