/*
 * Makes tokens and hash keys from libsodium's random source, hashes a token with the board's key
 * and checks a presented token against a stored hash. Hashes and keys come in and go out as hex
 * text, with helpers turning them to bytes and back. start_sodium() has to succeed before the rest
 * is used.
 */
#include "board/token.h"

#include <sodium.h>

#include <array>
#include <vector>

namespace board {

namespace {

// sodium_bin2hex also writes a terminating zero, which is dropped again: 32 bytes need 65
// characters, of which 64 are returned.
std::string to_hex(const unsigned char* bytes, std::size_t size) {
    std::string hex(size * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), bytes, size);
    hex.pop_back();
    return hex;
}

// The bytes of a hex text; empty when it is not hex of exactly `size` bytes.
std::vector<unsigned char> from_hex(std::string_view hex, std::size_t size) {
    std::vector<unsigned char> bytes(size);
    std::size_t got = 0;
    const char* end = nullptr;
    // Given `end`, sodium_hex2bin stops at a character that is not hex and still returns 0; the
    // check of `got` catches that.
    if (hex.size() != size * 2 ||
        sodium_hex2bin(bytes.data(), size, hex.data(), hex.size(), nullptr, &got, &end) != 0 || got != size) {
        return {};
    }
    return bytes;
}

std::array<unsigned char, 32> keyed_hash(std::string_view token, std::string_view key_hex) {
    std::array<unsigned char, 32> out{};
    std::vector<unsigned char> key = from_hex(key_hex, TOKEN_KEY_BYTES);
    crypto_generichash(out.data(), out.size(), reinterpret_cast<const unsigned char*>(token.data()), token.size(),
                       key.empty() ? nullptr : key.data(), key.size());
    return out;
}

}  // namespace

bool start_sodium() { return sodium_init() >= 0; }

std::string make_token() {
    std::array<unsigned char, TOKEN_BYTES> bytes{};
    randombytes_buf(bytes.data(), bytes.size());
    return to_hex(bytes.data(), bytes.size());
}

std::string make_token_key() {
    std::array<unsigned char, TOKEN_KEY_BYTES> key{};
    crypto_generichash_keygen(key.data());
    return to_hex(key.data(), key.size());
}

std::string token_hash(std::string_view token, std::string_view key_hex) {
    std::array<unsigned char, 32> hash = keyed_hash(token, key_hex);
    return to_hex(hash.data(), hash.size());
}

bool token_matches(std::string_view token, const std::optional<std::string>& stored_hash, std::string_view key_hex) {
    static const std::string dummy(64, '0');
    std::vector<unsigned char> stored = from_hex(stored_hash ? *stored_hash : dummy, 32);
    if (stored.empty()) stored.assign(32, 0);
    std::array<unsigned char, 32> given = keyed_hash(token, key_hex);
    bool same = sodium_memcmp(stored.data(), given.data(), given.size()) == 0;
    // An unknown name is turned down only here, after the hashing and the comparison, so it costs
    // the same work as a wrong token.
    return same && stored_hash.has_value();
}

std::string fingerprint(std::string_view bytes) {
    std::array<unsigned char, 16> out{};
    crypto_generichash(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                       nullptr, 0);
    return to_hex(out.data(), out.size());
}

}  // namespace board
