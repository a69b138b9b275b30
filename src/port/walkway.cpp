#include "port/walkway.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

#include <glm/geometric.hpp>
#include <glm/mat3x3.hpp>

#include "game/game.h"

namespace game {

namespace {

constexpr glm::vec4 TIMBER{0.3f, 0.29f, 0.19f, MATERIAL_PLAIN};
constexpr glm::vec4 STEEL_BLUE{0.14f, 0.32f, 0.35f, MATERIAL_PLAIN};
constexpr glm::vec4 PLATE_BLUE{0.23f, 0.48f, 0.5f, MATERIAL_PLAIN};
constexpr glm::vec4 QUAY_STONE{0.24f, 0.3f, 0.32f, MATERIAL_PAVED};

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
    : giant(game.giant.root),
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
    return bits(*this) == bits(other) && gantry == other.gantry && leg_ramp == other.leg_ramp &&
           socket_bridge == other.socket_bridge && canal_bridge == other.canal_bridge;
}

namespace {

// The slabs into `list`, from its start.
void fill_port_walkways(PortWalkways& list, const PortSlabInputs& in) {
    const glm::vec3 g = in.giant;
    const float deck = g.y + DECK_HEIGHT - in.kneel;
    const float quay = in.quay;
    const float crane = CRANE_PLATFORM;
    const glm::vec3 socket = EAST_SOCKET;
    list.count = 0;
    // crane platform and the ramp up the west crane
    list.push(slab({-22.0f, crane, 3.5f}, {-18.0f, crane, 3.5f}, 3.0f, 0.3f, TIMBER, false));
    list.push(slab({-20.0f, 0.0f, 22.0f}, {-20.0f, crane, 5.0f}, 3.6f, 0.3f, TIMBER, false));
    // east bridge ramp and the socket platform
    list.push(slab({20.0f, 0.0f, 22.0f}, {20.0f, socket.y, 10.5f}, 4.0f, 0.3f, STEEL_BLUE, false));
    list.push(slab({17.0f, socket.y, socket.z}, {23.0f, socket.y, socket.z}, 5.0f, 0.3f, TIMBER, false));
    // the giant's deck
    list.push(slab({g.x - 10.0f, deck, g.z + 8.0f}, {g.x + 12.0f, deck, g.z + 8.0f}, 4.0f, 0.3f,
                   TIMBER, true));
    if (in.gantry) {
        list.push(slab({-18.2f, crane, 4.0f}, {g.x - 9.0f, deck, g.z + 8.0f}, 3.2f, 0.3f, TIMBER,
                       false));
    }
    // the fallen leg becomes a ramp up to the deck
    if (in.leg_ramp) {
        list.push(slab({g.x, g.y, g.z + 21.0f}, {g.x, deck, g.z + 10.0f}, 3.6f, 0.3f, TIMBER, true));
    }
    if (in.socket_bridge) {
        list.push(slab(socket, {g.x + 12.0f, deck, g.z + 8.0f}, 3.2f, 0.3f, PLATE_BLUE, false));
    }
    if (in.canal_bridge) {
        list.push(slab(CANAL_BRIDGE, {0.0f, 0.0f, -16.0f}, 3.2f, 0.3f, PLATE_BLUE, false));
    }
    // the three floating quay blocks, always last
    list.push(slab({-10.0f, quay, 22.0f}, {-10.0f, quay, 18.0f}, 5.0f, 1.2f, QUAY_STONE, false));
    list.push(slab({-10.0f, quay, 17.0f}, {-10.0f, quay, 13.0f}, 5.0f, 1.2f, QUAY_STONE, false));
    list.push(slab({-9.0f, quay, 12.0f}, {-9.0f, quay, 8.0f}, 5.0f, 1.2f, QUAY_STONE, false));
}

PortWalkways port_walkways_of(const PortSlabInputs& in) {
    PortWalkways list;
    fill_port_walkways(list, in);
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
        fill_port_walkways(list_, inputs);
        list_.push(hull_slab(inputs.giant, inputs.kneel));
        boxes_.emplace(list_);
        made_from_ = inputs;
    }
    return *boxes_;
}

std::optional<float> Game::port_support(glm::vec3 p, float ceiling) const {
    std::optional<float> best;
    if (!over_canal(p) && ceiling >= -0.001f) best = 0.0f;
    for (const Walkway& w : port_collision_walkways(*this)) {
        const std::optional<float> h = w.height(p);
        if (h && *h <= ceiling + 0.001f && (!best || *h > *best)) best = h;
    }
    return best;
}

std::optional<float> port_support_over(const WalkwayBoxes& walkways, glm::vec3 p, float ceiling) {
    std::optional<float> best;
    if (!over_canal(p) && ceiling >= -0.001f) best = 0.0f;
    walkways.for_each_under(p, [&](std::size_t, float h) {
        if (h <= ceiling + 0.001f && (!best || h > *best)) best = h;
    });
    return best;
}

std::string_view Game::port_hint() const {
    if (port.anchor) return "MAGNET LOCKED - RELEASE G TO MOVE / LMB TO THROW";
    if (glm::length(player.pos - CRANE_LEVER) < CRANE_RADIUS && !port.sabotage_at)
        return "C - RELEASE CRANE COUNTERWEIGHT";
    if (glm::length(player.pos - hatch()) < HATCH_RADIUS && !giant.heart_free) return "C - OPEN THE SERVICE HATCH";
    if (player.held && *player.held < objects.props.size() && objects.props[*player.held].kind == PropKind::Plate) {
        if (glm::length(player.pos - EAST_SOCKET) < SOCKET_RADIUS && !port.bridges[0])
            return "RMB - CONNECT PLATE BRIDGE + HATCH POWER";
        if (glm::length(player.pos - CANAL_BRIDGE) < SOCKET_RADIUS && !port.bridges[1])
            return "RMB - LAY PLATE ACROSS THE CANAL";
        return "PLATE: HOLD AS SHIELD / RELEASE TO THROW / RMB AT SOCKET";
    }
    if (player.carrying_heart) return "HEART: HOLD TO CARRY / RELEASE TO THROW / RMB TO SET DOWN";
    if (port.heart_at) return "ESCAPE NORTH: SIDE PIERS OR PLATE BRIDGE OVER CANAL";
    return "BOARD: BLUE LIFT QUAY / WEST CRANE / LEG / EAST BRIDGE";
}

}  // namespace game
