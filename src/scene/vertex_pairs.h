// Writing vertices into a list's room two at a time: the one way the world
// shapes and the display put their vertices down (inside the scene module
// only).
//
// A vertex is 40 bytes, so two of them are exactly five 16-byte blocks, and
// the lists' storage starts on a 16-byte boundary, so a pair starting at an
// even index covers five whole aligned blocks. Written field by field a
// vertex takes three or four stores of mixed widths, some across cache
// lines; the whole frame is some six megabytes of vertices, and those stores
// were most of its cost. A run of vertices is therefore written as one single
// vertex when it starts between blocks, then pairs, then a last single one.
// Only whole floats are moved: the bits are exactly those a field-by-field
// write gives.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#define OSSUVANE_VERTEX_PAIRS_SSE2 1
#endif

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "scene/scene.h"

namespace scene::pairs {

// One vertex from a placed point and normal (their fourth floats unused).
[[gnu::always_inline]] inline void write_one(Vertex* out, const glm::vec4& p, const glm::vec4& n,
                                             const glm::vec4& c) {
    out->position = glm::vec3(p);
    out->normal = glm::vec3(n);
    out->color = c;
}

#if defined(OSSUVANE_VERTEX_PAIRS_SSE2)
// Two vertices at `f` from their points and normals (fourth lanes unused) and
// their colour: (pa.xyz, na.x) (na.yz, c.rg) (c.ba, pb.xy) (pb.z, nb.xyz) (c).
[[gnu::always_inline]] inline void store_two(float* f, __m128 pa, __m128 na, __m128 pb, __m128 nb,
                                             __m128 c) {
    const __m128 za_za_nxa_nxa = _mm_shuffle_ps(pa, na, _MM_SHUFFLE(0, 0, 2, 2));
    _mm_storeu_ps(f, _mm_shuffle_ps(pa, za_za_nxa_nxa, _MM_SHUFFLE(2, 0, 1, 0)));
    _mm_storeu_ps(f + 4, _mm_shuffle_ps(na, c, _MM_SHUFFLE(1, 0, 2, 1)));
    _mm_storeu_ps(f + 8, _mm_shuffle_ps(c, pb, _MM_SHUFFLE(1, 0, 3, 2)));
    const __m128 zb_zb_nxb_nxb = _mm_shuffle_ps(pb, nb, _MM_SHUFFLE(0, 0, 2, 2));
    _mm_storeu_ps(f + 12, _mm_shuffle_ps(zb_zb_nxb_nxb, nb, _MM_SHUFFLE(2, 1, 2, 0)));
    _mm_storeu_ps(f + 16, c);
}
#endif

// Two vertices (a, then b) sharing a colour.
[[gnu::always_inline]] inline void write_two(Vertex* out, const glm::vec4& pa, const glm::vec4& na,
                                             const glm::vec4& pb, const glm::vec4& nb,
                                             const glm::vec4& c) {
#if defined(OSSUVANE_VERTEX_PAIRS_SSE2)
    store_two(&out->position.x, _mm_loadu_ps(&pa.x), _mm_loadu_ps(&na.x), _mm_loadu_ps(&pb.x),
              _mm_loadu_ps(&nb.x), _mm_loadu_ps(&c.x));
#else
    write_one(out, pa, na, c);
    write_one(out + 1, pb, nb, c);
#endif
}

// Two whole vertices copied (a, then b).
[[gnu::always_inline]] inline void copy_two(Vertex* out, const Vertex& a, const Vertex& b) {
#if defined(OSSUVANE_VERTEX_PAIRS_SSE2)
    const float* fa = &a.position.x;
    const float* fb = &b.position.x;
    float* f = &out->position.x;
    _mm_storeu_ps(f, _mm_loadu_ps(fa));
    _mm_storeu_ps(f + 4, _mm_loadu_ps(fa + 4));
    _mm_storeu_ps(f + 8, _mm_shuffle_ps(_mm_loadu_ps(fa + 6), _mm_loadu_ps(fb), _MM_SHUFFLE(1, 0, 3, 2)));
    _mm_storeu_ps(f + 12, _mm_loadu_ps(fb + 2));
    _mm_storeu_ps(f + 16, _mm_loadu_ps(fb + 6));
#else
    out[0] = a;
    out[1] = b;
#endif
}

// Whether a pair written at `out` lands on whole 16-byte blocks.
inline bool on_blocks(const Vertex* out) {
    return (reinterpret_cast<std::uintptr_t>(out) & 15u) == 0;
}

// `n` vertices at `out` in one colour; `at(i, p, n)` points p and n at the
// placed point and normal of vertex i.
template <typename At>
[[gnu::always_inline]] inline void write_run(Vertex* out, std::size_t n, const glm::vec4& color,
                                             At at) {
    std::size_t i = 0;
    const glm::vec4* p0;
    const glm::vec4* n0;
    const glm::vec4* p1;
    const glm::vec4* n1;
    if (n > 0 && !on_blocks(out)) {
        at(0, p0, n0);
        write_one(out, *p0, *n0, color);
        i = 1;
    }
    for (; i + 2 <= n; i += 2) {
        at(i, p0, n0);
        at(i + 1, p1, n1);
        write_two(out + i, *p0, *n0, *p1, *n1, color);
    }
    if (i < n) {
        at(i, p0, n0);
        write_one(out + i, *p0, *n0, color);
    }
}

// `n` whole vertices at `out`, vertex i a copy of `at(i)`.
template <typename At>
[[gnu::always_inline]] inline void copy_run(Vertex* out, std::size_t n, At at) {
    std::size_t i = 0;
    if (n > 0 && !on_blocks(out)) {
        out[0] = at(0);
        i = 1;
    }
    for (; i + 2 <= n; i += 2) copy_two(out + i, at(i), at(i + 1));
    if (i < n) out[i] = at(i);
}

// A flat on-screen rectangle from corner (x0, y0) to (x1, y1): the
// triangles (x0, y0) (x1, y0) (x1, y1) and (x0, y0) (x1, y1) (x0, y1), at
// z 0 with normal 0.
[[gnu::always_inline]] inline void write_quad(Vertex* out, float x0, float y0, float x1, float y1,
                                              const glm::vec4& c) {
#if defined(OSSUVANE_VERTEX_PAIRS_SSE2)
    if (on_blocks(out)) {
        const __m128 zero = _mm_setzero_ps();
        const __m128 col = _mm_loadu_ps(&c.x);
        const __m128 a = _mm_setr_ps(x0, y0, 0.0f, 0.0f);
        const __m128 b = _mm_setr_ps(x1, y0, 0.0f, 0.0f);
        const __m128 d = _mm_setr_ps(x1, y1, 0.0f, 0.0f);
        const __m128 e = _mm_setr_ps(x0, y1, 0.0f, 0.0f);
        float* f = &out->position.x;
        store_two(f, a, zero, b, zero, col);
        store_two(f + 20, d, zero, a, zero, col);
        store_two(f + 40, d, zero, e, zero, col);
        return;
    }
#endif
    constexpr glm::vec4 NO_NORMAL{0.0f, 0.0f, 0.0f, 0.0f};
    const glm::vec4 corners[6] = {{x0, y0, 0.0f, 0.0f}, {x1, y0, 0.0f, 0.0f}, {x1, y1, 0.0f, 0.0f},
                                  {x0, y0, 0.0f, 0.0f}, {x1, y1, 0.0f, 0.0f}, {x0, y1, 0.0f, 0.0f}};
    for (int i = 0; i < 6; ++i) write_one(out + i, corners[i], NO_NORMAL, c);
}

}  // namespace scene::pairs
