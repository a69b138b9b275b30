// The synthesiser against the sound formula written out plainly, one frame at
// a time in double precision with the library's sine, exponential and tanh.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include <gtest/gtest.h>

#include "audio/synth.h"
#include "audio/synth_math.h"

namespace {

using audio::Levels;

struct Reference {
    std::uint32_t channels;
    double rate;
    std::uint64_t frames = 0;
    std::uint32_t s = audio::NOISE_SEED;
    double smoothed = 0.0;
    std::uint32_t s2 = audio::NOISE_SEED_RIGHT;  // the right side's noise
    double smoothed2 = 0.0;
    double gain = 0.0;
    double pattern_start = 0.0;

    static double frac(double x) { return x - std::trunc(x); }
    static double white(std::uint32_t& x) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return static_cast<double>(x) * 0x1p-32 * 2.0 - 1.0;
    }
    // Equal-power gains of a source at `pan` heard at `loudness`; mono: the loudness, left.
    void place(double pan, double loudness, double& l, double& r) const {
        if (channels == 1) {
            l = loudness;
            r = 0.0;
            return;
        }
        const double angle = 0.25 * M_PI * (pan + 1.0);
        l = loudness * std::cos(angle);
        r = loudness * std::sin(angle);
    }

    void render(std::vector<double>& out, std::size_t samples, const Levels& in) {
        const double two_pi = 6.283185307179586;
        const double target = in.active && !in.muted ? 1.0 : 0.0;
        const double k = in.intensity;
        // The giant half as loud 25 m away; a shell half as loud 8 m away, silent from 40 m.
        double giant_l = 0.0, giant_r = 0.0, shell_l = 0.0, shell_r = 0.0;
        place(in.giant_pan, 1.0 / (1.0 + static_cast<double>(in.giant_distance) / 25.0), giant_l, giant_r);
        const double sd = std::min(static_cast<double>(in.shell_distance), 40.0);
        place(in.shell_pan, (1.0 - sd / 40.0) / (1.0 + sd / 8.0), shell_l, shell_r);
        // The pattern runs on from the clock of the first buffer, frame by
        // frame: a game clock that keeps pace never moves it.
        if (frames == 0) pattern_start = static_cast<double>(in.clock);
        for (std::size_t i = 0; i < samples;) {
            // Pattern time, exactly.
            const double g = pattern_start + static_cast<double>(frames) / rate;
            frames += 1;
            const double e = static_cast<double>(frames) / rate;
            const double w = two_pi * e;
            const double p = frac(1.6 * g);
            const double e1 = std::exp(-18.0 * p);
            const double thump = e1 * std::sin(two_pi * (44.0 * p + 2.2 * (1.0 - e1)));
            const double e2 = std::exp(-45.0 * frac(6.4 * g));
            const double omega = audio::BASS_LINE[static_cast<std::uint32_t>(0.8 * g) % 4];
            const double bass = 0.05 * std::sin(g * omega) + 0.018 * std::sin(g * 2.0 * omega);
            const double swell =
                std::exp(-std::pow(4.0 * (g - 1.4), 2.0)) * std::sin(two_pi * (85.0 * g + 90.0 * g * g));
            // An 880 Hz beep then a 660 Hz one each second, a quarter second
            // each under a raised cosine.
            const double pair = frac(e);
            const double beep = std::min(4.0 * frac(2.0 * pair), 1.0);
            const double swing = std::sin(two_pi * 0.5 * beep);
            const double tone = pair < 0.5 ? std::sin(880.0 * w) : std::sin(660.0 * w);
            const double alarm = in.health < 30 ? 0.2 * swing * swing * tone : 0.0;
            const double mag = in.holding ? 0.045 * std::sin(87.0 * w) + 0.02 * std::sin(174.0 * w) : 0.0;
            const double y = white(s);
            smoothed += 0.14 * (y - smoothed);
            const double y2 = white(s2);
            smoothed2 += 0.14 * (y2 - smoothed2);
            const double lift = in.lift;
            const double sum = alarm + 0.12 * std::sin(47.0 * w) * static_cast<double>(in.flash) + 0.17 * swell +
                               k * (0.13 * thump + bass) + mag;
            // What differs between the sides: each its own noise, the
            // rumble's low tone a quarter cycle apart, the giant and the
            // shell placed.
            const double tick = k * 0.018 * e2;
            const double bed = 0.025 * k + 0.015 + 0.1 * lift;
            const double giant = 0.05 * std::sin(41.0 * w) + 0.025 * std::sin(123.0 * w);
            const double shell = 0.03 * std::sin(1150.0 * w) * (0.8 + 0.2 * std::sin(7.0 * w));
            const double rumble_l = lift * (0.14 * std::sin(38.0 * w) + 0.06 * std::sin(57.0 * w));
            const double rumble_r = lift * (0.14 * std::cos(38.0 * w) + 0.06 * std::sin(57.0 * w));
            const double side_l = tick * y + bed * smoothed + rumble_l + giant_l * giant + shell_l * shell;
            const double side_r = tick * y2 + bed * smoothed2 + rumble_r + giant_r * giant + shell_r * shell;
            gain += 0.002 * (target - gain);
            const double x = std::sin(0.7 * e);
            for (std::uint32_t ch = 0; ch < channels && i < samples; ++ch, ++i) {
                const bool left = ch % 2 == 0;
                const double factor = channels == 1 ? 1.0 : (left ? 1.0 + 0.12 * x : 1.0 - 0.12 * x);
                out.push_back(gain * std::tanh((sum + (left ? side_l : side_r)) * factor) * 1.1);
            }
        }
    }
};

