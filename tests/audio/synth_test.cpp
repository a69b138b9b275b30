#include "audio/synth.h"

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "audio/output.h"
#include "synth_fixture.h"

#include <SDL_audio.h>

// Named: the unity build compiles this file together with others that have helpers of the same names.
namespace synth_test {

using audio::Levels;
using audio::Synth;
using synth_fixture::fight_levels;
using synth_fixture::tone_amplitude;

constexpr float RATE = 48000.0f;

std::vector<float> render(Synth& synth, std::size_t samples, const Levels& levels) {
    std::vector<float> out(samples, 123.0f);
    synth.render(std::span<float>(out), levels);
    return out;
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
        // An 880 Hz and a 660 Hz beep each second, up to 0.2 * 0.7.
        float peak = 0.0f;
        for (float v : diff) peak = std::max(peak, std::fabs(v));
        if (c.alarm) {
            EXPECT_GT(peak, 0.08f) << "health " << c.health;
            EXPECT_GT(tone_amplitude(diff, 880.0, RATE), 0.005) << "health " << c.health;
            EXPECT_GT(tone_amplitude(diff, 660.0, RATE), 0.005) << "health " << c.health;
            EXPECT_LT(tone_amplitude(diff, 65.0, RATE), 0.0005) << "no longer at the bass's pitch";
        } else {
            EXPECT_EQ(peak, 0.0f) << "health " << c.health;
        }
    }
}

// Even channels carry the left side and odd ones the right; the two sides
// differ (each has its own noise and the stereo drift), and mono is the
// left side with what is placed heard at its full loudness.
TEST(Synth, ChannelSpread) {
    Levels levels = fight_levels();
    levels.intensity = 0.9f;
    levels.holding = true;
    Synth stereo(nullptr, 2, RATE);
    Synth quad(nullptr, 4, RATE);
    const std::vector<float> two = render(stereo, 96000 * 2, levels);
    const std::vector<float> four = render(quad, 96000 * 4, levels);
    std::size_t differ = 0;
    for (std::size_t n = 0; n < 96000; n += 7) {
        ASSERT_EQ(four[4 * n], two[2 * n]) << "frame " << n;
        ASSERT_EQ(four[4 * n + 2], two[2 * n]) << "frame " << n;
        ASSERT_EQ(four[4 * n + 1], two[2 * n + 1]) << "frame " << n;
        ASSERT_EQ(four[4 * n + 3], two[2 * n + 1]) << "frame " << n;
        if (two[2 * n] != two[2 * n + 1]) ++differ;
    }
    EXPECT_GT(differ, 96000u / 7u * 9u / 10u) << "left and right differ almost everywhere";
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
    // A clock before the start plays as the start.
    for (float clock : {-0.5f, -1.0e6f, -inf}) {
        levels = fight_levels();
        levels.clock = clock;
        for (float v : render(synth, 4000, levels)) ASSERT_TRUE(std::isfinite(v));
    }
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
        {"magnet hum", 87.0, magnet, true}, {"alarm", 880.0, alarm, false}, {"rumble", 38.0, rumble, true}};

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

// The mean absolute second difference of `x` at the first frames of the
// buffers of `block` frames, against its mean everywhere: about 1 when the
// waveform runs on across the boundaries, several times that when each
// buffer jumps.
double boundary_ratio(const std::vector<float>& x, std::size_t block) {
    auto d2 = [&](std::size_t i) {
        return std::fabs(double(x[i]) - 2.0 * double(x[i - 1]) + double(x[i - 2])) +
               std::fabs(double(x[i + 1]) - 2.0 * double(x[i]) + double(x[i - 1]));
    };
    double all = 0.0;
    for (std::size_t i = 2; i + 1 < x.size(); ++i) all += d2(i);
    all /= static_cast<double>(x.size() - 3);
    double at = 0.0;
    std::size_t count = 0;
    for (std::size_t i = block; i + 1 < x.size(); i += block, ++count) at += d2(i);
    return at / static_cast<double>(count) / all;
}

