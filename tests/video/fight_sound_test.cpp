// The sound of whole fights, as an export carries it: every level's run from
// the journal corpus, rendered offline and measured the way loudness is
// measured for broadcast (ITU-R BS.1770: K-weighting, 400 ms blocks, the
// absolute and relative gates; true peak on four times oversampled audio).
#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "replay/journal.h"
#include "video/sound.h"

namespace {

constexpr double RATE = 48000.0;

// One biquad section, direct form I.
struct Biquad {
    double b0, b1, b2, a1, a2;
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    double operator()(double x) {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// Integrated loudness of interleaved stereo at 48 kHz, LUFS.
double integrated_loudness(const std::vector<float>& stereo) {
    const std::size_t frames = stereo.size() / 2;
    std::array<std::vector<double>, 2> weighted;
    for (std::size_t ch = 0; ch < 2; ++ch) {
        // The K-weighting at 48 kHz: a high shelf, then a high-pass.
        Biquad shelf{1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241, 0.73248077421585};
        Biquad high{1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621};
        weighted[ch].resize(frames);
        for (std::size_t n = 0; n < frames; ++n) weighted[ch][n] = high(shelf(static_cast<double>(stereo[2 * n + ch])));
    }
    const std::size_t block = static_cast<std::size_t>(0.4 * RATE);
    const std::size_t hop = block / 4;
    std::vector<double> powers;
    for (std::size_t start = 0; start + block <= frames; start += hop) {
        double sum = 0.0;
        for (std::size_t ch = 0; ch < 2; ++ch) {
            for (std::size_t n = start; n < start + block; ++n) sum += weighted[ch][n] * weighted[ch][n];
        }
        powers.push_back(sum / static_cast<double>(block));
    }
    auto loudness = [](double power) { return -0.691 + 10.0 * std::log10(power); };
    auto gated_mean = [&](double threshold) {
        double sum = 0.0;
        std::size_t n = 0;
        for (double p : powers) {
            if (loudness(p) > threshold) {
                sum += p;
                ++n;
            }
        }
        return n ? sum / static_cast<double>(n) : 0.0;
    };
    const double relative = loudness(gated_mean(-70.0)) - 10.0;
    return loudness(gated_mean(std::max(relative, -70.0)));
}

// True peak, dBTP: the largest magnitude of either channel after four times
// oversampling through a windowed-sinc interpolator. Only the stretches where
// a sample passes -12 dBFS are oversampled: no sound here peaks 11 dB above
// the samples around it.
double true_peak(const std::vector<float>& stereo) {
    constexpr int PHASES = 4;
    constexpr int TAPS = 24;  // per phase
    std::array<std::array<double, TAPS>, PHASES> h{};
    for (int p = 0; p < PHASES; ++p) {
        for (int k = 0; k < TAPS; ++k) {
            const double t = static_cast<double>(k - TAPS / 2) + static_cast<double>(p) / PHASES;
            const double sinc = t == 0.0 ? 1.0 : std::sin(M_PI * t) / (M_PI * t);
            const double window = 0.5 + 0.5 * std::cos(M_PI * t / (TAPS / 2 + 1));
            h[p][k] = sinc * window;
        }
    }
    const std::size_t frames = stereo.size() / 2;
    double peak = 0.0;
    for (std::size_t ch = 0; ch < 2; ++ch) {
        for (std::size_t n = TAPS; n < frames; ++n) {
            const std::size_t centre = 2 * (n - TAPS / 2) + ch;
            if (std::fabs(stereo[centre]) < 0.25f && std::fabs(stereo[centre - 2]) < 0.25f) continue;
            for (int p = 0; p < PHASES; ++p) {
                double y = 0.0;
                for (int k = 0; k < TAPS; ++k) y += h[p][k] * static_cast<double>(stereo[2 * (n - k) + ch]);
                peak = std::max(peak, std::fabs(y));
            }
        }
    }
    return 20.0 * std::log10(peak);
}

double correlation(const std::vector<float>& stereo) {
    double ll = 0.0, rr = 0.0, lr = 0.0;
    for (std::size_t i = 0; i + 1 < stereo.size(); i += 2) {
        const double l = stereo[i];
        const double r = stereo[i + 1];
        ll += l * l;
        rr += r * r;
        lr += l * r;
    }
    return lr / std::sqrt(ll * rr);
}

// Every level's fight sits at -20 LUFS within 2 LU, no peak between the
// samples reaches -1 dB, and the two sides are far from the same signal.
TEST(FightSound, EveryLevelAtTheMixLoudnessUnderTheTruePeakCeilingAndWide) {
    const std::filesystem::path corpus = std::filesystem::path(OSSUVANE_SOURCE_DIR) / "tests/replays";
    for (const char* name : {"L1-route0.ossrep", "L2-route0.ossrep", "L3-route0.ossrep", "L4-route0.ossrep"}) {
        SCOPED_TRACE(name);
        auto read = replay::read_file((corpus / name).string());
        ASSERT_TRUE(std::holds_alternative<replay::Journal>(read)) << std::get<std::string>(read);
        const std::vector<float> sound = video::render_journal_sound(std::get<replay::Journal>(read));
        ASSERT_GT(sound.size(), static_cast<std::size_t>(10.0 * RATE * 2.0)) << "a fight of some length";
        const double lufs = integrated_loudness(sound);
        EXPECT_NEAR(lufs, -20.0, 2.0) << "integrated loudness, LUFS";
        EXPECT_LE(true_peak(sound), -1.0) << "true peak, dBTP";
        EXPECT_LT(correlation(sound), 0.85) << "correlation of left and right";
    }
}

// The meter itself, on signals whose loudness is known: a full-scale 1 kHz
// sine in one channel reads -3.01 LUFS, in both 0 LUFS; a sine at half scale
// reads 6.02 LU less; silence gated out around a burst leaves the burst's
// (the blocks across its end read a little less).
TEST(FightSound, TheMeterReadsKnownSignals) {
    auto sine = [](double amplitude, bool both, double seconds, double silence) {
        std::vector<float> x(static_cast<std::size_t>((seconds + silence) * RATE) * 2, 0.0f);
        for (std::size_t n = 0; n < static_cast<std::size_t>(seconds * RATE); ++n) {
            const float v = static_cast<float>(amplitude * std::sin(2.0 * M_PI * 997.0 * static_cast<double>(n) / RATE));
            x[2 * n] = v;
            if (both) x[2 * n + 1] = v;
        }
        return x;
    };
    EXPECT_NEAR(integrated_loudness(sine(1.0, false, 3.0, 0.0)), -3.01, 0.1);
    EXPECT_NEAR(integrated_loudness(sine(1.0, true, 3.0, 0.0)), 0.0, 0.1);
    EXPECT_NEAR(integrated_loudness(sine(0.5, true, 3.0, 0.0)), -6.02, 0.1);
    EXPECT_NEAR(integrated_loudness(sine(0.5, true, 3.0, 6.0)), -6.02, 0.3);
    EXPECT_NEAR(true_peak(sine(0.5, true, 1.0, 0.0)), -6.02, 0.05);
    // A sine at a quarter of the rate sampled off its crests peaks between the samples.
    std::vector<float> off(9600);
    for (std::size_t n = 0; n < off.size() / 2; ++n) {
        off[2 * n] = static_cast<float>(std::sin(2.0 * M_PI * 0.25 * static_cast<double>(n) + M_PI / 4.0));
    }
    EXPECT_NEAR(true_peak(off), 0.0, 0.1) << "sample peak is -3 dB";
}

}  // namespace
