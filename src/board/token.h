// Player tokens: 32 random bytes shown to the player once, as 64 hex digits.
// The board keeps only a keyed BLAKE2b hash of a token (the key is the
// board's own, kept in its database), so a copy of the database does not let
// anyone submit as a player. A token is random and long, so it needs no slow
// password hash; the comparison is constant-time.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace board {

constexpr std::size_t TOKEN_BYTES = 32;
constexpr std::size_t TOKEN_KEY_BYTES = 32;

// libsodium's start-up; false when it cannot run (no random source).
bool start_sodium();

// A fresh token as 64 lowercase hex digits.
std::string make_token();
// A fresh hash key as 64 hex digits.
std::string make_token_key();
// The keyed hash of a token as 64 hex digits; `key_hex` is the board's key.
std::string token_hash(std::string_view token, std::string_view key_hex);
// Whether `token` hashes to `stored_hash`, in time independent of where they
// differ. With no stored hash (an unknown name) a dummy hash is compared, so
// the answer takes as long as for a known name.
bool token_matches(std::string_view token, const std::optional<std::string>& stored_hash, std::string_view key_hex);

// BLAKE2b-128 of `bytes` as 32 hex digits (the fingerprint of a replay).
std::string fingerprint(std::string_view bytes);

}  // namespace board
