// Walkable slabs of the port level.
//
// Every raised surface of the harbor (crane platform, ramps, the giant's deck,
// the plate bridges, the floating quay blocks) is a straight slab between two
// tread points. The list is built from the game state, so it always moves
// with the giant and the harbor lift; a step keeps it (PortSlabs) only while
// what it is made of stands still, and nothing of it is stored in the game.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "game/rules.h"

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
    // The ends overlap by 1.5 % of the length so joined slabs meet. Asked for
    // every prop against every slab on every step, so it is inline and turns
    // most points away with a box test (`WalkwayBox`) before any division.
    std::optional<float> height(glm::vec3 p) const;
    // The same without the box test, for callers that keep the boxes of a
    // whole list and test them first.
    std::optional<float> exact_height(glm::vec3 p) const {
        // All tests are horizontal: the slab is the line a-b swept sideways.
        const glm::vec3 d{b.x - a.x, 0.0f, b.z - a.z};
        const glm::vec3 v{p.x - a.x, 0.0f, p.z - a.z};
        const float t = glm::dot(v, d) / glm::dot(d, d);
        if (!(t >= -0.015f && t <= 1.015f)) return std::nullopt;
        if (glm::length(v - d * t) > width / 2.0f) return std::nullopt;
        return a.y + (b.y - a.y) * std::clamp(t, 0.0f, 1.0f);
    }

    // Centre and rotation of the slab box; its top face lies on a-b.
    WalkwayTransform render_transform() const;

    bool operator==(const Walkway&) const = default;
};

// The horizontal box round a slab: the line a-b grown by half the width and
// the end overlap, plus a margin far wider than any rounding in the exact
// test, so no point the exact test keeps lies outside. A not-a-number
// anywhere compares false and so never counts as outside.
struct WalkwayBox {
    float x0 = 0.0f;
    float x1 = 0.0f;
    float z0 = 0.0f;
    float z1 = 0.0f;

    WalkwayBox() = default;
    WalkwayBox(float x0_, float x1_, float z0_, float z1_) : x0(x0_), x1(x1_), z0(z0_), z1(z1_) {}
    explicit WalkwayBox(const Walkway& w) {
        const float reach =
            w.width / 2.0f + 0.02f * (std::fabs(w.b.x - w.a.x) + std::fabs(w.b.z - w.a.z)) + 0.05f;
        x0 = std::min(w.a.x, w.b.x) - reach;
        x1 = std::max(w.a.x, w.b.x) + reach;
        z0 = std::min(w.a.z, w.b.z) - reach;
        z1 = std::max(w.a.z, w.b.z) + reach;
    }
    // All four comparisons every time: one branch on the answer instead of
    // four hard-to-guess ones.
    bool outside(glm::vec3 p) const {
        return static_cast<bool>(static_cast<int>(p.x < x0) | static_cast<int>(p.x > x1) |
                                 static_cast<int>(p.z < z0) | static_cast<int>(p.z > z1));
    }
};

inline std::optional<float> Walkway::height(glm::vec3 p) const {
    if (WalkwayBox(*this).outside(p)) return std::nullopt;
    return exact_height(p);
}

// A small fixed-capacity list of walkways: the rows of the level's port table
// plus the hull slab the collision callers append. Never allocates, and
// built several times a step: the slots past `count` are left unwritten.
struct PortWalkways {
    static constexpr std::size_t CAPACITY = 13;  // a test checks every port's table fits

    PortWalkways() = default;
    PortWalkways(const PortWalkways& other) : count(other.count) { copy_from(other); }
    PortWalkways& operator=(const PortWalkways& other) {
        count = other.count;
        copy_from(other);
        return *this;
    }

    void push(const Walkway& w) {
        assert(count < CAPACITY);
        if (count < CAPACITY) items[count++].walkway = w;
    }
    // A new last slot for the caller to write in full. A port's table always
    // leaves room (a test checks every one); were it full, the last slot is
    // written again rather than memory past the list.
    Walkway& append() {
        assert(count < CAPACITY);
        if (count == CAPACITY) --count;
        return items[count++].walkway;
    }
    std::size_t size() const { return count; }
    bool empty() const { return count == 0; }
    const Walkway& operator[](std::size_t i) const { return items[i].walkway; }
    Walkway& operator[](std::size_t i) { return items[i].walkway; }
    const Walkway* begin() const { return &items[0].walkway; }
    const Walkway* end() const { return begin() + count; }
    Walkway* begin() { return &items[0].walkway; }
    Walkway* end() { return begin() + count; }

    bool operator==(const PortWalkways& other) const {
        return count == other.count && std::equal(begin(), end(), other.begin());
    }

private:
    // A slot whose walkway is only written by `push`.
    union Slot {
        Slot() {}
        Walkway walkway;
    };
    static_assert(sizeof(Slot) == sizeof(Walkway) && std::is_trivially_copyable_v<Walkway>);

    // The slots in use in one copy (a list is copied several times a step).
    void copy_from(const PortWalkways& other) { std::memcpy(items.data(), other.items.data(), count * sizeof(Slot)); }

    std::array<Slot, CAPACITY> items;

public:
    std::size_t count = 0;
};

// The boxes of up to 16 slabs side by side, one column per side, for four
// boxes to be tested at once. Unset boxes are all zero.
struct BoxColumns {
    static constexpr std::size_t LANES = 16;
    static_assert(PortWalkways::CAPACITY <= LANES, "one bit a slab");

    alignas(16) std::array<float, LANES> x0{};
    alignas(16) std::array<float, LANES> x1{};
    alignas(16) std::array<float, LANES> z0{};
    alignas(16) std::array<float, LANES> z1{};

