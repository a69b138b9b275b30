#include "audio/synth.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "audio/output.h"

#include <SDL_audio.h>

namespace {

using audio::Levels;
using audio::Synth;

constexpr float RATE = 48000.0f;

Levels fight_levels() {
    Levels levels;
    levels.clock = 10.0f;
    levels.intensity = 0.45f;
    levels.health = 100;
    levels.active = true;
    return levels;
}

std::vector<float> render(Synth& synth, std::size_t samples, const Levels& levels) {
    std::vector<float> out(samples, 123.0f);
    synth.render(std::span<float>(out), levels);
    return out;
}

// Magnitude of the `hz` component of a mono signal, as an amplitude.
double tone_amplitude(const std::vector<float>& x, double hz, double rate) {
    const double w = 2.0 * M_PI * hz / rate;
    double re = 0.0;
    double im = 0.0;
    for (std::size_t n = 0; n < x.size(); ++n) {
        re += x[n] * std::cos(w * static_cast<double>(n));
        im -= x[n] * std::sin(w * static_cast<double>(n));
    }
    return 2.0 * std::hypot(re, im) / static_cast<double>(x.size());
}

TEST(Synth, SilentUntilActiveAndUnmuted) {
    struct Case {
        const char* what;
        bool active;
        bool muted;
    } cases[] = {{"inactive", false, false}, {"muted", true, true}, {"inactive and muted", false, true}};
    for (const Case& c : cases) {
        Levels levels = fight_levels();
        levels.intensity = 0.9f;
        levels.flash = 1.0f;
        levels.health = 5;
        levels.holding = true;
        levels.lift = 1.0f;
        levels.active = c.active;
        levels.muted = c.muted;
        Synth synth(nullptr, 2, RATE);
        for (float v : render(synth, 9600, levels)) ASSERT_EQ(v, 0.0f) << c.what;
        EXPECT_EQ(synth.gain(), 0.0f) << c.what;
        EXPECT_EQ(synth.frames(), 4800u) << c.what;
    }
}

TEST(Synth, FreshControlBlockGivesSilence) {
    auto control = std::make_shared<audio::Control>();
    Synth synth(control, 2, RATE);
    std::vector<float> out(4096, 1.0f);
    synth(std::span<float>(out));
    for (float v : out) ASSERT_EQ(v, 0.0f);

    // The first update with a fight switches it on.
    control->publish(fight_levels());
    synth(std::span<float>(out));
    EXPECT_GT(synth.gain(), 0.0f);
}

TEST(Synth, GainFadesInAndOutWithATimeConstantOf500Frames) {
    Synth synth(nullptr, 1, RATE);
    Levels on = fight_levels();
    render(synth, 500, on);
    EXPECT_NEAR(synth.gain(), 0.6325f, 0.002f);
    render(synth, 1800, on);
    EXPECT_NEAR(synth.gain(), 0.99f, 0.001f);

    Levels off = on;
    off.muted = true;
    const float before = synth.gain();
    render(synth, 500, off);
    EXPECT_NEAR(synth.gain(), before * 0.3675f, 0.002f);
}

TEST(Synth, FadeInIsSmooth) {
    Synth synth(nullptr, 1, RATE);
    const std::vector<float> out = render(synth, 2400, fight_levels());
    float peak = 0.0f;
    for (float v : out) peak = std::max(peak, std::fabs(v));
    // No jump from silence: the first samples are far below the eventual level.
    EXPECT_LT(std::fabs(out[0]), peak * 0.01f);
    EXPECT_GT(peak, 0.0f);
    for (float v : out) EXPECT_LE(std::fabs(v), 0.7f);
}

TEST(Synth, AlarmBelowThirtyHitPoints) {
    struct Case {
        std::uint32_t health;
        bool alarm;
    } cases[] = {{0, true}, {1, true}, {29, true}, {30, false}, {31, false}, {100, false}};
    Levels quiet = fight_levels();
    quiet.intensity = 0.0f;  // only the alarm and the noise bed remain
    quiet.clock = 100.0f;
    Synth reference(nullptr, 1, RATE);
    const std::vector<float> base = render(reference, 36000, quiet);
    for (const Case& c : cases) {
        Levels levels = quiet;
        levels.health = c.health;
        Synth synth(nullptr, 1, RATE);
        const std::vector<float> out = render(synth, 36000, levels);
        std::vector<float> diff(out.size());
        for (std::size_t i = 0; i < out.size(); ++i) diff[i] = out[i] - base[i];
        // A 65 Hz tone of up to 0.07 * 0.7, pulsing twice a second.
        float peak = 0.0f;
        for (float v : diff) peak = std::max(peak, std::fabs(v));
        if (c.alarm) {
            EXPECT_GT(peak, 0.03f) << "health " << c.health;
            EXPECT_GT(tone_amplitude(diff, 65.0, RATE), 0.001) << "health " << c.health;
        } else {
            EXPECT_EQ(peak, 0.0f) << "health " << c.health;
        }
    }
}

// Channel i of a frame is D * tanh(sum * factor) * 0.7: recover the mono sum
// from a one-channel synth with identical state and check every channel's factor.
TEST(Synth, ChannelSpread) {
    struct Case {
        std::uint32_t channels;
        std::vector<int> sign;  // +1: 1 + 0.12 x, -1: 1 - 0.12 x, 0: factor 1
    } cases[] = {{1, {0}}, {2, {1, -1}}, {4, {1, -1, 1, -1}}};
    Levels levels = fight_levels();
    levels.intensity = 0.9f;
    levels.holding = true;
    for (const Case& c : cases) {
        Synth mono(nullptr, 1, RATE);
        Synth multi(nullptr, c.channels, RATE);
        // Two seconds in, sin(0.7 E) is near its peak and the stereo drift is wide.
        render(mono, 96000, levels);
        render(multi, 96000 * c.channels, levels);
        const std::vector<float> m = render(mono, 256, levels);
        const std::vector<float> out = render(multi, 256 * c.channels, levels);
        const double d = mono.gain();
        for (std::size_t n = 0; n < m.size(); n += 17) {
            const double sum = std::atanh(m[n] / (0.7 * d));
            const double e = static_cast<double>(96000 + n + 1) / RATE;
            const double x = std::sin(0.7 * e);
            for (std::uint32_t ch = 0; ch < c.channels; ++ch) {
                const double factor = 1.0 + 0.12 * x * c.sign[ch];
                const double expected = d * std::tanh(sum * factor) * 0.7;
                EXPECT_NEAR(out[n * c.channels + ch], expected, 2e-5)
                    << c.channels << " channels, frame " << n << ", channel " << ch;
            }
        }
        if (c.channels >= 2) {
            // The spread is audible: left and right differ.
            EXPECT_NE(out[0], out[1]);
        }
    }
}

TEST(Synth, BufferEndingInsideAFrameFillsItsLeadingChannels) {
    const Levels levels = fight_levels();
    Synth cut(nullptr, 2, RATE);
    Synth whole(nullptr, 2, RATE);
    const std::vector<float> a = render(cut, 7, levels);
    const std::vector<float> b = render(whole, 8, levels);
    EXPECT_EQ(cut.frames(), 4u);
    for (std::size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i], b[i]) << i;
    // The next buffer starts on a fresh frame for both.
    EXPECT_EQ(render(cut, 2, levels), render(whole, 2, levels));
}

