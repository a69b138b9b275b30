// The fuller mix: struck metal that rings and dies away, the giant and the
// shells heard where they are, and the title card's theme.
#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include <gtest/gtest.h>

#include "audio/synth.h"
#include "synth_fixture.h"

// Named: the unity build compiles this file together with others that have helpers of the same names.
namespace metal_test {

using audio::Levels;
using audio::Sound;
using audio::Synth;

constexpr float RATE = 48000.0f;

std::vector<float> play(Synth& synth, const Levels& levels, std::size_t frames) {
    std::vector<float> out(frames * synth.channels());
    for (std::size_t at = 0; at < out.size(); at += 480 * synth.channels()) {
        const std::size_t n = std::min<std::size_t>(480 * synth.channels(), out.size() - at);
        synth.render(std::span<float>(out.data() + at, n), levels);
    }
    return out;
}

// RMS of mono `x` over [from, to) seconds.
double rms(const std::vector<float>& x, double from, double to) {
    const auto a = static_cast<std::size_t>(from * static_cast<double>(RATE));
    const auto b = std::min(static_cast<std::size_t>(to * static_cast<double>(RATE)), x.size());
    double s = 0.0;
    for (std::size_t i = a; i < b; ++i) s += double(x[i]) * double(x[i]);
    return b > a ? std::sqrt(s / static_cast<double>(b - a)) : 0.0;
}

// Off the fight the layers are silent and only the event sound plays.
Levels card() {
    Levels levels;
    levels.active = false;
    return levels;
}

// A struck sound rises within a few milliseconds, still rings well after the
// blow, dies away steadily (its partials beat a little; never held, then
// cut), and ends in silence. A throw's whoosh swells after its ting.
TEST(StruckMetal, AttackRingAndDecay) {
    struct Case {
        Sound sound;
        double ring;  // s after the blow it still clearly rings
        bool dies_away;
    };
    const Case cases[] = {{Sound::Impact, 0.4, true},   {Sound::Catch, 0.25, true},   {Sound::Break, 0.6, true},
                          {Sound::Hurt, 0.12, true},    {Sound::Throw, 0.1, false},   {Sound::UiMove, 0.03, true},
                          {Sound::UiChange, 0.03, true}, {Sound::UiConfirm, 0.15, true}, {Sound::UiType, 0.015, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.sound));
        Synth synth(nullptr, 1, RATE);
        play(synth, card(), 4800);  // the event gain settles
        synth.hear({c.sound, 0.0f, 0.0f});
        const std::vector<float> x = play(synth, card(), 96000 + 9600);
        const double blow = rms(x, 0.0, 0.01);
        EXPECT_GT(rms(x, 0.0, 0.003), 0.3 * blow) << "the attack is sharp";
        const double ringing = rms(x, c.ring, c.ring + 0.01);
        EXPECT_GT(ringing, 0.02 * blow) << "it rings on";
        if (c.dies_away) {
            EXPECT_LT(ringing, blow) << "and is dying away";
            // Steadily: no later stretch much louder than the one before.
            double before = blow;
            for (double t = 0.02; t < c.ring; t += 0.05) {
                const double now = rms(x, t, t + 0.01);
                EXPECT_LT(now, 1.25 * before) << "at " << t << " s";
                before = now;
            }
        }
        for (std::size_t i = 96000; i < x.size(); ++i) ASSERT_EQ(x[i], 0.0f) << "silent once over";
    }
}

// The same hit twice never rings quite the same, but stays the same metal;
// a fresh synth starts the same series again.
TEST(StruckMetal, NoTwoHitsRingAlike) {
    auto two_hits = [] {
        Synth synth(nullptr, 1, RATE);
        play(synth, card(), 4800);
        synth.hear({Sound::Impact, 0.0f, 0.0f});
        std::vector<float> first = play(synth, card(), 96000);
        synth.hear({Sound::Impact, 0.0f, 0.0f});
        std::vector<float> second = play(synth, card(), 96000);
        return std::pair(first, second);
    };
    const auto [a, b] = two_hits();
    double differ = 0.0;
    for (std::size_t i = 0; i < 24000; ++i) differ = std::max(differ, std::fabs(double(a[i]) - double(b[i])));
    EXPECT_GT(differ, 0.2 * rms(a, 0.0, 0.5) * std::sqrt(2.0)) << "the second hit rings differently";
    const double level_db = 20.0 * std::log10(rms(b, 0.0, 1.0) / rms(a, 0.0, 1.0));
    EXPECT_LT(std::fabs(level_db), 3.0) << "but as loud, within 3 dB";
    const auto [again, _] = two_hits();
    EXPECT_EQ(again, a) << "the variation is the synth's own series, the same every start";
}

