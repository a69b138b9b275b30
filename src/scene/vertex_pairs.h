// Writing vertices into a list's room two at a time: the one way the world
// shapes and the display put their vertices down (inside the scene module
// only).
//
// A vertex is 40 bytes, so two of them are exactly five 16-byte blocks, and
// the lists' storage starts on a 16-byte boundary, so a pair starting at an
// even index covers five whole aligned blocks:
//   (a.position, a.normal.x) (a.normal.yz, rg) (ba, b.position.xy)
//   (b.position.z, b.normal) (rgba)
// Written field by field a vertex takes three or four stores of mixed widths,
// some across cache lines, and the whole frame is some six megabytes of
// vertices. So a shape puts each of its placed points and normals once into
// the pieces those blocks are made of (`PointForms`, `NormalForms`, the empty
// lanes all zero bits), and a pair is then five blocks each joined from at
// most two pieces by a bitwise or. A run of vertices is written as one single
// vertex when it starts between blocks, then pairs, then a last single one.
// Only whole floats are moved: the bits are exactly those a field-by-field
// write gives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#define OSSUVANE_VERTEX_PAIRS_SSE2 1
#endif

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "scene/scene.h"

namespace scene::pairs {

// A placed point as the pieces of a pair: (x, y, z, 0) starts the first
// vertex, (0, 0, x, y) ends the third block and (z, 0, 0, 0) starts the
// fourth for the second vertex.
struct alignas(16) PointForms {
    float first[4];
    float second_xy[4];
    float second_z[4];
};

// A normal as the pieces of a pair: (0, 0, 0, x) ends the first block and
// (y, z, 0, 0) starts the second for the first vertex; (0, x, y, z) ends the
// fourth block for the second.
struct alignas(16) NormalForms {
    float first_x[4];
    float first_yz[4];
    float second[4];
};

// Four lanes of single precision (the compilers' vector type: SSE on x86-64,
// NEON on arm64).
using Lanes = float __attribute__((vector_size(16)));

#if defined(OSSUVANE_VERTEX_PAIRS_SSE2)
// The pieces of a point or normal held as (x, y, z, anything).
[[gnu::always_inline]] inline void put_point(PointForms& out, __m128 p) {
    const __m128 zero = _mm_setzero_ps();
    const __m128 xyz = _mm_shuffle_ps(p, _mm_unpackhi_ps(p, zero), _MM_SHUFFLE(3, 0, 1, 0));
    _mm_store_ps(out.first, xyz);
    _mm_store_ps(out.second_xy, _mm_movelh_ps(zero, xyz));
    _mm_store_ps(out.second_z, _mm_movehl_ps(zero, xyz));
}

[[gnu::always_inline]] inline void put_normal(NormalForms& out, __m128 n) {
    const __m128 zero = _mm_setzero_ps();
    const __m128 xyz = _mm_shuffle_ps(n, _mm_unpackhi_ps(n, zero), _MM_SHUFFLE(3, 0, 1, 0));
    _mm_store_ps(out.first_x, _mm_shuffle_ps(zero, xyz, _MM_SHUFFLE(0, 3, 0, 0)));
    _mm_store_ps(out.first_yz, _mm_shuffle_ps(xyz, zero, _MM_SHUFFLE(0, 0, 2, 1)));
    _mm_store_ps(out.second, _mm_shuffle_ps(xyz, xyz, _MM_SHUFFLE(2, 1, 0, 3)));
}
#endif

inline void put_point(PointForms& out, glm::vec3 p) {
#if defined(OSSUVANE_VERTEX_PAIRS_SSE2)
    put_point(out, _mm_setr_ps(p.x, p.y, p.z, 0.0f));
#else
    out = PointForms{{p.x, p.y, p.z, 0.0f}, {0.0f, 0.0f, p.x, p.y}, {p.z, 0.0f, 0.0f, 0.0f}};
#endif
}

inline void put_normal(NormalForms& out, glm::vec3 n) {
#if defined(OSSUVANE_VERTEX_PAIRS_SSE2)
    put_normal(out, _mm_setr_ps(n.x, n.y, n.z, 0.0f));
#else
    out = NormalForms{{0.0f, 0.0f, 0.0f, n.x}, {n.y, n.z, 0.0f, 0.0f}, {0.0f, n.x, n.y, n.z}};
#endif
}

// Four points or normals given as lanes of x, y and z.
template <typename Forms>
[[gnu::always_inline]] inline void put4(Forms* out, Lanes x, Lanes y, Lanes z) {
#if defined(OSSUVANE_VERTEX_PAIRS_SSE2)
    const __m128 zero = _mm_setzero_ps();
    const __m128 xy01 = _mm_unpacklo_ps(x, y);
    const __m128 z01 = _mm_unpacklo_ps(z, zero);
    const __m128 xy23 = _mm_unpackhi_ps(x, y);
    const __m128 z23 = _mm_unpackhi_ps(z, zero);
    const __m128 each[4] = {_mm_movelh_ps(xy01, z01), _mm_movehl_ps(z01, xy01),
                            _mm_movelh_ps(xy23, z23), _mm_movehl_ps(z23, xy23)};
    if constexpr (std::is_same_v<Forms, PointForms>) {
        for (int k = 0; k < 4; ++k) put_point(out[k], each[k]);
    } else {
        for (int k = 0; k < 4; ++k) put_normal(out[k], each[k]);
    }
#else
    for (int k = 0; k < 4; ++k) {
        if constexpr (std::is_same_v<Forms, PointForms>) {
            put_point(out[k], glm::vec3(x[k], y[k], z[k]));
        } else {
            put_normal(out[k], glm::vec3(x[k], y[k], z[k]));
        }
    }
#endif
}

// One vertex from a point's and a normal's pieces.
[[gnu::always_inline]] inline void write_one(Vertex* out, const PointForms& p,
                                             const NormalForms& n, const glm::vec4& c) {
    out->position = glm::vec3(p.first[0], p.first[1], p.first[2]);
    out->normal = glm::vec3(n.second[1], n.second[2], n.second[3]);
    out->color = c;
}

// The colour's pieces: (0, 0, r, g), (b, a, 0, 0) and the whole (r, g, b, a).
struct ColorForms {
#if defined(OSSUVANE_VERTEX_PAIRS_SSE2)
    __m128 rg;
    __m128 ba;
    __m128 rgba;
    explicit ColorForms(const glm::vec4& c) {
        rgba = _mm_loadu_ps(&c.x);
        const __m128 zero = _mm_setzero_ps();
        rg = _mm_movelh_ps(zero, rgba);
        ba = _mm_movehl_ps(zero, rgba);
    }
#else
    glm::vec4 rgba;
    explicit ColorForms(const glm::vec4& c) : rgba(c) {}
#endif
};

#if defined(OSSUVANE_VERTEX_PAIRS_SSE2)
[[gnu::always_inline]] inline __m128 load(const float* f) { return _mm_load_ps(f); }
#endif

// Two vertices (a, then b) sharing a colour.
[[gnu::always_inline]] inline void write_two(Vertex* out, const PointForms& pa,
                                             const NormalForms& na, const PointForms& pb,
                                             const NormalForms& nb, const ColorForms& c) {
#if defined(OSSUVANE_VERTEX_PAIRS_SSE2)
    float* f = &out->position.x;
    _mm_storeu_ps(f, _mm_or_ps(load(pa.first), load(na.first_x)));
    _mm_storeu_ps(f + 4, _mm_or_ps(load(na.first_yz), c.rg));
    _mm_storeu_ps(f + 8, _mm_or_ps(c.ba, load(pb.second_xy)));
    _mm_storeu_ps(f + 12, _mm_or_ps(load(pb.second_z), load(nb.second)));
    _mm_storeu_ps(f + 16, c.rgba);
#else
    write_one(out, pa, na, c.rgba);
    write_one(out + 1, pb, nb, c.rgba);
#endif
}

// Whether a pair written at `out` lands on whole 16-byte blocks.
inline bool on_blocks(const Vertex* out) {
    return (reinterpret_cast<std::uintptr_t>(out) & 15u) == 0;
}

// `n` vertices at `out` in one colour; `at(i, p, n)` points p and n at the
// pieces of vertex i's point and normal.
template <typename At>
[[gnu::always_inline]] inline void write_run(Vertex* out, std::size_t n, const glm::vec4& color,
                                             At at) {
    std::size_t i = 0;
    const PointForms* p0;
    const NormalForms* n0;
    const PointForms* p1;
    const NormalForms* n1;
    if (n > 0 && !on_blocks(out)) {
        at(0, p0, n0);
        write_one(out, *p0, *n0, color);
        i = 1;
    }
    const ColorForms c(color);
    for (; i + 2 <= n; i += 2) {
        at(i, p0, n0);
        at(i + 1, p1, n1);
        write_two(out + i, *p0, *n0, *p1, *n1, c);
    }
    if (i < n) {
        at(i, p0, n0);
        write_one(out + i, *p0, *n0, color);
    }
}

// A flat on-screen rectangle from corner (x0, y0) to (x1, y1): the
// triangles (x0, y0) (x1, y0) (x1, y1) and (x0, y0) (x1, y1) (x0, y1), at
// z 0 with normal 0.
[[gnu::always_inline]] inline void write_quad(Vertex* out, float x0, float y0, float x1, float y1,
                                              const glm::vec4& c) {
#if defined(OSSUVANE_VERTEX_PAIRS_SSE2)
    if (on_blocks(out)) {
        // A pair (p, q) of flat vertices is (p.xy, 0, 0) (0, 0, rg) (ba, q.xy)
        // (0, 0, 0, 0) (rgba).
        const ColorForms col(c);
        const __m128 zero = _mm_setzero_ps();
        const __m128 a = _mm_setr_ps(x0, y0, 0.0f, 0.0f);
        const __m128 d = _mm_setr_ps(x1, y1, 0.0f, 0.0f);
        const __m128 second_b = _mm_setr_ps(0.0f, 0.0f, x1, y0);
        const __m128 second_a = _mm_movelh_ps(zero, a);
        const __m128 second_e = _mm_setr_ps(0.0f, 0.0f, x0, y1);
        float* f = &out->position.x;
        const __m128 pairs[3][2] = {{a, second_b}, {d, second_a}, {d, second_e}};
        for (const auto& pair : pairs) {
            _mm_storeu_ps(f, pair[0]);
            _mm_storeu_ps(f + 4, col.rg);
            _mm_storeu_ps(f + 8, _mm_or_ps(col.ba, pair[1]));
            _mm_storeu_ps(f + 12, zero);
            _mm_storeu_ps(f + 16, col.rgba);
            f += 20;
        }
        return;
    }
#endif
    NormalForms none;
    put_normal(none, glm::vec3(0.0f));
    const glm::vec3 at[6] = {{x0, y0, 0.0f}, {x1, y0, 0.0f}, {x1, y1, 0.0f},
                             {x0, y0, 0.0f}, {x1, y1, 0.0f}, {x0, y1, 0.0f}};
    PointForms corners[6];
    for (int i = 0; i < 6; ++i) put_point(corners[i], at[i]);
    for (int i = 0; i < 6; ++i) write_one(out + i, corners[i], none, c);
}

}  // namespace scene::pairs
