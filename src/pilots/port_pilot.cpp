// The port pilot's stage machine.
//
// Each call builds the current stage's input, then tests that stage's exit.
// A change of stage takes effect from the next call, except that a walk
// stage reaching its point lets a following action stage press its button in
// the same call (on top of the walk), and the "walk in the same call" rows of
// stage 0. The gravity stages of route 3 ignore the hazards; every other
// stage is followed by the shockwave and strike dodges.
#include "pilots/port_pilot.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>

#include "game/math.h"
#include "gravity/gravity.h"

namespace game {

namespace {

constexpr float WALK_NEAR = 0.55f;     // m: closer than this the walk stops
constexpr float REACH_FLAT = 0.8f;     // m horizontally to count as arrived
constexpr float REACH_HEIGHT = 0.6f;   // m of height difference to count as arrived

// A point on the deck's walk line, dx along it from the hatch.
glm::vec3 deck_point(const Game& game, float dx) {
    return game.giant.root + glm::vec3(dx, game.deck_height(), HATCH_OFFSET.z);
}

glm::vec3 beacon(const Game& game) {
    glm::vec3 b = game.info().beacon;
    b.y = 0.0f;
    return b;
}

// The middle of the port's floating quay block k, at height y; a block past
// the port's last reads as its last.
glm::vec3 quay_block_centre(const Game& game, std::size_t k, float y) {
    const std::span<const SlabRow> blocks = game.port_info().quay_blocks;
    const SlabRow& block = blocks[std::min(k, blocks.size() - 1)];
    return {(block.a.x + block.b.x) / 2.0f, y, (block.a.z + block.b.z) / 2.0f};
}

bool arrived(const Game& game, glm::vec3 q) {
    return std::fabs(game.player.pos.y - q.y) < REACH_HEIGHT &&
           horizontal_distance(game.player.pos, q) < REACH_FLAT;
}

// Standing on a surface, as the jump rule of the game sees it.
bool on_ground(const Game& game) {
    const std::optional<float> h = game.port_support(game.player.pos, game.player.pos.y + 0.05f);
    return h && std::fabs(game.player.pos.y - *h) < 0.06f && game.player.vertical_speed <= 0.0f;
}

const Prop* held_prop(const Game& game) {
    if (!game.player.held || *game.player.held >= game.objects.props.size()) return nullptr;
    return &game.objects.props[*game.player.held];
}

std::optional<std::size_t> first_heart(const Game& game) {
    for (std::size_t i = 0; i < game.objects.props.size(); ++i)
        if (game.objects.props[i].kind == PropKind::Heart) return i;
    return std::nullopt;
}

// Index of the prop nearest to `from` among those `keep` accepts; the earlier
// one wins on equal distances.
template <typename Keep>
std::optional<std::size_t> nearest_prop(const Game& game, glm::vec3 from, Keep keep) {
    std::optional<std::size_t> best;
    float best_distance = 0.0f;
    for (std::size_t i = 0; i < game.objects.props.size(); ++i) {
        const Prop& prop = game.objects.props[i];
        if (!keep(prop, i)) continue;
        const float d = game::distance(prop.pos, from);
        if (!best || d < best_distance) {
            best = i;
            best_distance = d;
        }
    }
    return best;
}

// Walk to a prop and lift it once it is within `reach` of the feet.
Input fetch(const Game& game, std::size_t i, float reach, bool allowed) {
    const Prop& prop = game.objects.props[i];
    Input in = PortPilot::travel(game, prop.pos);
    in.aim = prop.pos;
    in.magnet = allowed && game::distance(game.player.pos, prop.pos) < reach;
    return in;
}

// Fetch the heart; with no heart in the list the pilot stands still.
Input fetch_heart(const Game& game) {
    const std::optional<std::size_t> heart = first_heart(game);
    if (!heart) return Input{};
    return fetch(game, *heart, 8.0f, true);
}

void dodge_hazards(const Game& game, Input& in) {
    const glm::vec3 p = game.player.pos;
    // jump a shockwave whose front is up to 4 m short of the player
    for (const Ring& ring : game.objects.rings) {
        const float front = horizontal_distance(p, ring.pos) - RING_SPEED * ring.age;
        if (front > 0.0f && front < 4.0f) {
            if (p.y < 0.7f) in.jump = true;
            break;
        }
    }
    // dash off a mark that is about to strike
    const glm::vec3 feet_on_ground{p.x, 0.0f, p.z};
    for (const Strike& strike : game.objects.strikes) {
        if (strike.struck || !(strike.age > 0.9f)) continue;
        if (!(game::distance(strike.pos, feet_on_ground) < 3.5f)) continue;
        in.dash = true;
        if (game::length(glm::vec2(in.move_x, in.move_z)) < 0.1f) {
            in.move_x = 1.0f;
            in.move_z = 0.0f;
        }
        break;
    }
}

}  // namespace

Input PortPilot::travel(const Game& game, glm::vec3 q) {
    Input in;
    const glm::vec2 flat{q.x - game.player.pos.x, q.z - game.player.pos.z};
    if (game::length(flat) > WALK_NEAR) {
        const glm::vec2 dir = unit_or_zero(flat);
        in.move_x = dir.x;
        in.move_z = dir.y;
    }
    in.aim = q + glm::vec3(0.0f, 1.5f, 0.0f);
    in.sprint = true;
    return in;
}

Input PortPilot::input(const Game& game, std::uint32_t route, float dt) {
    wait = std::max(wait - dt, 0.0f);
    if (route == 3 && !gravity_done) return gravity_input(game, dt);
    Input in = route_input(game, route, dt);
    dodge_hazards(game, in);
    return in;
}

Input PortPilot::gravity_input(const Game& game, float dt) {
    const glm::vec3 p = game.player.pos;
    const float deck = game.deck_height();
    if (stage == PortStage::Start) stage = PortStage::ToLiftQuay;
    switch (stage) {
        case PortStage::ToLiftQuay: {
            const glm::vec3 start = quay_block_centre(game, 0, 0.0f);
            Input in = travel(game, start);
            if (arrived(game, start)) stage = PortStage::RideQuay;
            return in;
        }
        case PortStage::RideQuay: {
            // ride the first quay block up, locked to its anchor
            Input in;
            in.anchor = true;
            in.aim = anchor_point(game, game.port_info().quay_anchor, game.harbor_lift());
            if (p.y > deck - 0.3f) stage = PortStage::ToSecondBlock;
            return in;
        }
        case PortStage::ToSecondBlock:
        case PortStage::ToThirdBlock: {
            const bool second = stage == PortStage::ToSecondBlock;
            const glm::vec3 q = quay_block_centre(game, second ? 1 : 2, deck);
            Input in = travel(game, q);
            in.jump = on_ground(game) && std::fabs(q.z - p.z) > 2.0f;
            if (std::fabs(p.x - q.x) < 1.0f && std::fabs(p.z - q.z) < REACH_FLAT)
                stage = second ? PortStage::ToThirdBlock : PortStage::BlockToDeck;
            return in;
        }
        case PortStage::BlockToDeck: {
            const glm::vec3 q = deck_point(game, -8.0f);
            Input in = travel(game, q);
            if (arrived(game, q)) stage = PortStage::BreakNode;
            return in;
        }
        default: return break_node(game, dt);
    }
}

// Stay anchored on the deck and throw surge-charged metal at the node.
Input PortPilot::break_node(const Game& game, float dt) {
    if (game.giant.hp[GRAVITY_NODE] <= 0.0f) {
        gravity_done = true;
        stage = PortStage::ToHatch;
        return Input{};
    }
    const glm::vec3 p = game.player.pos;
    Input in;
    in.anchor = true;
    if (held_prop(game)) {
        charge += dt;
        in.target = GRAVITY_NODE;
        in.aim = game.weak_point(GRAVITY_NODE);
        if (charge > 0.4f && game.gravity_exposed()) {
            in.throw_ = true;
            charge = 0.0f;
            wait = 0.45f;
        }
        return in;
    }
    const glm::vec3 chest = p + glm::vec3(0.0f, CHEST_HEIGHT, 0.0f);
    const std::optional<std::size_t> pick = nearest_prop(game, p, [&](const Prop& prop, std::size_t) {
        return prop.charged && !prop.flying && prop.kind != PropKind::Heart && game::distance(prop.pos, chest) < 9.0f;
    });
    if (pick) {
        in.aim = game.objects.props[*pick].pos;
        in.magnet = wait <= 0.0f;
    } else {
        in.aim = game.weak_point(GRAVITY_NODE);
    }
    return in;
}

namespace {

// Where a walk stage's point is measured from: the giant, the level's beacon
// or a place of the level's port.
enum class From : std::uint8_t {
    Deck,       // a point on the deck's walk line; x is the offset along it
    Giant,      // an offset from the giant's root
    Beacon,     // the level's beacon on the ground
    PierStart,  // the route's side pier, where the walk along it starts
    PierEnd,    // the route's side pier past the canal
    CraneRamp,  // the foot of the ramp up to the crane platform
    Lever,      // the port's crane lever
    EastRamp,   // the foot of the ramp up to the socket platform
    Socket,     // an offset from the port's east socket
    Crossing,   // an offset from the port's canal crossing
    CanalEnd,   // an offset from where the canal's plate reaches the far quay
};

// A walk stage: where it goes, and the stage that follows on arrival.
struct WalkRow {
    PortStage stage;
    From from;
    glm::vec3 point;
    PortStage next;
};

using S = PortStage;
constexpr WalkRow WALKS[] = {
    {S::ToCraneRamp, From::CraneRamp, {}, S::ToCraneLever},
    {S::ToCraneLever, From::Lever, {}, S::PullLever},
    {S::CraneToDeck, From::Deck, {-8.0f, 0.0f, 0.0f}, S::ToHatch},
    {S::ToLegRamp, From::Giant, {0.0f, 0.0f, 22.0f}, S::LegToDeck},
    {S::LegToDeck, From::Deck, {0.0f, 0.0f, 0.0f}, S::ToHatch},
    {S::ToEastRamp, From::EastRamp, {}, S::ToSocketPlatform},
    {S::ToSocketPlatform, From::Socket, {2.0f, 0.0f, 0.0f}, S::ToSocket},
    {S::ToSocket, From::Socket, {}, S::SetSocketPlate},
    {S::SocketToDeck, From::Deck, {11.0f, 0.0f, 0.0f}, S::ToHatch},
    {S::ToHatch, From::Deck, {0.0f, 0.0f, 0.0f}, S::OpenHatch},
    {S::ToPier, From::PierStart, {}, S::AlongPier},
    {S::AlongPier, From::PierEnd, {}, S::ToBoat},
    {S::ToBoat, From::Beacon, {}, S::AtBoat},
    {S::AtBoat, From::Beacon, {}, S::AtBoat},
    {S::ToCanalPlate, From::Crossing, {4.0f, 0.0f, 2.0f}, S::ToCanalEdge},
    {S::ToCanalEdge, From::Crossing, {0.0f, 0.0f, 1.0f}, S::SetHeartDown},
    {S::OverCanal, From::CanalEnd, {0.0f, 0.0f, -1.0f}, S::CanalToBoat},
    {S::CanalToBoat, From::Beacon, {}, S::CanalToBoat},
};

// Row index of each stage number in WALKS, -1 for an action stage.
constexpr std::size_t STAGE_NUMBERS = stage_number(S::BreakNode) + 1;
constexpr std::array<std::int8_t, STAGE_NUMBERS> WALK_INDEX = [] {
    std::array<std::int8_t, STAGE_NUMBERS> index{};
    index.fill(-1);
    for (std::size_t i = 0; i < std::size(WALKS); ++i) index[stage_number(WALKS[i].stage)] = static_cast<std::int8_t>(i);
    return index;
}();

const WalkRow* walk_row(PortStage stage) {
    const std::uint32_t n = stage_number(stage);
    if (n >= STAGE_NUMBERS || WALK_INDEX[n] < 0) return nullptr;
    return &WALKS[static_cast<std::size_t>(WALK_INDEX[n])];
}

glm::vec3 walk_point(const Game& game, std::uint32_t route, const WalkRow& row) {
    const PortInfo& port = game.port_info();
    // the crane and gravity routes escape on the west side, the others on the east
    const float pier_x = (route == 0 || route == 3) ? port.piers.west_x : port.piers.east_x;
    switch (row.from) {
        case From::Deck: return deck_point(game, row.point.x);
        case From::Giant: return game.giant.root + row.point;
        case From::Beacon: return beacon(game);
        case From::PierStart: return {pier_x, 0.0f, port.piers.from_z};
        case From::PierEnd: return {pier_x, 0.0f, port.piers.to_z};
        case From::CraneRamp: return port.crane.ramp_foot;
        case From::Lever: return port.crane.lever;
        case From::EastRamp: return port.sockets.ramp_foot;
        case From::Socket: return port.sockets.east + row.point;
        case From::Crossing: return port.sockets.canal + row.point;
        case From::CanalEnd: return port.sockets.canal_end + row.point;
    }
    return row.point;
}

}  // namespace

// Walks the current walk stage into `in`. On arrival the stage advances;
// returns whether the new stage is an action stage, which then acts in this
// same call on top of the walk's input.
bool PortPilot::walk(const Game& game, std::uint32_t route, Input& in) {
    const WalkRow& row = *walk_row(stage);
    const glm::vec3 point = walk_point(game, route, row);
    in = travel(game, point);
    if (!arrived(game, point)) return false;
    stage = row.next;
    return walk_row(stage) == nullptr;
}

// Enters a walk stage and walks it in the same call.
Input PortPilot::begin_walk(const Game& game, std::uint32_t route, PortStage walk_stage) {
    stage = walk_stage;
    Input in;
    walk(game, route, in);
    return in;
}

Input PortPilot::route_input(const Game& game, std::uint32_t route, float dt) {
    Input in;
    if (walk_row(stage) && !walk(game, route, in)) return in;
    return act(game, route, dt, in);
}

// The action stages; `in` is what a walk that just arrived has set, or empty.
Input PortPilot::act(const Game& game, std::uint32_t route, float dt, Input in) {
    switch (stage) {
        case PortStage::Start: return start(game, route, dt);
        case PortStage::PullLever:
            if (!game.port.sabotage_at) in.use_key = true;
            if (game.port.crane) stage = PortStage::CraneToDeck;
            return in;
        case PortStage::SetSocketPlate:
            in.drop = true;
            if (game.port.bridges[0]) stage = PortStage::SocketToDeck;
            return in;
        case PortStage::OpenHatch:
            in.use_key = true;
            if (game.giant.heart_free) stage = PortStage::TakeHeart;
            return in;
        case PortStage::TakeHeart: return take_heart(game, route, in);
        case PortStage::SetHeartDown:
            in.drop = true;
            stage = PortStage::FetchPlate;
            return in;
        case PortStage::FetchPlate: return fetch_canal_plate(game, in);
        case PortStage::LayCanalPlate: {
            const glm::vec3 crossing = game.port_info().sockets.canal;
            in = travel(game, crossing);
            in.drop = game::distance(game.player.pos, crossing) < 2.0f;
            if (game.port.bridges[1]) stage = PortStage::RetakeHeart;
            return in;
        }
        case PortStage::RetakeHeart:
            if (game.player.carrying_heart) {
                stage = PortStage::OverCanal;
                return in;
            }
            return fetch_heart(game);
        default: return in;
    }
}

// Routes 0-2 choose their way aboard; the gravity route has left Start before
// it gets here, and a route past 3 stands still.
Input PortPilot::start(const Game& game, std::uint32_t route, float dt) {
    switch (route) {
        case 0: return begin_walk(game, route, PortStage::ToCraneRamp);
        case 1:
            if (game.giant.hp[LEG_NODE] <= 0.0f) return begin_walk(game, route, PortStage::ToLegRamp);
            return break_leg(game, dt);
        case 2: {
            if (held_prop(game)) return begin_walk(game, route, PortStage::ToEastRamp);
            // the first prop of the list; with no props at all, stand still
            if (game.objects.props.empty()) return Input{};
            const Prop& first = game.objects.props[0];
            Input in = travel(game, first.pos);
            in.aim = first.pos;
            in.magnet = game::distance(game.player.pos, first.pos) < 7.0f;
            return in;
        }
        default: return Input{};
    }
}

// Lift the heart, putting down anything else first; once carried, escape.
Input PortPilot::take_heart(const Game& game, std::uint32_t route, Input in) {
    if (game.player.carrying_heart) {
        stage = route == 2 ? PortStage::ToCanalPlate : PortStage::ToPier;
        return in;
    }
    if (held_prop(game)) {
        in.drop = true;
        return in;
    }
    return fetch_heart(game);
}

// Lift the nearest plate not already set as a bridge; once held, lay it.
Input PortPilot::fetch_canal_plate(const Game& game, Input in) {
    const Prop* held = held_prop(game);
    if (held && held->kind == PropKind::Plate) {
        stage = PortStage::LayCanalPlate;
        return in;
    }
    const std::optional<std::size_t> plate = nearest_prop(game, game.player.pos, [&](const Prop& prop, std::size_t i) {
        return prop.kind == PropKind::Plate && game.port.bridges[0] != i && game.port.bridges[1] != i;
    });
    if (!plate) return in;
    return fetch(game, *plate, 8.0f, true);
}

// Route 1 before the leg breaks: throw low metal from away from the giant at
// the leg node.
Input PortPilot::break_leg(const Game& game, float dt) {
    Input in;
    if (held_prop(game)) {
        charge += dt;
        in.target = LEG_NODE;
        in.aim = game.weak_point(LEG_NODE);
        if (charge > 0.65f) {
            in.throw_ = true;
            charge = 0.0f;
            wait = 0.5f;
        }
        return in;
    }
    const std::optional<std::size_t> pick =
        nearest_prop(game, game.player.pos, [&](const Prop& prop, std::size_t) {
            return prop.kind != PropKind::Heart && !prop.flying && prop.pos.y < 3.0f &&
                   game::distance(prop.pos, game.giant.root) > 9.0f;
        });
    if (!pick) return in;
    return fetch(game, *pick, 7.0f, wait <= 0.0f);
}

}  // namespace game