    void set(std::size_t k, const WalkwayBox& box) {
        x0[k] = box.x0;
        x1[k] = box.x1;
        z0[k] = box.z0;
        z1[k] = box.z1;
    }
};

// A list's slabs with their boxes laid out side by side, for a stage that
// asks about many points (every prop, every step; the player's several
// moves): four slabs' boxes are tested at once, and only the slabs whose box
// holds the point go on to the exact test. Refers to the list; keep it alive.
class WalkwayBoxes {
public:
    explicit WalkwayBoxes(const PortWalkways& walkways) : walkways_(walkways) {
        for (std::size_t k = 0; k < walkways.size(); ++k) boxes_.set(k, WalkwayBox(walkways[k]));
        listed_ = static_cast<std::uint32_t>((1u << walkways.size()) - 1u);
    }
    // The same with the boxes already worked out: box k of `boxes` is
    // WalkwayBox(walkways[k]) for every slab of the list.
    WalkwayBoxes(const PortWalkways& walkways, const BoxColumns& boxes)
        : walkways_(walkways), boxes_(boxes), listed_(static_cast<std::uint32_t>((1u << walkways.size()) - 1u)) {}

    const PortWalkways& walkways() const { return walkways_; }

    // Calls f(k, height) for every slab k, in list order, that p stands over:
    // the same slabs and heights as asking each slab's `height`.
    template <typename F>
    void for_each_under(glm::vec3 p, F&& f) const {
        std::uint32_t near = inside_mask(p) & listed_;
        while (near != 0) {
            const auto k = static_cast<std::size_t>(std::countr_zero(near));
            near &= near - 1;
            if (const std::optional<float> h = walkways_[k].exact_height(p)) f(k, *h);
        }
    }

private:
    static constexpr std::size_t LANES = BoxColumns::LANES;

    // Bit k set where p is not outside box k (`WalkwayBox::outside`).
    std::uint32_t inside_mask(glm::vec3 p) const {
        std::uint32_t inside = 0;
#if defined(__SSE2__)
        const __m128 px = _mm_set1_ps(p.x);
        const __m128 pz = _mm_set1_ps(p.z);
        for (std::size_t k = 0; k < LANES; k += 4) {
            const __m128 out = _mm_or_ps(_mm_or_ps(_mm_cmplt_ps(px, _mm_load_ps(&boxes_.x0[k])),
                                                   _mm_cmpgt_ps(px, _mm_load_ps(&boxes_.x1[k]))),
                                         _mm_or_ps(_mm_cmplt_ps(pz, _mm_load_ps(&boxes_.z0[k])),
                                                   _mm_cmpgt_ps(pz, _mm_load_ps(&boxes_.z1[k]))));
            inside |= static_cast<std::uint32_t>(~_mm_movemask_ps(out) & 0xF) << k;
        }
#else
        for (std::size_t k = 0; k < LANES; ++k) {
            const WalkwayBox box{boxes_.x0[k], boxes_.x1[k], boxes_.z0[k], boxes_.z1[k]};
            if (!box.outside(p)) inside |= 1u << k;
        }
#endif
        return inside;
    }

    const PortWalkways& walkways_;
    BoxColumns boxes_;
    std::uint32_t listed_ = 0;
};

struct Game;

// The giant's body top as a walkway: collisions only, never drawn.
Walkway hull_slab(glm::vec3 giant, float kneel);

// What the port's slabs are made of: the giant's root and kneel, the height
// of the floating quay blocks and which of the slabs that come and go are
// there.
struct PortSlabInputs {
    const PortInfo* port = nullptr;  // the level's port: its table of slabs
    glm::vec3 giant{0.0f};
    float kneel = 0.0f;
    float quay = 0.0f;
    bool gantry = false;   // the gantry from the crane platform still stands
    bool leg_ramp = false; // the fallen leg
    bool socket_bridge = false;
    bool canal_bridge = false;

    explicit PortSlabInputs(const Game& game);
    // Bit for bit, so that inputs found the same give the same slabs to the
    // last bit (a -0 kneel is not a 0 one).
    bool same_as(const PortSlabInputs& other) const;
};

// Game::port_walkways with the hull slab appended: what the player and the
// props collide with (the drawing side uses the list without the hull).
PortWalkways port_collision_walkways(const Game& game);
PortWalkways port_collision_walkways(const PortSlabInputs& inputs);

// The collision slabs of one step and their boxes: built where the step
// first asks, then kept for the later stages for as long as what they are
// made of stands still, and built again once it has moved. Each answer is
// the list port_collision_walkways would build from the state at that point.
class PortSlabs {
public:
    PortSlabs() = default;
    PortSlabs(const PortSlabs&) = delete;
    PortSlabs& operator=(const PortSlabs&) = delete;

    // The slabs of the game's state now; valid until the next call.
    const WalkwayBoxes& of(const Game& game);

private:
    std::optional<PortSlabInputs> made_from_;
    PortWalkways list_;
    BoxColumns box_columns_;  // box k of list_[k]
    std::optional<WalkwayBoxes> boxes_;
};

// Game::port_support over a list already built from the same state, for a
// stage that asks several times while the giant and the harbor stand still.
// The canal is the port's (PortInfo::canal).
std::optional<float> port_support_over(const CanalBox& canal, const WalkwayBoxes& walkways, glm::vec3 p,
                                       float ceiling);

// Whether `p` is over the canal's water, at any height. Asked for every prop
// on every step.
inline bool over_canal(const CanalBox& canal, glm::vec3 p) {
    return std::fabs(p.x) < canal.half_length && p.z > canal.south_z && p.z < canal.north_z;
}

}  // namespace game
