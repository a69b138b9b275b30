/*
 * Checks what the display draws by setting up a game state, drawing one frame into an empty Scene
 * and searching the resulting vertex list. Text has no strings left by then, so a line is
 * recognised by drawing it alone at the origin and sliding that pattern of glyph squares over the
 * frame, which also yields its pixel position. State is mostly written straight into the game's
 * fields rather than reached by play, so a case changes just what it is about. Expected positions
 * are written out for a 1280 x 720 window, where the HUD scale is 1 and one layout unit is one
 * pixel. Tests that expect nothing to be found lean on others that find the same text with the
 * same colour and size.
 */
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <glm/ext/scalar_constants.hpp>
#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "game/game.h"
#include "scene/camera.h"
#include "scene/guide_overlay.h"
#include "scene/hud.h"
#include "scene/palette.h"
#include "scene/scene.h"

namespace scene {
namespace {

// At this size ui_scale is exactly 1, so literal offsets in the tests are both pixels and HUD
// units. Changing either constant would shift the scale and break the expected positions.
constexpr float W = 1280.0f;
constexpr float H = 720.0f;

// begin() takes the level out of its title phase. Tests that want the title card call
// Game::for_level alone and leave begin() out.
game::Game fight(std::size_t level) {
    game::Game g = game::Game::for_level(level);
    g.begin();
    return g;
}

Camera view_of(const game::Game& g) { return Camera::create(g, std::nullopt, W / H); }

// The cursor is put at the centre of the window, so the crosshair and the aim ray are centred too.
// The camera brings its own aspect ratio: a caller that passes another w and h has to build a
// camera to match.
Scene hud(const game::Game& g, const Camera& cam, bool paused = false, float w = W, float h = H) {
    Scene s;
    add_hud(s, g, cam, paused, w, h, w / 2.0f, h / 2.0f);
    return s;
}
// Shorthand for the default camera. hud(g, true) lands here because a bool does not convert to a
// Camera, so the second argument means paused in this form and the view in the other.
Scene hud(const game::Game& g, bool paused = false) { return hud(g, view_of(g), paused); }

// Where `text` was drawn in `color` at font pixel `size`: the top-left of
// each of its copies in pixels (to within the half pixel of the glyph
// snapping), found by matching its glyph squares anywhere in the list.
std::vector<glm::vec2> find_all_text(const Scene& s, std::string_view text, glm::vec4 color,
                                     float size, float w = W, float h = H) {
    // Positions are in clip space, -1 to 1 across the window with y up. The reference is drawn at
    // pixel (0, 0), so the offset between the two first vertices, times half the window size and
    // with y negated, is the text's top-left in pixels. At w = 1280 an offset of 0.5 is 320 px.
    std::vector<glm::vec2> found;
    Scene ref;
    ref.text(text, color, 0.0f, 0.0f, size, w, h);
    const std::vector<Vertex>& r = ref.ui;
    // An empty reference (no glyph squares drawn) would make r[0] invalid, and a frame shorter
    // than the pattern cannot contain it. Both count as not found.
    if (r.empty() || s.ui.size() < r.size()) return found;
    // A square is two triangles, six vertices, so the search moves one whole square at a time. The
    // pattern can begin inside a longer line, which is why searching for a line's opening words is
    // enough to find it.
    for (std::size_t at = 0; at + r.size() <= s.ui.size(); at += 6) {
        glm::vec3 offset = s.ui[at].position - r[0].position;
        bool same = true;
        for (std::size_t i = 0; i < r.size() && same; ++i) {
            const Vertex& v = s.ui[at + i];
            // Glyphs snap to whole pixels, so a cell may sit up to a pixel
            // from where the reference drawn at the origin puts it.
            glm::vec3 d = v.position - r[i].position - offset;
            // Colour is compared exactly: the same words in another colour, such as the shadow
            // under a line, are not a match. The font size needs no check of its own, because
            // squares of another size or spacing drift out of the one-pixel tolerance.
            same = v.color == color && std::fabs(d.x) * w / 2.0f < 1.01f &&
                   std::fabs(d.y) * h / 2.0f < 1.01f;
        }
        if (same) found.emplace_back(offset.x * w / 2.0f, -offset.y * h / 2.0f);
    }
    // Copies come back in drawing order, and an empty list means the text is not there in that
    // colour and size. A wrong size or colour in a test gives the same empty result, so an
    // expected absence proves something only if the values are the ones the display uses.
    return found;
}

// Takes the copy drawn first when there are several. Use find_all_text where each copy matters, as
// with world labels that can appear more than once.
std::optional<glm::vec2> find_text(const Scene& s, std::string_view text, glm::vec4 color,
                                   float size, float w = W, float h = H) {
    std::vector<glm::vec2> all = find_all_text(s, text, color, size, w, h);
    if (all.empty()) return std::nullopt;
    return all.front();
}

// Looks through the whole frame, not one element, so it is only useful for a colour that nothing
// else on screen uses. The comparison is exact, without a tolerance.
bool has_color(const Scene& s, glm::vec4 color) {
    for (const Vertex& v : s.ui) {
        if (v.color == color) return true;
    }
    return false;
}

// The ASSERT macros return from this helper only, so the calling test carries on after a failure
// here. They also need the function to return void.
void expect_finite(const Scene& s) {
    for (const Vertex& v : s.ui) {
        ASSERT_TRUE(std::isfinite(v.position.x) && std::isfinite(v.position.y) && std::isfinite(v.position.z));
        // Display vertices are flat: depth and normal are exactly zero. Together with the empty
        // world list checked below, this shows that add_hud adds nothing to the 3D part of the
        // scene.
        ASSERT_EQ(v.position.z, 0.0f);
        ASSERT_EQ(v.normal, glm::vec3(0.0f));
    }
    // The list is drawn as triangles, so a remainder would mean a half-written shape that shifts
    // the vertices after it.
    EXPECT_EQ(s.ui.size() % 3, 0u);
    EXPECT_TRUE(s.world.empty());
}

TEST(HudScale, FollowsTheSmallerRatioWithAFloor) {
    struct Case {
        float w, h, u;
    };
    // The scale is the smaller of w / 1280 and h / 720, but at least 0.7. For 800 x 600 the ratios
    // are 0.625 and 0.833, the smaller is 0.625, and the floor lifts it to 0.7. The 2560 x 720 and
    // 1280 x 1440 rows have one ratio of 2 and one of 1, so each side gets to be the limit once.
    const Case cases[] = {{1280, 720, 1.0f}, {2560, 1440, 2.0f}, {800, 600, 0.7f},
                          {2560, 720, 1.0f}, {1280, 1440, 1.0f}, {1920, 1080, 1.5f}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(ui_scale(c.w, c.h), c.u) << c.w << "x" << c.h;
}

TEST(HudText, HealthIsTruncatedAndPadded) {
    struct Case {
        float health;
        std::string text;
    };
    // The fraction is dropped, not rounded: 7.9 shows as 007 and 0.4 as 000. Negative and NaN
    // health have to be caught before the conversion to an integer, since converting NaN or an
    // out-of-range float is undefined in C++.
    const Case cases[] = {{100.0f, "100"}, {7.9f, "007"}, {30.0f, "030"}, {0.4f, "000"},
                          {-3.0f, "000"},  {std::nanf(""), "000"}};
    for (const Case& c : cases) {
        game::Game g = fight(0);
        g.player.health = c.health;
        EXPECT_EQ(health_text(g), c.text) << c.health;
    }
}

TEST(HudText, ScoreLineShowsTheMultiplier) {
    struct Case {
        std::uint32_t score, chain;
        std::string text;
    };
    // The rows fit one multiplier step for every three links, stopping at 5: chain 2 gives 1,
    // chain 3 gives 2, 11 gives 1 + 3 = 4, 12 gives 5, and 400 still gives 5. The score is padded
    // to six digits but never cut, so 1234567 keeps its seventh.
    const Case cases[] = {
        {0, 0, "SCORE 000000   X1   CHAIN 0"},      {420, 2, "SCORE 000420   X1   CHAIN 2"},
        {420, 3, "SCORE 000420   X2   CHAIN 3"},    {99, 11, "SCORE 000099   X4   CHAIN 11"},
        {1234567, 12, "SCORE 1234567   X5   CHAIN 12"}, {5, 400, "SCORE 000005   X5   CHAIN 400"},
    };
    for (const Case& c : cases) {
        game::Game g = fight(0);
        g.score.points = c.score;
        g.score.chain = c.chain;
        EXPECT_EQ(score_text(g), c.text);
    }
    EXPECT_EQ(score_text(fight(2)), "SCORE 000000   X1   CHAIN 0") << "at the start";
}

TEST(HudText, EscapeTimer) {
    struct Case {
        float since;  // seconds since the heart was freed
        std::string text;
    };
    // The rows fit 65 s less the elapsed time, rounded down and held at zero: 65 - 61.5 = 3.5
    // shows as 03, and 80 s shows 00 instead of a negative number. The gantry wording changes at
    // 7.0 s inclusive, while the seconds on both sides of that change read 58.
    const Case cases[] = {
        {0.8f, "BOAT LEAVES IN 64S / GANTRY FAILING"},
        {6.9f, "BOAT LEAVES IN 58S / GANTRY FAILING"},
        {7.0f, "BOAT LEAVES IN 58S / GANTRY GONE"},
        {61.5f, "BOAT LEAVES IN 03S / GANTRY GONE"},
        {80.0f, "BOAT LEAVES IN 00S / GANTRY GONE"},
    };
    for (const Case& c : cases) {
        game::Game g = fight(3);
        // A start other than zero proves that the text uses the time since the heart came free and
        // not the run's clock. With the clock alone the first row would be computed from 20.8 s
        // instead of 0.8 s.
        g.port.heart_at = 20.0f;
        g.run.clock = 20.0f + c.since;
        EXPECT_EQ(escape_text(g), c.text) << c.since;
    }
}

TEST(HudText, VictoryResultCarriesTheRank) {
    struct Case {
        float clock;
        float damage;
        std::uint32_t max_chain;
        std::string text;
    };
    // The first two rows differ only in the clock, on either side of 90 s, and that alone turns S
    // into B. The third is faster but has a chain of 7 instead of 8 and gets A. The fourth has a
    // long enough chain and a fast time, but 81 damage pulls it down to C.
    const Case cases[] = {
        {89.9f, 0.0f, 8, "RANK S  SCORE 2400  TIME 89.9S  BEST 3000"},
        {90.1f, 0.0f, 8, "RANK B  SCORE 2400  TIME 90.1S  BEST 3000"},
        {85.0f, 0.0f, 7, "RANK A  SCORE 2400  TIME 85.0S  BEST 3000"},
        {85.0f, 81.0f, 9, "RANK C  SCORE 2400  TIME 85.0S  BEST 3000"},
    };
    for (const Case& c : cases) {
        game::Game g = fight(0);
        g.run.phase = game::Phase::Won;
        g.run.clock = c.clock;
        g.score.damage_taken = c.damage;
        g.score.max_chain = c.max_chain;
        g.score.points = 2400;
        g.display.best = 3000;
        EXPECT_EQ(result_text(g), c.text);
    }
    game::Game g = fight(0);
    g.run.phase = game::Phase::Won;
    g.run.clock = 100.0f;
    // The points are above the stored best of 3000, and display.best is left alone. The BEST 5000
    // expected below therefore has to be worked out by result_text as the larger of the two.
    g.score.points = 5000;
    g.display.best = 3000;
    EXPECT_EQ(result_text(g), "RANK B  SCORE 5000  TIME 100.0S  BEST 5000") << "a new best shows at once";
    g.run.phase = game::Phase::Lost;
    // The same 5000 points do not count once the run is lost: the defeat text shows the stored
    // 3000.
    EXPECT_EQ(result_text(g), "BEST 3000 / JUMP DAMAGE X1.25 / PERFECT X1.8");
}

TEST(HudCard, HeadingsFollowPhaseAndPause) {
    using game::Phase;
    struct Case {
        std::size_t level;
        Phase phase;
        bool paused;
        std::vector<std::string> lines;  // heading, sub-heading, tip, action
    };
    const Case cases[] = {
        {0, Phase::Fight, true,
         {"PAUSED", "P TO RESUME", "TAP LMB JUST BEFORE IMPACT FOR A PERFECT CATCH", "P RESUME / R RESTART"}},
        {0, Phase::Title, false,
         {"STEAL THE HEART OF A GIANT", "BREAK EITHER ARMOR NODE. STEAL THE HEART.",
          "LOOK AT METAL AND HOLD LMB - AIM AT A GOLDEN JOINT", "ENTER / R TO BEGIN"}},
        {1, Phase::Won, false,
         {"HEART SECURED", "THE COLOSSARD FALLS SILENT.", "TAP LMB JUST BEFORE IMPACT FOR A PERFECT CATCH",
          "ENTER NEXT LEVEL / R RETRY"}},
        {2, Phase::Lost, false,
         {"SALVAGE MACHINE LOST", "SPACE TO JUMP WAVES. E TO DASH. PLATES BLOCK SHOTS.",
          "TAP LMB JUST BEFORE IMPACT FOR A PERFECT CATCH", "ENTER / R TO BEGIN"}},
        {3, Phase::Title, false,
         {"STEAL THE HEART OF A GIANT", "RIDE THE RISING QUAY. BREAK GRAVITY. STEAL THE HEART.",
          "G HOLD ANCHOR / C USE / RMB PLACE BRIDGE", "ENTER / R TO BEGIN"}},
    };
    // These three arrays run parallel to Case::lines: entry i is the colour, font size and
    // distance below the card's top of line i. A new card line needs an entry in each, and the
    // loop bound of 4 below has to follow.
    const glm::vec4 colors[] = {HUD_WHITE, HUD_CYAN, HUD_WHITE, HUD_ORANGE};
    const float sizes[] = {2.6f, 1.6f, 1.5f, 1.8f};
    const float offsets[] = {28.0f, 70.0f, 112.0f, 245.0f};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines[0]);
        game::Game g = game::Game::for_level(c.level);
        // The phase is set directly, so each card is drawn over a level that has just been
        // created. A paused fight gets its card from the paused argument, as pausing is not part
        // of the game state.
        g.run.phase = c.phase;
        Scene s = hud(g, c.paused);
        // The pause card stands left of the crosshair, clear of it, from the
        // window's margin.
        const float x0 = c.paused ? 16.0f : (W - 650.0f) / 2.0f;
        // The card's top is tied to a fraction of the window height: 0.58 * 720 - 150 = 267.6,
        // which puts the heading at 295.6. Such fractions are why the positions are compared
        // within half a pixel: glyphs are snapped to whole pixels.
        const float y0 = 0.58f * H - 150.0f;
        for (std::size_t i = 0; i < 4; ++i) {
            auto at = find_text(s, c.lines[i], colors[i], sizes[i]);
            ASSERT_TRUE(at) << c.lines[i];
            // Lines are inset 30 from the card's left edge. The 650 wide centred card starts at
            // 315, so its text starts at 345. The pause card starts at 16 and its text at 46.
            EXPECT_NEAR(at->x, x0 + 30.0f, 0.51f);
            EXPECT_NEAR(at->y, y0 + offsets[i], 0.51f);
        }
        EXPECT_TRUE(find_text(s, "1 QUARTER / 2 FOUNDRY / 3 CITADEL / 4 PORT", HUD_CYAN, 1.5f));
        EXPECT_TRUE(find_text(s, stats_text(g), HUD_ORANGE, 1.4f));
    }
    EXPECT_FALSE(find_text(hud(fight(0)), "P TO RESUME", HUD_CYAN, 1.6f)) << "no card while fighting";
}

TEST(HudCard, PausingKeepsTheMessageAndBannerBeneath) {
    game::Game g = fight(0);
    g.say("SHELL CAUGHT - RETURN IT BEFORE IT OVERHEATS");
    g.flash_banner("PERFECT CATCH");
    Scene s = hud(g, true);
    EXPECT_TRUE(find_text(s, "PAUSED", HUD_WHITE, 2.6f));
    auto msg = find_text(s, g.display.message, HUD_ORANGE, 1.4f);
    ASSERT_TRUE(msg);
    // A character advances 6 px per unit of font size, so 8.4 px at size 1.4. That makes 44 * 8.4
    // = 369.6 px, and the line starts at (1280 - 369.6) / 2 = 455.2.
    EXPECT_NEAR(msg->x, (W - 8.4f * 44.0f) / 2.0f, 0.51f) << "centred by its 44 characters";
    auto banner = find_text(s, g.display.banner, HUD_ORANGE, 2.0f);
    ASSERT_TRUE(banner);
    // The same rule at size 2: 12 px for each of the 13 characters, so half the banner is 6 * 13 =
    // 78 px and it starts at 562.
    EXPECT_NEAR(banner->x, W / 2.0f - 6.0f * 13.0f, 0.51f);
    // Out of the fight, the timed texts are gone.
    g.run.phase = game::Phase::Lost;
    EXPECT_FALSE(find_text(hud(g), g.display.message, HUD_ORANGE, 1.4f));
}

TEST(HudPanel, HealthBarTurnsRedAtThirty) {
    const glm::vec4 red{1.0f, 0.2f, 0.07f, 1.0f};
    struct Case {
        float health;
        bool red;
    };
    // The limit is inclusive: 30.0 is red and 30.1 is not. The rows that expect no red also show
    // that nothing else in this frame uses the colour, which has_color depends on.
    for (const Case& c : {Case{100.0f, false}, Case{30.1f, false}, Case{30.0f, true}, Case{4.0f, true}}) {
        game::Game g = fight(0);
        g.player.health = c.health;
        Scene s = hud(g);
        EXPECT_EQ(has_color(s, red), c.red) << c.health;
        EXPECT_TRUE(find_text(s, health_text(g), HUD_WHITE, 1.5f));
    }
}

TEST(HudPanel, ObjectiveFollowsTheRun) {
    struct Case {
        std::size_t level;
        // Applied after begin(), so that starting the level cannot overwrite the fields the case
        // sets.
        std::function<void(game::Game&)> change;
        std::string objective;
    };
    const Case cases[] = {
        {0, [](game::Game&) {}, "BREAK THE LEG OR TEAR OFF THE CANNON"},
        {2, [](game::Game&) {}, "BREAK BOTH ARMOR NODES TO EXPOSE THE HEART"},
        {2, [](game::Game& g) { g.giant.hp[0] = 0; }, "BREAK BOTH ARMOR NODES TO EXPOSE THE HEART"},
        {2, [](game::Game& g) { g.giant.hp[0] = 0; g.giant.hp[1] = 0; }, "BREAK THE EXPOSED HEART CASING"},
        {1, [](game::Game& g) { g.giant.hp[1] = 0; }, "BREAK THE EXPOSED HEART CASING"},
        {0, [](game::Game& g) { g.giant.heart_free = true; }, "LIFT THE HEART WITH YOUR MAGNET"},
        {0, [](game::Game& g) { g.giant.heart_free = true; g.player.carrying_heart = true; }, "REACH THE CYAN EXTRACTION BEACON"},
        {3, [](game::Game& g) { g.giant.hp[0] = 0; }, "BOARD THE GIANT - OPEN SERVICE HATCH [C]"},
        {3, [](game::Game& g) { g.giant.heart_free = true; }, "LIFT THE HEART WITH YOUR MAGNET"},
    };
    // Index 0 of giant.hp is the leg and index 1 the cannon. Level index 2 asks for both to be
    // broken before the casing is exposed, while on index 1 the cannon alone is enough. A freed
    // heart outranks the armour: its objective shows although the hit points were never touched.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.objective);
        game::Game g = fight(c.level);
        c.change(g);
        g.display.message_time = 0.0f;  // on the port the opening message would take the objective's place
        auto at = find_text(hud(g), c.objective, HUD_ORANGE, 1.55f);
        ASSERT_TRUE(at);
        EXPECT_NEAR(at->x, W - 455.0f, 0.51f);
    }
}

