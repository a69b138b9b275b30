// Assists: help a player chooses, each on its own. An assisted run is a
// different game, so the rules read them; with every assist at its default
// the game is exactly the game without them, step for step and hash for hash.
//
// They are set on a game after its level start (the play core does it from
// the settings; a journal replays it as an event of its own) and never change
// during a fight.
#pragma once

#include <algorithm>
#include <cstdint>

namespace game {

constexpr float TAP_SECONDS = 0.35f;  // with `shells_need_tap`: the press must be this recent to catch
constexpr float SLOW_SALVO = 0.7f;    // with `slower_salvoes`: shells fly at this share of their speed
// A perfect catch: pressed at most this long before, the shell nearer than
// this; each step of `catch_window` past 1 adds the last to the range.
constexpr float PERFECT_SECONDS = 0.18f;
constexpr float PERFECT_RANGE = 2.3f;
constexpr float PERFECT_RANGE_PER_WINDOW = 0.55f;

struct Assists {
    std::uint8_t speed = 100;        // percent of the game's pace, 50..100
    std::uint8_t damage = 100;       // percent of every hit's damage, 0..100
    std::uint8_t catch_window = 1;   // the catch's timing windows, times 1..3
    bool shells_need_tap = false;    // a live shell is caught only within TAP_SECONDS of the press
    bool slower_salvoes = false;     // shells fly at SLOW_SALVO of their speed
    bool operator==(const Assists&) const = default;
    // Any assist away from its default: the run is assisted.
    bool any() const { return *this != Assists{}; }
};

// The assists in range: speed 50..100, damage 0..100, window 1..3.
inline Assists clamped(Assists a) {
    a.speed = std::clamp<std::uint8_t>(a.speed, 50, 100);
    a.damage = std::min<std::uint8_t>(a.damage, 100);
    a.catch_window = std::clamp<std::uint8_t>(a.catch_window, 1, 3);
    return a;
}

// One word for the journal and the state hash: speed, damage and window in
// the low three bytes, the two flags in bits 24 and 25.
inline std::uint32_t pack(const Assists& a) {
    return static_cast<std::uint32_t>(a.speed) | static_cast<std::uint32_t>(a.damage) << 8 |
           static_cast<std::uint32_t>(a.catch_window) << 16 | (a.shells_need_tap ? 1u : 0u) << 24 |
           (a.slower_salvoes ? 1u : 0u) << 25;
}
// The word read back, clamped into range.
inline Assists unpack_assists(std::uint32_t w) {
    Assists a;
    a.speed = static_cast<std::uint8_t>(w & 0xffu);
    a.damage = static_cast<std::uint8_t>((w >> 8) & 0xffu);
    a.catch_window = static_cast<std::uint8_t>((w >> 16) & 0xffu);
    a.shells_need_tap = (w >> 24 & 1u) != 0;
    a.slower_salvoes = (w >> 25 & 1u) != 0;
    return clamped(a);
}

}  // namespace game
