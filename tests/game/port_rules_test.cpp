// The port level's rules that live in the common simulation: the gravity
// node's hits, surge-floated salvage and the plates laid as bridges.
#include <gtest/gtest.h>

#include "game/game.h"
#include "helpers.h"

namespace game {
namespace {

using test_util::looking_at;
using test_util::one_step;
using test_util::prop_at;
using test_util::quiet_fight;

// Harbor cycle time c is clock - 2; the node is exposed for lift > 0.55 in [3, 13).
Game port_at_cycle(float c) {
    Game g = quiet_fight(3);
    g.run.clock = 2.0f + c;
    return g;
}

TEST(GravityNode, ShieldedUntilTheHarborIsAfloat) {
    // Cycle time 1 is before the window and 13.5 after it. 5 is inside [3, 13), so there it must
    // be the lift, not yet above 0.55, that keeps the shield up.
    for (float c : {1.0f, 5.0f, 13.5f}) {
        SCOPED_TRACE(c);
        Game g = port_at_cycle(c);
        g.hit_node(GRAVITY_NODE, g.weak_point(GRAVITY_NODE), 50.0f);
        EXPECT_EQ(g.giant.hp[GRAVITY_NODE], GRAVITY_NODE_HP);
        EXPECT_EQ(g.score.points, 0u);
        EXPECT_EQ(g.display.message, "NODE SHIELDED - STRIKE WHILE THE HARBOR IS AFLOAT");
    }
    Game g = port_at_cycle(9.0f);
    g.hit_node(GRAVITY_NODE, g.weak_point(GRAVITY_NODE), 50.0f);
    EXPECT_EQ(g.giant.hp[GRAVITY_NODE], 130.0f);
    EXPECT_EQ(g.score.hits, 1u);
    EXPECT_EQ(g.score.points, 160u);
    EXPECT_EQ(g.display.banner, "GRAVITY NODE HIT");
    EXPECT_EQ(g.effects.hit_stop, 0.0f);

    // Clock 11 is the same cycle time 9 that let the hit through above. On level 0 the call must
    // leave the whole game state untouched, message and score included.
    Game other = quiet_fight(0);
    other.run.clock = 11.0f;
    Game before = other;
    other.hit_node(GRAVITY_NODE, glm::vec3(0.0f), 50.0f);
    EXPECT_EQ(other, before);
}

TEST(GravityNode, CollapseRemembersTheLiftAndCancelsAPendingStomp) {
    Game g = port_at_cycle(6.0f);
    g.giant.stomp_time = 1.0f;
    g.player.health = 50.0f;
    // Damage far beyond the remaining health must stop at exactly zero, not go negative.
    g.hit_node(GRAVITY_NODE, g.weak_point(GRAVITY_NODE), 9999.0f);
    EXPECT_EQ(g.giant.hp[GRAVITY_NODE], 0.0f);
    // 27/32 is smoothstep(0.75), the lift at cycle time 6. It has to be stored at the moment of
    // collapse, together with the clock.
    EXPECT_EQ(g.port.collapse_lift, 27.0f / 32.0f);
    EXPECT_EQ(g.port.collapse_at, std::optional<float>(g.run.clock));
    EXPECT_EQ(g.giant.stomp_time, 0.0f);
    EXPECT_EQ(g.score.destroyed, 1u);
    // The killing blow pays the ordinary 160 for a hit plus 650 for the destruction. It also heals
    // 16, from 50 to 66.
    EXPECT_EQ(g.score.points, 160u + 650u);
    EXPECT_EQ(g.player.health, 66.0f);
    EXPECT_EQ(g.display.message, "GRAVITY NODE DESTROYED - HATCH UNLOCKED - LANDING IN 3S");
    EXPECT_TRUE(g.open());
}

TEST(GravityNode, ASurgeChargedThrowHitsHarderAndCounts) {
    for (bool charged : {false, true}) {
        SCOPED_TRACE(charged);
        Game g = port_at_cycle(9.0f);
        // At 60 m/s a step of 1/120 s covers 0.5 m, so a prop starting 1 m out gets within reach
        // of the node in a single step.
        Prop p = prop_at(PropKind::Scrap, g.weak_point(GRAVITY_NODE) + glm::vec3(0.0f, 0.0f, 1.0f));
        p.vel = glm::vec3(0.0f, 0.0f, -60.0f);
        p.flying = true;
        p.charged = charged;
        g.objects.props.push_back(p);
        one_step(g, looking_at(glm::vec3(0.0f, 1.0f, 0.0f)));
        const float scrap = PROP_DAMAGE[static_cast<std::size_t>(PropKind::Scrap)];
        // Scrap deals 28, so a charged piece takes 28 * 1.65 = 46.2 off the node.
        EXPECT_FLOAT_EQ(g.giant.hp[GRAVITY_NODE], GRAVITY_NODE_HP - (charged ? scrap * 1.65f : scrap));
        EXPECT_EQ(g.port.charged_hits, charged ? 1u : 0u);
        EXPECT_FALSE(g.objects.props[0].flying);
    }
}

TEST(Surge, RestingSalvageFloatsAndChargesButNotTheHeartOrTheSouthQuay) {
    Game g = port_at_cycle(8.0f);
    g.objects.props.push_back(prop_at(PropKind::Scrap, glm::vec3(5.0f, 0.65f, 15.0f)));
    g.objects.props.push_back(prop_at(PropKind::Heart, glm::vec3(6.0f, 0.65f, 15.0f)));
    g.objects.props.push_back(prop_at(PropKind::Scrap, glm::vec3(5.0f, 0.65f, -8.0f)));
    // 240 steps are 2 s, taking the cycle from 8 to 10 and so staying inside the exposed window
    // throughout.
    for (int i = 0; i < 240; ++i) one_step(g, looking_at(glm::vec3(0.0f, 1.0f, 0.0f)));
    EXPECT_GT(g.objects.props[0].pos.y, 3.0f);
    EXPECT_TRUE(g.objects.props[0].charged);
    // Exact equality is intended: the heart and the scrap at z = -8 must not move at all, not
    // merely stay low.
    EXPECT_EQ(g.objects.props[1].pos.y, 0.65f);
    EXPECT_FALSE(g.objects.props[1].charged);
    EXPECT_EQ(g.objects.props[2].pos.y, 0.65f);
    EXPECT_FALSE(g.objects.props[2].charged);
}

TEST(Bridges, APlateLaidAsABridgeIsNeverLiftedAgain) {
    Game g = quiet_fight(3);
    // The plate lies right at the aim point and the scrap 3 m to its side, so the plate wins as
    // long as it may be picked.
    g.objects.props.push_back(prop_at(PropKind::Plate, glm::vec3(0.0f, 0.65f, 15.0f)));
    g.objects.props.push_back(prop_at(PropKind::Scrap, glm::vec3(3.0f, 0.65f, 15.0f)));
    EXPECT_EQ(g.candidate(glm::vec3(0.0f, 0.0f, 15.0f)), std::optional<std::size_t>(0));
    // The value is the index of the plate in props, not a flag. Storing 0 therefore marks prop 0
    // as laid, and the choice falls to prop 1.
    g.port.bridges[1] = 0;
    EXPECT_EQ(g.candidate(glm::vec3(0.0f, 0.0f, 15.0f)), std::optional<std::size_t>(1));
}

}  // namespace
}  // namespace game
