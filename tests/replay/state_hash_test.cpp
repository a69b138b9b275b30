/*
 * Checks that the state hash notices a change to each listed field of a game, and that equal
 * states give equal hashes. A table pairs field names with small functions that alter one field;
 * one loop applies each to a fresh copy of the same level and compares the hash with that of the
 * untouched copy. Separate tests cover what such a table cannot express: zeros that differ only in
 * sign, absent values against zeros, and equal texts stored in different places. The last test
 * ties the function to a fixed number.
 */
#include "replay/state_hash.h"

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "game/game.h"

namespace {

using game::Game;

// Every field of every part of Game, each changed on its own. A field added
// to a part gets a row here (and a line in state_hash.cpp).
struct FieldCase {
    // Shown when the case fails. Where one container or array has several rows, the brackets tell
    // which aspect the row covers.
    const char* name;
    // Must leave the game different from a fresh level index 1 as operator== sees it, and should
    // touch nothing but the named field, or another field's change could hide that this one is not
    // hashed.
    std::function<void(Game&)> change;
};

// The values are picked against the starting state of level index 1: run.level becomes 2 because 1
// would change nothing. Where the start value is not a plain zero or false, adding or subtracting,
// as for next_stomp, avoids having to know it. The prop rows index up to 17, so that level needs
// at least 18 props. Lists get rows for their length, and props also for single fields of an
// element, since a hash of the length alone would pass the push_back rows.
const FieldCase FIELDS[] = {
    {"player.pos", [](Game& g) { g.player.pos.y += 0.25f; }},
    {"player.facing", [](Game& g) { g.player.facing.x = 0.5f; }},
    {"player.vertical_speed", [](Game& g) { g.player.vertical_speed = 1.0f; }},
    {"player.health", [](Game& g) { g.player.health = 99.0f; }},
    {"player.dash_time", [](Game& g) { g.player.dash_time = 0.1f; }},
    {"player.dash_cooldown", [](Game& g) { g.player.dash_cooldown = 0.1f; }},
    {"player.invulnerable", [](Game& g) { g.player.invulnerable = 0.1f; }},
    {"player.stride", [](Game& g) { g.player.stride = 0.5f; }},
    {"player.magnet", [](Game& g) { g.player.magnet = true; }},
    {"player.magnet_was", [](Game& g) { g.player.magnet_was = true; }},
    {"player.since_press", [](Game& g) { g.player.since_press = 1.0f; }},
    {"player.target", [](Game& g) { g.player.target = 0; }},
    {"player.held", [](Game& g) { g.player.held = 2; }},
    {"player.hold_time", [](Game& g) { g.player.hold_time = 0.5f; }},
    {"player.carrying_heart", [](Game& g) { g.player.carrying_heart = true; }},
    {"giant.root", [](Game& g) { g.giant.root.z = 1.0f; }},
    {"giant.kneel", [](Game& g) { g.giant.kneel = 1.0f; }},
    {"giant.hp (armour)", [](Game& g) { g.giant.hp[2] -= 1.0f; }},
    {"giant.heart_free", [](Game& g) { g.giant.heart_free = true; }},
    {"giant.core_glow", [](Game& g) { g.giant.core_glow = 0.5f; }},
    {"giant.stomp_time", [](Game& g) { g.giant.stomp_time = 0.5f; }},
    {"giant.stomp_at", [](Game& g) { g.giant.stomp_at.x = 3.0f; }},
    {"giant.next_stomp", [](Game& g) { g.giant.next_stomp += 1.0f; }},
    {"giant.next_salvo", [](Game& g) { g.giant.next_salvo += 1.0f; }},
    {"giant.next_lightning", [](Game& g) { g.giant.next_lightning += 1.0f; }},
    {"objects.props (a field of one)", [](Game& g) { g.objects.props[5].heat = 0.5f; }},
    {"objects.props (a flag of one)", [](Game& g) { g.objects.props[17].charged = true; }},
    {"objects.props (caught)", [](Game& g) { g.objects.props[3].caught = 2; }},
    {"objects.props (length)", [](Game& g) { g.objects.props.push_back(game::Prop{}); }},
    {"effects.particles", [](Game& g) { g.effects.particles.push_back(game::Particle{}); }},
    {"objects.rings", [](Game& g) { g.objects.rings.push_back(game::Ring{}); }},
    {"objects.bolts", [](Game& g) { g.objects.bolts.push_back(game::Bolt{}); }},
    {"objects.strikes", [](Game& g) { g.objects.strikes.push_back(game::Strike{}); }},
    {"giant.hp (gravity node)", [](Game& g) { g.giant.hp[game::GRAVITY_NODE] = 1.0f; }},
    {"port.collapse_at", [](Game& g) { g.port.collapse_at = 0.0f; }},
    {"port.collapse_lift", [](Game& g) { g.port.collapse_lift = 0.5f; }},
    {"port.gravity_phase", [](Game& g) { g.port.gravity_phase = game::HarborPhase::Rising; }},
    {"port.anchor", [](Game& g) { g.port.anchor = 0; }},
    {"port.anchor_offset", [](Game& g) { g.port.anchor_offset.y = 1.0f; }},
    {"port.bridges", [](Game& g) { g.port.bridges[1] = 3; }},
    {"port.sabotage_at", [](Game& g) { g.port.sabotage_at = 1.0f; }},
    {"port.crane", [](Game& g) { g.port.crane = true; }},
    {"port.heart_at", [](Game& g) { g.port.heart_at = 1.0f; }},
    {"port.next_pursuit", [](Game& g) { g.port.next_pursuit = 1.0f; }},
    {"port.boarded", [](Game& g) { g.port.boarded = true; }},
    {"port.rides", [](Game& g) { g.port.rides = 1; }},
    {"port.anchored", [](Game& g) { g.port.anchored = 1.0f; }},
    {"port.charged_hits", [](Game& g) { g.port.charged_hits = 1; }},
    {"port.blocks", [](Game& g) { g.port.blocks = 1; }},
    {"port.recoveries", [](Game& g) { g.port.recoveries = 1; }},
    {"score.points", [](Game& g) { g.score.points = 1; }},
    {"score.chain", [](Game& g) { g.score.chain = 1; }},
    {"score.max_chain", [](Game& g) { g.score.max_chain = 1; }},
    {"score.chain_time", [](Game& g) { g.score.chain_time = 1.0f; }},
    {"score.hits", [](Game& g) { g.score.hits = 1; }},
    {"score.destroyed", [](Game& g) { g.score.destroyed = 1; }},
    {"score.throws", [](Game& g) { g.score.throws = 1; }},
    {"score.catches", [](Game& g) { g.score.catches = 1; }},
    {"score.perfect_catches", [](Game& g) { g.score.perfect_catches = 1; }},
    {"score.air_hits", [](Game& g) { g.score.air_hits = 1; }},
    {"score.evades", [](Game& g) { g.score.evades = 1; }},
    {"score.damage_taken", [](Game& g) { g.score.damage_taken = 1.0f; }},
    {"display.best", [](Game& g) { g.display.best = 1; }},
    {"run.level", [](Game& g) { g.run.level = 2; }},
    {"run.phase", [](Game& g) { g.run.phase = game::Phase::Lost; }},
    {"run.clock", [](Game& g) { g.run.clock = game::DT; }},
    {"run.accumulator", [](Game& g) { g.run.accumulator = 0.001f; }},
    {"display.message", [](Game& g) { g.display.message = "SHELL CAUGHT - RETURN IT BEFORE IT OVERHEATS"; }},
    {"display.message_time", [](Game& g) { g.display.message_time = 1.0f; }},
    {"display.banner", [](Game& g) { g.display.banner = "CRANE SABOTAGE"; }},
    {"display.banner_time", [](Game& g) { g.display.banner_time = 1.0f; }},
    {"display.shake", [](Game& g) { g.display.shake = 0.1f; }},
    {"effects.flash", [](Game& g) { g.effects.flash = 0.1f; }},
    {"effects.magnet_pulse", [](Game& g) { g.effects.magnet_pulse = 0.1f; }},
    {"effects.hit_stop", [](Game& g) { g.effects.hit_stop = 0.1f; }},
    {"effects.lightning_flash", [](Game& g) { g.effects.lightning_flash = 0.1f; }},
    {"run.rng", [](Game& g) { g.run.rng += 1; }},
    {"run.assists.speed", [](Game& g) { g.run.assists.speed = 70; }},
    {"run.assists.damage", [](Game& g) { g.run.assists.damage = 50; }},
    {"run.assists.catch_window", [](Game& g) { g.run.assists.catch_window = 2; }},
    {"run.assists.shells_need_tap", [](Game& g) { g.run.assists.shells_need_tap = true; }},
    {"run.assists.slower_salvoes", [](Game& g) { g.run.assists.slower_salvoes = true; }},
};

TEST(StateHash, EveryFieldChangesTheHash) {
    const Game base = Game::for_level(1);
    // Taken once from the untouched game; the cases are all measured against this value.
    const std::uint64_t h = replay::state_hash(base);
    for (const FieldCase& c : FIELDS) {
        // A new copy for each case, so changes do not pile up and a difference can come only from
        // the field at hand.
        Game g = base;
        c.change(g);
        // Tells a useless row from a real miss. If the new value equals the old one, or operator==
        // does not compare the field, the hash check below would blame the wrong code. This stops
        // the whole loop, while a missed hash lets the remaining rows run and be reported too.
        ASSERT_FALSE(g == base) << c.name << " did not change the game";
        EXPECT_NE(replay::state_hash(g), h) << c.name;
    }
}

TEST(StateHash, FloatsCountByBitPatternAndOptionalsByPresence) {
    Game a = Game::for_level(0);
    Game b = a;
    // This could not be a row of the table: operator== calls the two games equal, so the check
    // there would stop it. The bits are 0x80000000 against 0x00000000 for the plain zero that a
    // fresh level has.
    b.player.vertical_speed = -0.0f;  // == 0.0f, yet another bit pattern
    EXPECT_NE(replay::state_hash(a), replay::state_hash(b));
    Game c = a;
    // Relies on collapse_at being empty in a fresh level. A hash that wrote 0 for an empty
    // optional, without marking whether it is present, would give both games the same value.
    c.port.collapse_at = 0.0f;  // present zero is not absent
    EXPECT_NE(replay::state_hash(a), replay::state_hash(c));
}

TEST(StateHash, EqualStatesHashEqualAndTextsByContent) {
    // Built twice rather than copied, so this also requires that setting up a level gives the same
    // state each time, including the random generator's.
    Game a = Game::for_level(3);
    Game b = Game::for_level(3);
    EXPECT_EQ(replay::state_hash(a), replay::state_hash(b));
    // The same text at another address hashes the same.
    std::string copy(a.display.message);
    // The characters now live in a separate buffer, so a hash that took in the pointer instead of
    // the text would differ here. The copy stays alive until the comparison below is done.
    b.display.message = copy;
    EXPECT_EQ(replay::state_hash(a), replay::state_hash(b));
}

// Pinned: the hash is the same on every compiler and build type. It changes
// only with the rules (then RULES_VERSION is bumped and this value renewed).
TEST(StateHash, FixedValueForAFreshLevel) {
    // The tests above compare hashes made by the same build, so they would still pass if the
    // function gave other values throughout. Only a written-down number shows such a shift, and it
    // also shows a change in how level index 0 starts.
    EXPECT_EQ(replay::state_hash(Game::for_level(0)), 0x12ba34c034181e18ull);
}

}  // namespace
