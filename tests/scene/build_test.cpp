// The assembled frame: reproducible byte for byte, finite through whole
// pilot runs, camera-independent in the world, and each level's own
// elements present only on that level.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "game/game.h"
#include "pilots/pilot.h"
#include "scene/palette.h"
#include "scene/stages.h"
#include "world_test_util.h"

namespace {

using game::Game;
using scene::Scene;
using scene_test::build_first_person;
using scene_test::build_overview;
using scene_test::count_color;
using scene_test::first_non_finite;
using scene_test::same_bytes;

// The renderer's two vertex buffers hold this many vertices.
constexpr std::size_t WORLD_CAPACITY = 838860;
// Both limits count vertices, not bytes, and the pilot runs below compare them directly with the
// list sizes.
constexpr std::size_t UI_CAPACITY = 209715;

// Plays `seconds` of a level with the scripted pilot.
Game advance(std::size_t level, float seconds) {
    // The level is begun even for zero seconds, so the result differs from a bare for_level, which
    // has not been started.
    Game g = Game::for_level(level);
    g.begin();
    app::Pilot pilot;
    // There are 120 steps to a second, so 12 s is 1440 steps. The loop ends sooner if the fight
    // does, and the game returned may then be past it.
    const int steps = static_cast<int>(seconds * 120.0f);
    for (int i = 0; i < steps && g.run.phase == game::Phase::Fight; ++i) {
        game::Input in = pilot.input(g, game::DT);
        g.update(in, game::DT);
    }
    return g;
}

TEST(SceneBuild, SameGameBuildsByteIdenticalLists) {
    for (std::size_t level = 0; level < 4; ++level) {
        SCOPED_TRACE(level);
        for (float seconds : {0.0f, 25.0f}) {
            // Zero seconds takes the level before it is begun, so the test covers both an
            // unstarted game and one well into play.
            Game g = seconds > 0.0f ? advance(level, seconds) : Game::for_level(level);
            // Building from a separate copy shows that the lists depend on the game's values and
            // not on which object holds them. The copy also serves as the untouched original for
            // the last check.
            const Game copy = g;
            Scene a = build_first_person(g);
            Scene b = build_first_person(copy);
            EXPECT_TRUE(same_bytes(a.world, b.world));
            EXPECT_TRUE(same_bytes(a.ui, b.ui));
            EXPECT_FALSE(a.world.empty());
            EXPECT_FALSE(a.ui.empty());
            EXPECT_EQ(g, copy) << "building a frame must not change the game";
        }
    }
}

// The window keeps one scene and rebuilds into it: whatever it held before,
// bigger or smaller, paused or not, the rebuild is exactly a fresh build, and
// once it has held the busiest frame its lists never move again.
TEST(SceneBuild, RebuildIntoAKeptSceneMatchesAFreshBuild) {
    struct Frame {
        Game game;
        bool paused;
    };
    std::vector<Frame> frames;
    for (std::size_t level = 0; level < 4; ++level) {
        // Three frames per level: unstarted, 12 s into play, and that same moment paused, which
        // makes twelve in all.
        frames.push_back({Game::for_level(level), false});
        frames.push_back({advance(level, 12.0f), false});
        frames.push_back({advance(level, 12.0f), true});
    }
    // The port in mid-fight holds the most vertices; start small to make the
    // kept lists grow during the run.
    std::rotate(frames.begin(), frames.begin() + 1, frames.end());
    // Declared outside the passes so that its storage survives from frame to frame. The first pass
    // lets the lists grow, and the second must find them large enough.
    Scene kept;
    for (int pass = 0; pass < 2; ++pass) {
        // Taken anew at the start of each pass but compared only in the second. During the first
        // pass the lists may still reallocate, so those addresses would not hold.
        const scene::Vertex* world_data = kept.world.data();
        const scene::Vertex* ui_data = kept.ui.data();
        for (std::size_t i = 0; i < frames.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "pass " << pass << " frame " << i);
            const Game& g = frames[i].game;
            const scene::Camera cam =
                scene::Camera::first_person(g, 3.1415927f, 0.34f, 1440.0f / 900.0f);
            const Scene fresh =
                Scene::build(g, cam, frames[i].paused, 1440.0f, 900.0f, 720.0f, 450.0f);
            kept.rebuild(g, cam, frames[i].paused, 1440.0f, 900.0f, 720.0f, 450.0f);
            // Sizes are asserted first, so a mismatch stops the test with both counts shown before
            // the bytes are compared.
            ASSERT_EQ(kept.world.size(), fresh.world.size());
            ASSERT_EQ(kept.ui.size(), fresh.ui.size());
            EXPECT_TRUE(same_bytes(kept.world, fresh.world));
            EXPECT_TRUE(same_bytes(kept.ui, fresh.ui));
            if (pass == 1) {
                // Equal addresses mean the vector was refilled within its capacity. Assigning a
                // freshly built scene to it would give the same vertices but fail here.
                EXPECT_EQ(kept.world.data(), world_data) << "the world list moved";
                EXPECT_EQ(kept.ui.data(), ui_data) << "the on-screen list moved";
            }
        }
    }
}

