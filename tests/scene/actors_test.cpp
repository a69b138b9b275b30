// Actors and effects: strike marks, props, the magnet link, shockwaves and
// the first-person magnet.
#include <gtest/gtest.h>

#include <cmath>
#include <glm/geometric.hpp>

#include "game/game.h"
#include "game/math.h"
#include "scene/palette.h"
#include "scene/stages.h"
#include "world_test_util.h"

namespace {

using game::Game;
using scene::Scene;
using scene_test::count_color;

using scene_test::RING;
using scene_test::STRUT;
using scene_test::BEVELLED_BOX;

// Vertices carry no name of the object they came from, so the tests below find a piece by its
// exact colour. A change to one of these colours in the scene must be made here too, or the counts
// drop to zero.
constexpr glm::vec4 PLATE_STEEL{0.25f, 0.36f, 0.39f, 0.0f};
constexpr glm::vec4 THROW_TRAIL{1.0f, 0.43f, 0.05f, 2.0f};
constexpr glm::vec4 MAGNET_TETHER{0.05f, 0.6f, 1.0f, 2.0f};

// Nothing else is added to the scene, so the first strike's vertices start at index 0 and the
// tests can address its parts by offset.
Scene strikes_only(const Game& g) {
    Scene s;
    scene::add_strike_marks(s, g);
    return s;
}

// The camera matters here: the first-person magnet and the cull of near sparks depend on it, while
// strike marks alone need none.
Scene actors_only(const Game& g, const scene::Camera& cam) {
    Scene s;
    scene::add_actors(s, g, cam);
    return s;
}

scene::Camera overview(const Game& g) { return scene::Camera::create(g, "side", 16.0f / 9.0f); }

// The largest horizontal distance from p of the vertices in [first, last).
float reach(const Scene& s, std::size_t first, std::size_t last, glm::vec3 p) {
    // Height is ignored, and an empty range gives 0.
    float r = 0.0f;
    for (std::size_t i = first; i < last; ++i) {
        const glm::vec3 v = s.world[i].position;
        r = std::max(r, std::hypot(v.x - p.x, v.z - p.z));
    }
    return r;
}

// The radius of the strut whose vertices start at `first`: the distance from
// its bottom cap's centre to that cap's first rim point.
float strut_radius(const Scene& s, std::size_t first) {
    // Offsets 6 and 7 rest on the order in which a strut emits its vertices. Reordering them
    // breaks this measure even if the strut still looks the same.
    return game::distance(s.world[first + 7].position, s.world[first + 6].position);
}

TEST(StrikeMarks, FillRingClosesOnTheTarget) {
    struct Case {
        float age;
        float fill_radius;
    };
    // The fill grows by 2 m per second up to the outer ring's 3.2 m: 0.4 s gives 0.8 m, 1.6 s
    // gives the full 3.2 m, and 2.5 s stays there instead of reaching 5 m.
    const Case cases[] = {{0.4f, 0.8f}, {0.8f, 1.6f}, {1.6f, 3.2f}, {2.5f, 3.2f}};
    const glm::vec3 mark{4.0f, 0.0f, -6.0f};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.age);
        Game g = Game::for_level(0);
        g.objects.strikes.push_back(game::Strike{mark, c.age, false});
        const Scene s = strikes_only(g);
        // Two rings make up the whole mark on this level: the outer one first, at a fixed radius,
        // then the fill. The two ranges measured below rely on that order.
        ASSERT_EQ(s.world.size(), 2 * RING);
        EXPECT_NEAR(reach(s, 0, RING, mark), 3.2f, 1e-4f);
        EXPECT_NEAR(reach(s, RING, 2 * RING, mark), c.fill_radius, 1e-4f);
    }
}

TEST(StrikeMarks, PortDebrisFallsAndRestsAboveTheMark) {
    struct Case {
        float age;
        bool struck;
        float first_slab_height;
    };
    // The heights fit a 22 m drop scaled by the square of the time left out of 1.6 s. At 0.8 s
    // half is left, so 22 * 0.25 + 0.08 = 5.58 m. At 1.6 s the slab stops at 0.58 m, not 0.08 m.
    // The last row would still be about 3.17 m up by that curve, so it shows that the struck flag
    // overrides the age.
    const Case cases[] = {
        {0.0f, false, 22.0f + 0.08f},
        {0.8f, false, 22.0f * 0.25f + 0.08f},
        {1.6f, false, 0.58f},
        {1.0f, true, 0.58f},  // once struck the debris rests whatever its age
    };
    const glm::vec3 mark{-3.0f, 0.0f, 2.0f};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.age);
        Game g = Game::for_level(3);
        g.objects.strikes.push_back(game::Strike{mark, c.age, c.struck});
        const Scene s = strikes_only(g);
        // The debris is three slabs that follow the two rings, so the first slab starts at 2 *
        // RING.
        ASSERT_EQ(s.world.size(), 2 * RING + 3 * BEVELLED_BOX);
        // The mean of a box's vertices is its centre however the box is turned, so the slab's
        // tumbling does not disturb the heights expected above.
        glm::vec3 centre(0.0f);
        for (std::size_t i = 2 * RING; i < 2 * RING + BEVELLED_BOX; ++i)
            centre += s.world[i].position;
        centre /= static_cast<float>(BEVELLED_BOX);
        EXPECT_NEAR(centre.y - mark.y, c.first_slab_height, 1e-3f);
        EXPECT_NEAR(centre.z - mark.z, 1.0f, 1e-3f);  // cos(0)
    }
}

