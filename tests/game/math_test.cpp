/*
 * Checks the float helpers that the simulation leans on, mainly at inputs where plain arithmetic
 * breaks down: NaN, infinities, underflow, zero lengths and rounding at a range's end. Expected
 * values are mostly compared exactly, because the inputs were picked so that the results are
 * representable.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "game/math.h"

namespace game {
// Named: the unity build compiles this file together with others that have helpers of the same names.
namespace math_test {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();

TEST(ToCount, SaturatesAndTruncates) {
    struct Case {
        float value;
        std::uint32_t count;
    };
    // Floats just below 2^32 are 256 apart, so 4294967040 is the largest that still fits. The next
    // one, 4294967296, must saturate, as casting it to 32 bits is undefined.
    const Case cases[] = {
        {NaN, 0},          {-INF, 0},      {-5.0f, 0},         {0.0f, 0},
        {0.99f, 0},        {1.0f, 1},      {639.9f, 639},      {4294967040.0f, 4294967040u},
        {4294967296.0f, 4294967295u},      {INF, 4294967295u},
    };
    for (const Case& c : cases) EXPECT_EQ(to_count(c.value), c.count) << c.value;
}

TEST(UnitOrZero, UndefinedDirectionsGiveZero) {
    // The square of 1e-30 underflows to zero in single precision, so this vector has no measurable
    // length.
    const glm::vec3 undefined[] = {glm::vec3(0.0f), glm::vec3(NaN, 0.0f, 1.0f), glm::vec3(INF, 0.0f, 0.0f),
                                   glm::vec3(1e-30f, 0.0f, 0.0f)};
    for (glm::vec3 v : undefined) EXPECT_EQ(unit_or_zero(v), glm::vec3(0.0f));
    glm::vec3 u = unit_or_zero(glm::vec3(3.0f, 0.0f, -4.0f));
    EXPECT_FLOAT_EQ(u.x, 0.6f);
    EXPECT_FLOAT_EQ(u.z, -0.8f);
    EXPECT_EQ(unit_or_zero(glm::vec2(0.0f, 2.0f)), glm::vec2(0.0f, 1.0f));
    EXPECT_EQ(unit_or_zero(glm::vec2(NaN, 2.0f)), glm::vec2(0.0f));
}

TEST(ClosestOnSegment, ClampsToTheEndsAndSurvivesAZeroLength) {
    glm::vec3 a(0.0f), b(10.0f, 0.0f, 0.0f);
    EXPECT_EQ(closest_on_segment(a, b, glm::vec3(4.0f, 3.0f, 0.0f)), glm::vec3(4.0f, 0.0f, 0.0f));
    EXPECT_EQ(closest_on_segment(a, b, glm::vec3(-4.0f, 3.0f, 0.0f)), a);
    EXPECT_EQ(closest_on_segment(a, b, glm::vec3(14.0f, 3.0f, 0.0f)), b);
    EXPECT_EQ(closest_on_segment(b, b, glm::vec3(1.0f, 2.0f, 3.0f)), b);
}

TEST(Wrap, TakesTheRemainderInTheHalfOpenRange) {
    EXPECT_EQ(wrap(17.0f, 8.0f), 1.0f);
    EXPECT_EQ(wrap(-1.0f, 8.0f), 7.0f);
    EXPECT_EQ(wrap(-16.0f, 8.0f), 0.0f);
    float tiny = wrap(-1e-9f, 24.0f);  // -1e-9 + 24 rounds to 24
    EXPECT_GE(tiny, 0.0f);
    EXPECT_LT(tiny, 24.0f);
}

TEST(Smoothstep, ClampedCubic) {
    EXPECT_EQ(smoothstep(-1.0f), 0.0f);
    EXPECT_EQ(smoothstep(0.5f), 0.5f);
    // 3 * 0.75^2 - 2 * 0.75^3 = 1.6875 - 0.84375 = 27/32, which a float holds exactly.
    EXPECT_EQ(smoothstep(0.75f), 27.0f / 32.0f);
    EXPECT_EQ(smoothstep(2.0f), 1.0f);
}

}  // namespace math_test
}  // namespace game
