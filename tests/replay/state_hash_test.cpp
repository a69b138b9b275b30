#include "replay/state_hash.h"

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "game/game.h"

namespace {

using game::Game;

// Every field of Game, each changed on its own. A field added to Game gets a
// row here (and a line in state_hash.cpp).
struct FieldCase {
    const char* name;
    std::function<void(Game&)> change;
};

const FieldCase FIELDS[] = {
    {"player", [](Game& g) { g.player.y += 0.25f; }},
    {"facing", [](Game& g) { g.facing.x = 0.5f; }},
    {"vertical_speed", [](Game& g) { g.vertical_speed = 1.0f; }},
    {"health", [](Game& g) { g.health = 99.0f; }},
    {"dash_time", [](Game& g) { g.dash_time = 0.1f; }},
    {"dash_cooldown", [](Game& g) { g.dash_cooldown = 0.1f; }},
    {"invulnerable", [](Game& g) { g.invulnerable = 0.1f; }},
    {"stride", [](Game& g) { g.stride = 0.5f; }},
    {"magnet", [](Game& g) { g.magnet = true; }},
    {"magnet_was", [](Game& g) { g.magnet_was = true; }},
    {"since_press", [](Game& g) { g.since_press = 1.0f; }},
    {"target", [](Game& g) { g.target = 0; }},
    {"held", [](Game& g) { g.held = 2; }},
    {"hold_time", [](Game& g) { g.hold_time = 0.5f; }},
    {"carrying_heart", [](Game& g) { g.carrying_heart = true; }},
    {"giant", [](Game& g) { g.giant.z = 1.0f; }},
    {"kneel", [](Game& g) { g.kneel = 1.0f; }},
    {"nodes", [](Game& g) { g.nodes[2] -= 1.0f; }},
    {"heart_free", [](Game& g) { g.heart_free = true; }},
    {"core_glow", [](Game& g) { g.core_glow = 0.5f; }},
    {"stomp_time", [](Game& g) { g.stomp_time = 0.5f; }},
    {"stomp_at", [](Game& g) { g.stomp_at.x = 3.0f; }},
    {"next_stomp", [](Game& g) { g.next_stomp += 1.0f; }},
    {"next_salvo", [](Game& g) { g.next_salvo += 1.0f; }},
    {"next_lightning", [](Game& g) { g.next_lightning += 1.0f; }},
    {"props (a field of one)", [](Game& g) { g.props[5].heat = 0.5f; }},
    {"props (a flag of one)", [](Game& g) { g.props[17].charged = true; }},
    {"props (caught)", [](Game& g) { g.props[3].caught = 2; }},
    {"props (length)", [](Game& g) { g.props.push_back(game::Prop{}); }},
    {"particles", [](Game& g) { g.particles.push_back(game::Particle{}); }},
    {"rings", [](Game& g) { g.rings.push_back(game::Ring{}); }},
    {"bolts", [](Game& g) { g.bolts.push_back(game::Bolt{}); }},
    {"strikes", [](Game& g) { g.strikes.push_back(game::Strike{}); }},
    {"gravity_hp", [](Game& g) { g.gravity_hp = 1.0f; }},
    {"collapse_at", [](Game& g) { g.collapse_at = 0.0f; }},
    {"collapse_lift", [](Game& g) { g.collapse_lift = 0.5f; }},
    {"gravity_phase", [](Game& g) { g.gravity_phase = game::HarborPhase::Rising; }},
    {"anchor", [](Game& g) { g.anchor = 0; }},
    {"anchor_offset", [](Game& g) { g.anchor_offset.y = 1.0f; }},
    {"bridges", [](Game& g) { g.bridges[1] = 3; }},
    {"sabotage_at", [](Game& g) { g.sabotage_at = 1.0f; }},
    {"crane", [](Game& g) { g.crane = true; }},
    {"heart_at", [](Game& g) { g.heart_at = 1.0f; }},
    {"next_pursuit", [](Game& g) { g.next_pursuit = 1.0f; }},
    {"boarded", [](Game& g) { g.boarded = true; }},
    {"rides", [](Game& g) { g.rides = 1; }},
    {"anchored", [](Game& g) { g.anchored = 1.0f; }},
    {"charged_hits", [](Game& g) { g.charged_hits = 1; }},
    {"blocks", [](Game& g) { g.blocks = 1; }},
    {"recoveries", [](Game& g) { g.recoveries = 1; }},
    {"score", [](Game& g) { g.score = 1; }},
    {"chain", [](Game& g) { g.chain = 1; }},
    {"max_chain", [](Game& g) { g.max_chain = 1; }},
    {"chain_time", [](Game& g) { g.chain_time = 1.0f; }},
    {"hits", [](Game& g) { g.hits = 1; }},
    {"destroyed", [](Game& g) { g.destroyed = 1; }},
    {"throws", [](Game& g) { g.throws = 1; }},
    {"catches", [](Game& g) { g.catches = 1; }},
    {"perfect_catches", [](Game& g) { g.perfect_catches = 1; }},
    {"air_hits", [](Game& g) { g.air_hits = 1; }},
    {"evades", [](Game& g) { g.evades = 1; }},
    {"damage_taken", [](Game& g) { g.damage_taken = 1.0f; }},
    {"best", [](Game& g) { g.best = 1; }},
    {"level", [](Game& g) { g.level = 2; }},
    {"phase", [](Game& g) { g.phase = game::Phase::Lost; }},
    {"clock", [](Game& g) { g.clock = game::DT; }},
    {"accumulator", [](Game& g) { g.accumulator = 0.001f; }},
    {"message", [](Game& g) { g.message = "SHELL CAUGHT - RETURN IT BEFORE IT OVERHEATS"; }},
    {"message_time", [](Game& g) { g.message_time = 1.0f; }},
    {"banner", [](Game& g) { g.banner = "CRANE SABOTAGE"; }},
    {"banner_time", [](Game& g) { g.banner_time = 1.0f; }},
    {"shake", [](Game& g) { g.shake = 0.1f; }},
    {"flash", [](Game& g) { g.flash = 0.1f; }},
    {"magnet_pulse", [](Game& g) { g.magnet_pulse = 0.1f; }},
    {"hit_stop", [](Game& g) { g.hit_stop = 0.1f; }},
    {"lightning_flash", [](Game& g) { g.lightning_flash = 0.1f; }},
    {"rng", [](Game& g) { g.rng += 1; }},
    {"assists.speed", [](Game& g) { g.assists.speed = 70; }},
    {"assists.damage", [](Game& g) { g.assists.damage = 50; }},
    {"assists.catch_window", [](Game& g) { g.assists.catch_window = 2; }},
    {"assists.shells_need_tap", [](Game& g) { g.assists.shells_need_tap = true; }},
    {"assists.slower_salvoes", [](Game& g) { g.assists.slower_salvoes = true; }},
};

TEST(StateHash, EveryFieldChangesTheHash) {
    const Game base = Game::for_level(1);
    const std::uint64_t h = replay::state_hash(base);
    for (const FieldCase& c : FIELDS) {
        Game g = base;
        c.change(g);
        ASSERT_FALSE(g == base) << c.name << " did not change the game";
        EXPECT_NE(replay::state_hash(g), h) << c.name;
    }
}

TEST(StateHash, FloatsCountByBitPatternAndOptionalsByPresence) {
    Game a = Game::for_level(0);
    Game b = a;
    b.vertical_speed = -0.0f;  // == 0.0f, yet another bit pattern
    EXPECT_NE(replay::state_hash(a), replay::state_hash(b));
    Game c = a;
    c.collapse_at = 0.0f;  // present zero is not absent
    EXPECT_NE(replay::state_hash(a), replay::state_hash(c));
}

TEST(StateHash, EqualStatesHashEqualAndTextsByContent) {
    Game a = Game::for_level(3);
    Game b = Game::for_level(3);
    EXPECT_EQ(replay::state_hash(a), replay::state_hash(b));
    // The same text at another address hashes the same.
    std::string copy(a.message);
    b.message = copy;
    EXPECT_EQ(replay::state_hash(a), replay::state_hash(b));
}

// Pinned: the hash is the same on every compiler and build type. It changes
// only with the rules (then RULES_VERSION is bumped and this value renewed).
TEST(StateHash, FixedValueForAFreshLevel) {
    EXPECT_EQ(replay::state_hash(Game::for_level(0)), 0x12ba34c034181e18ull);
}

}  // namespace