TEST(SynthReference, FollowsTheFormulaWithEveryLayerSounding) {
    struct Case {
        const char* what;
        std::uint32_t channels;
        float rate;
        Levels levels;
    };
    Levels all;  // a fight from its start: the swell at 1.4 s, every layer on
    all.giant_pan = 0.4f;  // the giant ahead on the right, a shell close on the left
    all.giant_distance = 18.0f;
    all.shell_pan = -0.6f;
    all.shell_distance = 5.0f;
    all.intensity = 0.9f;
    all.lift = 0.7f;
    all.flash = 0.5f;
    all.health = 12;
    all.active = true;
    all.holding = true;
    Levels late = all;  // later in a fight, the pattern far along
    late.clock = 613.25f;
    late.health = 80;
    late.flash = 0.0f;
    Levels quiet = all;  // calm: pattern only, at the lower intensity
    quiet.intensity = 0.45f;
    quiet.lift = 0.0f;
    quiet.flash = 0.0f;
    quiet.health = 100;
    quiet.holding = false;
    quiet.shell_distance = Levels::SHELL_HEARD;
    const Case cases[] = {
        {"stereo from the start", 2, 48000.0f, all},
        {"mono", 1, 44100.0f, all},
        {"four channels, late", 4, 48000.0f, late},
        {"calm", 2, 22050.0f, quiet},
        // So slow that a block spans more than a beat: worked frame by frame.
        {"a very slow device", 2, 300.0f, all},
    };
    for (const Case& c : cases) {
        audio::Synth synth(nullptr, c.channels, c.rate);
        Reference reference{c.channels, static_cast<double>(c.rate)};
        std::vector<double> expected;
        std::vector<float> got;
        // Buffers of uneven sizes, some ending inside a frame, the clock moving
        // on between them as the game's does; three seconds in all.
        Levels levels = c.levels;
        const std::size_t sizes[] = {1, 37, 4096, 511, 1024};
        std::size_t frames_done = 0;
        for (std::size_t b = 0; frames_done < static_cast<std::size_t>(3.0f * c.rate); ++b) {
            const std::size_t size = sizes[b % 5] * c.channels + (b % 3 == 1 ? 1 : 0);
            std::vector<float> buffer(size);
            synth.render(std::span<float>(buffer), levels);
            got.insert(got.end(), buffer.begin(), buffer.end());
            reference.render(expected, size, levels);
            frames_done = synth.frames();
            // The game's clock keeps pace with the frames played (a frame
            // begun at a buffer's end counts).
            levels.clock += static_cast<float>((size + c.channels - 1) / c.channels) / c.rate;
        }
        ASSERT_EQ(got.size(), expected.size());
        double worst = 0.0;
        std::size_t at = 0;
        for (std::size_t i = 0; i < got.size(); ++i) {
            const double err = std::fabs(static_cast<double>(got[i]) - expected[i]);
            if (err > worst) {
                worst = err;
                at = i;
            }
        }
        EXPECT_LT(worst, 2e-4) << c.what << " at sample " << at;
    }
}

// The pattern (beat, ticks, bass line) is a function of the game clock with a
// period of 5 s: an hour into a level it sounds as it did at its start.
TEST(SynthReference, PatternHoldsItsShapeAnHourIntoALevel) {
    Levels early;
    early.clock = 5.0f;  // past the opening swell
    early.intensity = 0.9f;
    early.health = 100;
    early.active = true;
    Levels late = early;
    late.clock = 3605.0f;
    audio::Synth a(nullptr, 1, 48000.0f);
    audio::Synth b(nullptr, 1, 48000.0f);
    double worst = 0.0;
    // Buffers of 1/64 s, so both clocks stay exact in single precision and
    // any difference is the synth's own.
    for (int buffer = 0; buffer < 64; ++buffer) {
        std::vector<float> x(750);
        std::vector<float> y(750);
        a.render(std::span<float>(x), early);
        b.render(std::span<float>(y), late);
        for (std::size_t i = 0; i < x.size(); ++i) worst = std::max(worst, std::fabs(double(x[i]) - double(y[i])));
        early.clock += 0.015625f;
        late.clock += 0.015625f;
    }
    // A thousandth of the full scale the mix had at an output of 0.7, at its 1.1.
    EXPECT_LT(worst, 1e-3 * 1.1 / 0.7);
}

