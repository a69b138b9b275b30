// The rules' sine and cosine give the bits the journals were recorded with
// (glibc 2.36 on x86-64 with FMA) on every machine: a fold of their results
// over floats spread across the whole range, the edges of each way of
// reducing the argument, the floats where the reduction must round once,
// and, on the reference machine, the C library itself on the same floats
// and on every argument a three-hour run passes.
#include "common/trig.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/game.h"

namespace {

std::uint32_t bits(float x) { return std::bit_cast<std::uint32_t>(x); }

// Every 1021st bit pattern from +0: 4.2 million floats of every sign,
// exponent and low-bit pattern, NaNs included.
constexpr std::uint64_t SAMPLE_STRIDE = 1021;
constexpr std::uint64_t ALL_FLOATS = std::uint64_t{1} << 32;

template <typename Visit>
void for_each_sample(Visit visit) {
    for (std::uint64_t u = 0; u < ALL_FLOATS; u += SAMPLE_STRIDE)
        visit(std::bit_cast<float>(static_cast<std::uint32_t>(u)));
}

struct Case {
    float x;
    std::uint32_t sine;
    std::uint32_t cosine;
};

std::string hex(float x) {
    char text[64];
    std::snprintf(text, sizeof text, "%a (0x%08x)", static_cast<double>(x), bits(x));
    return text;
}

void expect_case(const Case& c) {
    EXPECT_EQ(bits(common::sine(c.x)), c.sine) << "sine of " << hex(c.x);
    EXPECT_EQ(bits(common::cosine(c.x)), c.cosine) << "cosine of " << hex(c.x);
    // Both are symmetric, bit for bit, in the reference too.
    EXPECT_EQ(bits(common::sine(-c.x)), c.sine ^ 0x80000000u) << "sine of " << hex(-c.x);
    EXPECT_EQ(bits(common::cosine(-c.x)), c.cosine) << "cosine of " << hex(-c.x);
}

TEST(Trig, FoldOverFloatsSpreadAcrossTheRangeIsTheReferences) {
    // FNV-1a over the sine's and the cosine's bits of every sample (any NaN
    // counted as the quiet one), as glibc's sinf and cosf give them.
    std::uint64_t fold = 0xcbf29ce484222325ull;
    auto add = [&](float v) { fold = (fold ^ (std::isnan(v) ? 0x7fc00000u : bits(v))) * 0x100000001b3ull; };
    for_each_sample([&](float x) {
        add(common::sine(x));
        add(common::cosine(x));
    });
    EXPECT_EQ(fold, 0xd4232da2cd30a95bull);
}

TEST(Trig, EdgesOfEachReductionGiveTheReferenceBits) {
    const Case edges[] = {
        {0x1p-149f, 0x00000001u, 0x3f800000u},        // the smallest float: sin x = x
        {0x1.fffffep-13f, 0x397fffffu, 0x3f800000u},  // last float left as it is
        {0x1p-12f, 0x39800000u, 0x3f800000u},         // first on the polynomial
        {0x1.7ffffep-1f, 0x3f2e7fe0u, 0x3f3b4ff7u},   // last unreduced
        {0x1.8p-1f, 0x3f2e7fe1u, 0x3f3b4ff6u},        // first reduced, n = 0
        {0x1.921fb6p-1f, 0x3f3504f3u, 0x3f3504f3u},   // pi/4
        {0x1.921fb6p+0f, 0x3f800000u, 0xb33bbd2eu},   // pi/2
        {0x1.921fb6p+1f, 0xb3bbbd2eu, 0xbf800000u},   // pi
        {0x1.2d97c8p+2f, 0xbf800000u, 0x324cde2eu},   // 3 pi/2
        {0x1.dffffep+6f, 0x3f14a287u, 0x3f506e74u},   // last reduced by one multiple
        {0x1.ep+6f, 0x3f14a2efu, 0x3f506e2au},        // 120: first reduced by 4/pi to 192 bits
        {0x1.e00002p+6f, 0x3f14a357u, 0x3f506de0u},
        {0x1p+19f, 0x3e2ba40fu, 0x3f7c60ccu},  // beyond any clock the rules reach
        {0x1.921fb6p+24f, 0x3f2b5b96u, 0x3f3e30d4u},
        {0x1.fffffep+127f, 0xbf0599b3u, 0x3f5a5f96u},  // the largest float
    };
    for (const Case& c : edges) expect_case(c);
    EXPECT_EQ(bits(common::sine(0.0f)), 0x00000000u);
    EXPECT_EQ(bits(common::sine(-0.0f)), 0x80000000u);
    EXPECT_EQ(common::cosine(-0.0f), 1.0f);
    for (float x : {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                    std::numeric_limits<float>::quiet_NaN()}) {
        EXPECT_TRUE(std::isnan(common::sine(x))) << x;
        EXPECT_TRUE(std::isnan(common::cosine(x))) << x;
    }
}

TEST(Trig, ReductionRoundsOnceWhereAFusedMultiplyAddDoes) {
    // The only floats (with their negatives) where x - n pi/2 rounded twice
    // changes the result: glibc without FMA gives the other bits here.
    const Case once[] = {
        {0x1.1475b6p+4f, 0xbf800000u, 0xb7b4f770u}, {0x1.1475b8p+4f, 0xbf800000u, 0xb7a4f770u},
        {0x1.1475bap+4f, 0xbf800000u, 0xb794f770u}, {0x1.1475bcp+4f, 0xbf800000u, 0xb784f770u},
        {0x1.78edb2p+4f, 0xbf7fff80u, 0xbb803f6bu}, {0x1.05d696p+5f, 0x3f779884u, 0x3e821ce2u},
        {0x1.ab6152p+5f, 0xbc7d08a9u, 0xbf7ff82fu}, {0x1.d0f4aap+5f, 0x3f800000u, 0xb552257cu},
        {0x1.019c5p+6f, 0x3f800000u, 0x34fdd672u},  {0x1.0e1c8p+6f, 0xbf7ff72du, 0xbc866cc4u},
        {0x1.46b80ep+6f, 0xbadaa3b4u, 0x3f7fffe9u}, {0x1.46ba88p+6f, 0x3a44b889u, 0x3f7ffffbu},
        {0x1.52e6cp+6f, 0x3dc7b08au, 0xbf7ec7bau},  {0x1.8abf54p+6f, 0xbf767f39u, 0xbe8a34d1u},
        {0x1.9eb0a8p+6f, 0x382ee64eu, 0xbf800000u}, {0x1.b1a47cp+6f, 0x3f7fea63u, 0xbcd25ea8u},
        {0x1.d0f4aap+6f, 0xb5d2257cu, 0xbf800000u},
    };
    for (const Case& c : once) expect_case(c);
}

// Whether std::sin and std::cos on floats are the reference: glibc on x86-64
// picks its FMA variant when the processor has FMA and AVX2; without them it
// differs only between 16 and 128, where `fma_only` says to skip.
bool c_library_is_reference(bool& fma_only) {
#if defined(__GLIBC__) && defined(__x86_64__)
    __builtin_cpu_init();
    fma_only = !(__builtin_cpu_supports("fma") && __builtin_cpu_supports("avx2"));
    return true;
#else
    fma_only = false;
    return false;
#endif
}

void expect_like_c_library(float x, std::vector<std::string>& wrong) {
    bool sine_ok = bits(common::sine(x)) == bits(std::sin(x)) || (std::isnan(x) && std::isnan(common::sine(x)));
    bool cosine_ok = bits(common::cosine(x)) == bits(std::cos(x)) || (std::isnan(x) && std::isnan(common::cosine(x)));
    if ((!sine_ok || !cosine_ok) && wrong.size() < 10) wrong.push_back(hex(x));
}

TEST(Trig, AgreesWithTheReferenceCLibraryOnSamplesAndOnTheRulesArguments) {
    bool fma_only = false;
    if (!c_library_is_reference(fma_only)) GTEST_SKIP() << "the C library here is not the reference";
    std::vector<std::string> wrong;
    for_each_sample([&](float x) {
        float a = std::fabs(x);
        if (!(fma_only && a >= 16.0f && a < 128.0f)) expect_like_c_library(x, wrong);
    });
    EXPECT_TRUE(wrong.empty()) << "differs from the C library at " << ::testing::PrintToString(wrong);

    // The arguments of the giant's sway, stride and core pulse, and of the
    // starting spiral, over three hours of clock.
    wrong.clear();
    float clock = 0.0f;
    for (int step = 0; step < 3 * 3600 * 120; ++step) {
        float stride = 1.3f * clock;
        for (float x : {0.13f * clock, 0.09f * clock, 0.18f * clock, stride, stride + 3.14159265f}) {
            expect_like_c_library(x, wrong);
        }
        clock += game::DT;
    }
    for (int i = 0; i < 64; ++i) expect_like_c_library(2.39996f * static_cast<float>(i), wrong);
    EXPECT_TRUE(wrong.empty()) << "differs from the C library at " << ::testing::PrintToString(wrong);
}

}  // namespace
