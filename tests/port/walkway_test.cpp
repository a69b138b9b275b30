/*
 * Checks how the port's slabs hold up whoever stands on them, from the height of one slab to the
 * list a whole port state builds. Two fast paths, the box test inside a slab's height and the
 * boxes built over a list, are compared with the plain way of asking, over slabs and points shared
 * by several tests. Other tests take a fixture game, change a few of its fields and read the
 * resulting list, the support height or the hint text. List order matters throughout, because
 * tests pick slabs by index and expect quay blocks after conditional rows, with the hull last.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <glm/geometric.hpp>

#include "port/walkway.h"
#include "port_fixture.h"

namespace game {
namespace {

using testing::cycle_clock;
using testing::port_game;

// The base slab of the height tests, which others alter: it rises 2 over a run of 10 along x, so
// the height at x is x / 5 between its ends. Changing these numbers changes the expected heights
// below.
Walkway ramp() {
    Walkway w;
    w.a = {0.0f, 0.0f, 0.0f};
    w.b = {10.0f, 2.0f, 0.0f};
    w.width = 4.0f;
    w.thickness = 0.3f;
    return w;
}

// An expected nullopt means that p is not over the slab at all, which is different from standing
// on it at height 0.
struct HeightCase {
    const char* name;
    glm::vec3 p;
    std::optional<float> expected;
};

TEST(WalkwayHeight, ToleranceAtTheEndsAndHalfWidthAcross) {
    // Positions count as a share of the horizontal run. x = 5 gives 0.5 and so height 1; x =
    // 10.149 gives 1.0149, inside the 1.5 percent tolerance, and the height stays at the end's 2.0
    // instead of going on to 2.03. x = 10.2 gives 1.02 and misses. Across, half of the width 4
    // puts the edge at z = 2, which still counts.
    const HeightCase cases[] = {
        {"middle", {5.0f, 0.0f, 0.0f}, 1.0f},
        {"height of p is ignored", {5.0f, -40.0f, 0.0f}, 1.0f},
        {"one cm past the high end", {10.1f, 0.0f, 0.0f}, 2.0f},
        {"1.5 percent past the end", {10.149f, 0.0f, 0.0f}, 2.0f},
        {"two percent past the end", {10.2f, 0.0f, 0.0f}, std::nullopt},
        {"one cm before the low end", {-0.1f, 0.0f, 0.0f}, 0.0f},
        {"two percent before the start", {-0.2f, 0.0f, 0.0f}, std::nullopt},
        {"on the side edge", {5.0f, 0.0f, 2.0f}, 1.0f},
        {"just past the side edge", {5.0f, 0.0f, -2.01f}, std::nullopt},
    };
    const Walkway w = ramp();
    for (const HeightCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<float> h = w.height(c.p);
        // Must be an ASSERT: past this line c.expected is dereferenced whenever h has a value, so
        // a mismatch has to end the test here.
        ASSERT_EQ(h.has_value(), c.expected.has_value());
        if (h) {
            EXPECT_NEAR(*h, *c.expected, 1e-5f);
        }
    }
}

TEST(WalkwayHeight, SlabWithoutHorizontalLengthIsNeverUnderfoot) {
    Walkway w = ramp();
    w.b = glm::vec3(0.0f, 5.0f, 0.0f);  // a and b on one vertical
    // EXPECT_FALSE asks whether there is a value, not what it is, so an answer of 0.0 would fail
    // here too. The first point lies exactly on the slab's vertical, where a share of the run
    // would be 0 / 0.
    EXPECT_FALSE(w.height({0.0f, 0.0f, 0.0f}));
    EXPECT_FALSE(w.height({0.5f, 0.0f, 0.5f}));
}

// The slabs of real port states, in every turn the giant takes, and some
// odd ones: diagonal, short, long, degenerate and not-a-number ends.
std::vector<Walkway> many_slabs() {
    std::vector<Walkway> slabs;
    for (float clock : {0.5f, 7.3f, 19.0f, 33.3f}) {
        // Each clock gets a new game, so nothing carries over from one state to the next. The
        // clock also drives the giant's root and kneel, and the two later states have hp[0] at
        // zero, so the lists differ in position as well as in rows.
        Game g = port_game();
        g.run.clock = clock;
        g.giant.root = glm::vec3(3.7f * std::sin(clock), 0.4f, -2.1f * std::cos(clock));
        g.giant.kneel = 0.07f * clock;
        g.giant.hp[0] = clock > 10.0f ? 0.0f : 1.0f;
        for (const Walkway& w : port_collision_walkways(g)) slabs.push_back(w);
    }
    Walkway odd = ramp();
    // Only b changes; a stays at the origin and the width stays 4. The fourth end is straight
    // above a, and the last two bring NaN and infinity into the slab itself, where comparisons in
    // a box test can easily go the other way from those in the exact one.
    for (const glm::vec3 b : {glm::vec3(7.0f, 1.0f, -5.0f), glm::vec3(0.01f, 0.0f, 0.02f),
                              glm::vec3(-60.0f, 3.0f, 41.0f), glm::vec3(0.0f, 4.0f, 0.0f),
                              glm::vec3(NAN, 0.0f, 1.0f), glm::vec3(2.0f, 0.0f, INFINITY)}) {
        odd.b = b;
        slabs.push_back(odd);
    }
    return slabs;
}

// The points asked about: a grid over the harbor and beyond, points on and
// just off every slab's corners and edges, and the odd ones out.
std::vector<glm::vec3> many_points(const std::vector<Walkway>& slabs) {
    std::vector<glm::vec3> points;
    // Roughly 130,000 points, all at y = 1 because the height of p plays no part in the answer.
    // The uneven steps of 0.37 and 0.41 keep the grid from lining up with slab ends at round
    // coordinates.
    for (float x = -70.0f; x <= 70.0f; x += 0.37f) {
        for (float z = -70.0f; z <= 70.0f; z += 0.41f) points.push_back({x, 1.0f, z});
    }
    for (const Walkway& w : slabs) {
        const glm::vec3 d = w.b - w.a;
        // d turned by a quarter in the horizontal plane, to step across the slab. The floor under
        // the divisor avoids dividing by zero when a and b coincide.
        const glm::vec3 side = glm::vec3(-d.z, 0.0f, d.x) / std::max(glm::length(d), 1e-6f);
        // t lies just inside, on and just outside the 1.5 percent tolerance at both ends, and s
        // does the same around half the width. These are the places where rounding could make two
        // tests disagree. If the tolerance in the height test changes, these values have to move
        // with it.
        for (float t : {-0.0151f, -0.015f, -0.0149f, 0.0f, 0.5f, 1.0f, 1.0149f, 1.015f, 1.0151f}) {
            for (float s : {-0.5001f, -0.5f, -0.4999f, 0.0f, 0.4999f, 0.5f, 0.5001f}) {
                points.push_back(w.a + d * t + side * (s * w.width));
            }
        }
    }
    points.push_back({NAN, 0.0f, 0.0f});
    points.push_back({0.0f, 0.0f, -INFINITY});
    return points;
}

// Two empty answers are the same, and an empty one differs from any height. Heights are compared
// by their bytes, so 0.0 and -0.0 differ while a NaN equals another with the same bits, neither of
// which == would give.
bool same(std::optional<float> a, std::optional<float> b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || std::memcmp(&*a, &*b, sizeof(float)) == 0;
}

// The box test in front of the exact one only ever saves work: on and near
// the edges, far away, and with not-a-number anywhere, every answer is the
// exact test's, bit for bit.
TEST(WalkwayHeight, TheBoxTestNeverChangesAnAnswer) {
    const std::vector<Walkway> slabs = many_slabs();
    const std::vector<glm::vec3> points = many_points(slabs);
    // Counts the pairs of slab and point where the exact test finds a height. Without it the test
    // would also pass if both ways answered nullopt everywhere.
    std::size_t kept = 0;
    for (std::size_t k = 0; k < slabs.size(); ++k) {
        const Walkway& w = slabs[k];
        for (const glm::vec3& p : points) {
            const std::optional<float> exact = w.exact_height(p);
            // An ASSERT, so that one wrong slab reports its first point and stops instead of
            // printing a failure for thousands of them.
            ASSERT_TRUE(same(w.height(p), exact)) << "slab " << k << " at " << p.x << ", " << p.z;
            if (exact) ++kept;
        }
    }
    EXPECT_GT(kept, 10000u) << "the points must cover the slabs";
}

// The boxes of a whole list give the same slabs, in list order, with the
// same heights as asking every slab in turn.
// A port's table that outgrew the list would lose its last slabs without a word.
TEST(PortWalkways, EveryPortsTableFitsAListWithTheHullSlab) {
    for (std::size_t level = 0; level < LEVEL_COUNT; ++level) {
        const PortInfo* port = LEVELS[level].port;
        if (port == nullptr) continue;
        // The table's full size is used, as though every conditional row were present at once, and
        // the extra one is the hull slab that the collision list adds after the rows.
        EXPECT_LE(port->walkways.size() + 1, PortWalkways::CAPACITY) << "level " << level + 1;
    }
}

// The quay ride walks a port's quay blocks: they must be the last rows of
// its walkways (the slabs drawn and collided with) and ride the quay.
TEST(PortWalkways, EveryPortsQuayBlocksAreTheLastRowsOfItsWalkways) {
    for (std::size_t level = 0; level < LEVEL_COUNT; ++level) {
        const PortInfo* port = LEVELS[level].port;
        if (port == nullptr) continue;
        const std::span<const SlabRow> all = port->walkways;
        const std::span<const SlabRow> blocks = port->quay_blocks;
        // Guards the subtraction below: both sizes are unsigned, so more blocks than rows would
        // wrap round to a huge offset.
        ASSERT_LE(blocks.size(), all.size()) << "level " << level + 1;
        // Compares addresses, not contents: quay_blocks has to view the same memory as the table,
        // and a copy with equal rows fails. With 12 rows and 3 blocks it must start at row 9. A
        // port with no blocks passes only if its empty span points at the table's end.
        EXPECT_EQ(blocks.data(), all.data() + (all.size() - blocks.size())) << "level " << level + 1;
        for (const SlabRow& row : blocks) {
            EXPECT_TRUE(row.a_on == SlabEnd::Quay && row.b_on == SlabEnd::Quay) << "level " << level + 1;
        }
    }
}

// The slabs (index and height) that p stands over, asked of every slab of a
// list in turn, and of a list's boxes.
using Under = std::vector<std::pair<std::size_t, float>>;
// The reference answer: a plain walk through the list, so the pairs come out in ascending index
// order.
Under asking_each_slab(const PortWalkways& list, glm::vec3 p) {
    Under under;
    for (std::size_t k = 0; k < list.size(); ++k) {
        if (const std::optional<float> h = list[k].height(p)) under.emplace_back(k, *h);
    }
    return under;
}
// Gathers what the callback is given in the order of the calls. Comparing the two vectors
// therefore also fails when the boxes report the right slabs in another order or report one twice.
Under asking_the_boxes(const WalkwayBoxes& boxes, glm::vec3 p) {
    Under under;
    boxes.for_each_under(p, [&](std::size_t k, float h) { under.emplace_back(k, h); });
    return under;
}

TEST(WalkwayBoxes, GiveWhatAskingEverySlabGives) {
    const std::vector<Walkway> slabs = many_slabs();
    const std::vector<glm::vec3> points = many_points(slabs);
    // There are more slabs to try than one list may be relied on to hold, so they are dealt out in
    // runs of at most CAPACITY. The min in the inner loop ends the last run at the final slab.
    for (std::size_t first = 0; first < slabs.size(); first += PortWalkways::CAPACITY) {
        PortWalkways list;
        for (std::size_t k = first; k < std::min(slabs.size(), first + PortWalkways::CAPACITY); ++k)
            list.push(slabs[k]);
        const WalkwayBoxes boxes(list);
        for (const glm::vec3& p : points) {
            ASSERT_EQ(asking_the_boxes(boxes, p), asking_each_slab(list, p)) << "at " << p.x << ", " << p.z;
        }
    }
    // With no slabs the callback must not run even for a NaN point, for which every ordered
    // comparison is false, so a test written as "not outside" would let it through.
    const PortWalkways empty;
    bool called = false;
    WalkwayBoxes(empty).for_each_under({NAN, 0.0f, NAN}, [&](std::size_t, float) { called = true; });
    EXPECT_FALSE(called);
}

TEST(WalkwayRenderTransform, TopFaceLiesOnTheTreadLine) {
    const Walkway slopes[] = {
        ramp(),
        [] {
            Walkway w = ramp();
            w.a = {-20.0f, 0.0f, 22.0f};
            w.b = {-20.0f, HARBOUR.crane.platform, 5.0f};
            return w;
        }(),
    };
    for (const Walkway& w : slopes) {
        // The rotation is checked by turning the three unit axes and looking at where they land,
        // so any rotation type that turns a vector the right way passes.
        const WalkwayTransform t = w.render_transform();
        const glm::vec3 dir = glm::normalize(w.b - w.a);
        const glm::vec3 x = t.rotation * glm::vec3(1.0f, 0.0f, 0.0f);
        const glm::vec3 y = t.rotation * glm::vec3(0.0f, 1.0f, 0.0f);
        const glm::vec3 z = t.rotation * glm::vec3(0.0f, 0.0f, 1.0f);
        // the box's long axis runs along the slab, its width stays horizontal
        EXPECT_NEAR(glm::dot(z, dir), 1.0f, 1e-5f);
        EXPECT_NEAR(x.y, 0.0f, 1e-5f);
        // Rules out a box lying upside down, which could still have its long axis along the slab
        // and its width horizontal.
        EXPECT_GT(y.y, 0.0f);
        // the top face's centre is the tread line's midpoint
        const glm::vec3 top = t.centre + y * (w.thickness / 2.0f);
        // The half thickness is measured along the box's own up axis, not straight down. For the
        // 0.3 thick ramp the centre lies 0.15 from the tread line at a right angle to it.
        const glm::vec3 mid = (w.a + w.b) / 2.0f;
        EXPECT_NEAR(glm::length(top - mid), 0.0f, 1e-4f);
    }
}

// The start point is enough to tell the slabs of these lists apart, so comparing starts checks
// both which rows are there and their order.
std::vector<glm::vec3> starts(const PortWalkways& list) {
    std::vector<glm::vec3> out;
    for (const Walkway& w : list) out.push_back(w.a);
    return out;
}

TEST(PortWalkways, ConditionalRowsKeepTheirOrderAndBlocksComeLast) {
    struct Case {
        const char* name;
        bool leg_broken;
        bool socket_plate;
        bool canal_plate;
        bool gantry_fallen;
        std::size_t count;
    };
    // Nine is five fixed rows, the gantry and three quay blocks. A broken leg adds one and each
    // bridge adds one, giving 12, and the fallen gantry takes one away, giving 11.
    const Case cases[] = {
        {"start of the level", false, false, false, false, 9},
        {"leg broken", true, false, false, false, 10},
        {"both bridges", false, true, true, false, 11},
        {"leg and both bridges", true, true, true, false, 12},
        {"everything, gantry fallen", true, true, true, true, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Game g = port_game();
        if (c.leg_broken) g.giant.hp[LEG_NODE] = 0.0f;
        // A bridge slot is optional, and 0 is a value like any other: it means the bridge is laid,
        // not that the slot is empty.
        if (c.socket_plate) g.port.bridges[0] = 0;
        if (c.canal_plate) g.port.bridges[1] = 3;
        g.run.clock = 20.0f;
        // 20 - 13 is exactly 7 seconds, the first moment at which the gantry no longer counts.
        if (c.gantry_fallen) g.port.heart_at = 13.0f;
        const PortWalkways list = g.port_walkways();
        ASSERT_EQ(list.size(), c.count);

        std::vector<glm::vec3> expected = {{-22.0f, HARBOUR.crane.platform, 3.5f}, {-20.0f, 0.0f, 22.0f},
                                           {20.0f, 0.0f, 22.0f},  {17.0f, 6.0f, 8.0f},
                                           {-10.0f, DECK_HEIGHT, 8.0f}};
        // The conditional rows are appended in table order: gantry, leg ramp, socket bridge, canal
        // bridge. A missing one moves everything behind it forward by one, so an index past the
        // fifth row holds only for a known state.
        if (!c.gantry_fallen) expected.push_back({-18.2f, HARBOUR.crane.platform, 4.0f});
        if (c.leg_broken) expected.push_back({0.0f, 0.0f, 21.0f});
        if (c.socket_plate) expected.push_back({18.0f, 6.0f, 8.0f});
        if (c.canal_plate) expected.push_back({0.0f, 0.0f, -8.0f});
        expected.push_back({-10.0f, 0.0f, 22.0f});
        expected.push_back({-10.0f, 0.0f, 17.0f});
        expected.push_back({-9.0f, 0.0f, 12.0f});
        EXPECT_EQ(starts(list), expected);
    }
}

// The slabs and the water come from the level's port description, so a
// second port with other tables has other slabs and another canal.
TEST(PortWalkways, AnotherPortsTablesGiveItsOwnSlabsAndCanal) {
    const SlabRow rows[] = {
        {{1.0f, 2.0f, 3.0f}, SlabEnd::World, {5.0f, 2.0f, 3.0f}, SlabEnd::World, 2.0f, 0.3f, HARBOUR_TIMBER, false,
         SlabWhen::Always},
        {{-4.0f, 0.0f, 8.0f}, SlabEnd::Deck, {0.0f, 1.0f, 6.0f}, SlabEnd::Quay, 3.0f, 0.4f, HARBOUR_TIMBER, true,
         SlabWhen::Always},
        {{0.0f, 0.0f, 1.0f}, SlabEnd::Root, {9.0f, 9.0f, 9.0f}, SlabEnd::World, 3.0f, 0.3f, HARBOUR_TIMBER, false,
         SlabWhen::LegRamp},
    };
    // Starts as a copy of the harbour, so only the two replaced tables can explain a different
    // result.
    PortInfo other = HARBOUR;
    other.walkways = rows;
    other.canal.half_length = 30.0f;

    Game g = port_game();
    g.giant.root = {1.0f, 0.0f, 2.0f};
    // Takes everything from the game first; the port, quay height and leg ramp set afterwards then
    // override it without touching the game.
    PortSlabInputs inputs(g);
    inputs.port = &other;
    inputs.quay = 4.0f;
    const PortWalkways list = port_collision_walkways(inputs);
    ASSERT_EQ(list.size(), 3u) << "two rows that are there and the hull";
    EXPECT_EQ(list[0].a, glm::vec3(1.0f, 2.0f, 3.0f));
    // The row's (-4, 0, 8) plus the root's (1, 0, 2) gives x = -3 and z = 10, and the deck
    // supplies y.
    EXPECT_EQ(list[1].a, glm::vec3(-3.0f, DECK_HEIGHT, 10.0f)) << "x and z from the root, y the deck";
    // The row gives this end a y of 1, but an end on the quay takes its height from inputs.quay,
    // here 4.
    EXPECT_EQ(list[1].b, glm::vec3(0.0f, 4.0f, 6.0f)) << "x and z fixed, y the quay";
    EXPECT_TRUE(list[1].attached);
    EXPECT_FLOAT_EQ(list[1].thickness, 0.4f);
    inputs.leg_ramp = true;
    // The ramp row, left out until now, takes index 2 and moves the hull to 3. Its start is (0, 0,
    // 1) plus the root (1, 0, 2).
    EXPECT_EQ(port_collision_walkways(inputs)[2].a, glm::vec3(1.0f, 0.0f, 3.0f)) << "an offset from the root";

    // x = 25 is past the end of the harbour's canal but inside the half length of 30 given to the
    // other port.
    const glm::vec3 far_east{25.0f, 0.0f, -12.0f};
    EXPECT_FALSE(over_canal(HARBOUR.canal, far_east));
    EXPECT_TRUE(over_canal(other.canal, far_east));
}

TEST(PortWalkways, GantryStandsForSevenSecondsAfterTheHeartIsFreed) {
    Game g = port_game();
    g.port.heart_at = 30.0f;
    g.run.clock = 36.99f;
    EXPECT_EQ(g.port_walkways().size(), 9u);
    g.run.clock = 37.0f;
    EXPECT_EQ(g.port_walkways().size(), 8u);
}

TEST(PortWalkways, AttachedSlabsFollowTheGiantAndItsKneel) {
    Game g = port_game();
    g.giant.root = {0.5f, 0.0f, -0.25f};
    g.giant.kneel = 2.0f;
    g.giant.hp[LEG_NODE] = 0.0f;
    const PortWalkways list = g.port_walkways();
    // Index 4 is the deck and 5 the gantry, which stands free of the giant. The leg ramp is at 6
    // only because the leg is broken and the gantry still stands.
    const Walkway& deck = list[4];
    const Walkway& leg_ramp = list[6];
    EXPECT_TRUE(deck.attached);
    EXPECT_TRUE(leg_ramp.attached);
    EXPECT_FALSE(list[5].attached);
    // The kneel of 2 lowers the deck from 10.3 to 8.3, and the root moves (-10, 8) to (-9.5, 7.75)
    // in x and z. The leg ramp's foot follows the root sideways but stays at y = 0, while its top
    // sinks with the deck.
    EXPECT_EQ(deck.a, glm::vec3(-9.5f, 8.3f, 7.75f));
    EXPECT_EQ(deck.b, glm::vec3(12.5f, 8.3f, 7.75f));
    EXPECT_EQ(leg_ramp.a, glm::vec3(0.5f, 0.0f, 20.75f));
    EXPECT_EQ(leg_ramp.b, glm::vec3(0.5f, 8.3f, 9.75f));
    const Walkway hull = hull_slab(g.giant.root, g.giant.kneel);
    EXPECT_TRUE(hull.attached);
    EXPECT_EQ(port_collision_walkways(g).size(), list.size() + 1);
    EXPECT_EQ(port_collision_walkways(g)[list.size()], hull);
}

// A step keeps its slabs between stages only while what they are made of
// stands still: after each change below the kept list is the one the state
// builds afresh, bit for bit.
TEST(PortSlabs, AreTheStatesOwnAfterEveryChange) {
    struct Change {
        std::string_view what;
        void (*apply)(Game&);
    };
    // The changes pile up on one game and one PortSlabs, so their order matters. The heart is
    // freed at the current clock before GANTRY_SECONDS are added, and the NaN root comes last
    // because no later step could undo it.
    const Change changes[] = {
        {"nothing", [](Game&) {}},
        {"the giant walks", [](Game& g) { g.giant.root.x += 0.01f; }},
        {"the giant sways up", [](Game& g) { g.giant.root.y += 0.001f; }},
        {"the giant turns aside", [](Game& g) { g.giant.root.z -= 0.02f; }},
        {"the giant kneels", [](Game& g) { g.giant.kneel += 0.05f; }},
        {"the kneel becomes -0", [](Game& g) { g.giant.kneel = -0.0f; }},
        {"the harbor lifts", [](Game& g) { g.run.clock = cycle_clock(7.0f); }},
        {"the leg falls", [](Game& g) { g.giant.hp[LEG_NODE] = 0.0f; }},
        {"the socket's bridge is laid", [](Game& g) { g.port.bridges[0] = 0; }},
        {"the canal's bridge is laid", [](Game& g) { g.port.bridges[1] = 1; }},
        {"the heart is freed", [](Game& g) { g.port.heart_at = g.run.clock; }},
        {"the gantry falls", [](Game& g) { g.run.clock += GANTRY_SECONDS; }},
        {"the giant's root is not a number", [](Game& g) { g.giant.root.x = NAN; }},
    };
    Game g = port_game();
    g.run.clock = 1.0f;
    PortSlabs slabs;
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        change.apply(g);
        const WalkwayBoxes& kept = slabs.of(g);
        const PortWalkways fresh = port_collision_walkways(g);
        ASSERT_EQ(kept.walkways().size(), fresh.size());
        for (std::size_t k = 0; k < fresh.size(); ++k) {
            const Walkway& a = kept.walkways()[k];
            const Walkway& b = fresh[k];
            // Packs the floats side by side, so memcmp sees neither padding nor the attached flag,
            // which is compared on its own. Comparing bytes also lets NaN ends match and tells 0
            // from -0.
            const auto bits = [](const Walkway& w) {
                return std::array<float, 12>{w.a.x, w.a.y, w.a.z, w.b.x, w.b.y, w.b.z, w.width, w.thickness,
                                             w.color.r, w.color.g, w.color.b, w.color.a};
            };
            EXPECT_EQ(std::memcmp(bits(a).data(), bits(b).data(), sizeof(float) * 12), 0) << "slab " << k;
            EXPECT_EQ(a.attached, b.attached) << "slab " << k;
        }
        // the kept boxes turn away no point that a slab of the list holds
        for (const Walkway& w : fresh) {
            for (const float t : {-0.01f, 0.0f, 0.5f, 1.0f, 1.01f}) {
                for (const float across : {-0.49f, 0.0f, 0.49f}) {
                    const glm::vec3 along = w.a + (w.b - w.a) * t;
                    // The sideways step goes along both x and z, so it leads across the slab
                    // whether it runs along one axis or the other. On some slabs the point falls
                    // outside; that is fine, since both ways must then agree on finding nothing
                    // there.
                    const glm::vec3 p = along + glm::vec3(across * w.width, 0.0f, across * w.width);
                    EXPECT_EQ(asking_the_boxes(kept, p), asking_each_slab(fresh, p)) << "at " << p.x << ", " << p.z;
                }
            }
        }
    }
}

TEST(PortWalkways, FloatingBlocksRiseFromTheQuayToTheDeck) {
    Game g = port_game();
    const glm::vec3 on_first_block{-10.0f, 0.0f, 20.0f};
    g.run.clock = 1.0f;  // before the cycle starts: resting on the quay
    EXPECT_EQ(g.port_walkways()[6].height(on_first_block), 0.0f);
    // cycle_clock turns a time within the lift cycle into a run clock. The ASSERT below confirms
    // that this moment is the full lift before any height is read.
    g.run.clock = cycle_clock(9.0f);  // fully lifted
    ASSERT_EQ(g.harbor_lift(), 1.0f);
    const PortWalkways lifted = g.port_walkways();
    // With the gantry standing, the leg whole and no bridges, the three quay blocks are at 6 to 8.
    for (std::size_t i = 6; i < 9; ++i) EXPECT_FLOAT_EQ(lifted[i].a.y, DECK_HEIGHT);
    EXPECT_FLOAT_EQ(*lifted[6].height(on_first_block), DECK_HEIGHT);
    EXPECT_EQ(lifted[6].color.a, MATERIAL_PAVED);
    EXPECT_FLOAT_EQ(*g.port_support({-10.0f, DECK_HEIGHT, 20.0f}, 10.35f), DECK_HEIGHT);
}

// ceiling is the limit on which surfaces count: anything higher is passed over, and the highest
// one left is the answer. Most cases set it 0.05 above p, so a slab overhead does not lift whoever
// walks beneath it.
struct SupportCase {
    const char* name;
    glm::vec3 p;
    float ceiling;
    bool canal_plate;
    std::optional<float> expected;
};

TEST(PortSupport, CanalBridgesAndCeilings) {
    // The same spot can have several surfaces. Over the quay at z = 8 a ceiling of 0.42 leaves out
    // the deck and gives 0, while 10.35 lets it in and gives DECK_HEIGHT. Below the quay the
    // ceiling of -0.95 leaves nothing, so the answer is nullopt.
    const SupportCase cases[] = {
        {"quay", {0.0f, 0.0f, 18.0f}, 0.05f, false, 0.0f},
        {"canal, no bridge", {0.0f, 0.0f, -12.0f}, 0.05f, false, std::nullopt},
        {"canal edge is quay", {0.0f, 0.0f, -9.0f}, 0.05f, false, 0.0f},
        {"side pier beyond the canal's end", {18.0f, 0.0f, -12.0f}, 0.05f, false, 0.0f},
        {"canal plate", {0.0f, 0.0f, -12.0f}, 0.05f, true, 0.0f},
        {"canal plate, near its far end", {0.0f, 0.0f, -16.0f}, 0.05f, true, 0.0f},
        {"beside the canal plate", {1.7f, 0.0f, -12.0f}, 0.05f, true, std::nullopt},
        {"under the deck, feet on the quay", {0.0f, 0.0f, 8.0f}, 0.42f, false, 0.0f},
        {"on the deck", {0.0f, DECK_HEIGHT, 8.0f}, 10.35f, false, DECK_HEIGHT},
        {"on the hull", {0.0f, DECK_HEIGHT, 0.0f}, 10.35f, false, DECK_HEIGHT},
        {"below the quay", {0.0f, -1.0f, 18.0f}, -0.95f, false, std::nullopt},
        {"east ramp half way", {20.0f, 3.0f, 16.25f}, 3.05f, false, 3.0f},
    };
    for (const SupportCase& c : cases) {
        SCOPED_TRACE(c.name);
        Game g = port_game();
        if (c.canal_plate) g.port.bridges[1] = 3;
        const std::optional<float> h = g.port_support(c.p, c.ceiling);
        ASSERT_EQ(h.has_value(), c.expected.has_value());
        if (h) {
            EXPECT_NEAR(*h, *c.expected, 1e-4f);
        }
    }
}

TEST(PortSupport, SocketPlateBridgeLeadsUpToTheDeck) {
    Game g = port_game();
    g.port.bridges[0] = 0;
    const glm::vec3 mid{15.0f, 0.0f, 8.0f};  // half way from (18, 6) to (12, 10.3)
    // Half way up the bridge is (6 + 10.3) / 2 = 8.15. A ceiling of 8.2 reaches it; 8.0 does not,
    // so the quay at 0 answers instead.
    EXPECT_NEAR(*g.port_support(mid, 8.2f), 8.15f, 1e-4f);
    EXPECT_EQ(*g.port_support(mid, 8.0f), 0.0f);  // ducking under it: the quay
    // Taking the bridge away has to show in the next call, with the same point and ceiling that
    // found it before.
    g.port.bridges[0].reset();
    EXPECT_EQ(*g.port_support(mid, 8.2f), 0.0f);
}

struct HintCase {
    const char* name;
    void (*setup)(Game&);
    std::string_view expected;
};

TEST(PortHint, FirstMatchingRuleGivesTheText) {
    // Several cases satisfy more than one rule on purpose, to pin their order. The anchored player
    // also stands at the lever, and the carried heart has also been freed; in both the first text
    // wins. Once the canal is bridged the same spot falls through to the general plate text.
    // Reordering the rules breaks these cases first.
    const HintCase cases[] = {
        {"anchored at the lever wins",
         [](Game& g) {
             g.player.pos = {-20.0f, HARBOUR.crane.platform, 4.0f};
             g.port.anchor = 0;
         },
         "MAGNET LOCKED - RELEASE G TO MOVE / LMB TO THROW"},
        {"at the lever", [](Game& g) { g.player.pos = {-20.0f, HARBOUR.crane.platform, 5.5f}; },
         "C - RELEASE CRANE COUNTERWEIGHT"},
        {"at the lever after the sabotage",
         [](Game& g) {
             g.player.pos = {-20.0f, HARBOUR.crane.platform, 4.0f};
             g.port.sabotage_at = 3.0f;
         },
         "BOARD: BLUE LIFT QUAY / WEST CRANE / LEG / EAST BRIDGE"},
        {"at the hatch", [](Game& g) { g.player.pos = {0.0f, DECK_HEIGHT, 9.0f}; },
         "C - OPEN THE SERVICE HATCH"},
        {"plate at the socket",
         [](Game& g) {
             g.player.pos = {20.0f, 6.0f, 8.0f};
             g.player.held = 0;
         },
         "RMB - CONNECT PLATE BRIDGE + HATCH POWER"},
        {"plate at the canal",
         [](Game& g) {
             g.player.pos = {0.0f, 0.0f, -6.0f};
             g.player.held = 0;
         },
         "RMB - LAY PLATE ACROSS THE CANAL"},
        {"plate at the canal once it is bridged",
         [](Game& g) {
             g.player.pos = {0.0f, 0.0f, -6.0f};
             g.player.held = 0;
             g.port.bridges[1] = 3;
         },
         "PLATE: HOLD AS SHIELD / RELEASE TO THROW / RMB AT SOCKET"},
        {"scrap held", [](Game& g) { g.player.held = 1; },
         "BOARD: BLUE LIFT QUAY / WEST CRANE / LEG / EAST BRIDGE"},
        {"carrying the heart",
         [](Game& g) {
             g.player.carrying_heart = true;
             g.port.heart_at = 1.0f;
         },
         "HEART: HOLD TO CARRY / RELEASE TO THROW / RMB TO SET DOWN"},
        {"heart freed", [](Game& g) { g.port.heart_at = 1.0f; },
         "ESCAPE NORTH: SIDE PIERS OR PLATE BRIDGE OVER CANAL"},
    };
    for (const HintCase& c : cases) {
        SCOPED_TRACE(c.name);
        Game g = port_game();
        c.setup(g);
        EXPECT_EQ(g.port_hint(), c.expected);
    }
}

}  // namespace
}  // namespace game
