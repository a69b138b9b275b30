// What a hostile input or a very long fight must not do to the rules: poison
// the state with a non-finite value, or grow the prop list without bound.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "game/game.h"
#include "game/math.h"
#include "helpers.h"

namespace game {
namespace {

using test_util::looking_at;
using test_util::prop_at;
using test_util::quiet_fight;

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();

bool finite(glm::vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A fight with a scrap held and a shell on its way, so aim, move and target
// all reach the state within a few frames.
Game busy_fight() {
    Game g = quiet_fight(0);
    g.objects.props.push_back(prop_at(PropKind::Scrap, glm::vec3(1.0f, 0.65f, 16.0f)));
    g.player.held = 0;
    g.objects.bolts.push_back(Bolt{glm::vec3(0.0f, 6.0f, 0.0f), glm::vec3(0.0f, -0.5f, 12.0f)});
    return g;
}

TEST(HostileInput, ABadValueActsAsItsCleanReading) {
    const glm::vec3 aim(4.0f, 0.0f, 2.0f);
    struct Case {
        const char* what;
        Input bad;
        Input clean;  // what the rules take it for
    };
    auto with = [&](auto change) {
        Input in = looking_at(aim);
        in.throw_ = true;
        change(in);
        return in;
    };
    const Game start = busy_fight();
    const glm::vec3 ahead = start.player.pos + start.player.facing * 10.0f;
    const Case cases[] = {
        {"NaN move", with([](Input& in) { in.move_x = NaN; in.move_z = 1.0f; }),
         with([](Input& in) { in.move_x = 0.0f; in.move_z = 0.0f; })},
        {"infinite move", with([](Input& in) { in.move_z = -INF; in.move_x = 0.5f; }),
         with([](Input& in) { in.move_x = 0.0f; in.move_z = 0.0f; })},
        {"NaN aim", with([](Input& in) { in.aim.y = NaN; }),
         with([&](Input& in) { in.aim = ahead; })},
        {"infinite aim", with([](Input& in) { in.aim = glm::vec3(INF, 0.0f, -INF); }),
         with([&](Input& in) { in.aim = ahead; })},
        {"an aim too far to throw at", with([](Input& in) { in.aim = glm::vec3(3.0e38f, 0.0f, 1.0f); }),
         with([&](Input& in) { in.aim = ahead; })},
        {"weak point out of range", with([](Input& in) { in.target = 7; }),
         with([](Input& in) { in.target.reset(); })},
        {"huge weak point", with([](Input& in) { in.target = std::numeric_limits<std::size_t>::max(); }),
         with([](Input& in) { in.target.reset(); })},
    };
    for (const Case& c : cases) {
        Game bad = start;
        Game clean = start;
        for (int frame = 0; frame < 30; ++frame) {
            bad.update(c.bad, 1.0f / 60.0f);
            clean.update(c.clean, 1.0f / 60.0f);
        }
        EXPECT_EQ(bad, clean) << c.what;
        EXPECT_TRUE(finite(bad.player.pos) && finite(bad.player.facing)) << c.what;
        for (const Prop& p : bad.objects.props) EXPECT_TRUE(finite(p.pos) && finite(p.vel)) << c.what;
    }
}

TEST(HostileInput, ShellsAimedAtAPlayerGivenAnInfiniteAimStillExpire) {
    Game g = quiet_fight(1);
    g.giant.next_salvo = 0.5f;
    // An infinite aim turns the facing to NaN, and a dash along it the player.
    Input in = looking_at(glm::vec3(INF, 0.0f, INF));
    for (int frame = 0; frame < 60 * 20 && g.run.phase == Phase::Fight; ++frame) {
        in.dash = frame % 90 == 0;
        g.update(in, 1.0f / 60.0f);
        ASSERT_TRUE(finite(g.player.pos));
        for (const Bolt& b : g.objects.bolts) ASSERT_TRUE(finite(b.pos) && finite(b.vel));
        for (const Prop& p : g.objects.props) ASSERT_TRUE(finite(p.pos) && finite(p.vel));
    }
    // Salvoes came and hurt: the fight goes on to its end, it does not hang.
    EXPECT_LT(g.player.health, 100.0f);
}

// A level's own props plus `shells` caught shells lying at rest on the ground,
// the oldest first.
Game with_resting_shells(std::size_t shells) {
    Game g = quiet_fight(0, true);
    for (std::size_t k = 0; k < shells; ++k) {
        Prop p = prop_at(PropKind::Shell, glm::vec3(-20.0f + 0.5f * static_cast<float>(k), 0.65f, -10.0f));
        p.caught = static_cast<std::uint32_t>(k + 1);
        g.objects.props.push_back(p);
    }
    g.score.catches = static_cast<std::uint32_t>(shells);
    return g;
}

// One shell caught in the next step.
void catch_one(Game& g) {
    glm::vec3 chest = g.player.pos + glm::vec3(0.0f, 1.0f, 0.0f);
    glm::vec3 vel(0.0f, 0.0f, 12.0f);
    g.objects.bolts.push_back(Bolt{chest - glm::vec3(0.0f, 0.0f, 2.0f) - vel * DT, vel});
    Input in = looking_at(chest + glm::vec3(0.0f, 0.0f, -5.0f));
    in.magnet = true;
    g.player.magnet_was = true;
    g.update(in, DT);
}

TEST(PropCap, ACaughtShellTakesTheSlotOfTheOldestRestingUnusedShell) {
    const std::size_t level_props = quiet_fight(0, true).objects.props.size();
    const std::size_t full = PROP_CAP - level_props;
    struct Case {
        const char* what;
        std::size_t shells;
        void (*prepare)(Game&, std::size_t first_shell);
        std::optional<std::size_t> slot;  // offset from the first shell; none = appended
    } cases[] = {
        {"below the cap it is appended", full - 1, [](Game&, std::size_t) {}, std::nullopt},
        {"at the cap the oldest makes room", full, [](Game&, std::size_t) {}, 0},
        {"a flying shell is not at rest", full,
         [](Game& g, std::size_t s) { g.objects.props[s].flying = true; }, 1},
        {"a shell still rolling lies loose all the same", full,
         [](Game& g, std::size_t s) { g.objects.props[s].vel = glm::vec3(0.5f, 0.0f, 0.0f); }, 0},
        {"a plate in a socket is used", full,
         [](Game& g, std::size_t s) { g.port.bridges[0] = s; g.port.bridges[1] = s + 1; }, 2},
        {"the oldest by catch, not by place in the list", full,
         [](Game& g, std::size_t s) { g.objects.props[s].caught = 9999; }, 1},
        {"an overheated shell, now scrap, still makes room", full,
         [](Game& g, std::size_t s) { g.objects.props[s].kind = PropKind::Scrap; }, 0},
        {"the level's own metal never makes room", full,
         [](Game& g, std::size_t s) {
             for (std::size_t i = s; i < g.objects.props.size(); ++i) g.objects.props[i].flying = true;
         }, std::nullopt},
    };
    for (const Case& c : cases) {
        Game g = with_resting_shells(c.shells);
        c.prepare(g, level_props);
        const Game before = g;
        catch_one(g);
        ASSERT_TRUE(g.player.held) << c.what;
        const std::size_t expected = c.slot ? level_props + *c.slot : before.objects.props.size();
        EXPECT_EQ(*g.player.held, expected) << c.what;
        EXPECT_EQ(g.objects.props.size(), c.slot ? before.objects.props.size() : before.objects.props.size() + 1)
            << c.what;
        EXPECT_EQ(g.objects.props[*g.player.held].kind, PropKind::Shell) << c.what;
        EXPECT_EQ(g.objects.props[*g.player.held].caught, g.score.catches) << c.what;
        // Every other prop keeps its index (the rest of the step moved them a
        // little, so compare what they are, not where).
        for (std::size_t i = 0; i < before.objects.props.size(); ++i) {
            if (i == *g.player.held) continue;
            EXPECT_EQ(g.objects.props[i].kind, before.objects.props[i].kind) << c.what << " prop " << i;
            EXPECT_EQ(g.objects.props[i].caught, before.objects.props[i].caught) << c.what << " prop " << i;
        }
    }
}

TEST(PropCap, AFightOfEndlessCatchesKeepsTheListBounded) {
    Game g = quiet_fight(0, true);
    std::size_t peak = 0;
    for (int k = 0; k < 200; ++k) {
        catch_one(g);
        ASSERT_TRUE(g.player.held);
        // Set it down and let it come to rest before the next one.
        Input drop = looking_at(g.player.pos + glm::vec3(0.0f, 0.0f, -5.0f));
        drop.drop = true;
        g.update(drop, DT);
        for (int frame = 0; frame < 240; ++frame) {
            // Half of the time the open core draws the loose metal, so
            // nothing ever lies still.
            if (k % 2 == 1) g.giant.core_glow = 1.0f;
            g.update(looking_at(drop.aim), DT);
        }
        g.player.pos = glm::vec3(-20.0f + 0.2f * static_cast<float>(k % 200), 0.0f, 18.0f);
        g.player.health = 100.0f;
        peak = std::max(peak, g.objects.props.size());
    }
    EXPECT_EQ(g.score.catches, 200u);
    EXPECT_EQ(peak, PROP_CAP);
}

}  // namespace
}  // namespace game