// A fight as the window plays it: the game publishes its levels once per
// drawn frame (every 15 to 18 ms, so the clock arrives late and unevenly),
// the device asks for 10 ms buffers. Hits flash and decay, the core opens,
// the player is hurt below 30, metal is grabbed, the harbour rises; the view
// swings across the giant and a shell after shell flies in from out of
// hearing and past; metal rings.
std::vector<float> play_fight(std::size_t block, double seconds, std::uint32_t channels = 1) {
    Synth synth(nullptr, channels, RATE);
    std::vector<float> out;
    Levels levels = fight_levels();
    levels.clock = 0.5f;
    double game_time = 0.0;  // wall seconds of the next drawn frame
    int frame = 0;
    std::vector<float> buffer(block * channels);
    for (std::size_t played = 0; played < static_cast<std::size_t>(seconds * static_cast<double>(RATE)); played += block) {
        const double now = static_cast<double>(played) / static_cast<double>(RATE);
        while (game_time <= now) {
            const float step = frame % 3 == 0 ? 0.018f : 0.015f;
            levels.clock += step;
            game_time += static_cast<double>(step);
            ++frame;
            levels.flash = frame % 40 == 0 ? 1.0f : levels.flash * 0.85f;
            levels.intensity = levels.clock > 2.0f ? 0.9f : 0.45f;
            levels.health = levels.clock > 2.5f ? 20 : 100;
            levels.holding = frame % 90 > 45;
            levels.lift = std::min(levels.clock / 6.0f, 1.0f);
            levels.giant_pan = std::sin(levels.clock);
            const float shell = std::fmod(levels.clock, 1.5f);
            levels.shell_distance = std::fabs(45.0f - 60.0f * shell);
            levels.shell_pan = shell - 0.75f;
            if (frame % 50 == 0) synth.hear({audio::Sound::Impact, -0.5f, 12.0f});
        }
        synth.render(std::span<float>(buffer), levels);
        out.insert(out.end(), buffer.begin(), buffer.end());
    }
    return out;
}

// Buffers join without a click: the pattern runs on its own clock and the
// control values ramp, so the boundaries look like any other frame.
TEST(Synth, BuffersJoinWithoutAJump) {
    for (std::size_t block : {480u, 1024u}) {
        SCOPED_TRACE(block);
        const std::vector<float> out = play_fight(block, 6.0);
        const std::vector<float> stereo = play_fight(block, 6.0, 2);
        for (std::size_t ch = 0; ch < 2; ++ch) {
            std::vector<float> side;
            for (std::size_t i = ch; i < stereo.size(); i += 2) side.push_back(stereo[i]);
            EXPECT_LT(boundary_ratio(side, block), 1.3) << "channel " << ch << ": " << boundary_ratio(side, block);
        }
        EXPECT_LT(boundary_ratio(out, block), 1.3) << "clean: " << boundary_ratio(out, block);
        // The measure itself finds a jump: the same sound with every buffer
        // shifted by a few frames.
        std::vector<float> jumpy = out;
        for (std::size_t i = 0; i + 8 < jumpy.size(); ++i) {
            if ((i / block) % 2 == 1) jumpy[i] = out[i + 8];
        }
        EXPECT_GT(boundary_ratio(jumpy, block), 1.5);
    }
}