// The tour's view: the eye looks at the pilot's aim point.
Scene build_looking_at(const Game& g, glm::vec3 aim) {
    // The eye is 1.85 m above the player's position, so the direction is taken from there and not
    // from the feet.
    const glm::vec3 d = aim - (g.player.pos + glm::vec3(0.0f, 1.85f, 0.0f));
    // Yaw runs from +z towards +x: an aim along +z gives 0, one along +x gives a quarter turn. If
    // the aim is at the eye, atan2(0, 0) gives 0 for both angles.
    const float yaw = std::atan2(d.x, d.z);
    // The clamp at 1.55 rad stays just short of a right angle (about 1.571), so the view never
    // becomes exactly vertical.
    const float pitch =
        std::clamp(std::atan2(d.y, std::sqrt(d.x * d.x + d.z * d.z)), -1.55f, 1.55f);
    return build_first_person(g, yaw, pitch);
}

TEST(SceneBuild, PilotRunsNeverEmitANonFiniteVertex) {
    constexpr int SAMPLE_EVERY = 60;  // steps, half a second
    // At two samples a second, 220 samples cover about 110 s of play, which bounds a run whose
    // fight does not end.
    constexpr int SAMPLES = 220;
    for (std::size_t level = 0; level < 4; ++level) {
        SCOPED_TRACE(level);
        Game g = Game::for_level(level);
        g.begin();
        app::Pilot pilot;
        int built = 0;
        for (int step = 0; built < SAMPLES; ++step) {
            // The input is asked for before the frame is built because its aim sets the view. The
            // same input then drives the update, so picture and step agree.
            game::Input in = pilot.input(g, game::DT);
            // Once the fight is over a frame is built whatever the step count, so the closing
            // state is checked too before the loop breaks.
            if (step % SAMPLE_EVERY == 0 || g.run.phase != game::Phase::Fight) {
                Scene s = build_looking_at(g, in.aim);
                ++built;
                ASSERT_EQ(first_non_finite(s.world), s.world.size())
                    << "world vertex at clock " << g.run.clock;
                ASSERT_EQ(first_non_finite(s.ui), s.ui.size()) << "ui vertex at clock " << g.run.clock;
                // The lists are drawn as triangles, so a remainder would mean an incomplete one.
                ASSERT_EQ(s.world.size() % 3, 0u);
                ASSERT_EQ(s.ui.size() % 3, 0u);
                ASSERT_LE(s.world.size(), WORLD_CAPACITY);
                ASSERT_LE(s.ui.size(), UI_CAPACITY);
            }
            if (g.run.phase != game::Phase::Fight) break;
            g.update(in, game::DT);
        }
        // Guards against a run that ends almost at once and checks next to nothing: without the
        // closing frame, 20 samples take 19 * 60 = 1140 steps, or 9.5 s.
        EXPECT_GE(built, 20);
    }
}