// A camera 14 m in front of the giant's chest, looking at the core.
Camera facing_giant(const game::Game& g) {
    // The view is fixed to the giant and not to the player, so its labels are in front of the eye
    // wherever the level starts the player.
    glm::vec3 core = g.weak_point(game::CORE);
    return Camera{core + glm::vec3(0, 2, 14), core, W / H, 1.25f};
}

TEST(HudLabels, HeartStaysGreyUntilExposed) {
    const glm::vec4 armored{0.4f, 0.5f, 0.55f, 1.0f};
    struct Case {
        std::size_t level;
        float leg, cannon;
        glm::vec4 color;
    };
    // Level index 2 exposes the heart only with both nodes at zero, so breaking one keeps it grey.
    // On level index 0 one node is enough: a leg at 0 exposes the heart with the cannon still at
    // 130.
    const Case cases[] = {
        {2, 190, 180, armored}, {2, 0, 180, armored}, {2, 190, 0, armored},
        {2, 0, 0, HUD_ORANGE},  {0, 0, 130, HUD_ORANGE}, {0, 150, 130, armored},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.level << " " << c.leg << " " << c.cannon);
        game::Game g = fight(c.level);
        g.giant.hp[0] = c.leg;
        g.giant.hp[1] = c.cannon;
        EXPECT_TRUE(find_text(hud(g, facing_giant(g)), "HEART", c.color, 1.1f));
    }
    // Locked by the aim assist: white.
    game::Game g = fight(2);
    // Both armour nodes are still up here, so the label would be grey. White shows that the lock
    // takes precedence over the armoured colour.
    g.player.target = game::CORE;
    EXPECT_TRUE(find_text(hud(g, facing_giant(g)), "HEART", HUD_WHITE, 1.1f));
}

