// A 64-bit fingerprint of the whole game state.
//
// `state_hash` covers every field of `Game`: floats by their bit pattern (so
// -0 and 0, and every NaN payload, differ), optionals by presence and value,
// lists by length and then each element, texts by their bytes. It is built
// from fixed-width little-endian words only, so it is the same on every
// compiler, build type and machine. A journal stores it every 120 frames;
// replaying the journal must reproduce it bit for bit.
//
// Adding a field to a part of `Game`: add one line for it in state_hash.cpp
// (at the end of its part's list), one row in the field table of
// tests/replay/state_hash_test.cpp, and bump RULES_VERSION (src/game/rules.h).
// Moving a field between parts keeps its place in the hash and the version.
// A size check per part in state_hash.cpp stops the build until the hash has
// been looked at.
#pragma once

#include <cstdint>

namespace game {
struct Game;
}

namespace replay {

std::uint64_t state_hash(const game::Game& game);

}  // namespace replay