// The pattern follows a game clock that keeps pace without moving, a little
// jitter leaves it alone, and a jump (a restart) sets it to the new clock.
TEST(Synth, PatternClockRunsOnAndResyncsOnAJump) {
    Levels levels = fight_levels();
    levels.intensity = 0.9f;
    struct Case {
        const char* what;
        float sent;      // the clock sent for the second buffer
        float expected;  // the pattern time a fresh run would have there
    };
    const Case cases[] = {
        {"exact", 11.0f, 11.0f},
        {"20 ms late", 10.98f, 11.0f},
        {"restarted", 1.5f, 1.5f},
        {"jumped ahead", 30.0f, 30.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both synths play one second first, so gain, noise and tones agree.
        Synth jumped(nullptr, 1, RATE);
        Synth straight(nullptr, 1, RATE);
        Levels first = levels;
        first.clock = 10.0f;
        render(jumped, 48000, first);
        first.clock = c.expected - 1.0f;
        render(straight, 48000, first);
        Levels second = levels;
        second.clock = c.sent;
        const std::vector<float> a = render(jumped, 4800, second);
        second.clock = c.expected;
        const std::vector<float> b = render(straight, 4800, second);
        double worst = 0.0;
        for (std::size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::fabs(double(a[i]) - double(b[i])));
        EXPECT_LT(worst, 1e-4);
    }
}

// Below 30 hit points the alarm stands above the mix of a fight, while its
// beeps sound: by level, and far above it to the ear (weighted as hearing
// is, most of the bed lies in the low bass, where the ear is dull).
TEST(Synth, AlarmStandsAboveTheMix) {
    Levels fight = fight_levels();
    fight.intensity = 0.9f;
    fight.clock = 20.0f;
    Levels loudest = fight;  // the harbour at full lift with metal held
    loudest.lift = 1.0f;
    loudest.holding = true;
    struct Case {
        const char* what;
        Levels bed;
        double level_db;     // least level over the bed while beeping
        double weighted_db;  // ... and to the ear
    };
    const Case cases[] = {{"open core", fight, 3.0, 15.0}, {"harbour at full lift", loudest, -6.0, 6.0}};
    auto rms = [](const std::vector<float>& x) {
        double s = 0.0;
        for (float v : x) s += double(v) * double(v);
        return std::sqrt(s / static_cast<double>(x.size()));
    };
    // Two first-order high-passes at 300 Hz: roughly how the ear's
    // sensitivity falls below a few hundred hertz.
    auto weighted = [](const std::vector<float>& x) {
        const double a = 1.0 / (1.0 + 2.0 * M_PI * 300.0 / static_cast<double>(RATE));
        std::vector<float> y = x;
        for (int pass = 0; pass < 2; ++pass) {
            double prev_in = 0.0;
            double prev_out = 0.0;
            for (float& v : y) {
                const double out = a * (prev_out + double(v) - prev_in);
                prev_in = double(v);
                prev_out = out;
                v = static_cast<float>(out);
            }
        }
        return y;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Levels bed_levels = c.bed;
        Levels hurt = c.bed;
        hurt.health = 12;
        Synth bed_synth(nullptr, 1, RATE);
        Synth alarm_synth(nullptr, 1, RATE);
        render(bed_synth, 48000, bed_levels);  // the gain settles
        render(alarm_synth, 48000, hurt);
        std::vector<float> bed;
        std::vector<float> with_alarm;
        for (int second = 0; second < 4; ++second) {
            bed_levels.clock += 1.0f;
            hurt.clock += 1.0f;
            std::vector<float> x = render(bed_synth, 48000, bed_levels);
            std::vector<float> y = render(alarm_synth, 48000, hurt);
            bed.insert(bed.end(), x.begin(), x.end());
            with_alarm.insert(with_alarm.end(), y.begin(), y.end());
        }
        std::vector<float> alarm(bed.size());
        for (std::size_t i = 0; i < bed.size(); ++i) alarm[i] = with_alarm[i] - bed[i];
        // While a beep sounds (the middle of each quarter second it is on).
        auto while_beeping = [](const std::vector<float>& x) {
            std::vector<float> on;
            for (std::size_t i = 0; i < x.size(); ++i) {
                const double in_half = std::fmod(static_cast<double>(i) / static_cast<double>(RATE), 0.5);
                if (in_half >= 0.05 && in_half <= 0.2) on.push_back(x[i]);
            }
            return on;
        };
        const double level_db = 20.0 * std::log10(rms(while_beeping(alarm)) / rms(while_beeping(bed)));
        const double weighted_db =
            20.0 * std::log10(rms(while_beeping(weighted(alarm))) / rms(while_beeping(weighted(bed))));
        EXPECT_GT(level_db, c.level_db) << "alarm against the bed: " << level_db << " dB";
        EXPECT_GT(weighted_db, c.weighted_db) << "to the ear: " << weighted_db << " dB";
        for (double hz : {660.0, 880.0}) {
            const double band_db = 20.0 * std::log10(tone_amplitude(alarm, hz, RATE) / tone_amplitude(bed, hz, RATE));
            EXPECT_GT(band_db, 25.0) << hz << " Hz: " << band_db << " dB";
        }
        std::printf("alarm over the bed (%s): %.1f dB, weighted %.1f dB\n", c.what, level_db, weighted_db);
    }
}

// The block loops built for AVX2 and the plain ones give the same sound, to
// a millionth, across a fight with every layer and event sound (where the
// processor has no AVX2 both runs take the plain loops).
TEST(Synth, WideAndPlainLoopsGiveTheSameSound) {
    const bool wide = audio::use_wide_loops(true);
    const std::vector<float> fast = play_fight(480, 4.0, 2);
    audio::use_wide_loops(false);
    const std::vector<float> plain = play_fight(480, 4.0, 2);
    audio::use_wide_loops(wide);
    ASSERT_EQ(fast.size(), plain.size());
    double worst = 0.0;
    for (std::size_t i = 0; i < fast.size(); ++i) worst = std::max(worst, std::fabs(double(fast[i]) - double(plain[i])));
    EXPECT_LT(worst, 1e-6);
}

}  // namespace synth_test