TEST(HudLabels, OnlyLiveVisibleWeakPointsAreLabelled) {
    game::Game g = fight(3);
    Camera cam = facing_giant(g);
    Scene s = hud(g, cam);
    // The heart is expected in grey because the armour is intact, while the other three can be hit
    // right away and are orange.
    for (std::string_view name : {"LEG DRIVE", "CANNON", "HEART", "GRAVITY NODE"}) {
        EXPECT_TRUE(find_text(s, name, name == "HEART" ? glm::vec4(0.4f, 0.5f, 0.55f, 1.0f) : HUD_ORANGE, 1.1f))
            << name;
    }
    g.giant.hp[1] = 0.0f;
    g.giant.hp[game::GRAVITY_NODE] = 0.0f;
    s = hud(g, cam);
    EXPECT_FALSE(find_text(s, "CANNON", HUD_ORANGE, 1.1f));
    EXPECT_FALSE(find_text(s, "GRAVITY NODE", HUD_ORANGE, 1.1f));
    // Turned away from the giant, nothing is labelled.
    Camera away{cam.eye, cam.eye + (cam.eye - cam.look_at), W / H, 1.25f};
    // A new game has its cannon alive again, so the missing label comes from the view and not from
    // the hit points cleared above.
    s = hud(fight(0), away);
    EXPECT_FALSE(find_text(s, "LEG DRIVE", HUD_ORANGE, 1.1f));
    EXPECT_FALSE(find_text(s, "CANNON", HUD_ORANGE, 1.1f));
}

TEST(HudPort, HarborHintFollowsTheCycle) {
    struct Case {
        float clock;
        float gravity_hp;
        std::string hint;
    };
    // The clock picks the hint: shielded, charging, rising, exposed, slam, then shielded again at
    // 20 s before charging returns at 27 s. The last row repeats 6.0 s, which read as rising
    // above, with a destroyed node, so a dead node has to override the cycle.
    const Case cases[] = {
        {1.0f, 180, "GRAVITY NODE SHIELDED / G - MAGNET ANCHOR"},
        {3.0f, 180, "GRAVITY CHARGING - HOLD G AT ANCHOR"},
        {6.0f, 180, "HARBOR RISING - RIDE THE BLUE QUAY"},
        {14.9f, 180, "NODE EXPOSED - CHARGED SALVAGE X1.65"},
        {16.0f, 180, "SLAM INCOMING - HOLD G OR LEAVE BLUE LANE"},
        {20.0f, 180, "GRAVITY NODE SHIELDED / G - MAGNET ANCHOR"},
        {27.0f, 180, "GRAVITY CHARGING - HOLD G AT ANCHOR"},  // the next cycle
        {6.0f, 0, "GRAVITY OFFLINE - HATCH UNLOCKED"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clock);
        game::Game g = fight(3);
        g.run.clock = c.clock;
        g.giant.hp[game::GRAVITY_NODE] = c.gravity_hp;
        EXPECT_TRUE(find_text(hud(g), c.hint, HUD_CYAN, 1.25f));
    }
}