// A tone's phasor carried from block to block for an hour of 48 kHz blocks,
// renormalised once a buffer, is still on the tone's exact phase and on the
// unit circle; so is one carried in short blocks (a buffer's last).
TEST(SynthMath, PhasorsCarriedForAnHourStayOnTheirTone) {
    constexpr double RATE = 48000.0;
    struct Case {
        double hz;
        std::uint32_t frames;  // a block's, 1 .. 64
    } cases[] = {{880.0, 64}, {38.0, 64}, {1150.0, 32}, {0.7 / 6.283185307179586, 64}};
    for (const Case& c : cases) {
        audio::Turns turns;
        turns.make(6.283185307179586 * c.hz / RATE);
        audio::Turning turning;
        const std::uint64_t blocks = static_cast<std::uint64_t>(3600.0 * RATE) / c.frames;
        for (std::uint64_t b = 0; b < blocks; ++b) {
            turning.carry(turns, c.frames);
            if (b % 8 == 7) turning.renormalise();
        }
        const double cycles = c.hz * static_cast<double>(blocks * c.frames) / RATE;
        const double angle = 6.283185307179586 * (cycles - std::floor(cycles));
        EXPECT_NEAR(turning.c, std::cos(angle), 1e-7) << c.hz << " Hz";
        EXPECT_NEAR(turning.s, std::sin(angle), 1e-7) << c.hz << " Hz";
        EXPECT_NEAR(std::hypot(turning.c, turning.s), 1.0, 1e-12) << c.hz << " Hz";
        // The single-precision turns across a block agree with their own angles.
        for (std::uint32_t j = 0; j < audio::TONE_BLOCK; ++j) {
            const double a = 6.283185307179586 * c.hz / RATE * static_cast<double>(j + 1);
            ASSERT_NEAR(turns.c[j], std::cos(a), 1e-7) << j;
            ASSERT_NEAR(turns.s[j], std::sin(a), 1e-7) << j;
        }
    }
}

TEST(SynthMath, FastFunctionsMatchTheLibrary) {
    double worst_sin = 0.0;
    for (float u = -3.0f; u <= 3.0f; u += 0.000731f) {
        worst_sin = std::max(worst_sin, std::fabs(static_cast<double>(audio::sin_cycles(u)) - std::sin(6.283185307179586 * static_cast<double>(u))));
    }
    // A phase far along, as the pattern's chirp reaches: still a sine.
    for (float u = 70000.0f; u <= 70003.0f; u += 0.0078125f) {
        worst_sin = std::max(worst_sin, std::fabs(static_cast<double>(audio::sin_cycles(u)) - std::sin(6.283185307179586 * static_cast<double>(u))));
    }
    EXPECT_LT(worst_sin, 5e-7);

    double worst_exp = 0.0;
    for (float x = -86.9f; x <= 0.0f; x += 0.0113f) {
        const double exact = std::exp(static_cast<double>(x));
        worst_exp = std::max(worst_exp, std::fabs(static_cast<double>(audio::exp_nonpositive(x)) - exact) / exact);
    }
    EXPECT_LT(worst_exp, 5e-7);

    double worst_tanh = 0.0;
    for (float x = -12.0f; x <= 12.0f; x += 0.00173f) {
        worst_tanh = std::max(worst_tanh, std::fabs(static_cast<double>(audio::tanh_fast(x)) - std::tanh(static_cast<double>(x))));
    }
    EXPECT_LT(worst_tanh, 3e-7);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Edge {
        const char* what;
        float got;
        float expected;
    } edges[] = {
        {"sin of a whole cycle", audio::sin_cycles(5.0f), 0.0f},
        {"sin of a quarter", audio::sin_cycles(0.25f), 1.0f},
        {"sin of minus a quarter", audio::sin_cycles(-0.25f), -1.0f},
        {"sin beyond 2^22 cycles", audio::sin_cycles(1e9f), 0.0f},
        {"sin of NaN", audio::sin_cycles(nan), 0.0f},
        {"exp of 0", audio::exp_nonpositive(0.0f), 1.0f},
        {"exp of a positive value", audio::exp_nonpositive(3.0f), 1.0f},
        {"exp far down", audio::exp_nonpositive(-90.0f), 0.0f},
        {"exp of minus infinity", audio::exp_nonpositive(-inf), 0.0f},
        {"exp of NaN", audio::exp_nonpositive(nan), 0.0f},
        {"tanh far out", audio::tanh_fast(40.0f), 1.0f},
        {"tanh far out below", audio::tanh_fast(-inf), -1.0f},
        {"tanh of 0", audio::tanh_fast(0.0f), 0.0f},
        {"frac", audio::frac(2.75f), 0.75f},
        {"frac keeps the sign", audio::frac(-2.75f), -0.75f},
        {"frac of a whole number", audio::frac(3.0f), 0.0f},
        {"frac of NaN", audio::frac(nan), 0.0f},
    };
    for (const Edge& e : edges) EXPECT_NEAR(e.got, e.expected, 1e-6f) << e.what;
    EXPECT_TRUE(std::isfinite(audio::tanh_fast(nan)));
}

}  // namespace