TEST(SceneBuild, DegenerateDirectionsStayFinite) {
    Game g = Game::for_level(0);
    g.begin();
    // The player's chest exactly at the cannon mount.
    g.player.pos = g.weak_point(game::CANNON_NODE) - glm::vec3(0.0f, 1.0f, 0.0f);
    // A thrown prop and a shell at rest.
    g.objects.props[2].flying = true;
    g.objects.props[2].vel = glm::vec3(0.0f);
    // The bolt has no velocity, the ring below has no radius yet, and the dash has no facing. Each
    // leaves a zero vector or a zero size where the builder may want a direction.
    g.objects.bolts.push_back(game::Bolt{{3.0f, 2.0f, 3.0f}, glm::vec3(0.0f)});
    g.objects.rings.push_back(game::Ring{{0.0f, 0.0f, 0.0f}, 0.0f, false});
    g.player.dash_time = 0.1f;
    g.player.facing = glm::vec3(0.0f);

    const char* failures[] = {"straight up", "straight down", "no line of sight"};
    // In the first two the view is parallel to the vertical axis, and in the third the eye and its
    // target coincide.
    const glm::vec3 looks[] = {{0.0f, 1.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(failures[i]);
        scene::Camera cam = scene::Camera::first_person(g, 0.0f, 0.0f, 16.0f / 9.0f);
        cam.look_at = cam.eye + looks[i];
        Scene s = Scene::build(g, cam, false, 1280.0f, 720.0f, 640.0f, 360.0f);
        EXPECT_EQ(first_non_finite(s.world), s.world.size());
    }
}

TEST(SceneBuild, OverviewCamerasSeeTheSameWorld) {
    for (std::size_t level = 0; level < 4; ++level) {
        SCOPED_TRACE(level);
        const Game g = advance(level, 12.0f);
        Scene side = build_overview(g, "side");
        Scene top = build_overview(g, "top");
        // Two overview cameras must give identical bytes, so neither the camera's place nor its
        // angle may leak into the world list.
        EXPECT_TRUE(same_bytes(side.world, top.world));
    }
}

TEST(SceneBuild, TheFirstPersonMagnetIsOnlyInThePlayersView) {
    const Game g = Game::for_level(0);
    Scene fps = build_first_person(g);
    Scene side = build_overview(g, "side");
    // The magnet is appended last to the world list; everything before it is the same.
    ASSERT_GT(fps.world.size(), side.world.size());
    // The range walked is the overview's, so the first-person list must be at least as long. The
    // assertion above ensures that before it is read.
    EXPECT_TRUE(std::equal(side.world.begin(), side.world.end(), fps.world.begin(),
                           [](const scene::Vertex& a, const scene::Vertex& b) {
                               // Comparing bytes is stricter than comparing floats: 0.0 and -0.0
                               // count as different.
                               return std::memcmp(&a, &b, sizeof a) == 0;
                           }));
}

TEST(SceneBuild, GroundIsWaterExceptInTheFoundry) {
    struct Case {
        std::size_t level;
        float ground_material;
        bool any_water;
    };
    // The colour's fourth component tells the surfaces apart: about -1 is water and below -1.5 is
    // paving, while the foundry's ground has a positive 0.7. Paving is expected on all four
    // levels.
    const Case cases[] = {{0, -1.0f, true}, {1, 0.7f, false}, {2, -1.0f, true}, {3, -1.0f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        Scene s = build_overview(Game::for_level(c.level));
        ASSERT_FALSE(s.world.empty());
        EXPECT_EQ(s.world.front().color.a, c.ground_material);  // the ground comes first
        const bool water = std::any_of(s.world.begin(), s.world.end(), [](const scene::Vertex& v) {
            return v.color.a > -1.5f && v.color.a < -0.5f;
        });
        EXPECT_EQ(water, c.any_water);
        const bool paved = std::any_of(s.world.begin(), s.world.end(),
                                       [](const scene::Vertex& v) { return v.color.a < -1.5f; });
        EXPECT_TRUE(paved);
    }
}

TEST(SceneBuild, EachLevelShowsOnlyItsOwnScenery) {
    // Each piece of scenery is recognised by a colour that must not appear on the other levels.
    // Reusing one of these colours elsewhere fails the test even if the scenery itself is right.
    struct Signature {
        const char* name;
        glm::vec4 color;
        std::size_t level;
        std::size_t vertices;  // 0: any positive count
    };
    // The counts are exact, so changing how many pieces a level has, or how finely they are cut,
    // means changing them here. Cylinders take 12 vertices per segment: 16 segments make 192, six
    // make 72.
    const Signature signatures[] = {
        // 36 bevelled building bodies of 132 vertices.
        {"flooded buildings", {0.07f, 0.105f, 0.13f, 0.0f}, 0, 36 * 132},
        // The foundry accent lights 8 crowns (16-segment cylinders) and 32 vents (bevelled boxes).
        {"furnace glow", {1.0f, 0.22f, 0.025f, 2.5f}, 1, 8 * 192 + 32 * 36 + 10 * 960},
        // 12 six-sided tower shafts.
        {"citadel towers", {0.17f, 0.19f, 0.29f, 0.0f}, 2, 12 * 72},
        {"crane paint", {0.66f, 0.29f, 0.055f, 0.0f}, 3, 0},
    };
    for (std::size_t level = 0; level < 4; ++level) {
        Scene s = build_overview(Game::for_level(level));
        for (const Signature& sig : signatures) {
            SCOPED_TRACE(testing::Message() << sig.name << " on level " << level);
            const std::size_t n = count_color(s.world, sig.color);
            if (sig.level != level) {
                EXPECT_EQ(n, 0u);
            } else if (sig.vertices) {
                EXPECT_EQ(n, sig.vertices);
            } else {
                EXPECT_GT(n, 0u);
            }
        }
    }
}

TEST(SceneBuild, StrikeMarksAppearWithStrikes) {
    constexpr glm::vec4 STRIKE_TARGET{0.65f, 0.25f, 1.0f, 3.0f};
    Game g = Game::for_level(2);
    EXPECT_EQ(count_color(build_overview(g).world, STRIKE_TARGET), 0u);
    g.objects.strikes.push_back(game::Strike{{5.0f, 0.0f, 5.0f}, 0.5f, false});
    g.objects.strikes.push_back(game::Strike{{-5.0f, 0.0f, 5.0f}, 1.7f, true});
    // Both marks count the same whether waiting or struck, 576 vertices in all. The lightning of
    // the struck one must therefore not use this colour.
    EXPECT_EQ(count_color(build_overview(g).world, STRIKE_TARGET), 2u * 288u);
}

TEST(SceneBuild, ALevelIndexOutsideTheTableIsRefused) {
    Game g = Game::for_level(0);
    g.run.level = game::LEVEL_COUNT;  // one past the last row
    // The camera comes from a separate valid game and is made outside the expectation, so the
    // exception can only come from building the scene.
    scene::Camera cam = scene::Camera::create(Game::for_level(0), "side", 16.0f / 9.0f);
    EXPECT_THROW(Scene::build(g, cam, false, 1280.0f, 720.0f, 640.0f, 360.0f), std::out_of_range);
}

}  // namespace
