#include "port/walkway.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>

#include <glm/geometric.hpp>
#include <glm/mat3x3.hpp>

#include "game/game.h"

namespace game {

namespace {

Walkway slab(glm::vec3 a, glm::vec3 b, float width, float thickness, glm::vec4 color,
             bool attached) {
    Walkway w;
    w.a = a;
    w.b = b;
    w.width = width;
    w.thickness = thickness;
    w.color = color;
    w.attached = attached;
    return w;
}

}  // namespace

WalkwayTransform Walkway::render_transform() const {
    const glm::vec3 dir = glm::normalize(b - a);
    const glm::vec3 side = glm::normalize(glm::vec3(dir.z, 0.0f, -dir.x));
    const glm::vec3 up = glm::cross(dir, side);
    WalkwayTransform t;
    t.rotation = glm::quat_cast(glm::mat3(side, up, dir));
    t.centre = (a + b) / 2.0f - up * thickness / 2.0f;
    return t;
}

Walkway hull_slab(glm::vec3 giant, float kneel) {
    const float top = DECK_HEIGHT - kneel;
    return slab(giant + glm::vec3(-5.4f, top, 0.0f), giant + glm::vec3(5.4f, top, 0.0f), 11.0f,
                0.5f, glm::vec4(0.0f), true);
}

PortSlabInputs::PortSlabInputs(const Game& game)
    : port(&game.port_info()),
      giant(game.giant.root),
      kneel(game.giant.kneel),
      quay(game.deck_height() * game.harbor_lift()),
      // the gantry from the crane platform falls 7 s after the heart is freed
      gantry(!game.port.heart_at || game.run.clock - *game.port.heart_at < GANTRY_SECONDS),
      leg_ramp(game.giant.hp[0] <= 0.0f),
      socket_bridge(game.port.bridges[0].has_value()),
      canal_bridge(game.port.bridges[1].has_value()) {}

bool PortSlabInputs::same_as(const PortSlabInputs& other) const {
    const auto bits = [](const PortSlabInputs& in) {
        return std::array<std::uint32_t, 5>{std::bit_cast<std::uint32_t>(in.giant.x),
                                            std::bit_cast<std::uint32_t>(in.giant.y),
                                            std::bit_cast<std::uint32_t>(in.giant.z),
                                            std::bit_cast<std::uint32_t>(in.kneel), std::bit_cast<std::uint32_t>(in.quay)};
    };
    return port == other.port && bits(*this) == bits(other) && gantry == other.gantry && leg_ramp == other.leg_ramp &&
           socket_bridge == other.socket_bridge && canal_bridge == other.canal_bridge;
}

namespace {

// Bit k set where the slabs of SlabWhen k are there now.
std::uint32_t slabs_there(const PortSlabInputs& in) {
    const auto bit = [](bool on, SlabWhen when) { return static_cast<std::uint32_t>(on) << static_cast<unsigned>(when); };
    return bit(true, SlabWhen::Always) | bit(in.gantry, SlabWhen::Gantry) | bit(in.leg_ramp, SlabWhen::LegRamp) |
           bit(in.socket_bridge, SlabWhen::SocketBridge) | bit(in.canal_bridge, SlabWhen::CanalBridge);
}

// An end of a slab in a layout that moves: the slot's slab, how its two ends
// are placed, and whether the slab stands on the giant (its box moves too;
// an end on the quay only rises and falls, which leaves the box as it is).
struct SlabPatch {
    std::size_t slot;
    SlabEnd a_on;
    SlabEnd b_on;
    bool on_giant;
};

// The slabs of a port for one set of the rows that come and go, made ready
// once: every row that is there written in table order with its fixed ends in
// place (an end on the giant keeps its offset, an end on the quay its x and
// z), the boxes of the slabs that never move across the ground, and the list
// of slabs whose ends are still to be placed.
struct SlabLayout {
    PortWalkways list;
    BoxColumns boxes;
    std::array<SlabPatch, PortWalkways::CAPACITY> patches;
    std::size_t patch_count = 0;
};

// One layout for each set of the rows that come and go (SlabWhen::Always is
// bit 0 of `slabs_there` and always set, so the others index the layouts).
constexpr std::size_t SLAB_WHENS = 5;
static_assert(static_cast<unsigned>(SlabWhen::Always) == 0 && static_cast<unsigned>(SlabWhen::CanalBridge) == SLAB_WHENS - 1);
using PortLayouts = std::array<SlabLayout, std::size_t{1} << (SLAB_WHENS - 1)>;

SlabLayout make_layout(const PortInfo& port, std::uint32_t there) {
    const auto on_ground = [](SlabEnd on) { return on == SlabEnd::World || on == SlabEnd::Quay; };
    SlabLayout layout;
    for (const SlabRow& row : port.walkways) {
        if (((there >> static_cast<unsigned>(row.when)) & 1u) == 0) continue;
        Walkway& w = layout.list.append();
        w.a = row.a;
        w.b = row.b;
        w.width = row.width;
        w.thickness = row.thickness;
        w.color = row.color;
        w.attached = row.attached;
        const std::size_t slot = layout.list.size() - 1;
        layout.boxes.set(slot, WalkwayBox(w));
        if (row.a_on != SlabEnd::World || row.b_on != SlabEnd::World) {
            layout.patches[layout.patch_count++] = {slot, row.a_on, row.b_on, !on_ground(row.a_on) || !on_ground(row.b_on)};
        }
    }
    return layout;
}

std::unique_ptr<const PortLayouts> make_layouts(const PortInfo& port) {
    auto layouts = std::make_unique<PortLayouts>();
    for (std::size_t i = 0; i < layouts->size(); ++i) {
        (*layouts)[i] = make_layout(port, static_cast<std::uint32_t>(i << 1) | 1u);
    }
    return layouts;
}

// The layouts of the level table's ports are made once, on first use: their
// tables are constant. Null for any other port (a test's).
const PortLayouts* level_layouts(const PortInfo* port) {
    static const std::array<std::unique_ptr<const PortLayouts>, LEVEL_COUNT> all = [] {
        std::array<std::unique_ptr<const PortLayouts>, LEVEL_COUNT> made;
        for (std::size_t level = 0; level < LEVEL_COUNT; ++level) {
            if (LEVELS[level].port != nullptr) made[level] = make_layouts(*LEVELS[level].port);
        }
        return made;
    }();
    for (std::size_t level = 0; level < LEVEL_COUNT; ++level) {
        if (LEVELS[level].port == port) return all[level].get();
    }
    return nullptr;
}

// The slabs of a layout into `list`, and their boxes into `boxes` if asked,
// with the ends that move worked out: x and z from the giant's root for an
// end on the giant, y from what the end stands on.
void fill_from_layout(PortWalkways& list, BoxColumns* boxes,
                      const PortSlabInputs& in, const SlabLayout& layout) {
    const glm::vec3 g = in.giant;
    const float deck = g.y + DECK_HEIGHT - in.kneel;
    const float quay = in.quay;
    const auto place = [&](glm::vec3& end, SlabEnd on) {
        switch (on) {
            case SlabEnd::Deck: end = {g.x + end.x, deck, g.z + end.z}; break;
            case SlabEnd::Root: end = g + end; break;
            case SlabEnd::Quay: end.y = quay; break;
            case SlabEnd::World: break;
        }
    };
    list = layout.list;
    if (boxes != nullptr) *boxes = layout.boxes;
    for (std::size_t k = 0; k < layout.patch_count; ++k) {
        const SlabPatch& patch = layout.patches[k];
        Walkway& w = list[patch.slot];
        place(w.a, patch.a_on);
        place(w.b, patch.b_on);
        if (boxes != nullptr && patch.on_giant) boxes->set(patch.slot, WalkwayBox(w));
    }
}

// The slabs of the port's table that are there now into `list`, from its
// start, and their boxes into `boxes` if asked. Built several times a step,
// so the slabs are copied whole from the port's layout for the rows there
// now and only the ends that move are worked out.
void fill_port_walkways(PortWalkways& list, BoxColumns* boxes,
                        const PortSlabInputs& in) {
    const std::uint32_t there = slabs_there(in);
    if (const PortLayouts* layouts = level_layouts(in.port)) {
        fill_from_layout(list, boxes, in, (*layouts)[there >> 1]);
    } else {
        fill_from_layout(list, boxes, in, make_layout(*in.port, there));
    }
}

PortWalkways port_walkways_of(const PortSlabInputs& in) {
    PortWalkways list;
    fill_port_walkways(list, nullptr, in);
    return list;
}

}  // namespace

PortWalkways port_collision_walkways(const PortSlabInputs& inputs) {
    PortWalkways list = port_walkways_of(inputs);
    list.push(hull_slab(inputs.giant, inputs.kneel));
    return list;
}

PortWalkways port_collision_walkways(const Game& game) { return port_collision_walkways(PortSlabInputs(game)); }

PortWalkways Game::port_walkways() const { return port_walkways_of(PortSlabInputs(*this)); }

const WalkwayBoxes& PortSlabs::of(const Game& game) {
    const PortSlabInputs inputs(game);
    if (!made_from_ || !made_from_->same_as(inputs)) {
        boxes_.reset();
        fill_port_walkways(list_, &box_columns_, inputs);
        list_.push(hull_slab(inputs.giant, inputs.kneel));
        box_columns_.set(list_.size() - 1, WalkwayBox(list_[list_.size() - 1]));
        boxes_.emplace(list_, box_columns_);
        made_from_ = inputs;
    }
    return *boxes_;
}

std::optional<float> Game::port_support(glm::vec3 p, float ceiling) const {
    std::optional<float> best;
    if (!over_canal(port_info().canal, p) && ceiling >= -0.001f) best = 0.0f;
    for (const Walkway& w : port_collision_walkways(*this)) {
        const std::optional<float> h = w.height(p);
        if (h && *h <= ceiling + 0.001f && (!best || *h > *best)) best = h;
    }
    return best;
}

std::optional<float> port_support_over(const CanalBox& canal, const WalkwayBoxes& walkways, glm::vec3 p,
                                       float ceiling) {
    std::optional<float> best;
    if (!over_canal(canal, p) && ceiling >= -0.001f) best = 0.0f;
    walkways.for_each_under(p, [&](std::size_t, float h) {
        if (h <= ceiling + 0.001f && (!best || h > *best)) best = h;
    });
    return best;
}

std::string_view Game::port_hint() const {
    if (!on_port()) return {};
    if (port.anchor) return "MAGNET LOCKED - RELEASE G TO MOVE / LMB TO THROW";
    const PortInfo& info = port_info();
    if (glm::length(player.pos - info.crane.lever) < info.crane.radius && !port.sabotage_at)
        return "C - RELEASE CRANE COUNTERWEIGHT";
    if (glm::length(player.pos - hatch()) < HATCH_RADIUS && !giant.heart_free) return "C - OPEN THE SERVICE HATCH";
    if (player.held && *player.held < objects.props.size() && objects.props[*player.held].kind == PropKind::Plate) {
        if (glm::length(player.pos - info.sockets.east) < info.sockets.radius && !port.bridges[0])
            return "RMB - CONNECT PLATE BRIDGE + HATCH POWER";
        if (glm::length(player.pos - info.sockets.canal) < info.sockets.radius && !port.bridges[1])
            return "RMB - LAY PLATE ACROSS THE CANAL";
        return "PLATE: HOLD AS SHIELD / RELEASE TO THROW / RMB AT SOCKET";
    }
    if (player.carrying_heart) return "HEART: HOLD TO CARRY / RELEASE TO THROW / RMB TO SET DOWN";
    if (port.heart_at) return "ESCAPE NORTH: SIDE PIERS OR PLATE BRIDGE OVER CANAL";
    return "BOARD: BLUE LIFT QUAY / WEST CRANE / LEG / EAST BRIDGE";
}

}  // namespace game
