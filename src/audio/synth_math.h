// Fast single-precision sine, exponential and hyperbolic tangent for the
// synthesiser's inner loop.
//
// The callback evaluates several of these per frame, 48 000 frames a second,
// and has to stay hundreds of times ahead of real time. The library functions
// are exact to the last bit but cost a call each and keep the compiler from
// working on four frames at once; these are short polynomials with no branch
// and no float-to-integer conversion (rounding uses the 1.5 * 2^23 trick), and
// their comparisons are the quiet kind (std::isless), so a loop of them
// vectorises. They are accurate to a few parts in 10^7, far
// below the 1/32768 step of 16-bit output, and deterministic.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace audio {

// x rounded to the nearest whole number (ties to even) for |x| <= 2^22.
inline float round_small(float x) {
    constexpr float MAGIC = 12582912.0f;  // 1.5 * 2^23
    return (x + MAGIC) - MAGIC;
}

// x minus x truncated toward zero. Beyond 2^22 (where a float has at most a
// half left) and for NaN it gives 0.
inline float frac(float x) {
    float a = std::fabs(x);
    a = std::isless(a, 4194304.0f) ? a : 0.0f;  // also catches NaN
    float whole = round_small(a);
    whole = std::isgreater(whole, a) ? whole - 1.0f : whole;
    return std::copysign(a - whole, x);
}

// The same in double precision, for times that must stay exact for hours:
// x minus x truncated toward zero, 0 beyond 2^50 and for NaN.
inline double frac(double x) {
    constexpr double MAGIC = 6755399441055744.0;  // 1.5 * 2^52
    double a = std::fabs(x);
    a = std::isless(a, 1125899906842624.0) ? a : 0.0;
    double whole = (a + MAGIC) - MAGIC;
    whole = std::isgreater(whole, a) ? whole - 1.0 : whole;
    return std::copysign(a - whole, x);
}

// sin(2 pi u) for |u| < 2^22 cycles (the caller knows it is).
inline float sin_cycles_near(float u) {
    const float r = u - round_small(u);  // -0.5 .. 0.5
    // sin is odd and symmetric about a quarter cycle: fold onto 0 .. 1/4.
    const float b = 0.25f - std::fabs(std::fabs(r) - 0.25f);
    const float a = b * 6.2831855f;  // 0 .. pi/2
    const float a2 = a * a;
    // Taylor series to the 11th power; the first omitted term is below 6e-8.
    float p = -2.5052108e-8f;
    p = p * a2 + 2.7557319e-6f;
    p = p * a2 - 1.9841270e-4f;
    p = p * a2 + 8.3333333e-3f;
    p = p * a2 - 1.6666667e-1f;
    p = p * a2 + 1.0f;
    return std::copysign(a * p, r);
}

// sin(2 pi u) for u in cycles. Beyond 2^22 cycles the phase is lost to
// rounding anyway and the result is 0 there; NaN gives 0 too.
inline float sin_cycles(float u) { return sin_cycles_near(std::isless(std::fabs(u), 4194304.0f) ? u : 0.0f); }

// e^z for -87 <= z <= 0 (the caller knows it is).
inline float exp_in_range(float z) {
    constexpr float MAGIC = 12582912.0f;   // 1.5 * 2^23
    const float y = z * 1.44269504f;        // in powers of two, -125.6 .. 0
    const float shifted = y + MAGIC;        // the nearest whole power sits in the low bits
    const float whole = shifted - MAGIC;
    // The rest, |f| <= ln2 / 2, with ln 2 in two parts so that large |x|
    // keep their precision (whole * 0.693359375 is exact).
    const float f = (z - whole * 0.693359375f) + whole * 2.12194440e-4f;
    // e^f by its Taylor series to the 7th power (error below 1e-8 here).
    float p = 1.9841270e-4f;
    p = p * f + 1.3888889e-3f;
    p = p * f + 8.3333333e-3f;
    p = p * f + 4.1666667e-2f;
    p = p * f + 1.6666667e-1f;
    p = p * f + 0.5f;
    p = p * f + 1.0f;
    p = p * f + 1.0f;
    // 2^whole built straight into the exponent field.
    const std::int32_t n = static_cast<std::int32_t>(std::bit_cast<std::uint32_t>(shifted)) -
                           static_cast<std::int32_t>(std::bit_cast<std::uint32_t>(MAGIC));
    const float scale = std::bit_cast<float>(static_cast<std::uint32_t>(n + 127) << 23);
    return p * scale;
}

// e^x for x <= 0; positive x give 1, and x below -87 (where the result would
// leave the normal floats) or NaN give exactly 0.
inline float exp_nonpositive(float x) {
    const bool underflow = !std::isgreater(x, -87.0f);
    float z = underflow ? -87.0f : x;
    z = std::isless(z, 0.0f) ? z : 0.0f;
    const float e = exp_in_range(z);
    return underflow ? 0.0f : e;
}

// tanh(x): odd, within 1e-7 of the exact value, and exactly +-1 far out
// (NaN gives +-1 as well, never NaN).
inline float tanh_fast(float x) {
    float t = std::fabs(x);
    t = std::isless(t, 9.0f) ? t : 9.0f;
    const float e = exp_in_range(-2.0f * t);
    return std::copysign((1.0f - e) / (1.0f + e), x);
}

// A generator's state as white noise in -1 .. 1: (state - 2^31) / 2^31,
// the subtraction done on the integer (one conversion, no rounding twice).
inline float white_of(std::uint32_t state) {
    return static_cast<float>(static_cast<std::int32_t>(state ^ 0x80000000u)) * 0x1p-31f;
}

// The next value of a xorshift generator at `state`, as white noise in
// -1 .. 1 (the state is never 0).
inline float white_noise(std::uint32_t& state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return white_of(state);
}

// A unit phasor (cos, sin) turning by a fixed angle every frame: a sine of
// steady pitch without a sine call per frame.
struct Phasor {
    double c = 1.0;
    double s = 0.0;
    double step_c = 1.0;
    double step_s = 0.0;

    Phasor() = default;
    explicit Phasor(double step) : step_c(std::cos(step)), step_s(std::sin(step)) {}  // radians per frame
    void set(double angle) {  // radians
        c = std::cos(angle);
        s = std::sin(angle);
    }
    void turn() {
        const double nc = c * step_c - s * step_s;
        s = s * step_c + c * step_s;
        c = nc;
    }
};

}  // namespace audio
