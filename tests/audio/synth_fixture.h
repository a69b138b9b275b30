// Test support for the synthesiser's tests: a fight to play and a measure of
// one tone in what it played.
#pragma once

#include <cmath>
#include <vector>

#include "audio/synth.h"

namespace synth_fixture {

// Levels of a fight under way at full health.
inline audio::Levels fight_levels() {
    audio::Levels levels;
    levels.clock = 10.0f;
    levels.intensity = 0.45f;
    levels.health = 100;
    levels.active = true;
    levels.giant_distance = 20.0f;  // the giant where a fight keeps it, ahead
    return levels;
}

// Magnitude of the `hz` component of a mono signal, as an amplitude.
inline double tone_amplitude(const std::vector<float>& x, double hz, double rate) {
    const double w = 2.0 * M_PI * hz / rate;
    double re = 0.0;
    double im = 0.0;
    for (std::size_t n = 0; n < x.size(); ++n) {
        re += static_cast<double>(x[n]) * std::cos(w * static_cast<double>(n));
        im -= static_cast<double>(x[n]) * std::sin(w * static_cast<double>(n));
    }
    return 2.0 * std::hypot(re, im) / static_cast<double>(x.size());
}

}  // namespace synth_fixture