TEST(Synth, NoiseStartsFromTheSameSeedAndRunsWhileSilent) {
    Synth synth(nullptr, 1, RATE);
    render(synth, 1, fight_levels());
    const float first = static_cast<float>(synth.noise_state()) * 0x1p-32f * 2.0f - 1.0f;
    EXPECT_NEAR(first, -0.14f, 0.005f);

    // The noise sequence does not depend on whether the output was silent.
    Levels silent = fight_levels();
    silent.active = false;
    Synth loud(nullptr, 1, RATE);
    Synth quiet(nullptr, 1, RATE);
    render(loud, 1000, fight_levels());
    render(quiet, 1000, silent);
    EXPECT_EQ(loud.noise_state(), quiet.noise_state());
}

TEST(Synth, SameStartSameSound) {
    Synth a(nullptr, 2, RATE);
    Synth b(nullptr, 2, RATE);
    EXPECT_EQ(render(a, 4000, fight_levels()), render(b, 4000, fight_levels()));
}

TEST(Synth, BadLevelsNeverReachTheOutput) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    Levels levels = fight_levels();
    levels.clock = nan;
    levels.lift = inf;
    levels.flash = nan;
    levels.intensity = -inf;
    Synth synth(nullptr, 2, RATE);
    for (float v : render(synth, 4000, levels)) ASSERT_TRUE(std::isfinite(v));
}

TEST(SampleFormats, ConversionOfTheFullScaleValue) {
    struct Case {
        float v;
        std::int16_t s16;
        std::uint16_t u16;
    } cases[] = {
        {0.7f, 22937, 22937 + 32768},
        {-0.7f, -22937, 9831},
        {0.0f, 0, 32768},
        {1.0f, 32767, 65535},     // clamped
        {-1.0f, -32768, 0},       // exactly the lowest value
        {-2.0f, -32768, 0},
        {std::numeric_limits<float>::quiet_NaN(), 0, 32768},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(audio::to_s16(c.v), c.s16) << c.v;
        EXPECT_EQ(audio::to_u16(c.v), c.u16) << c.v;
    }
}