TEST(HudPort, EscapeTimerOnlyAfterTheHeartIsFree) {
    game::Game g = fight(3);
    g.run.clock = 30.0f;
    // The opening words are enough, since the search finds them inside the full line whatever the
    // seconds and the gantry wording are.
    EXPECT_FALSE(find_text(hud(g), "BOAT LEAVES IN", HUD_ORANGE, 1.6f));
    // The clock stands at 30.0, so 0.8 s have passed and the text is that of the first row in the
    // EscapeTimer test.
    g.port.heart_at = 29.2f;
    EXPECT_TRUE(find_text(hud(g), "BOAT LEAVES IN 64S / GANTRY FAILING", HUD_ORANGE, 1.6f));
    // Never on the other levels.
    game::Game other = fight(0);
    // The port fields exist in every game, and here they are filled in as for a running escape.
    // The level itself has to keep the timer hidden.
    other.port.heart_at = 29.2f;
    other.run.clock = 30.0f;
    EXPECT_FALSE(find_text(hud(other), "BOAT LEAVES IN", HUD_ORANGE, 1.6f));
}

TEST(HudBeacon, CompassTagSlidesTowardTheBeacon) {
    game::Game g = fight(0);  // beacon at (-21, 0, 20); the player at (0, 0, 18)
    g.giant.heart_free = true;
    // The offset to the beacon is (-21, 2) on the ground, a distance of sqrt(441 + 4) = 21.1,
    // shown as whole metres.
    const std::string tag = beacon_text(g);
    EXPECT_EQ(tag, "BEACON 21M");
    struct Case {
        float yaw;
        bool left;  // of the screen centre
    };
    // Facing -Z the beacon (-X) is on the left; facing +Z it is on the right.
    for (const Case& c : {Case{glm::pi<float>(), true}, Case{0.0f, false}}) {
        Camera cam = Camera::first_person(g, c.yaw, 0.0f, W / H);
        auto at = find_text(hud(g, cam), tag, HUD_CYAN, 1.5f);
        ASSERT_TRUE(at);
        // The tag is drawn 40 units left of its anchor, so adding 40 gives the point that slides
        // along the screen. The next two checks keep that anchor at least 80 px from either side.
        EXPECT_EQ(at->x + 40.0f < W / 2.0f, c.left);
        EXPECT_GE(at->x + 40.0f, 80.0f);
        EXPECT_LE(at->x + 40.0f, W - 80.0f);
    }
}

TEST(HudBeacon, NarrowDrawableKeepsTheTagOnScreen) {
    // 100 px is below 160u (112 px): the clamp range is empty.
    game::Game g = fight(0);
    g.giant.heart_free = true;
    for (float yaw : {0.0f, 1.5f, glm::pi<float>()}) {
        // The scale floor gives 0.7 here, so the usual margins of 80u are 56 px: the lower bound
        // would be 56 and the upper 44. std::clamp is undefined for crossed bounds, so this case
        // needs its own path, which falls back to the centre.
        Camera cam = Camera::first_person(g, yaw, 0.0f, 100.0f / 400.0f);
        Scene s = hud(g, cam, false, 100.0f, 400.0f);
        expect_finite(s);
        // The size follows the scale: 1.5 * 0.7 = 1.05. The scaled size is needed because the
        // search compares the glyph squares as drawn.
        auto at = find_text(s, beacon_text(g), HUD_CYAN, 1.05f, 100.0f, 400.0f);
        ASSERT_TRUE(at);
        EXPECT_NEAR(at->x, 50.0f - 28.0f, 0.51f) << "centre minus 40u";
    }
}

game::Prop scrap_at(glm::vec3 pos) {
    game::Prop p;
    p.pos = pos;
    return p;
}

