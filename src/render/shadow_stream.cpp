#include "render/shadow_stream.h"

#include <cstring>

#include "scene/scene.h"

namespace render {

namespace {

struct Bits {
    std::uint32_t x, y, z;
};

Bits bits_of(const glm::vec3& p) {
    Bits b;
    std::memcpy(&b.x, &p.x, 4);
    std::memcpy(&b.y, &p.y, 4);
    std::memcpy(&b.z, &p.z, 4);
    return b;
}

}  // namespace

void ShadowStream::rebuild(std::span<const scene::Vertex> world) {
    positions.clear();
    indices.resize(world.size());
    positions.reserve(world.size());
    seen_.fill(NONE);
    std::uint32_t* index = indices.data();
    for (const scene::Vertex& v : world) {
        const Bits b = bits_of(v.position);
        // Equal bits, equal slot: -0 and +0 (or two not-a-numbers) are kept
        // apart, so the rasteriser sees exactly the position it was given.
        // The top bits of a 64-bit product depend on every bit of its
        // factor, sign and exponent included.
        const std::uint64_t hash =
            ((std::uint64_t{b.x} << 32 | b.y) * 0x9E3779B97F4A7C15u) ^ (std::uint64_t{b.z} * 0xC2B2AE3D27D4EB4Fu);
        std::uint32_t& slot = seen_[hash >> (64 - SEEN_BITS)];
        if (slot != NONE) {
            const Bits held = bits_of(positions[slot]);
            if (held.x == b.x && held.y == b.y && held.z == b.z) {
                *index++ = slot;
                continue;
            }
        }
        slot = static_cast<std::uint32_t>(positions.size());
        *index++ = slot;
        positions.push_back(v.position);
    }
}

}  // namespace render
