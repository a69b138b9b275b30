/*
 * Checks what a RaceView adds to a built Scene: a ghost mesh in a list of its own, split times
 * during play, a table beside the victory card and a label for a ghost out of sight. Tests start a
 * level, set the game's clock, phase or positions directly, build a scene and inspect its vertex
 * lists. HUD text exists there only as quads, so it is found by drawing the wanted string again
 * and searching for the same shape and colour. Expected positions are scaled by ui_scale, as the
 * HUD's own are.
 */
#include "scene/race.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "game/game.h"
#include "scene/camera.h"
#include "scene/hud.h"
#include "scene/palette.h"
#include "scene/scene.h"

namespace scene {
// Named: the unity build compiles this file together with others that have helpers of the same names.
namespace race_test {

constexpr float W = 1280.0f;
constexpr float H = 720.0f;

game::Game fight(std::size_t level) {
    game::Game g = game::Game::for_level(level);
    g.begin();
    return g;
}

Camera first_person(const game::Game& g) { return Camera::first_person(g, 3.1415927f, 0.34f, W / H); }

Scene build(const game::Game& g, const RaceView& race, bool paused = false) {
    return Scene::build(g, first_person(g), paused, W, H, W / 2.0f, H / 2.0f, race);
}

// The comparison is bitwise, so it is stricter than ==: 0.0 and -0.0 count as different. Sizes are
// compared first, which keeps memcmp inside both buffers.
bool same_bytes(const std::vector<Vertex>& a, const std::vector<Vertex>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(Vertex)) == 0;
}

// The top-left pixel where `text` was drawn in `color` at font pixel `size`.
std::optional<glm::vec2> find_text(const Scene& s, std::string_view text, glm::vec4 color,
                                   float size) {
    // The string is drawn at pixel (0, 0) as a pattern, and the search looks for the same vertices
    // shifted by one constant offset. Text without lit pixels gives no pattern and is reported as
    // not found.
    Scene ref;
    ref.text(text, color, 0.0f, 0.0f, size, W, H);
    const std::vector<Vertex>& r = ref.ui;
    if (r.empty() || s.ui.size() < r.size()) return std::nullopt;
    // Steps of 6 follow the quads, so whatever precedes the text in the list must also come in
    // sixes. The first match wins, and it may lie inside a longer string.
    for (std::size_t at = 0; at + r.size() <= s.ui.size(); at += 6) {
        glm::vec3 offset = s.ui[at].position - r[0].position;
        bool same = true;
        for (std::size_t i = 0; i < r.size() && same; ++i) {
            const Vertex& v = s.ui[at + i];
            // The colour must match exactly. Positions may differ by 1e-4 device units, which is
            // 0.064 pixels across a width of 1280.
            same = v.color == color && glm::length(v.position - r[i].position - offset) < 1e-4f;
        }
        // Device coordinates span 2 units across the screen with y pointing up, so half the screen
        // size converts to pixels and y changes sign: an offset of (1, -1) is pixel (640, 360).
        if (same) return glm::vec2(offset.x * W / 2.0f, -offset.y * H / 2.0f);
    }
    return std::nullopt;
}

TEST(SplitText, DeltaSignsAndColours) {
    const glm::vec4 green = split_delta_color(-1);
    const glm::vec4 red = split_delta_color(1);
    const glm::vec4 white = split_delta_color(0);
    EXPECT_GT(green.g, green.r);
    EXPECT_GT(red.r, red.g);
    EXPECT_EQ(white, HUD_WHITE);
    struct Case {
        std::int64_t ms;
        std::string text;
        glm::vec4 color;
    };
    // Times are in milliseconds and are rounded to hundredths, with halves going away from zero,
    // so 5 gives +0.01. The sign comes from the unrounded value, which is why -4 reads -0.00 in
    // green. The lowest 64-bit value is included because its magnitude does not fit the signed
    // type.
    const std::vector<Case> cases = {
        {-1240, "-1.24", green},   {800, "+0.80", red},     {0, "0.00", white},
        {-4, "-0.00", green},      {5, "+0.01", red},       {-65432, "-65.43", green},
        {123456789, "+123456.79", red},
        {std::numeric_limits<std::int64_t>::min(), "-9223372036854775.81", green},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(split_delta_text(c.ms), c.text) << c.ms;
        EXPECT_EQ(split_delta_color(c.ms), c.color) << c.ms;
    }
    EXPECT_EQ(split_time_text(19940), "19.94");
    EXPECT_EQ(split_time_text(0), "0.00");
    // Rounding carries into the whole seconds: 999.995 becomes 1000.00.
    EXPECT_EQ(split_time_text(999995), "1000.00");
    EXPECT_EQ(split_time_text(4294967295u), "4294967.30");
}

// A default RaceView must give the same bytes as leaving the argument out, so callers without a
// race see no change.
TEST(RaceScene, AnEmptyRaceChangesNothing) {
    const game::Game g = fight(0);
    const Scene plain = Scene::build(g, first_person(g), false, W, H, W / 2.0f, H / 2.0f);
    const Scene raced = build(g, RaceView{});
    EXPECT_TRUE(same_bytes(plain.world, raced.world));
    EXPECT_TRUE(same_bytes(plain.ui, raced.ui));
    EXPECT_TRUE(raced.ghost.empty());
}

TEST(RaceScene, TheGhostIsItsOwnListAroundItsPlayer) {
    const game::Game live = fight(0);
    game::Game best = fight(0);
    best.player.pos = glm::vec3(-6.0f, 0.0f, 9.0f);
    best.player.facing = glm::vec3(1.0f, 0.0f, 0.0f);
    RaceView race;
    // RaceView holds a plain pointer here, so best has to outlive the build.
    race.ghost = &best;
    const Scene plain = build(live, RaceView{});
    const Scene raced = build(live, race);
    EXPECT_TRUE(same_bytes(plain.world, raced.world)) << "the world list is the live game's alone";
    // Without this check the loop below would pass on an empty list.
    ASSERT_FALSE(raced.ghost.empty());
    EXPECT_EQ(raced.ghost.size() % 3, 0u);
    for (const Vertex& v : raced.ghost) {
        ASSERT_TRUE(std::isfinite(v.position.x) && std::isfinite(v.position.y) &&
                    std::isfinite(v.position.z));
        // The live player is over 10 units from this spot, so a ghost drawn around the wrong
        // player would fail.
        EXPECT_LT(glm::length(v.position - best.player.pos), 2.2f);
        EXPECT_GT(v.color.b, v.color.r) << "cool-tinted";
    }
}

TEST(RaceHud, TheSplitShowsUnderTheObjectiveForThreeSeconds) {
    game::Game g = fight(0);
    RaceView race;
    race.split = RaceView::Split{"MODULE 1", 6240, -1240};
    const float u = ui_scale(W, H);
    // The split was taken at 6240 ms and shows for three seconds from then, up to 9.24. These
    // clocks lie inside that window; the ones in the next loop fall just after it, long after it
    // and before the split.
    for (float clock : {6.24f, 7.0f, 9.2f}) {
        g.run.clock = clock;
        const Scene s = build(g, race);
        const auto at = find_text(s, "MODULE 1 6.24", HUD_WHITE, 1.4f * u);
        ASSERT_TRUE(at) << clock;
        EXPECT_FLOAT_EQ(at->x, W - 455.0f * u);
        EXPECT_GE(at->y, (32.0f + 7.0f * 1.55f) * u) << "below the objective line";
        EXPECT_GT(at->x, (22.0f + 340.0f) * u) << "clear of the status panel";
        const auto delta = find_text(s, "-1.24", split_delta_color(-1240), 1.4f * u);
        ASSERT_TRUE(delta);
        EXPECT_NEAR(delta->y, at->y, 0.01f);
        // The delta must clear the label: "MODULE 1 6.24" is 13 characters, each advancing 6 font
        // pixels of 1.4 * u.
        EXPECT_GT(delta->x, at->x + 13.0f * 6.0f * 1.4f * u - 0.01f);
    }
    for (float clock : {9.25f, 20.0f, 6.0f}) {
        g.run.clock = clock;
        EXPECT_FALSE(find_text(build(g, race), "MODULE 1 6.24", HUD_WHITE, 1.4f * u)) << clock;
    }
    // Behind: red plus; no best to compare with: the time alone.
    g.run.clock = 7.0f;
    race.split = RaceView::Split{"MODULE 1", 6240, 800};
    EXPECT_TRUE(find_text(build(g, race), "+0.80", split_delta_color(1), 1.4f * u));
    // An empty delta means there is no best to compare with, which is different from a delta of 0.
    race.split = RaceView::Split{"MODULE 1", 6240, std::nullopt};
    const Scene alone = build(g, race);
    EXPECT_TRUE(find_text(alone, "MODULE 1 6.24", HUD_WHITE, 1.4f * u));
    EXPECT_FALSE(find_text(alone, "+0.80", split_delta_color(1), 1.4f * u));
}

RaceView won_race() {
    RaceView race;
    // Each row holds a name, this run's time and the best time, in milliseconds. The table shows
    // the first minus the second: 6240 - 6900 reads -0.66, 16800 - 16800 reads 0.00 and 19940 -
    // 19100 reads +0.84. MODULE 2 has neither time.
    race.rows[0] = {"MODULE 1", 6240, 6900};
    race.rows[1] = {"MODULE 2", std::nullopt, std::nullopt};
    race.rows[2] = {"HEART FREE", 16800, 16800};
    race.rows[3] = {"BEACON", 19940, 19100};
    // Only the first row_count entries of rows are filled in, so this must change along with them.
    race.row_count = 4;
    race.sum_of_best = 18420;
    return race;
}

TEST(RaceHud, TheVictoryCardListsTheSplitsBesideTheBest) {
    game::Game g = fight(0);
    g.run.phase = game::Phase::Won;
    g.run.clock = 19.94f;
    const float u = ui_scale(W, H);
    const Scene s = build(g, won_race());
    const auto heading = find_text(s, "HEART SECURED", HUD_WHITE, 2.6f * u);
    const auto table = find_text(s, "SPLITS", HUD_WHITE, 1.6f * u);
    ASSERT_TRUE(heading && table);
    // The heading sits 30 * u inside a card 650 * u wide, so this expression is the card's right
    // edge.
    EXPECT_GT(table->x, heading->x + 650.0f * u - 30.0f * u) << "beside the card";
    EXPECT_LT(table->x + 312.0f * u, W) << "on screen";
    EXPECT_TRUE(find_text(s, "-0.66", split_delta_color(-1), 1.15f * u));
    EXPECT_TRUE(find_text(s, "0.00", split_delta_color(0), 1.15f * u));
    EXPECT_TRUE(find_text(s, "+0.84", split_delta_color(1), 1.15f * u));
    EXPECT_TRUE(find_text(s, "19.94", HUD_WHITE, 1.15f * u));
    EXPECT_TRUE(find_text(s, "SUM OF BEST 18.42", HUD_ORANGE, 1.3f * u));

    // The card alone keeps its place; no table when paused or lost.
    const Scene plain = build(g, RaceView{});
    const auto centred = find_text(plain, "HEART SECURED", HUD_WHITE, 2.6f * u);
    ASSERT_TRUE(centred);
    // With no table the card is centred: at a scale of 1 its left edge is (1280 - 650) / 2 = 315
    // and the heading starts at 345.
    EXPECT_FLOAT_EQ(centred->x, (W - 650.0f * u) / 2.0f + 30.0f * u);
    EXPECT_FALSE(find_text(build(g, won_race(), true), "SPLITS", HUD_WHITE, 1.6f * u));

    // The card offers V when the run just played can be watched.
    EXPECT_FALSE(find_text(s, "ENTER NEXT LEVEL / R RETRY / V WATCH", HUD_ORANGE, 1.8f * u));
    RaceView watchable = won_race();
    watchable.can_watch = true;
    EXPECT_TRUE(find_text(build(g, watchable), "ENTER NEXT LEVEL / R RETRY / V WATCH", HUD_ORANGE, 1.8f * u));
    // The race data stays the same and only the phase changes, so the phase alone must hide the
    // table.
    g.run.phase = game::Phase::Lost;
    EXPECT_FALSE(find_text(build(g, won_race()), "SPLITS", HUD_WHITE, 1.6f * u));
}

TEST(RaceHud, TheGhostIsLabelledWhenAheadAndOutOfSight) {
    const game::Game live = fight(0);  // looking along -Z from (0, 0, 18)
    const float u = ui_scale(W, H);
    // The search compares colours exactly, so these values must equal the ones the label is drawn
    // with.
    const glm::vec4 label_color{0.45f, 0.75f, 1.0f, 1.0f};
    struct Case {
        const char* name;
        glm::vec3 at;
        bool ahead;
        bool labelled;
    };
    // Both positions are 12 units from the player at z = 18, so the text sought is "BEST 12M" in
    // each case and only the direction and the ahead flag decide the outcome.
    const std::vector<Case> cases = {
        {"behind the player, ahead in the race", {0.0f, 0.0f, 30.0f}, true, true},
        {"in sight", {0.0f, 0.0f, 6.0f}, true, false},
        {"out of sight but not ahead", {0.0f, 0.0f, 30.0f}, false, false},
    };
    for (const Case& c : cases) {
        game::Game best = fight(0);
        best.player.pos = c.at;
        RaceView race;
        race.ghost = &best;
        race.ghost_ahead = c.ahead;
        const Scene s = build(live, race);
        // The cast drops the fraction, so the label is expected to show whole units rounded down.
        const std::string text = "BEST " + std::to_string(static_cast<int>(glm::length(c.at - live.player.pos))) + "M";
        EXPECT_EQ(find_text(s, text, label_color, 1.3f * u).has_value(), c.labelled) << c.name;
    }
}

}  // namespace race_test
}  // namespace scene