TEST(SampleFormats, EveryOutputFormatCarriesTheSameSound) {
    const Levels levels = fight_levels();
    const std::size_t samples = 2048;
    Synth reference(nullptr, 2, RATE);
    const std::vector<float> f = render(reference, samples, levels);

    auto control = std::make_shared<audio::Control>();
    control->publish(levels);
    std::vector<std::uint8_t> bytes(samples * sizeof(float));
    Synth as_float(control, 2, RATE);
    audio::fill_buffer(as_float, AUDIO_F32SYS, bytes);
    const auto* fp = reinterpret_cast<const float*>(bytes.data());
    for (std::size_t i = 0; i < samples; ++i) ASSERT_EQ(fp[i], f[i]) << i;

    Synth as_s16(control, 2, RATE);
    audio::fill_buffer(as_s16, AUDIO_S16SYS, std::span(bytes).first(samples * 2));
    const auto* sp = reinterpret_cast<const std::int16_t*>(bytes.data());
    for (std::size_t i = 0; i < samples; ++i) ASSERT_EQ(sp[i], audio::to_s16(f[i])) << i;

    Synth as_u16(control, 2, RATE);
    audio::fill_buffer(as_u16, AUDIO_U16SYS, std::span(bytes).first(samples * 2));
    const auto* up = reinterpret_cast<const std::uint16_t*>(bytes.data());
    for (std::size_t i = 0; i < samples; ++i) ASSERT_EQ(up[i], audio::to_u16(f[i])) << i;
}

TEST(SampleFormats, OnlyNativeFloatAndSixteenBitAreWritten) {
    EXPECT_TRUE(audio::supported_format(AUDIO_F32SYS));
    EXPECT_TRUE(audio::supported_format(AUDIO_S16SYS));
    EXPECT_TRUE(audio::supported_format(AUDIO_U16SYS));
    for (SDL_AudioFormat f : {AUDIO_U8, AUDIO_S8, AUDIO_S32SYS, AUDIO_F32MSB}) {
        EXPECT_FALSE(audio::supported_format(f)) << audio::format_name(f);
    }
    EXPECT_EQ(audio::format_name(AUDIO_S32LSB), "S32LSB");
    EXPECT_EQ(audio::format_name(AUDIO_U8), "U8");
    EXPECT_EQ(audio::format_name(0x1234), "0x1234");

    // A format that was never opened is filled with silence, not garbage.
    std::vector<std::uint8_t> bytes(64, 0xAB);
    Synth synth(nullptr, 2, RATE);
    audio::fill_buffer(synth, AUDIO_S32SYS, bytes);
    for (std::uint8_t b : bytes) EXPECT_EQ(b, 0);
}

// Every tone driven by the synth's own running time keeps its pitch after an
// hour of play at 48 kHz (a single-float clock would have frozen by then).
TEST(Synth, TonesKeepTheirPitchAfterAnHour) {
    struct Case {
        const char* layer;
        double hz;
        Levels levels;
        bool steady;  // a plain tone with nothing beside it (the alarm pulses)
    };
    Levels base = fight_levels();
    base.intensity = 0.0f;  // no pattern: only the layer and the noise bed
    base.clock = 100.0f;
    Levels magnet = base;
    magnet.holding = true;
    Levels alarm = base;
    alarm.health = 3;
    Levels rumble = base;
    rumble.lift = 1.0f;
    const Case cases[] = {
        {"magnet hum", 87.0, magnet, true}, {"alarm", 65.0, alarm, false}, {"rumble", 38.0, rumble, true}};

    // One synth runs silently through the hour, then plays each layer in turn.
    Synth late(nullptr, 1, RATE);
    Levels silent = base;
    silent.active = false;
    std::vector<float> chunk(48000 * 10);
    for (int i = 0; i < 360; ++i) late.render(std::span<float>(chunk), silent);
    ASSERT_NEAR(late.elapsed(), 3600.0, 1e-9);

    for (const Case& c : cases) {
        Synth fresh(nullptr, 1, RATE);
        render(fresh, 48000, c.levels);
        render(late, 48000, c.levels);  // the gain settles
        const std::vector<float> early_sound = render(fresh, 48000, c.levels);
        const std::vector<float> late_sound = render(late, 48000, c.levels);
        const double early = tone_amplitude(early_sound, c.hz, RATE);
        const double now = tone_amplitude(late_sound, c.hz, RATE);
        EXPECT_GT(early, 0.001) << c.layer;
        EXPECT_NEAR(now, early, early * 0.1) << c.layer;
        if (!c.steady) continue;
        // Nothing has slid off to a neighbouring pitch.
        EXPECT_LT(tone_amplitude(late_sound, c.hz * 1.05, RATE), early * 0.2) << c.layer;
        EXPECT_LT(tone_amplitude(late_sound, c.hz * 0.95, RATE), early * 0.2) << c.layer;
    }
}

}  // namespace