TEST(HudLiftMarker, MarksTheMagnetsChoiceButNeverFromBehind) {
    // The player at (0, 0, 18); a scrap ahead and the heart near the player,
    // both within magnet reach. The heart wins the magnet's choice whenever
    // the aim point is within 5 m of it.
    game::Game g = fight(0);
    game::Prop heart = scrap_at({0.0f, 1.0f, 14.5f});
    heart.kind = game::PropKind::Heart;
    // The order matters: the heart is index 1, the candidate both cases expect below.
    g.objects.props = {scrap_at({0.0f, 1.85f, 11.0f}), heart};
    struct Case {
        std::string what;
        glm::vec3 eye, look;
        bool marked;
    };
    const Case cases[] = {
        {"in view", {0, 1.85f, 18}, {0, 1.0f, 14.5f}, true},
        // The cursor ray picks the scrap, but the heart it leads the magnet
        // to lies behind this eye: projecting it would mirror the marker.
        {"behind the eye", {0, 1.85f, 14}, {0, 1.85f, 13}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Camera cam{c.eye, c.look, W / H, 1.25f};
        Aim a = cam.aim(g, W / 2.0f, H / 2.0f, W, H);
        // Both cases must lead the magnet to the same prop, so that only the eye's position
        // decides about the marker. In the second, the ray meets the scrap near (0, 1.85, 11). The
        // heart is about 3.6 m from there, inside its 5 m, but at z = 14.5 it is behind an eye at
        // z = 14 that looks toward -Z.
        ASSERT_EQ(g.candidate(a.point), std::optional<std::size_t>(1)) << "the magnet would take the heart";
        Scene s = hud(g, cam);
        expect_finite(s);
        EXPECT_EQ(find_text(s, "LIFT", HUD_CYAN, 1.2f).has_value(), c.marked);
    }
    // Nothing is marked while something is held.
    g.player.held = 0;
    EXPECT_FALSE(find_text(hud(g, Camera{{0, 1.85f, 18}, {0, 1.0f, 14.5f}, W / H, 1.25f}), "LIFT", HUD_CYAN, 1.2f));
}

TEST(HudHeld, NamesTheHeldProp) {
    using game::PropKind;
    struct Case {
        PropKind kind;
        bool charged;
        std::string name;
    };
    // The last row is a plate like the second but charged: the charged wording replaces the name
    // of the kind.
    const Case cases[] = {
        {PropKind::Scrap, false, "SCRAP / FAST"},
        {PropKind::Plate, false, "ARMOR PLATE / HEAVY"},
        {PropKind::Shell, false, "LIVE SHELL / OVERHEATING"},
        {PropKind::Heart, false, "HEART / DELIVER TO BEACON"},
        {PropKind::Plate, true, "CHARGED SALVAGE / DAMAGE X1.65"},
    };
    for (const Case& c : cases) {
        game::Game g = fight(0);
        // Rewrites a prop the level already has, so this depends on level index 0 starting with at
        // least one.
        g.objects.props[0].kind = c.kind;
        g.objects.props[0].charged = c.charged;
        g.player.held = 0;
        EXPECT_TRUE(find_text(hud(g), c.name, HUD_ORANGE, 1.7f)) << c.name;
    }
}

TEST(HudCrosshair, OrangeWhileLocked) {
    game::Game g = fight(0);
    Scene free = hud(g);
    g.player.target = game::LEG_NODE;
    Scene locked = hud(g);
    // The crosshair is the last thing drawn in a fight: four 1-pixel bars.
    ASSERT_GE(free.ui.size(), 24u);
    EXPECT_EQ(free.ui.back().color, HUD_CYAN);
    EXPECT_EQ(locked.ui.back().color, HUD_ORANGE);
    // Four bars of six vertices make the final 24, so this is the first corner of the first bar.
    // It lies 12 px left of the cursor: 628 / 1280 * 2 - 1 = -0.01875 in clip space.
    const Vertex& first = free.ui[free.ui.size() - 24];
    EXPECT_FLOAT_EQ(first.position.x, (W / 2.0f - 12.0f) / W * 2.0f - 1.0f);
}

TEST(HudRobustness, NoNonFiniteCoordinate) {
    struct Case {
        std::string what;
        std::size_t level;
        std::function<void(game::Game&)> change;
        float w, h;
        bool paused;
    };
    const float nan = std::nanf("");
    // The cases cover values that break arithmetic or formatting: NaN and 1e30 in fields the
    // display reads, 4000000000 points, which no longer fit a signed 32-bit integer, and windows
    // of size one, zero and NaN. Each must still give finite vertices, though what they look like
    // is not checked.
    const Case cases[] = {
        {"title", 0, [](game::Game& g) { g.run.phase = game::Phase::Title; }, W, H, false},
        {"port, heart free", 3, [](game::Game& g) { g.giant.heart_free = true; g.port.heart_at = 1.0f; g.run.clock = 5.0f; }, W, H, false},
        {"won", 2, [](game::Game& g) { g.run.phase = game::Phase::Won; g.run.clock = 1e9f; g.score.points = 4000000000u; }, W, H, false},
        {"nan values", 1, [=](game::Game& g) { g.player.health = nan; g.score.chain_time = nan; g.player.hold_time = nan; g.player.held = 0; g.run.clock = nan; }, W, H, true},
        {"nan player", 0, [=](game::Game& g) { g.player.pos = glm::vec3(nan); g.giant.heart_free = true; }, W, H, false},
        {"huge values", 3, [](game::Game& g) { g.player.health = 1e30f; g.score.chain_time = 1e30f; g.port.heart_at = -1e30f; }, W, H, false},
        {"tiny drawable", 0, [](game::Game& g) { g.giant.heart_free = true; }, 1.0f, 1.0f, false},
        {"empty drawable", 3, [](game::Game&) {}, 0.0f, 0.0f, true},
        {"nan drawable", 3, [](game::Game&) {}, nan, nan, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        game::Game g = fight(c.level);
        c.change(g);
        // A zero height would divide by zero, and a NaN height fails the comparison, so both get
        // an aspect of 1. This keeps only the camera well formed: add_hud below still receives the
        // raw sizes and has to cope with them.
        const float aspect = c.h > 0.0f ? c.w / c.h : 1.0f;
        for (const Camera& cam : {Camera::create(g, std::nullopt, aspect), Camera::create(g, "top", aspect),
                                  Camera::create(g, "side", aspect)}) {
            Scene s;
            add_hud(s, g, cam, c.paused, c.w, c.h, c.w / 2.0f, c.h / 2.0f);
            expect_finite(s);
        }
    }
}

TEST(HudRobustness, SameStateSameDisplay) {
    game::Game g = fight(3);
    g.run.clock = 40.0f;
    g.giant.heart_free = true;
    g.port.heart_at = 35.0f;
    Scene a = hud(g);
    Scene b = hud(g);
    // The sizes must agree first, and the test stops here if they do not, because memcmp reads as
    // many bytes from b as a holds.
    ASSERT_EQ(a.ui.size(), b.ui.size());
    // Compares bytes instead of values, which is stricter: 0 and -0 would count as different.
    EXPECT_EQ(std::memcmp(a.ui.data(), b.ui.data(), a.ui.size() * sizeof(Vertex)), 0);
}

// Every line carries a shadow of the same glyphs one pixel down and right,
// drawn before it.
TEST(HudText, EveryLineHasAShadowUnderIt) {
    constexpr glm::vec4 SHADOW{0.0f, 0.008f, 0.012f, 0.8f};
    game::Game g = fight(0);
    Scene s = hud(g);
    for (std::string_view line : {std::string_view("OSSUVANE"), std::string_view("DASH READY")}) {
        SCOPED_TRACE(line);
        const float size = line == "OSSUVANE" ? 2.4f : 1.3f;
        auto at = find_text(s, line, line == "OSSUVANE" ? HUD_WHITE : HUD_CYAN, size);
        auto shadow = find_text(s, line, SHADOW, size);
        ASSERT_TRUE(at && shadow);
        // The tolerance is tighter than the usual half pixel because both positions are measured
        // against the same reference and the line and its shadow snap alike, so the rounding
        // cancels out.
        EXPECT_NEAR(shadow->x - at->x, 1.0f, 0.01f);
        EXPECT_NEAR(shadow->y - at->y, 1.0f, 0.01f);
    }
}

// Once the run is won or lost, the fight's guidance is gone from under the
// card; the title card keeps the objective it introduces.
TEST(HudCard, VictoryAndDefeatHideTheFightsGuidance) {
    using game::Phase;
    for (Phase phase : {Phase::Won, Phase::Lost}) {
        for (std::size_t level : {0u, 3u}) {
            SCOPED_TRACE(testing::Message() << "level " << level + 1 << " phase " << game::phase_name(phase));
            game::Game g = fight(level);
            // In a fight these settings bring up the carrying objective, the beacon tag and the
            // name of the held heart, plus the escape timer on the port. With the conditions met,
            // only the phase is left to explain why they are missing.
            g.giant.heart_free = true;
            g.player.carrying_heart = true;
            g.port.heart_at = g.run.clock;
            // The list is replaced by a single prop, so that index 0, which held points to, is
            // certain to exist and to be the heart.
            g.objects.props = {game::Prop{}};
            g.objects.props[0].kind = game::PropKind::Heart;
            g.player.held = 0;
            g.run.phase = phase;
            Camera cam = Camera::first_person(g, glm::pi<float>(), 0.0f, W / H);
            Scene s = hud(g, cam);
            EXPECT_FALSE(find_text(s, "REACH THE CYAN EXTRACTION BEACON", HUD_ORANGE, 1.55f));
            EXPECT_FALSE(find_text(s, beacon_text(g), HUD_CYAN, 1.5f));
            EXPECT_FALSE(find_text(s, "HEART / DELIVER TO BEACON", HUD_ORANGE, 1.7f));
            EXPECT_FALSE(find_text(s, "BOAT LEAVES IN", HUD_ORANGE, 1.6f));
            EXPECT_FALSE(find_text(s, g.port_hint(), HUD_CYAN, 1.35f));
            // The panel and the card stay.
            EXPECT_TRUE(find_text(s, "OSSUVANE", HUD_WHITE, 2.4f));
            EXPECT_TRUE(find_text(s, "1 QUARTER / 2 FOUNDRY / 3 CITADEL / 4 PORT", HUD_CYAN, 1.5f));
        }
    }
    game::Game title = game::Game::for_level(0);
    EXPECT_TRUE(find_text(hud(title), "BREAK THE LEG OR TEAR OFF THE CANNON", HUD_ORANGE, 1.55f));
}

struct Box {
    float x0, y0, x1, y1;
    // The comparisons are strict, so boxes that merely share an edge do not overlap. y grows
    // downward, as in the pixel positions find_text returns.
    bool overlaps(const Box& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
};
constexpr Box STATUS_PANEL{22.0f, 22.0f, 362.0f, 134.0f};  // at 1280 x 720, scale 1

Box text_box(glm::vec2 at, std::string_view text, float size) {
    // A character cell is 6 wide and 7 high per unit of font size: HEART at 1.1 takes 33 x 7.7 px.
    // Code points are counted instead of bytes, so a multi-byte letter is one cell.
    return {at.x, at.y, at.x + 6.0f * size * static_cast<float>(code_point_count(text)),
            at.y + 7.0f * size};
}

// Whichever way the player looks, the compass tag stays out of the status
// panel, and the world labels (weak points, anchors, machinery, the beacon
// mark) cover neither the panel nor each other.
TEST(HudLabels, LabelsAreNudgedApartAndOffThePanel) {
    struct Label {
        std::string_view text;
        float size;
    };
    // The sizes have to be those the labels are drawn with. A label whose size differed would not
    // be found and would drop out of the overlap checks without a failure.
    const Label labels[] = {
        {"LEG DRIVE", 1.1f},        {"CANNON", 1.1f},          {"HEART", 1.1f},
        {"GRAVITY NODE", 1.1f},     {"G - ANCHOR", 1.15f},     {"CRANE [C]", 1.1f},
        {"PLATE BRIDGE [RMB]", 1.1f}, {"CANAL BRIDGE [RMB]", 1.1f}, {"SERVICE HATCH [C]", 1.1f},
        {"EXTRACT", 1.5f},
    };
    // A label's colour depends on its state, for instance grey, orange or white for the heart, so
    // each text is looked up in all four.
    const glm::vec4 label_colors[] = {HUD_ORANGE, HUD_WHITE, HUD_CYAN, glm::vec4(0.4f, 0.5f, 0.55f, 1.0f)};
    std::size_t labels_seen = 0;
    for (std::size_t level : {0u, 2u, 3u}) {
        for (bool heart_free : {false, true}) {
            game::Game g = fight(level);
            g.giant.heart_free = heart_free;
            if (level == 3) g.player.pos = glm::vec3(-2.0f, 0.0f, -4.0f);  // among the anchors and bridges
            for (int step = 0; step < 16; ++step) {
                // Sixteen steps of 22.5 degrees make a full turn, so labels enter and leave at
                // both edges of the view.
                const float yaw = 6.2831855f * static_cast<float>(step) / 16.0f;
                for (float pitch : {0.0f, 0.3f}) {
                    SCOPED_TRACE(testing::Message() << "level " << level + 1 << " heart free "
                                                    << heart_free << " yaw " << yaw << " pitch " << pitch);
                    Camera cam = Camera::first_person(g, yaw, pitch, W / H);
                    Scene s = hud(g, cam);
                    if (heart_free) {
                        auto tag = find_text(s, beacon_text(g), HUD_CYAN, 1.5f);
                        ASSERT_TRUE(tag);
                        EXPECT_FALSE(text_box(*tag, beacon_text(g), 1.5f).overlaps(STATUS_PANEL));
                    }
                    std::vector<Box> boxes;
                    for (const Label& l : labels) {
                        for (glm::vec4 c : label_colors) {
                            for (glm::vec2 at : find_all_text(s, l.text, c, l.size)) {
                                boxes.push_back(text_box(at, l.text, l.size));
                            }
                        }
                    }
                    // Counts over the whole sweep. A single view may well have no label in it, so
                    // the minimum is checked once at the end and not per view.
                    labels_seen += boxes.size();
                    for (std::size_t i = 0; i < boxes.size(); ++i) {
                        EXPECT_FALSE(boxes[i].overlaps(STATUS_PANEL)) << "label " << i;
                        // Starting at i + 1 checks each pair once and never a label against
                        // itself.
                        for (std::size_t j = i + 1; j < boxes.size(); ++j) {
                            EXPECT_FALSE(boxes[i].overlaps(boxes[j])) << "labels " << i << " and " << j;
                        }
                    }
                }
            }
        }
    }
    EXPECT_GT(labels_seen, 100u) << "the sweep must actually meet labels";
}

// A card over the fight (paused, or the level's title) has no world label on
// it or on its note above it: one under it would show through.
TEST(HudLabels, NoWorldLabelShowsOnACard) {
    const std::string_view names[] = {"LEG DRIVE", "CANNON", "HEART", "GRAVITY NODE", "CRANE [C]",
                                      "CANAL BRIDGE [RMB]", "SERVICE HATCH [C]", "PLATE BRIDGE [RMB]"};
    const glm::vec4 colours[] = {HUD_ORANGE, HUD_WHITE, HUD_CYAN, glm::vec4(0.4f, 0.5f, 0.55f, 1.0f)};
    std::size_t off_card = 0;
    for (std::size_t level : {0u, 3u}) {
        for (bool paused : {true, false}) {
            game::Game g = fight(level);
            // Replaces the started game with a fresh one, which is still in its title phase. With
            // paused false a started level would show no card at all.
            if (!paused) g = game::Game::for_level(level);  // its title card
            for (int step = 0; step < 16; ++step) {
                const float yaw = 6.2831855f * static_cast<float>(step) / 16.0f;
                SCOPED_TRACE(testing::Message() << "level " << level + 1 << " paused " << paused << " yaw " << yaw);
                const Camera cam = Camera::first_person(g, yaw, 0.1f, W / H);
                const Scene s = hud(g, cam, paused);
                // The card: around its lines, with the room for its note above.
                Box on_card{W, H, 0.0f, 0.0f};
                for (const LineBox& l : hud_lines(g, cam, paused, W, H, W / 2.0f, H / 2.0f, RaceView{}, nullptr)) {
                    if (!l.card) continue;
                    // The box is widened by 20 on the left and right and by 30 above, where the
                    // note stands. Nothing is added below the last line.
                    on_card = {std::min(on_card.x0, l.x0 - 20.0f), std::min(on_card.y0, l.y0 - 30.0f),
                               std::max(on_card.x1, l.x1 + 20.0f), std::max(on_card.y1, l.y1)};
                }
                // If no line were marked as part of a card, the box would stay inside out and no
                // label could overlap it. Stopping here keeps the checks below from passing on
                // nothing.
                ASSERT_LT(on_card.x0, on_card.x1);
                for (std::string_view name : names) {
                    for (glm::vec4 c : colours) {
                        for (glm::vec2 at : find_all_text(s, name, c, 1.1f)) {
                            EXPECT_FALSE(text_box(at, name, 1.1f).overlaps(on_card)) << name;
                            // Counts each label that was found, so the check at the end fails if
                            // hiding the labels under a card also hid the ones beside it.
                            ++off_card;
                        }
                    }
                }
            }
        }
    }
    EXPECT_GT(off_card, 20u) << "labels still show beside the card";
}

// The crosshair grows with the HUD scale and sits inside a dark outline.
TEST(HudCrosshair, ScalesWithTheDisplayAndHasAnOutline) {
    constexpr glm::vec4 OUTLINE{0.0f, 0.008f, 0.012f, 0.75f};
    game::Game g = fight(0);
    for (float scale : {1.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        const float w = W * scale;
        const float h = H * scale;
        Scene s = hud(g, view_of(g), false, w, h);
        ASSERT_GE(s.ui.size(), 48u);
        // Last the four bars, before them their four outlines.
        auto pixel = [&](const Vertex& v) {
            // Turns clip space back into pixels from the top-left corner: x from -1..1 to 0..w,
            // and y flipped because clip space points up.
            return glm::vec2((v.position.x + 1.0f) * w / 2.0f, (1.0f - v.position.y) * h / 2.0f);
        };
        // Both offsets are counted from the end of the list, which works because the crosshair is
        // the last thing drawn in a fight. Anything drawn after it would shift these indices.
        const std::size_t bars = s.ui.size() - 24;
        const std::size_t outlines = s.ui.size() - 48;
        for (std::size_t k = 0; k < 4; ++k) {
            const Vertex& b0 = s.ui[bars + 6 * k];
            // Vertices 0 and 2 of a square are opposite corners, top-left and bottom-right, so
            // their difference is its size.
            const Vertex& b1 = s.ui[bars + 6 * k + 2];
            const Vertex& o0 = s.ui[outlines + 6 * k];
            const Vertex& o1 = s.ui[outlines + 6 * k + 2];
            EXPECT_EQ(b0.color, HUD_CYAN);
            EXPECT_EQ(o0.color, OUTLINE);
            glm::vec2 size = pixel(b1) - pixel(b0);
            // The bars lie in two directions, so the longer side is compared and not a fixed axis.
            // At scale 2 a bar is 14 x 2 px.
            EXPECT_NEAR(std::max(size.x, size.y), 7.0f * scale, 0.01f);
            EXPECT_NEAR(std::min(size.x, size.y), 1.0f * scale, 0.01f);
            // The outline reaches one pixel beyond the bar at either scale: unlike the bar, it
            // does not grow with the window.
            EXPECT_NEAR(pixel(o0).x, pixel(b0).x - 1.0f, 0.01f);
            EXPECT_NEAR(pixel(o1).y, pixel(b1).y + 1.0f, 0.01f);
        }
        // The left bar starts 12 units left of the cursor.
        EXPECT_NEAR(pixel(s.ui[bars]).x, w / 2.0f - 12.0f * scale, 0.01f);
    }
}

// Same window, cursor and view as hud(), with an overlay added, so a difference between the two
// frames comes from the overlay.
Scene hud_with(const game::Game& g, bool paused, const Overlay& overlay) {
    Scene s;
    add_hud(s, g, view_of(g), paused, W, H, W / 2.0f, H / 2.0f, RaceView{}, &overlay);
    return s;
}

TEST(HudRecordsLine, ShortPathsWholeLongOnesCutAtTheStart) {
    // A short path is not altered at all, so the line is just the prefix and the path.
    EXPECT_EQ(records_line("~/.local/share/ossuvane/records-v1.txt"), "RECORDS IN ~/.local/share/ossuvane/records-v1.txt");
    const std::string deep = "/srv/" + std::string(120, 'd') + "/ossuvane/records-v1.txt";
    const std::string cut = records_line(deep);
    // The limit counts the prefix and the dots too, and a cut line uses it in full. The end of the
    // path is what stays, since it names the file.
    EXPECT_EQ(code_point_count(cut), RECORDS_LINE_LENGTH);
    EXPECT_TRUE(cut.starts_with("RECORDS IN ...")) << cut;
    EXPECT_TRUE(cut.ends_with("/ossuvane/records-v1.txt")) << cut;
    // Multi-byte letters are cut whole, never in the middle of one.
    std::string wide = "/home/";
    // Each of these letters is two bytes in UTF-8. A cut made by bytes could leave half a letter
    // after the dots, which the starts_with check below would catch.
    for (int k = 0; k < 30; ++k) wide += "\u00e9";  // the cut falls among these
    wide += std::string(40, 'a') + "/records-v1.txt";
    const std::string cut_wide = records_line(wide);
    EXPECT_EQ(code_point_count(cut_wide), RECORDS_LINE_LENGTH);
    EXPECT_TRUE(cut_wide.ends_with("/records-v1.txt"));
    EXPECT_TRUE(cut_wide.starts_with("RECORDS IN ...\u00e9")) << cut_wide;
}

// The title and pause cards say where the records are; the victory and
// defeat cards, a fight and a run that keeps no records do not.
TEST(HudRecordsLine, UnderTheTitleAndPauseCardsOnly) {
    constexpr glm::vec4 DIM{0.4f, 0.56f, 0.6f, 1.0f};
    const std::string file = "~/.local/share/ossuvane/records-v1.txt";
    const std::string line = records_line(file);
    Overlay overlay;
    overlay.records_file = file;
    using game::Phase;
    const struct {
        Phase phase;
        bool paused;
        bool shown;
    } cases[] = {
        {Phase::Title, false, true}, {Phase::Fight, true, true}, {Phase::Fight, false, false},
        {Phase::Won, false, false},  {Phase::Lost, false, false},
    };
    for (const auto& c : cases) {
        game::Game g = game::Game::for_level(1);
        g.run.phase = c.phase;
        const Scene s = hud_with(g, c.paused, overlay);
        const auto at = find_text(s, line, DIM, 1.1f);
        EXPECT_EQ(at.has_value(), c.shown) << int(c.phase) << " " << c.paused;
        if (at) {
            // The line is aligned with the card's own text, so it moves left with the pause card:
            // 345 on the title and 46 when paused.
            EXPECT_NEAR(at->x, (c.paused ? 16.0f : (W - 650.0f) / 2.0f) + 30.0f, 0.51f);
            EXPECT_NEAR(at->y, 0.58f * H + 157.0f, 0.51f);
        }
        EXPECT_EQ(s.missing_glyphs, 0u) << "lower case, '~', '_', ':' and '.' are all in the font";
    }
    game::Game title = game::Game::for_level(1);
    const Scene without = hud_with(title, false, Overlay{});
    EXPECT_FALSE(find_text(without, line, DIM, 1.1f));
    // Compares the amount of geometry, so an overlay that is present but empty must not leave even
    // a backing square behind.
    EXPECT_EQ(hud(title).ui.size(), without.ui.size()) << "no overlay draws what no records draw";
    // A Windows path brings in the drive colon and the backslash, which have to be in the font as
    // well.
    overlay.records_file = "C:\\ossuvane_data/records-v1.txt";
    EXPECT_EQ(hud_with(title, false, overlay).missing_glyphs, 0u);
}

TEST(HudVersion, InTheTitleCardsCornerOnly) {
    constexpr glm::vec4 DIM{0.4f, 0.56f, 0.6f, 1.0f};
    const std::string version = "ossuvane 1.0.0";
    Overlay overlay;
    overlay.version = version;
    using game::Phase;
    const struct {
        Phase phase;
        bool paused;
        bool shown;
    } cases[] = {
        {Phase::Title, false, true}, {Phase::Title, true, false}, {Phase::Fight, true, false},
        {Phase::Won, false, false},  {Phase::Lost, false, false},
    };
    for (const auto& c : cases) {
        game::Game g = game::Game::for_level(1);
        g.run.phase = c.phase;
        const auto at = find_text(hud_with(g, c.paused, overlay), version, DIM, 1.1f);
        EXPECT_EQ(at.has_value(), c.shown) << int(c.phase) << " " << c.paused;
        if (at) {
            // The version is set flush right, 30 px inside the card's right edge at 965. Its 14
            // characters at size 1.1 are 92.4 px wide, so it starts at 935 - 92.4 = 842.6.
            const float right = (W - 650.0f) / 2.0f + 620.0f;
            EXPECT_NEAR(at->x, right - 6.0f * 1.1f * static_cast<float>(version.size()), 0.51f);
            // In the card's bottom room, under its last line.
            EXPECT_GT(at->y, 0.58f * H + 50.0f);
            EXPECT_LT(at->y + 7.0f * 1.1f, H);
        }
    }
}

TEST(HudScreenshot, SavedNoticeForTheFramesItIsAskedFor) {
    Overlay overlay;
    overlay.screenshot_saved = true;
    for (const game::Game& g : {fight(0), game::Game::for_level(2)}) {
        const Scene s = hud_with(g, false, overlay);
        const auto at = find_text(s, "SCREENSHOT SAVED", HUD_WHITE, 1.6f);
        ASSERT_TRUE(at);
        // Half the width of the 16 characters is added to the left edge to get the middle of the
        // notice.
        EXPECT_NEAR(at->x + 6.0f * 1.6f * 16.0f / 2.0f, W / 2.0f, 1.0f) << "centred";
        // The same game without the flag shows no notice, so it comes from the overlay of that
        // frame alone and its duration is up to the caller.
        EXPECT_FALSE(find_text(hud(g), "SCREENSHOT SAVED", HUD_WHITE, 1.6f));
    }
}

}  // namespace
}  // namespace scene

namespace scene {
namespace {

// The memory is handed over as a pointer to const, so drawing reads it without advancing it. Only
// see() does that, and it has to be called once per frame before the frame is drawn.
Scene hud_remembering(const game::Game& g, const HudMemory& memory) {
    Overlay overlay;
    overlay.memory = &memory;
    Scene s;
    add_hud(s, g, view_of(g), false, W, H, W / 2.0f, H / 2.0f, RaceView{}, &overlay);
    return s;
}

// The rules flash "CHAIN BROKEN" on every hurt; the display shows it only
// when there was a chain on screen to break.
TEST(HudBanner, ChainBrokenOnlyWhenAChainWasShown) {
    // Standing still on the first level: the first hurt comes with no chain.
    game::Game idle = fight(0);
    for (int i = 0; i < 1668; ++i) idle.update(game::Input{}, game::DT);  // 13.9 s
    // These three hold the test's premise in place: the rules did raise the banner, it is still
    // running, and no chain is left. Without them the absence below could simply mean that no hurt
    // had happened yet.
    ASSERT_EQ(idle.display.banner, "CHAIN BROKEN");
    ASSERT_GT(idle.display.banner_time, 0.0f);
    ASSERT_EQ(idle.score.chain, 0u);
    EXPECT_FALSE(find_text(hud(idle), "CHAIN BROKEN", HUD_ORANGE, 2.0f)) << "a single frame with no chain ever";

    // Frame by frame: a chain of two broken by a hurt, then a hurt with none.
    game::Game g = fight(0);
    HudMemory memory;
    g.score.chain = 2;
    g.score.max_chain = 2;
    // The memory has to see the frame with the chain before the hurt, because afterwards the game
    // no longer tells how long the chain was.
    memory.see(g);
    g.hurt(5.0f);
    memory.see(g);
    EXPECT_TRUE(find_text(hud_remembering(g, memory), "CHAIN BROKEN", HUD_ORANGE, 2.0f));
    // By now the previous frame's chain is 0 as well. The banner must stay all the same, so the
    // decision is made when the banner begins and kept while it runs.
    g.display.banner_time = 0.5f;  // later frames of the same banner keep it
    memory.see(g);
    EXPECT_TRUE(find_text(hud_remembering(g, memory), "CHAIN BROKEN", HUD_ORANGE, 2.0f));
    // Cleared so that the next hurt counts at once and does not fall into the protected time after
    // the last one.
    g.player.invulnerable = 0.0f;
    g.hurt(5.0f);  // the chain shown the frame before was 0
    memory.see(g);
    // The text is the same as before, so the words alone cannot tell this banner from the last.
    // The game still carries it, and only the display leaves it out.
    EXPECT_EQ(g.display.banner, "CHAIN BROKEN");
    EXPECT_FALSE(find_text(hud_remembering(g, memory), "CHAIN BROKEN", HUD_ORANGE, 2.0f));
    // Another banner in between does not carry the decision over.
    g.flash_banner("AIRBORNE HIT");
    g.score.chain = 4;
    memory.see(g);
    g.player.invulnerable = 0.0f;
    g.hurt(5.0f);
    memory.see(g);
    EXPECT_TRUE(find_text(hud_remembering(g, memory), "CHAIN BROKEN", HUD_ORANGE, 2.0f));
}

// The magnet's "get closer" is said on every press that finds nothing, also
// while it holds something: the display keeps it back while something is held.
TEST(HudMessage, NoGetCloserWhileSomethingIsHeld) {
    game::Game g = fight(0);
    g.say("GET CLOSER TO METAL - MAGNET RANGE 10M");
    EXPECT_TRUE(find_text(hud(g), g.display.message, HUD_ORANGE, 1.4f));
    g.player.held = 0;
    // Nothing was said in between: the message is still in the game state, and holding a prop is
    // what hides it.
    EXPECT_FALSE(find_text(hud(g), g.display.message, HUD_ORANGE, 1.4f));
    g.say("SHELL CAUGHT - RETURN IT BEFORE IT OVERHEATS");
    EXPECT_TRUE(find_text(hud(g), g.display.message, HUD_ORANGE, 1.4f)) << "other messages stay";
}

}  // namespace
}  // namespace scene

namespace scene {
namespace {

// The options panel, heading to help line, leaves the status panel and its
// score line uncovered and stays in the window.
TEST(HudOptions, PanelKeepsClearOfTheStatusPanel) {
    const glm::vec2 sizes[] = {{1280, 720}, {1440, 900}, {1920, 1080}, {1024, 768}, {800, 600}, {640, 480}};
    for (glm::vec2 size : sizes) {
        const float u = ui_scale(size.x, size.y);
        const OptionsLayout l = options_layout(size.x, size.y);
        const float top = l.y - 70.0f * u;
        const float bottom = l.y + l.row_height * static_cast<float>(l.visible_rows) + 60.0f * u;
        // Clear to the right of the status panel or clear below it is enough. At 640 x 480 the
        // scale is 0.7, and 253.4 + 392 = 645.4 px would not fit side by side, so there the panel
        // has to go below.
        const bool apart = l.x >= 362.0f * u || top >= 134.0f * u;
        EXPECT_TRUE(apart) << size.x << "x" << size.y << ": panel at " << l.x << "," << top;
        EXPECT_GE(l.x, 0.0f);
        EXPECT_LE(l.x + l.width, size.x);
        EXPECT_GE(top, 0.0f);
        EXPECT_LE(bottom, size.y) << size.x << "x" << size.y;
        EXPECT_GE(l.visible_rows, 8u) << size.x << "x" << size.y;
        EXPECT_GE(l.width, 560.0f * u);
    }
}

// A replay's bottom bar names the replay's keys, and its label reads white
// on a dark band rather than on the scene.
TEST(HudReplay, BarNamesTheReplaysKeysAndTheLabelHasABand) {
    game::Game g = fight(1);
    Overlay overlay;
    overlay.replay_label = "REPLAY 1X PAUSED";
    Scene s;
    // The paused argument stays false although the label says PAUSED: a paused replay is only a
    // label in the overlay and brings up no pause card.
    add_hud(s, g, view_of(g), false, W, H, W / 2.0f, H / 2.0f, RaceView{}, &overlay);
    EXPECT_FALSE(find_text(s, "WASD MOVE  MOUSE LOOK  HOLD LMB LIFT / RELEASE THROW", HUD_WHITE, 1.55f));
    EXPECT_TRUE(find_text(s, "SPACE PAUSE  LEFT / RIGHT SLOWER / FASTER  R START OVER", HUD_WHITE, 1.55f));
    EXPECT_TRUE(find_text(s, "ESC QUIT", glm::vec4(0.4f, 0.56f, 0.6f, 1.0f), 1.2f));
    const auto label = find_text(s, "REPLAY 1X PAUSED", HUD_WHITE, 2.0f);
    ASSERT_TRUE(label);
    // The label's backing is the first opaque dark quad enclosing it.
    bool backed = false;
    // Walks the list square by square and takes corners 0 and 2 for the extent. This relies on
    // squares being six vertices each throughout the frame.
    for (std::size_t i = 0; i + 6 <= s.ui.size() && !backed; i += 6) {
        const Vertex& a = s.ui[i];
        const Vertex& b = s.ui[i + 2];
        const float x0 = (a.position.x + 1.0f) * W / 2.0f;
        const float y0 = (1.0f - a.position.y) * H / 2.0f;
        const float x1 = (b.position.x + 1.0f) * W / 2.0f;
        const float y1 = (1.0f - b.position.y) * H / 2.0f;
        const glm::vec4 c = a.color;
        // The opacity limit of 0.9 rules out the text shadows at 0.8 and the crosshair outlines at
        // 0.75. The square must reach past the whole label, 16 characters of 12 px and 14 px high,
        // so one behind a part of it does not count.
        backed = c.a > 0.9f && c.r + c.g + c.b < 0.1f && x0 < label->x && y0 < label->y &&
                 x1 > label->x + 16.0f * 12.0f && y1 > label->y + 14.0f;
    }
    EXPECT_TRUE(backed);

    // With this flag the key in the corner leads back to the card instead of quitting, so its
    // wording changes.
    overlay.replay_returns_to_card = true;
    Scene back;
    add_hud(back, g, view_of(g), false, W, H, W / 2.0f, H / 2.0f, RaceView{}, &overlay);
    EXPECT_TRUE(find_text(back, "ESC / V BACK TO THE CARD", glm::vec4(0.4f, 0.56f, 0.6f, 1.0f), 1.2f));
}

}  // namespace
}  // namespace scene

namespace scene {
namespace {

// The defeat card's recap stands under the card and the line under it (the
// video export's), never over that line.
TEST(HudCard, TheRecapStandsUnderTheLineUnderTheCard) {
    game::Game lost = game::Game::for_level(0);
    lost.run.phase = game::Phase::Lost;
    // The overlay only points to the guidance, so the guidance has to stay alive until the frame
    // is drawn.
    Guidance guidance;
    guidance.recap = {"HIT BY SHELLS X4", "FURTHEST: NO ARMOUR BROKEN IN 32.8S", "TIP: TAP LMB"};
    Overlay overlay;
    overlay.guidance = &guidance;
    overlay.video_export = "X EXPORT VIDEO";
    const Scene s = hud_with(lost, false, overlay);
    const auto video = find_text(s, "X EXPORT VIDEO", HUD_WHITE, 1.1f);
    const auto recap = find_text(s, "HIT BY SHELLS X4", HUD_WHITE, 1.15f);
    ASSERT_TRUE(video);
    ASSERT_TRUE(recap);
    EXPECT_GT(recap->y, video->y + 7.0f * 1.1f + 7.0f) << "the recap's first line clears the video line and its band";
}

// The assisted tag stands under the status panel, and under the card where
// a large card covers that place: never over the card.
TEST(HudCard, TheAssistedTagKeepsOffTheCard) {
    game::Game lost = game::Game::for_level(0);
    lost.run.phase = game::Phase::Lost;
    Guidance guidance;
    guidance.assisted = true;
    guidance.recap = {"HIT BY SHELLS X4", "FURTHEST: NO ARMOUR BROKEN IN 32.8S", "TIP: TAP LMB"};
    // The overlay's own scale enlarges the card while the window stays the same. Scale 2 is the
    // case where the card reaches the tag's usual place under the status panel.
    for (const float scale : {1.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        Overlay overlay;
        overlay.guidance = &guidance;
        overlay.hud_scale = scale;
        const Scene s = hud_with(lost, false, overlay);
        const std::optional<glm::vec2> tag = find_text(s, "ASSISTED", HUD_ORANGE, 1.4f * scale);
        ASSERT_TRUE(tag);
        const float tag_w = 6.0f * 1.4f * scale * 8.0f;
        const float tag_h = 7.0f * 1.4f * scale;
        // The arguments must match those hud_with draws with, or the panels would belong to
        // another frame than the tag.
        const HudLayout layout = hud_layout(lost, view_of(lost), false, W, H, W / 2.0f, H / 2.0f, RaceView{}, &overlay);
        // With no panels the loop below would have nothing to check and the test would pass
        // without testing anything.
        ASSERT_FALSE(layout.panels.empty());
        for (const Area& p : layout.panels) {
            const bool meets = tag->x < p.x + p.width && p.x < tag->x + tag_w && tag->y < p.y + p.height && p.y < tag->y + tag_h;
            EXPECT_FALSE(meets) << "over the card's panel at " << p.x << "," << p.y;
        }
    }
}

}  // namespace
}  // namespace scene