TEST(StrikeMarks, LightningComesDownWhenStruckAndThins) {
    Game g = Game::for_level(2);
    // At 1.2 s the strike has not landed, so the mark is its two rings with no bolt.
    g.objects.strikes.push_back(game::Strike{{0.0f, 0.0f, 0.0f}, 1.2f, false});
    EXPECT_EQ(strikes_only(g).world.size(), 2 * RING);

    struct Case {
        float age;
        float radius;
    };
    // The bolt is thickest as it lands and half a second later has a fifth of that radius: 0.11 m
    // down to 0.022 m.
    const Case cases[] = {{1.6f, 0.11f}, {2.1f, 0.022f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.age);
        // The strike is replaced, not added, so each case still builds one mark and the vertex
        // count below holds.
        g.objects.strikes[0] = game::Strike{{0.0f, 0.0f, 0.0f}, c.age, true};
        const Scene s = strikes_only(g);
        // A bolt is 14 struts placed after the rings. Measuring the first and the last shows that
        // the whole length thins together, without a taper.
        ASSERT_EQ(s.world.size(), 2 * RING + 14 * STRUT);
        EXPECT_NEAR(strut_radius(s, 2 * RING), c.radius, 1e-5f);
        EXPECT_NEAR(strut_radius(s, 2 * RING + 13 * STRUT), c.radius, 1e-5f);
    }
}

TEST(Props, ShellsGlowCyanOnlyAfterAPerfectCatch) {
    game::Prop shell;
    shell.kind = game::PropKind::Shell;
    // The limit is strict: a charge of exactly 1 keeps the orange glow, and the very next float
    // above it turns the shell cyan.
    shell.charge = 1.0f;
    EXPECT_EQ(scene::prop_color(shell), glm::vec4(1.0f, 0.21f, 0.025f, 3.0f));
    shell.charge = std::nextafter(1.0f, 2.0f);
    EXPECT_EQ(scene::prop_color(shell), glm::vec4(0.15f, 0.8f, 1.0f, 4.0f));
}

TEST(Props, PiecesTumbleOnlyAboveOneMetre) {
    Game g = Game::for_level(0);
    g.objects.props[4].spin = 0.7f;
    // Exactly 1 m still counts as lying low, so only the turn about the vertical applies. One
    // float higher, a roll of 0.6 times the spin joins it: 0.6 * 0.7 = 0.42 rad about z.
    g.objects.props[4].pos.y = 1.0f;
    EXPECT_EQ(scene::prop_rotation(g, 4), scene::rot_y(0.7f));
    g.objects.props[4].pos.y = std::nextafter(1.0f, 2.0f);
    EXPECT_EQ(scene::prop_rotation(g, 4), scene::rot_y(0.7f) * scene::rot_z(0.6f * 0.7f));

    // A held plate is carried upright as a shield along the facing.
    g.player.held = 3;
    g.player.facing = {1.0f, 0.0f, 0.0f};
    const glm::quat shield = scene::prop_rotation(g, 3);
    const glm::vec3 up = shield * glm::vec3(0.0f, 1.0f, 0.0f);
    // The plate's own up axis leans 1.2 rad (about 69 degrees) from the vertical towards the
    // facing, here +x: sin 1.2 is about 0.93 along x and cos 1.2 about 0.36 along y.
    EXPECT_NEAR(up.x, std::sin(1.2f), 1e-5f);
    EXPECT_NEAR(up.y, std::cos(1.2f), 1e-5f);
}

TEST(Props, BridgePlatesBelongToTheHarbour) {
    Game g = Game::for_level(3);
    const scene::Camera cam = overview(g);
    // Counted before any slot is filled, as the baseline for the difference below.
    const std::size_t plates = count_color(actors_only(g, cam).world, PLATE_STEEL);
    g.port.bridges[0] = 0;  // prop 0 is a plate
    g.port.bridges[1] = 3;
    // A plate that fills a bridge slot is no longer drawn as a loose prop in this colour, so two
    // filled slots remove two boxes. The counts are unsigned: if the number rose instead, the
    // difference would wrap to a huge value and still fail.
    EXPECT_EQ(plates - count_color(actors_only(g, cam).world, PLATE_STEEL), 2 * BEVELLED_BOX);
    // On other levels the slots mean nothing.
    Game other = Game::for_level(0);
    // The baseline is taken before the slot is set. The same assignment that hid a plate in the
    // harbour must change nothing here.
    const std::size_t all = count_color(actors_only(other, cam).world, PLATE_STEEL);
    other.port.bridges[0] = 0;
    EXPECT_EQ(count_color(actors_only(other, cam).world, PLATE_STEEL), all);
}

