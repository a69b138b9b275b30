// The shadow pass's own copy of the world: positions only, indexed.
//
// The sun's depth map needs nothing of a vertex but where it is, so the
// shadow pass reads a tight list of positions (12 bytes each instead of the
// scene's 40) through an index list, which lets the rasteriser shade a
// corner shared by several triangles once. A box's faces, bevels and corners
// name the same few points again and again, and they come close together in
// the scene's list: a small table of recently seen positions, keyed by their
// bits, finds most repeats at the cost of one probe per vertex. A repeat it
// misses is simply stored twice.
//
// The index list walks the world's triangles in their order, and every
// index names a position bit for bit equal to the vertex it stands for, so
// the depth map is the one the whole vertex stream draws.
//
// Pure CPU code; the renderer uploads the two lists.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include <glm/vec3.hpp>

namespace scene {
struct Vertex;
}

namespace render {

struct ShadowStream {
    std::vector<glm::vec3> positions;     // each distinct position found, in first-use order
    std::vector<std::uint32_t> indices;   // one per world vertex, into `positions`

    // Rebuilds both lists from `world` (whole triangles), keeping their room.
    void rebuild(std::span<const scene::Vertex> world);

private:
    // Recently seen positions, by a hash of their bits: an index into
    // `positions`, or NONE.
    static constexpr int SEEN_BITS = 10;
    static constexpr std::size_t SEEN_SLOTS = std::size_t{1} << SEEN_BITS;
    static constexpr std::uint32_t NONE = 0xFFFFFFFFu;
    std::array<std::uint32_t, SEEN_SLOTS> seen_{};
};

}  // namespace render
