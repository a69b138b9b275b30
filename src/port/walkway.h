// Walkable slabs of the port level.
//
// Every raised surface of the harbor (crane platform, ramps, the giant's deck,
// the plate bridges, the floating quay blocks) is a straight slab between two
// tread points. The list is rebuilt from the game state on every query, so it
// always moves with the giant and the harbor lift and nothing is stored.
#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <optional>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

namespace game {

// Colour alpha codes understood by the geometry shader.
constexpr float MATERIAL_PLAIN = 0.0f;
constexpr float MATERIAL_PAVED = -2.0f;

// Where the unit slab box goes: scale it to (width, thickness, |b - a|),
// rotate by `rotation`, then move to `centre`.
struct WalkwayTransform {
    glm::vec3 centre{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
};

struct Walkway {
    glm::vec3 a{0.0f};       // one end of the tread line (the top surface)
    glm::vec3 b{0.0f};       // the other end
    float width = 0.0f;      // full width across the line, m
    float thickness = 0.0f;  // slab depth below the tread line, m
    glm::vec4 color{0.0f};   // RGBA; alpha is the material code (0 plain, -2 paved)
    bool attached = false;   // part of the giant: carries a player standing on it

    // Surface height at the horizontal position of p, if p is over the slab.
    // The ends overlap by 1.5 % of the length so joined slabs meet.
    std::optional<float> height(glm::vec3 p) const;

    // Centre and rotation of the slab box; its top face lies on a-b.
    WalkwayTransform render_transform() const;

    bool operator==(const Walkway&) const = default;
};

// A small fixed-capacity list of walkways: the twelve rows of the level plus
// the hull slab the collision callers append. Never allocates.
struct PortWalkways {
    static constexpr std::size_t CAPACITY = 13;

    std::array<Walkway, CAPACITY> items{};
    std::size_t count = 0;

    void push(const Walkway& w) {
        assert(count < CAPACITY);
        if (count < CAPACITY) items[count++] = w;
    }
    std::size_t size() const { return count; }
    bool empty() const { return count == 0; }
    const Walkway& operator[](std::size_t i) const { return items[i]; }
    Walkway& operator[](std::size_t i) { return items[i]; }
    const Walkway* begin() const { return items.data(); }
    const Walkway* end() const { return items.data() + count; }
    Walkway* begin() { return items.data(); }
    Walkway* end() { return items.data() + count; }
};

struct Game;

// The giant's body top as a walkway: collisions only, never drawn.
Walkway hull_slab(glm::vec3 giant, float kneel);

// Game::port_walkways with the hull slab appended: what the player and the
// props collide with (the drawing side uses the list without the hull).
PortWalkways port_collision_walkways(const Game& game);

}  // namespace game