TEST(Props, LinkAndTrailsFollowTheState) {
    Game g = Game::for_level(0);
    g.objects.props[1].flying = true;
    // A zero velocity has no direction to normalise, so a plain division by its length would put
    // NaN into the trail's vertices.
    g.objects.props[1].vel = glm::vec3(0.0f);  // at rest: a zero-length trail, still finite
    g.player.held = 2;
    g.player.hold_time = 1.5f;
    const scene::Camera fps = scene::Camera::first_person(g, 3.1415927f, 0.0f, 16.0f / 9.0f);
    const Scene s = actors_only(g, fps);
    EXPECT_EQ(count_color(s.world, THROW_TRAIL), STRUT);
    EXPECT_EQ(count_color(s.world, MAGNET_TETHER), 2 * STRUT);  // one from each emitter
    // The index of the first bad vertex equals the list's size when there is none, which is how
    // every finiteness check here reads.
    EXPECT_EQ(scene_test::first_non_finite(s.world), s.world.size());

    // The hold time is still 1.5 s, so the link must follow the held prop and not the timer.
    g.player.held.reset();
    EXPECT_EQ(count_color(actors_only(g, fps).world, MAGNET_TETHER), 0u);
    // Far from the player there is no first-person magnet at all.
    g.player.held = 2;
    EXPECT_EQ(count_color(actors_only(g, overview(g)).world, MAGNET_TETHER), 0u);
}

TEST(Shockwaves, BandAndRingGrowAtThirteenMetresPerSecond) {
    constexpr glm::vec4 SHOCK_BAND{1.0f, 0.16f, 0.015f, 1.3f};
    const glm::vec3 centre{2.0f, 0.0f, -1.0f};
    // Age 0 is the degenerate case: the band has no radius, yet must keep its full vertex count
    // and stay finite.
    for (float age : {0.0f, 0.5f}) {
        SCOPED_TRACE(age);
        Game g = Game::for_level(0);
        g.objects.rings.push_back(game::Ring{centre, age, false});
        const Scene s = actors_only(g, overview(g));
        // The band is 80 segments of two triangles each, 480 vertices at either age, so it grows
        // by stretching and not by gaining segments.
        EXPECT_EQ(count_color(s.world, SHOCK_BAND), 80u * 6u);
        float r = 0.0f;
        float top = 0.0f;
        for (const scene::Vertex& v : s.world) {
            if (v.color != SHOCK_BAND) continue;
            r = std::max(r, std::hypot(v.position.x - centre.x, v.position.z - centre.z));
            top = std::max(top, v.position.y);
        }
        // At 0.5 s the band has reached 13 * 0.5 = 6.5 m. Its height stays 0.38 m at both ages.
        EXPECT_NEAR(r, 13.0f * age, 1e-4f);
        EXPECT_NEAR(top, 0.38f, 1e-6f);
        EXPECT_EQ(scene_test::first_non_finite(s.world), s.world.size());
    }
}

TEST(FirstPersonMagnet, ViewFrameIsUnitAndFiniteInEveryDirection) {
    const Game g = Game::for_level(0);
    // Looking straight up or down is parallel to the world's vertical, and the zero look has no
    // direction at all. A cross product with the vertical vanishes in each of these, so the frame
    // needs a fallback axis.
    const glm::vec3 looks[] = {
        {0.0f, 0.0f, -1.0f}, {0.0f, 1.0f, 0.0f},  {0.0f, -1.0f, 0.0f},
        {0.0f, 0.0f, 0.0f},  {0.3f, -0.2f, 0.9f},
    };
    for (const glm::vec3& look : looks) {
        SCOPED_TRACE(testing::Message() << look.x << " " << look.y << " " << look.z);
        scene::Camera cam = scene::Camera::first_person(g, 0.0f, 0.0f, 1.5f);
        // The target is overwritten after the camera is made because no yaw and pitch would give a
        // zero look.
        cam.look_at = cam.eye + look;
        const scene::ViewFrame f = scene::view_frame(g, cam);
        for (const glm::vec3& axis : {f.forward, f.right, f.up}) {
            EXPECT_NEAR(game::length(axis), 1.0f, 1e-5f);
        }
        EXPECT_NEAR(glm::dot(f.forward, f.right), 0.0f, 1e-5f);
        EXPECT_NEAR(glm::dot(f.forward, f.up), 0.0f, 1e-5f);
    }
}