// The giant's hum and a shell's whine come from their side and fade with
// distance; a shell beyond hearing adds nothing. Each is found as the
// difference it makes to a fight that is otherwise the same.
TEST(Placement, TheGiantAndAShellAreHeardWhereTheyAre) {
    Levels quiet = synth_fixture::fight_levels();
    quiet.giant_distance = 1e9f;  // out of hearing
    auto added = [&](const Levels& with) {
        Synth a(nullptr, 2, RATE);
        Synth b(nullptr, 2, RATE);
        const std::vector<float> x = play(a, with, 48000);
        const std::vector<float> y = play(b, quiet, 48000);
        double l = 0.0;
        double r = 0.0;
        for (std::size_t i = 24000; i < 48000; ++i) {
            l += std::pow(double(x[2 * i]) - double(y[2 * i]), 2.0);
            r += std::pow(double(x[2 * i + 1]) - double(y[2 * i + 1]), 2.0);
        }
        return std::pair(std::sqrt(l / 24000.0), std::sqrt(r / 24000.0));
    };
    struct Case {
        const char* what;
        bool shell;
        float pan;
        float near_m, far_m;
        double louder_near;  // least ratio of near to far
    };
    const Case cases[] = {{"the giant on the right", false, 1.0f, 10.0f, 60.0f, 2.0},
                          {"the giant on the left", false, -1.0f, 10.0f, 60.0f, 2.0},
                          {"a shell on the left", true, -0.9f, 3.0f, 20.0f, 3.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto at = [&](float metres) {
            Levels l = quiet;
            (c.shell ? l.shell_pan : l.giant_pan) = c.pan;
            (c.shell ? l.shell_distance : l.giant_distance) = metres;
            return added(l);
        };
        const auto [near_l, near_r] = at(c.near_m);
        const auto [far_l, far_r] = at(c.far_m);
        const double own = c.pan > 0.0f ? near_r : near_l;
        const double other = c.pan > 0.0f ? near_l : near_r;
        EXPECT_GT(own, 5.0 * other) << "heard from its side";
        EXPECT_GT(own, c.louder_near * (c.pan > 0.0f ? far_r : far_l)) << "louder near than far";
    }
    Levels beyond = quiet;
    beyond.shell_distance = Levels::SHELL_HEARD + 5.0f;
    const auto [l, r] = added(beyond);
    EXPECT_EQ(l + r, 0.0) << "a shell out of hearing adds nothing";
}

// The title card plays its quiet theme, at the music volume, under the mute;
// it fades to exact silence when the title goes, and a fight never hears it.
TEST(TitleTheme, PlaysOnTheTitleOnlyQuietlyAndFades) {
    Levels title = card();
    title.title = true;
    Synth synth(nullptr, 2, RATE);
    const std::vector<float> theme = play(synth, title, 5 * 48000);
    double s = 0.0;
    for (float v : theme) s += double(v) * double(v);
    const double theme_rms = std::sqrt(s / static_cast<double>(theme.size()));
    EXPECT_GT(theme_rms, 0.005) << "heard";
    EXPECT_LT(20.0 * std::log10(theme_rms), -26.0) << "and quiet (a fight's mix is near -21 dBFS)";
    EXPECT_NE(theme[2 * 30000], theme[2 * 30000 + 1]) << "its bells sit left and right";

    // Gone with the title: silent within two seconds, exactly.
    const std::vector<float> after = play(synth, card(), 2 * 48000);
    for (std::size_t i = 2 * 72000; i < after.size(); ++i) ASSERT_EQ(after[i], 0.0f);

    for (auto quieten : {+[](Levels& l) { l.muted = true; }, +[](Levels& l) { l.music = 0.0f; }}) {
        Levels hushed = title;
        quieten(hushed);
        Synth quiet(nullptr, 2, RATE);
        for (float v : play(quiet, hushed, 48000)) ASSERT_EQ(v, 0.0f);
    }
    Levels fight = synth_fixture::fight_levels();
    Levels fight_on_title = fight;
    fight_on_title.title = true;
    Synth a(nullptr, 2, RATE);
    Synth b(nullptr, 2, RATE);
    EXPECT_EQ(play(a, fight, 48000), play(b, fight_on_title, 48000)) << "a fight has no theme";
}

}  // namespace metal_test
