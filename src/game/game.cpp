// The construction and restart of a level, the weak points, the random
// generator and the small procedures every part of the simulation shares.
#include "game/game.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <glm/gtc/constants.hpp>

#include "common/trig.h"

namespace game {

namespace {

// Slots 0 and 1 and each port placement's slot are indexed without a bounds check, so this count
// must stay above the largest of them.
constexpr std::size_t START_PROPS = 18;

}  // namespace

Game Game::for_level(std::size_t level) {
    Game g;
    g.run.level = clamp_level(level);
    const LevelInfo& info = level_info(g.run.level);
    // Only entries 0 to 2 come from the level's row; entry 3 keeps the GRAVITY_NODE_HP of its
    // default initializer.
    for (std::size_t i = 0; i < 3; ++i) g.giant.hp[i] = info.node_hp[i];
    g.display.message = info.briefing;
    g.display.message_time = 8.0f;
    g.giant.next_stomp = info.first_stomp;
    g.giant.next_salvo = info.first_salvo;
    if (info.lightning) g.giant.next_lightning = info.lightning->first;

    // Loose metal on a golden-angle spiral around the giant; every third is a plate.
    g.objects.props.reserve(64);
    for (std::size_t i = 0; i < START_PROPS; ++i) {
        float a = 2.39996f * static_cast<float>(i);
        // The radius cycles through 11, 14, 17 and 20 m. Prop 6, for example, lies at 17 m and
        // 14.4 rad, and is a plate.
        float r = 11.0f + 3.0f * static_cast<float>(i % 4);
        Prop p;
        p.pos = glm::vec3(r * common::cosine(a), 0.65f, r * common::sine(a));
        p.spin = a;
        p.kind = (i % 3 == 0) ? PropKind::Plate : PropKind::Scrap;
        g.objects.props.push_back(p);
    }
    // Two pieces next to the start so the first throw comes quickly.
    g.objects.props[0].pos = glm::vec3(-2.0f, 0.7f, 15.0f);
    g.objects.props[1].pos = glm::vec3(3.0f, 0.65f, 16.0f);
    if (info.port) {
        // Runs last, so a placement overrides the spiral and the two starting pieces; kind and
        // spin stay as the loop set them.
        for (const Placement& p : info.port->placements) g.objects.props[p.prop].pos = p.pos;
    }
    return g;
}

// The assignment replaces the whole state, so what must survive is saved first and the phase is
// set after it. The generator's seed is reset too, so a restart draws the same random sequence
// again.
void Game::begin() {
    std::uint32_t kept_best = display.best;
    const Assists kept_assists = run.assists;
    *this = for_level(run.level);
    display.best = kept_best;
    run.assists = kept_assists;
    run.phase = Phase::Fight;
}

// A xorshift generator: zero would map to itself forever, but the steps are reversible, so a
// nonzero seed never reaches it. Each call advances the shared state, so one extra draw changes
// all later ones.
std::uint32_t Game::next_random() {
    std::uint32_t x = run.rng;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    run.rng = x;
    return x;
}

// The result can be exactly 1.0, because the conversion to float rounds the 128 largest integers
// up to 2^32.
float Game::next_unit() { return static_cast<float>(next_random()) * 0x1p-32f; }

// Only the view is stored, so the text must outlive its display, as a string literal does.
void Game::say(std::string_view text) {
    display.message = text;
    display.message_time = 3.5f;
}

void Game::flash_banner(std::string_view text, float seconds) {
    display.banner = text;
    display.banner_time = seconds;
}

void Game::award(std::uint32_t points) {
    score.chain += 1;
    score.max_chain = std::max(score.max_chain, score.chain);
    score.chain_time = 7.0f;
    // The chain has already grown here, so the link being awarded counts: 120 points pay 120 as
    // the second link, 240 as the third and 600 from the twelfth on.
    score.points += points + points * chain_bonus();
}

glm::vec3 Game::weak_point(std::size_t w) const {
    switch (w) {
        // The leg node ignores the kneel, while the other nodes sink with the upper body.
        case LEG_NODE: return giant.root + LEG_OFFSET;
        case CANNON_NODE:
            return giant.root + glm::vec3(CANNON_OFFSET.x, CANNON_OFFSET.y - giant.kneel, CANNON_OFFSET.z);
        case GRAVITY_NODE:
            return giant.root +
                   glm::vec3(GRAVITY_NODE_OFFSET.x, GRAVITY_NODE_OFFSET.y - giant.kneel, GRAVITY_NODE_OFFSET.z);
        default: return giant.root + glm::vec3(CORE_OFFSET.x, CORE_OFFSET.y - giant.kneel, CORE_OFFSET.z);
    }
}



namespace {

// Foot i from the sine and cosine of its phase. Feet 0 (-x, +z), 1 (+x, +z),
// 2 (-x, -z), 3 (+x, -z); 0 and 3 share a phase, 1 and 2 are half a cycle on.
glm::vec3 place_foot(const Game& g, std::size_t i, float sin_phi, float cos_phi) {
    float side_x = (i == 0 || i == 2) ? -7.6f : 7.6f;
    float side_z = (i < 2) ? 5.8f : -5.8f;
    // A foot rises to 1.45 during the sine's positive half and rests at 0.45 otherwise. A broken
    // leg keeps all four down, though the cosine still slides them along z.
    float h = g.giant.hp[0] > 0.0f ? std::max(sin_phi, 0.0f) + 0.45f : 0.45f;
    return glm::vec3(g.giant.root.x + side_x, g.giant.root.y + h, g.giant.root.z + side_z + 0.45f * cos_phi);
}

float foot_phase(const Game& g, std::size_t i) {
    return 1.3f * g.run.clock + ((i == 0 || i == 3) ? 0.0f : glm::pi<float>());
}

}  // namespace

glm::vec3 Game::foot(std::size_t i) const {
    float phi = foot_phase(*this, i);
    return place_foot(*this, i, common::sine(phi), common::cosine(phi));
}

std::array<glm::vec3, 4> Game::feet() const {
    // Two phases serve four feet, so the pairing below must match foot_phase.
    float even = foot_phase(*this, 0);
    float odd = foot_phase(*this, 1);
    float se = common::sine(even), ce = common::cosine(even);
    float so = common::sine(odd), co = common::cosine(odd);
    return {place_foot(*this, 0, se, ce), place_foot(*this, 1, so, co), place_foot(*this, 2, so, co),
            place_foot(*this, 3, se, ce)};
}

std::string_view phase_name(Phase phase) {
    switch (phase) {
        case Phase::Title: return "Title";
        case Phase::Fight: return "Fight";
        case Phase::Won: return "Won";
        case Phase::Lost: return "Lost";
    }
    return "Title";
}

std::string_view rank(const Game& game) {
    if (game.run.phase != Phase::Won) return "-";
    float par = game.info().par_time;
    // Tests run from strictest to loosest and the first match wins: 20 damage and a chain of 6
    // within par earn "A", but "B" over par.
    if (game.score.damage_taken == 0.0f && game.run.clock <= par && game.score.max_chain >= 8) return "S";
    if (game.score.damage_taken <= 32.0f && game.run.clock <= par && game.score.max_chain >= 5) return "A";
    if (game.score.damage_taken <= 80.0f) return "B";
    return "C";
}

}  // namespace game