// The housings keep their top face up the screen and their sides level
// across a full turn at every pitch: the magnet never rolls.
TEST(FirstPersonMagnet, HousingsNeverRollAcrossAFullTurn) {
    constexpr glm::vec4 MAGNET_HOUSING{0.055f, 0.085f, 0.1f, 0.0f};
    const Game g = Game::for_level(0);
    for (float pitch : {-0.6f, 0.0f, 0.34f, 0.9f}) {
        for (int step = 0; step < 72; ++step) {
            // Steps of 5 degrees: step 18 is 90 degrees, and step 72 would repeat step 0.
            const float yaw = 6.2831855f * static_cast<float>(step) / 72.0f;
            SCOPED_TRACE(testing::Message() << "yaw " << yaw << " pitch " << pitch);
            const scene::Camera cam = scene::Camera::first_person(g, yaw, pitch, 16.0f / 9.0f);
            const scene::ViewFrame f = scene::view_frame(g, cam);
            const Scene s = actors_only(g, cam);
            // -1 is the lowest dot product two unit vectors can have, so any housing face raises
            // it. A face pointing exactly along the axis brings it to 1.
            float up = -1.0f;    // the face normal closest to the camera's up
            float side = -1.0f;  // ... and to its right
            std::size_t faces = 0;
            for (const scene::Vertex& v : s.world) {
                if (v.color != MAGNET_HOUSING) continue;
                ++faces;
                up = std::max(up, glm::dot(v.normal, f.up));
                side = std::max(side, glm::dot(v.normal, f.right));
            }
            // Both housings must have been found, otherwise the maxima below would come from one
            // box or from none.
            ASSERT_EQ(faces, 2u * scene_test::PLAIN_BOX);
            // A roll of 1 degree would leave cos(1 deg) = 0.99985.
            EXPECT_GT(up, 0.99999f);
            EXPECT_GT(side, 0.99999f);
            // A level right axis has no vertical part, whatever the pitch.
            EXPECT_NEAR(f.right.y, 0.0f, 1e-6f);
        }
    }
}

// Sparks closer than a metre to the player's eye are left out of the
// first-person view only; farther ones and every overview keep them all.
TEST(Sparks, NoneWithinAMetreOfTheEyeInFirstPerson) {
    constexpr glm::vec3 SPARK{1.0f, 0.8f, 0.2f};
    Game g = Game::for_level(0);
    const scene::Camera fps = scene::Camera::first_person(g, 3.1415927f, 0.0f, 16.0f / 9.0f);
    const glm::vec3 ahead = game::unit_or_zero(fps.look_at - fps.eye);
    struct Case {
        float distance;
        bool drawn;
    };
    // The distances bracket the 1 m limit closely, from a spark in the eye itself to one well
    // clear of it.
    const Case cases[] = {{0.0f, false}, {0.5f, false}, {0.99f, false}, {1.01f, true}, {3.0f, true}};
    for (const Case& c : cases) {
        game::Particle p;
        p.pos = fps.eye + c.distance * ahead;
        p.life = 0.5f;
        p.size = 0.2f;
        p.color = SPARK;
        // The sparks pile up in one game, so the counts below are for all cases together and not
        // for one at a time.
        g.effects.particles.push_back(p);
    }
    // The hurt burst's own place: 0.85 m below the eye.
    game::Particle under;
    under.pos = fps.eye - glm::vec3(0.0f, 0.85f, 0.0f);
    under.life = 0.5f;
    under.size = 0.2f;
    under.color = SPARK;
    g.effects.particles.push_back(under);
    const glm::vec4 lit{SPARK, 1.0f};
    // Each spark is one plain box, so dividing by its vertex count turns vertices into sparks. Of
    // the six pushed, only those at 1.01 m and 3 m remain.
    const std::size_t drawn = count_color(actors_only(g, fps).world, lit) / scene_test::PLAIN_BOX;
    EXPECT_EQ(drawn, 2u);
    for (const Scene& s : {actors_only(g, overview(g)), actors_only(g, scene::Camera::create(g, "top", 1.5f))}) {
        EXPECT_EQ(count_color(s.world, lit) / scene_test::PLAIN_BOX, g.effects.particles.size());
    }
    // Nothing drawn at all sits within a metre of the eye, bar the magnet.
    const Scene s = actors_only(g, fps);
    for (const scene::Vertex& v : s.world) {
        if (v.color != lit) continue;
        // A spark's corners can lie nearer than its centre, so the bound allows its size of 0.2 m:
        // the one centred at 1.01 m may have vertices inside 1 m.
        EXPECT_GE(game::distance(v.position, fps.eye), 1.0f - 0.2f);
    }
}

}  // namespace
