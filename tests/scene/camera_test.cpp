/*
 * Checks the camera in two halves: where views are placed and how points project, then what a
 * cursor ray picks. The aim tests set up a game, build a camera, project a known point with
 * screen() and feed that pixel, sometimes shifted, back into aim(), so both directions must agree
 * on the same width, height and aspect. The results pin an order of preference: a live weak point
 * near the cursor, then a prop along the ray, then the ground or a default point in the air. Only
 * a weak point fills in target; the other outcomes set just the point.
 */
#include <cmath>
#include <functional>
#include <vector>
#include <optional>
#include <string>

#include <glm/ext/scalar_constants.hpp>
#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "game/game.h"
#include "scene/camera.h"

namespace scene {
// Named: the unity build compiles this file together with others that have helpers of the same names.
namespace camera_test {

constexpr float W = 1280.0f;
constexpr float H = 720.0f;
constexpr float DEG = glm::pi<float>() / 180.0f;

// Returns clip coordinates before the perspective divide, so callers that want depth must divide z
// by w themselves, while tests of w or of relative scale can read the raw values.
glm::vec4 clip_of(const Camera& c, glm::vec3 p) { return c.vp() * glm::vec4(p, 1.0f); }

TEST(Camera, FirstPersonSitsAboveTheFeetAndWidensOnDash) {
    game::Game g = game::Game::for_level(0);
    g.player.pos = {3.0f, 1.0f, 5.0f};
    Camera c = Camera::first_person(g, 0.0f, 0.0f, 1.6f);
    // The eye is 1.85 above the player's position: 1 + 1.85 = 2.85.
    EXPECT_EQ(c.eye, glm::vec3(3.0f, 2.85f, 5.0f));
    EXPECT_NEAR(glm::length(c.look_at - c.eye - glm::vec3(0, 0, 1)), 0.0f, 1e-6f) << "yaw 0 looks +Z";
    EXPECT_FLOAT_EQ(c.fov_y, 72.0f * DEG);
    EXPECT_EQ(c.aspect, 1.6f);

    g.player.dash_time = 0.23f;
    Camera dash = Camera::first_person(g, glm::pi<float>(), 0.5f, 1.6f);
    // The widening is proportional to the dash time left in this case: 0.23 * 38 = 8.74 degrees.
    // Dividing by DEG turns the radian difference back into degrees.
    EXPECT_NEAR((dash.fov_y - c.fov_y) / DEG, 8.74f, 1e-3f);
    glm::vec3 f = dash.look_at - dash.eye;
    // The view direction has unit length, so a pitch of 0.5 leaves a horizontal part of cos(0.5),
    // about 0.878. With yaw pi, z is therefore near -0.878, and the bound of -0.8 leaves room for
    // that.
    EXPECT_LT(f.z, -0.8f) << "yaw pi looks -Z";
    EXPECT_NEAR(f.y, std::sin(0.5f), 1e-6f) << "positive pitch looks up";

    // Shake moves the eye only in x and y.
    g.display.shake = 1.0f;
    g.run.clock = 0.3f;
    Camera shaken = Camera::first_person(g, 0.0f, 0.0f, 1.6f);
    EXPECT_EQ(shaken.eye.z, 5.0f);
    EXPECT_NE(shaken.eye.x, 3.0f);
}

TEST(Camera, NamedViews) {
    game::Game g = game::Game::for_level(0);
    g.player.pos = {10.0f, 0.0f, 20.0f};
    const glm::vec3 look(1.2f, 6.0f, 1.6f);
    struct Case {
        std::optional<std::string> name;
        std::optional<glm::vec3> eye;  // nothing: the first-person view
    };
    // Names are matched case-sensitively, and a name that is not recognised, even an empty one,
    // falls back to the (33, 33, 48) offset. A missing name is different: it gives first person,
    // like "fps". The top view keeps a 0.1 offset in z because a view straight down would be
    // parallel to the up axis and leave the camera's right direction undefined.
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {"fps", std::nullopt},
        {"top", look + glm::vec3(0, 75, 0.1f)},
        {"rear", look + glm::vec3(0, 20, -60)},
        {"side", look + glm::vec3(60, 20, 0)},
        {"front", look + glm::vec3(0, 20, 60)},
        {"Top", look + glm::vec3(33, 33, 48)},
        {"", look + glm::vec3(33, 33, 48)},
        {"orbit", look + glm::vec3(33, 33, 48)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.value_or("<none>"));
        // The view borrows the string held in the cases array, which outlives the call to
        // create().
        std::optional<std::string_view> name;
        if (c.name) name = *c.name;
        Camera cam = Camera::create(g, name, 1.5f);
        EXPECT_EQ(cam.aspect, 1.5f);
        if (!c.eye) {
            // The named first-person view has fixed angles, yaw pi and pitch 0.34. Both cameras
            // come from the same inputs, so the comparisons below can be exact instead of
            // approximate.
            Camera fps = Camera::first_person(g, glm::pi<float>(), 0.34f, 1.5f);
            EXPECT_EQ(cam.eye, fps.eye);
            EXPECT_EQ(cam.look_at, fps.look_at);
            EXPECT_EQ(cam.fov_y, fps.fov_y);
            continue;
        }
        EXPECT_NEAR(glm::length(cam.look_at - look), 0.0f, 1e-5f);
        EXPECT_NEAR(glm::length(cam.eye - *c.eye), 0.0f, 1e-4f);
        EXPECT_FLOAT_EQ(cam.fov_y, 52.0f * DEG);
    }
}

TEST(Camera, ProjectionMapsDepthToZeroOne) {
    Camera c{{0, 2, 0}, {0, 2, -1}, 2.0f, 60.0f * DEG};
    // The eye is at z = 0 looking down -Z, so a point at z = -NEAR_PLANE lies on the near plane
    // and must get depth 0. The usual OpenGL range would give -1 here.
    glm::vec4 n = clip_of(c, {0, 2, -NEAR_PLANE});
    glm::vec4 f = clip_of(c, {0, 2, -FAR_PLANE});
    EXPECT_NEAR(n.z / n.w, 0.0f, 1e-5f);
    EXPECT_NEAR(f.z / f.w, 1.0f, 1e-5f);
    // The look-at point is the centre of the screen; up is up, right is right.
    glm::vec2 centre = c.screen({0, 2, -10}, W, H);
    EXPECT_NEAR(centre.x, W / 2.0f, 1e-3f);
    EXPECT_NEAR(centre.y, H / 2.0f, 1e-3f);
    glm::vec2 up_right = c.screen({1, 3, -10}, W, H);
    EXPECT_GT(up_right.x, W / 2.0f);
    // Pixel y grows downward, so a point above the centre has the smaller y.
    EXPECT_LT(up_right.y, H / 2.0f);
    // Aspect divides the horizontal scale only.
    glm::vec4 p = clip_of(c, {1, 1 + 2, -10});
    // The point is 1 right of and 1 above the eye axis. With a 60 degree field of view the
    // vertical scale is 1 / tan(30°), about 1.732, so clip.y is 1.732 and clip.x, divided by the
    // aspect of 2, is 0.866.
    EXPECT_NEAR(p.x * 2.0f, p.y, 1e-5f);
}

TEST(Camera, VisibleHasATenPercentMargin) {
    // Looking down -Z from the origin: clip.w is the distance in front.
    Camera c{{0, 0, 0}, {0, 0, -1}, 1.0f, 90.0f * DEG};
    // With fov 90 and aspect 1, clip.x = x and clip.y = y (up to rounding).
    struct Case {
        glm::vec3 p;
        bool visible;
    };
    // The side limit is 1.1 * clip.w. At 5 m in front that is 5.5, so 5.4 is still visible and 5.6
    // is not. A point also needs clip.w above 0.1, which rejects everything behind the eye.
    const Case cases[] = {
        {{0, 0, -5}, true},
        {{5.4f, 0, -5}, true},    // 8 % beyond the right edge
        {{5.6f, 0, -5}, false},   // 12 % beyond
        {{0, -5.4f, -5}, true},
        {{0, 5.6f, -5}, false},
        {{0, 0, 5}, false},       // behind the eye
        {{0, 0, -0.1f}, false},   // on the plane clip.w = 0.1
        {{0, 0, -0.1001f}, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.p.x << " " << k.p.y << " " << k.p.z);
        EXPECT_EQ(c.visible(k.p), k.visible);
    }
    // Confirms that the -0.1 case above really sits at the depth limit, so its result shows that
    // the limit itself counts as not visible.
    EXPECT_FLOAT_EQ(clip_of(c, {0, 0, -0.1f}).w, 0.1f);
}

// A game with nothing to pick: no props, every weak point alive.
game::Game empty_game(std::size_t level) {
    game::Game g = game::Game::for_level(level);
    // A prop on the ray would replace the ground or default point, so tests that expect those
    // points must start without props.
    g.objects.props.clear();
    return g;
}

// Distances run from the near plane, hence the added NEAR_PLANE. A ray that meets the ground gives
// the hit, but no farther than 60 m out. A level, rising or barely falling ray gives the 50 m
// default: at a slope of 0.02 the ground would be 3 / 0.02 = 150 m away, while at 0.04 it is 75 m
// and the 60 m cap applies.
TEST(Aim, GroundPointOrFiftyMetresOut) {
    game::Game g = empty_game(0);
    struct Case {
        std::string what;
        glm::vec3 look;
        glm::vec3 point;
    };
    const glm::vec3 eye(0, 3, 40);  // well away from the giant's weak points
    const Case cases[] = {
        {"down onto the ground", {0, 0, 37}, {0, 0, 37}},
        {"level", {0, 3, 39}, eye + (50 + NEAR_PLANE) * glm::vec3(0, 0, -1)},
        {"up", {0, 4, 39}, eye + (50 + NEAR_PLANE) * glm::normalize(glm::vec3(0, 1, -1))},
        {"barely down", {0, 2.98f, 39}, eye + (50 + NEAR_PLANE) * glm::normalize(glm::vec3(0, -0.02f, -1))},
        // The ground is 75 m away, so the point stops 60 m out, in the air.
        {"shallow", {0, 2.96f, 39}, eye + (60 + NEAR_PLANE) * glm::normalize(glm::vec3(0, -0.04f, -1))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Camera cam{eye, c.look, W / H, 1.2f};
        Aim a = cam.aim(g, W / 2.0f, H / 2.0f, W, H);
        EXPECT_FALSE(a.target);
        // At 50 m an angle error of only 0.0004 rad shifts the point by 0.02, so the tolerance is
        // wider than in the projection tests.
        EXPECT_NEAR(glm::length(a.point - c.point), 0.0f, 0.02f)
            << a.point.x << " " << a.point.y << " " << a.point.z;
    }
}

// Looking at weak point w from 5 m in front of it (toward +Z).
Camera facing_weak_point(const game::Game& g, std::size_t w, float distance = 5.0f) {
    // Because the camera looks straight at the weak point, it projects to the middle of the
    // screen, and distance alone decides how large its pick radius is.
    glm::vec3 p = g.weak_point(w);
    return Camera{p + glm::vec3(0, 0, distance), p, W / H, 72.0f * DEG};
}

TEST(Aim, WeakPointWithinFiftyPixels) {
    game::Game g = empty_game(0);
    Camera cam = facing_weak_point(g, game::LEG_NODE);
    glm::vec2 s = cam.screen(g.weak_point(game::LEG_NODE), W, H);
    struct Case {
        float offset;  // pixels right of the weak point
        bool taken;
    };
    const Case cases[] = {{0.0f, true}, {30.0f, true}, {49.0f, true}, {50.5f, false}, {80.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        Aim a = cam.aim(g, s.x + c.offset, s.y, W, H);
        EXPECT_EQ(a.target.has_value(), c.taken);
        if (c.taken) {
            EXPECT_EQ(*a.target, game::LEG_NODE);
            // The point snaps to the weak point itself, not to where the ray passes, so it is
            // exact even with the cursor 49 pixels off.
            EXPECT_EQ(a.point, g.weak_point(game::LEG_NODE));
        }
    }
    // Exactly 50 pixels is not taken.
    float x = s.x + 50.0f;
    while (std::sqrt((s.x - x) * (s.x - x)) > 50.0f) x = std::nextafter(x, 0.0f);
    while (std::sqrt((s.x - x) * (s.x - x)) < 50.0f) x = std::nextafter(x, 2000.0f);
    // Adding 50 to s.x can round, so the loops above step x one float at a time until the computed
    // distance is exactly 50. If no such float exists the test must stop here, since the next
    // check would no longer be about the boundary.
    ASSERT_EQ(std::sqrt((s.x - x) * (s.x - x)), 50.0f);
    EXPECT_FALSE(cam.aim(g, x, s.y, W, H).target);
}

TEST(Aim, PickRadiusShrinksWithDistanceButNotBelowEighteen) {
    game::Game g = empty_game(0);
    // From 60 m the radius formula gives about 7 pixels: clamped to 18.
    Camera cam = facing_weak_point(g, game::CANNON_NODE, 60.0f);
    glm::vec2 s = cam.screen(g.weak_point(game::CANNON_NODE), W, H);
    // Offsets of 17 and 19 bracket the 18 pixel minimum.
    EXPECT_TRUE(cam.aim(g, s.x + 17.0f, s.y, W, H).target);
    EXPECT_FALSE(cam.aim(g, s.x + 19.0f, s.y, W, H).target);
}

TEST(Aim, DeadAndOffLevelWeakPointsAreNeverPicked) {
    struct Case {
        std::string what;
        std::size_t level;
        std::size_t aimed;
        std::function<void(game::Game&)> change;
        std::optional<std::size_t> target;
    };
    // Zero and negative health both count as dead. The gravity node can be picked on level 3 but
    // not on level 0, even when aimed at directly. An empty result also requires that no other
    // live weak point lies within reach of the cursor.
    const Case cases[] = {
        {"live leg", 0, game::LEG_NODE, [](game::Game&) {}, game::LEG_NODE},
        {"dead leg", 0, game::LEG_NODE, [](game::Game& g) { g.giant.hp[0] = 0.0f; }, std::nullopt},
        {"live core", 1, game::CORE, [](game::Game&) {}, game::CORE},
        {"dead core", 1, game::CORE, [](game::Game& g) { g.giant.hp[2] = -3.0f; }, std::nullopt},
        {"gravity node on the port", 3, game::GRAVITY_NODE, [](game::Game&) {}, game::GRAVITY_NODE},
        {"gravity node destroyed", 3, game::GRAVITY_NODE, [](game::Game& g) { g.giant.hp[game::GRAVITY_NODE] = 0.0f; },
         std::nullopt},
        {"gravity node elsewhere", 0, game::GRAVITY_NODE, [](game::Game&) {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        game::Game g = empty_game(c.level);
        // Applied before the camera is placed, so camera, projection and pick all see the same
        // changed game.
        c.change(g);
        Camera cam = facing_weak_point(g, c.aimed);
        glm::vec2 s = cam.screen(g.weak_point(c.aimed), W, H);
        EXPECT_EQ(cam.aim(g, s.x, s.y, W, H).target, c.target);
    }
}

TEST(Aim, LaterWeakPointWinsOnlyWhenStrictlyCloser) {
    game::Game g = empty_game(0);
    // Look past the core toward the cannon so the two overlap on screen.
    glm::vec3 cannon = g.weak_point(game::CANNON_NODE);
    glm::vec3 core = g.weak_point(game::CORE);
    // The eye goes 6 m from the core on the side away from the cannon. Without the 0.4 lift, eye,
    // core and cannon would be on one line and share a pixel, leaving nothing to compare.
    glm::vec3 eye = core + 6.0f * glm::normalize(core - cannon) + glm::vec3(0, 0.4f, 0);
    Camera cam{eye, core, W / H, 72.0f * DEG};
    glm::vec2 a = cam.screen(cannon, W, H);
    glm::vec2 b = cam.screen(core, W, H);
    // Keeps the cursor cases clear of rounding: at 0.4 of a 10 pixel gap the cannon is 4 pixels
    // away and the core 6. Both are candidates, so distance has to decide.
    ASSERT_GT(glm::length(a - b), 10.0f);
    ASSERT_LT(glm::length(a - b), 28.0f);  // both within the far one's pick radius
    struct Case {
        float along;  // from the cannon (0) to the core (1) on screen
        std::size_t target;
    };
    const Case cases[] = {{0.0f, game::CANNON_NODE}, {0.4f, game::CANNON_NODE}, {0.6f, game::CORE},
                          {1.0f, game::CORE}};
    for (const Case& c : cases) {
        glm::vec2 cursor = a + (b - a) * c.along;
        EXPECT_EQ(cam.aim(g, cursor.x, cursor.y, W, H).target, c.target) << c.along;
    }
}

game::Prop prop_at(glm::vec3 pos, game::PropKind kind) {
    game::Prop p;
    p.pos = pos;
    p.kind = kind;
    return p;
}

TEST(Aim, NearestPropAlongTheRay) {
    using game::PropKind;
    // Looking down -Z from (0, 1.5, 30), far from the giant.
    const Camera cam{{0, 1.5f, 30}, {0, 1.5f, 29}, W / H, 72.0f * DEG};
    struct Case {
        std::string what;
        std::vector<game::Prop> props;
        std::optional<std::size_t> held;
        std::optional<glm::vec3> point;  // nothing: the default point
    };
    // Nearest means distance along the ray, not closeness to it: the prop at z = 26 wins though it
    // is 0.5 to the side. Reach is 12 m from the near plane. How far off the ray a prop may be
    // depends on its kind: 1.5 m is accepted for a plate but not for scrap, and 1.15 m for a heart
    // but not for a shell. The point returned is the prop's own position.
    const Case cases[] = {
        {"on the ray", {prop_at({0, 1.5f, 25}, PropKind::Scrap)}, std::nullopt, glm::vec3(0, 1.5f, 25)},
        {"nearest wins",
         {prop_at({0, 1.5f, 22}, PropKind::Scrap), prop_at({0.5f, 1.5f, 26}, PropKind::Scrap),
          prop_at({0, 1.5f, 24}, PropKind::Scrap)},
         std::nullopt, glm::vec3(0.5f, 1.5f, 26)},
        {"held prop skipped",
         {prop_at({0, 1.5f, 27}, PropKind::Scrap), prop_at({0, 1.5f, 24}, PropKind::Scrap)}, 0,
         glm::vec3(0, 1.5f, 24)},
        {"behind the eye", {prop_at({0, 1.5f, 31}, PropKind::Scrap)}, std::nullopt, std::nullopt},
        {"beyond 12 m", {prop_at({0, 1.5f, 30 - 12.05f - NEAR_PLANE}, PropKind::Scrap)}, std::nullopt,
         std::nullopt},
        {"within 12 m", {prop_at({0, 1.5f, 30 - 11.9f - NEAR_PLANE}, PropKind::Scrap)}, std::nullopt,
         glm::vec3(0, 1.5f, 30 - 11.9f - NEAR_PLANE)},
        {"plate 1.5 m off the ray", {prop_at({1.5f, 1.5f, 25}, PropKind::Plate)}, std::nullopt,
         glm::vec3(1.5f, 1.5f, 25)},
        {"scrap 1.5 m off the ray", {prop_at({1.5f, 1.5f, 25}, PropKind::Scrap)}, std::nullopt,
         std::nullopt},
        {"heart 1.15 m off", {prop_at({1.15f, 1.5f, 25}, PropKind::Heart)}, std::nullopt,
         glm::vec3(1.15f, 1.5f, 25)},
        {"shell 1.15 m off", {prop_at({1.15f, 1.5f, 25}, PropKind::Shell)}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        game::Game g = empty_game(0);
        g.objects.props = c.props;
        // An index into props, so it has to refer to the list assigned just above.
        g.player.held = c.held;
        Aim a = cam.aim(g, W / 2.0f, H / 2.0f, W, H);
        EXPECT_FALSE(a.target);
        glm::vec3 expected = c.point.value_or(glm::vec3(0, 1.5f, 30 - 50 - NEAR_PLANE));
        EXPECT_NEAR(glm::length(a.point - expected), 0.0f, 1e-3f);
    }
}

TEST(Aim, WeakPointBeatsANearerProp) {
    game::Game g = empty_game(0);
    Camera cam = facing_weak_point(g, game::LEG_NODE, 8.0f);
    // Sits on the sight line, 4 m from the eye and well within the 12 m reach, so it would be
    // picked if weak points did not take precedence.
    g.objects.props = {prop_at(g.weak_point(game::LEG_NODE) + glm::vec3(0, 0, 4), game::PropKind::Plate)};
    glm::vec2 s = cam.screen(g.weak_point(game::LEG_NODE), W, H);
    Aim a = cam.aim(g, s.x, s.y, W, H);
    EXPECT_EQ(a.target, game::LEG_NODE);
    EXPECT_EQ(a.point, g.weak_point(game::LEG_NODE));
}

TEST(Aim, DegenerateTargetsStayFinite) {
    game::Game g = game::Game::for_level(0);
    const Camera cam = Camera::create(g, std::nullopt, 1.6f);
    struct Case {
        float cx, cy, w, h;
    };
    // A zero width or height makes pixel scaling divide by zero, and squaring a cursor coordinate
    // of 1e30 overflows a float. Only finiteness is required here, not a particular point.
    const Case cases[] = {{0, 0, 0, 0}, {640, 360, 0, 720}, {640, 360, 1280, 0}, {1e30f, -1e30f, 1280, 720}};
    for (const Case& c : cases) {
        Aim a = cam.aim(g, c.cx, c.cy, c.w, c.h);
        EXPECT_TRUE(std::isfinite(a.point.x) && std::isfinite(a.point.y) && std::isfinite(a.point.z))
            << c.w << "x" << c.h;
    }
}

}  // namespace camera_test
}  // namespace scene
