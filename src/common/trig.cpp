#include "common/trig.h"

#include <bit>
#include <cstdint>

namespace common {
namespace {

// The quarter's polynomials in the reduced argument r (|r| <= pi/4):
//   sin r = r + s1 r^3 + (s2 + s3 r^2) r^5
//   cos r = c0 + c1 r^2 + c2 r^4 + (c3 + c4 r^2) r^6
// Row 1 is row 0 with the cosine negated, for the quadrants where it is.
struct Quarter {
    double c0, c1, c2, c3, c4;
    double s1, s2, s3;
};
constexpr Quarter QUARTERS[2] = {
    {0x1p0, -0x1.ffffffd0c621cp-2, 0x1.55553e1068f19p-5, -0x1.6c087e89a359dp-10, 0x1.99343027bf8c3p-16,
     -0x1.555545995a603p-3, 0x1.1107605230bc4p-7, -0x1.994eb3774cf24p-13},
    {-0x1p0, 0x1.ffffffd0c621cp-2, -0x1.55553e1068f19p-5, 0x1.6c087e89a359dp-10, -0x1.99343027bf8c3p-16,
     -0x1.555545995a603p-3, 0x1.1107605230bc4p-7, -0x1.994eb3774cf24p-13},
};
// The sign of the sine in quadrants 0..3.
constexpr double QUADRANT_SIGN[4] = {1.0, -1.0, -1.0, 1.0};

// 2/pi scaled by 2^24, so the quadrant lands in bits 24..31 of an int.
constexpr double QUADRANTS_PER_RADIAN_2_24 = 0x1.45F306DC9C883p+23;
// pi/2 in double, and split so that n times the high part is exact for
// |n| < 128: the reduction x - n pi/2 then rounds once, as a fused
// multiply-add does.
constexpr double HALF_PI = 0x1.921FB54442D18p0;
constexpr double HALF_PI_HIGH = 0x1.921FB54442D00p0;
constexpr double HALF_PI_LOW = HALF_PI - HALF_PI_HIGH;
static_assert(HALF_PI_LOW == 0x1.8p-48 && HALF_PI_HIGH + HALF_PI_LOW == HALF_PI);
// 2 pi / 2^64: the unit of the large reduction's fixed-point remainder.
constexpr double TWO_PI_2_64 = 0x1.921FB54442D18p-62;

// 4/pi to 192 bits; entry i holds bits 8i..8i+31, so every window of three
// 32-bit words 4 apart is one aligned read.
constexpr std::uint32_t FOUR_OVER_PI[24] = {
    0xa2,       0xa2f9,     0xa2f983,   0xa2f9836e, 0xf9836e4e, 0x836e4e44, 0x6e4e4415, 0x4e441529,
    0x441529fc, 0x1529fc27, 0x29fc2757, 0xfc2757d1, 0x2757d1f5, 0x57d1f534, 0xd1f534dd, 0xf534ddc0,
    0x34ddc0db, 0xddc0db62, 0xc0db6295, 0xdb629599, 0x6295993c, 0x95993c43, 0x993c4390, 0x3c439041,
};

// The sign-free top 12 bits of a float (exponent and 3 bits of mantissa):
// the ranges below are compared on these, not on the exact values.
std::uint32_t top12(float x) { return (std::bit_cast<std::uint32_t>(x) >> 20) & 0x7ffu; }
constexpr std::uint32_t TOP12_TINY = 0x398;     // 2^-12
constexpr std::uint32_t TOP12_QUARTER = 0x3f4;  // 0.75, just under pi/4
constexpr std::uint32_t TOP12_LARGE = 0x42f;    // 120
constexpr std::uint32_t TOP12_INFINITE = 0x7f8;

// The polynomial of quadrant parity n in r (r2 = r * r), rounded to float.
float quarter_value(double r, double r2, const Quarter& q, int n) {
    if ((n & 1) == 0) {
        double r3 = r * r2;
        double tail = q.s2 + r2 * q.s3;
        double r5 = r3 * r2;
        double head = r + r3 * q.s1;
        return static_cast<float>(head + r5 * tail);
    }
    double r4 = r2 * r2;
    double tail = q.c3 + r2 * q.c4;
    double head = q.c0 + r2 * q.c1;
    double r6 = r4 * r2;
    double body = head + r4 * q.c2;
    return static_cast<float>(body + r6 * tail);
}

// |x| < 120: x - n pi/2 for the nearest n, and n.
double reduce_small(double x, int& n) {
    double scaled = x * QUADRANTS_PER_RADIAN_2_24;
    n = (static_cast<std::int32_t>(scaled) + 0x800000) >> 24;
    double dn = static_cast<double>(n);
    // Exact: n * HALF_PI_HIGH has at most 53 bits and lies within a factor
    // of two of x.
    double rest = x - dn * HALF_PI_HIGH;
    return rest - dn * HALF_PI_LOW;
}

// |x| >= 2: x - n pi/2 for the nearest n (taken on |x|), and n, from the
// bits of x times 4/pi in 2.62 fixed point.
double reduce_large(std::uint32_t bits, int& n) {
    const std::uint32_t* window = &FOUR_OVER_PI[(bits >> 26) & 15];
    std::uint32_t shift = (bits >> 23) & 7;
    std::uint32_t m = ((bits & 0xffffff) | 0x800000) << shift;
    std::uint64_t high = static_cast<std::uint32_t>(m * window[0]);
    std::uint64_t mid = static_cast<std::uint64_t>(m) * window[4];
    std::uint64_t low = static_cast<std::uint64_t>(m) * window[8];
    std::uint64_t fixed = (low >> 32) | (high << 32);
    fixed += mid;
    std::uint64_t quadrant = (fixed + (std::uint64_t{1} << 61)) >> 62;
    fixed -= quadrant << 62;
    n = static_cast<int>(quadrant);
    return static_cast<double>(static_cast<std::int64_t>(fixed)) * TWO_PI_2_64;
}

// sin (odd = 0) or cos (odd = 1) of a float with |x| >= 2^-12.
float sine_or_cosine(float y, int odd) {
    double x = static_cast<double>(y);
    std::uint32_t top = top12(y);
    if (top < TOP12_QUARTER) return quarter_value(x, x * x, QUARTERS[0], odd);
    int n = 0;
    int turn = 0;
    if (top < TOP12_LARGE) {
        x = reduce_small(x, n);
        turn = n;
    } else if (top < TOP12_INFINITE) {
        std::uint32_t bits = std::bit_cast<std::uint32_t>(y);
        x = reduce_large(bits, n);
        turn = n + static_cast<int>(bits >> 31);
    } else {
        return y - y;
    }
    double s = QUADRANT_SIGN[turn & 3];
    const Quarter& q = QUARTERS[(turn & 2) ? 1 : 0];
    return quarter_value(x * s, x * x, q, n ^ odd);
}

}  // namespace

float sine(float x) {
    if (top12(x) < TOP12_TINY) return x;
    return sine_or_cosine(x, 0);
}

float cosine(float x) {
    if (top12(x) < TOP12_TINY) return 1.0f;
    return sine_or_cosine(x, 1);
}

}  // namespace common
