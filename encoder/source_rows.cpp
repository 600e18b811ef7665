#include "encoder/source_rows.h"

#include <cstddef>

#include "encoder/avx2.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace roq {
namespace {

#if defined(__SSE2__)
inline __m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline __m128i Load8(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
inline void Store(int16_t* p, __m128i x) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), x); }

// Two cells' vectors from their Y values (4 each, side by side) and their
// chroma pairs (U, V each, in the low 64 bits): Y, U, V, 0, 0 each.
inline void StoreCells(int16_t* first, int16_t* second, __m128i y, __m128i uv) {
  const __m128i uv00 = _mm_unpacklo_epi32(uv, _mm_setzero_si128());
  Store(first, _mm_unpacklo_epi64(y, uv00));
  Store(second, _mm_unpackhi_epi64(y, uv00));
}

// Per pair of bytes in the low 8 of a and of b, the sum of the four: rows
// of two pixels, one above the other, summed over 2x2.
inline __m128i Sums2x2(__m128i a, __m128i b) {
  const __m128i zero = _mm_setzero_si128();
  return _mm_madd_epi16(_mm_add_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero)),
                        _mm_set1_epi16(1));
}

// (sum * scale + 2) / 4 for non-negative sums.
inline __m128i ScaledMean(__m128i sum, __m128i scale) {
  return _mm_srli_epi32(_mm_add_epi32(_mm_madd_epi16(sum, scale), _mm_set1_epi32(2)), 2);
}
#endif

inline void Widen(const uint8_t* half, int w, uint8_t* out) {
  int x = 0;
#if defined(__SSE2__)
  for (; x + 32 <= w; x += 32) {
    const __m128i h = Load(half + x / 2);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_unpacklo_epi8(h, h));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x + 16), _mm_unpackhi_epi8(h, h));
  }
#endif
  for (; x < w; ++x) out[x] = half[x / 2];
}

inline void Quads(const uint8_t* y, const uint8_t* u, const uint8_t* v, int w, int y_scale, int c_scale,
                  int16_t* out) {
  const int blocks = w / 4, cw = w / 2;
  int bx = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i ys = _mm_set1_epi16(static_cast<int16_t>(y_scale));
  const __m128i cs = _mm_set1_epi16(static_cast<int16_t>(c_scale));
  // Four blocks at a time, a row of cells at a time: pairs of bytes from two
  // luma rows interleaved are the cells' Y values in order.
  for (; bx + 4 <= blocks; bx += 4) {
    for (int r = 0; r < 2; ++r) {
      const uint8_t* top = y + static_cast<size_t>(2 * r) * w + bx * 4;
      const __m128i a = Load(top), b = Load(top + w);
      const __m128i cells[2] = {_mm_unpacklo_epi16(a, b), _mm_unpackhi_epi16(a, b)};
      const size_t at = static_cast<size_t>(r) * cw + bx * 2;
      const __m128i uv = _mm_unpacklo_epi8(Load8(u + at), Load8(v + at));
      const __m128i chroma[2] = {_mm_mullo_epi16(_mm_unpacklo_epi8(uv, zero), cs),
                                 _mm_mullo_epi16(_mm_unpackhi_epi8(uv, zero), cs)};
      for (int h = 0; h < 2; ++h) {
        int16_t* o = out + static_cast<size_t>(bx + 2 * h) * kDim4 + 2 * r * kDim2;
        StoreCells(o, o + kDim2, _mm_mullo_epi16(_mm_unpacklo_epi8(cells[h], zero), ys), chroma[h]);
        o += kDim4;
        StoreCells(o, o + kDim2, _mm_mullo_epi16(_mm_unpackhi_epi8(cells[h], zero), ys),
                   _mm_srli_si128(chroma[h], 8));
      }
    }
  }
#endif
  for (; bx < blocks; ++bx) {
    int16_t* o = out + static_cast<size_t>(bx) * kDim4;
    for (int q = 0; q < 4; ++q) {
      const int x = bx * 4 + (q & 1) * 2, r = q >> 1;
      const uint8_t* p = y + static_cast<size_t>(2 * r) * w + x;
      int16_t* c = o + q * kDim2;
      c[0] = static_cast<int16_t>(y_scale * p[0]);
      c[1] = static_cast<int16_t>(y_scale * p[1]);
      c[2] = static_cast<int16_t>(y_scale * p[w]);
      c[3] = static_cast<int16_t>(y_scale * p[w + 1]);
      const size_t at = static_cast<size_t>(r) * cw + x / 2;
      c[4] = static_cast<int16_t>(c_scale * u[at]);
      c[5] = static_cast<int16_t>(c_scale * v[at]);
      c[6] = c[7] = 0;
    }
  }
}

inline void HalfQuads(const uint8_t* y, const uint8_t* u, const uint8_t* v, int w, int y_scale, int c_scale,
                      int16_t* out) {
  const int blocks = w / 8, cw = w / 2;
  int bx = 0;
#if defined(__SSE2__)
  const __m128i ys = _mm_set1_epi32(y_scale), cs = _mm_set1_epi32(c_scale);
  // Two blocks at a time, a row of cells (four luma rows) at a time.
  for (; bx + 2 <= blocks; bx += 2) {
    for (int m = 0; m < 2; ++m) {
      // Per block, its cells' Y values: the 2x2 means of two pixel rows of
      // pairs, and of the two below them.
      __m128i cells[2];
      {
        const uint8_t* top = y + static_cast<size_t>(4 * m) * w + bx * 8;
        const __m128i a = Load(top), b = Load(top + w), c = Load(top + 2 * w), d = Load(top + 3 * w);
        const __m128i upper_lo = ScaledMean(Sums2x2(a, b), ys), lower_lo = ScaledMean(Sums2x2(c, d), ys);
        const __m128i upper_hi = ScaledMean(Sums2x2(_mm_srli_si128(a, 8), _mm_srli_si128(b, 8)), ys);
        const __m128i lower_hi = ScaledMean(Sums2x2(_mm_srli_si128(c, 8), _mm_srli_si128(d, 8)), ys);
        // Upper pair, lower pair of the first cell, then of the second.
        cells[0] = _mm_shuffle_epi32(_mm_packs_epi32(upper_lo, lower_lo), _MM_SHUFFLE(3, 1, 2, 0));
        cells[1] = _mm_shuffle_epi32(_mm_packs_epi32(upper_hi, lower_hi), _MM_SHUFFLE(3, 1, 2, 0));
      }
      const size_t at = static_cast<size_t>(2 * m) * cw + bx * 4;
      const __m128i us = ScaledMean(Sums2x2(Load8(u + at), Load8(u + at + cw)), cs);
      const __m128i vs = ScaledMean(Sums2x2(Load8(v + at), Load8(v + at + cw)), cs);
      const __m128i uv = _mm_unpacklo_epi16(_mm_packs_epi32(us, us), _mm_packs_epi32(vs, vs));
      for (int k = 0; k < 2; ++k) {
        int16_t* o = out + static_cast<size_t>(bx + k) * kDim4 + 2 * m * kDim2;
        StoreCells(o, o + kDim2, cells[k], k == 0 ? uv : _mm_srli_si128(uv, 8));
      }
    }
  }
#endif
  for (; bx < blocks; ++bx) {
    int16_t* o = out + static_cast<size_t>(bx) * kDim4;
    for (int q = 0; q < 4; ++q) {
      const int qx = bx * 8 + (q & 1) * 4, qy = (q >> 1) * 4;
      int16_t* c = o + q * kDim2;
      for (int k = 0; k < 4; ++k) {
        const uint8_t* p = y + static_cast<size_t>(qy + (k >> 1) * 2) * w + qx + (k & 1) * 2;
        c[k] = static_cast<int16_t>(((p[0] + p[1] + p[w] + p[w + 1]) * y_scale + 2) / 4);
      }
      const size_t ci = static_cast<size_t>(qy / 2) * cw + qx / 2;
      c[4] = static_cast<int16_t>(((u[ci] + u[ci + 1] + u[ci + cw] + u[ci + cw + 1]) * c_scale + 2) / 4);
      c[5] = static_cast<int16_t>(((v[ci] + v[ci + 1] + v[ci + cw] + v[ci + cw + 1]) * c_scale + 2) / 4);
      c[6] = c[7] = 0;
    }
  }
}

#if defined(ROQ_AVX2)
// The same in VEX encoding where the processor has AVX2: its three-operand
// forms need none of the register copies that 32-bit x86's eight registers
// make costly.
__attribute__((target("avx2"), flatten)) ROQ_AVX2_STACK void WidenAvx2(const uint8_t* half, int w,
                                                                       uint8_t* out) {
  Widen(half, w, out);
}
__attribute__((target("avx2"), flatten)) ROQ_AVX2_STACK void QuadsAvx2(const uint8_t* y, const uint8_t* u,
                                                                       const uint8_t* v, int w, int y_scale,
                                                                       int c_scale, int16_t* out) {
  Quads(y, u, v, w, y_scale, c_scale, out);
}
__attribute__((target("avx2"), flatten)) ROQ_AVX2_STACK void HalfQuadsAvx2(const uint8_t* y, const uint8_t* u,
                                                                           const uint8_t* v, int w,
                                                                           int y_scale, int c_scale,
                                                                           int16_t* out) {
  HalfQuads(y, u, v, w, y_scale, c_scale, out);
}
#endif

}  // namespace

void WidenChromaRow(const uint8_t* half, int w, uint8_t* out) {
#if defined(ROQ_AVX2)
  if (CpuHasAvx2()) return WidenAvx2(half, w, out);
#endif
  Widen(half, w, out);
}

void QuadVectorsRow(const uint8_t* y, const uint8_t* u, const uint8_t* v, int w, int y_scale, int c_scale,
                    int16_t* out) {
#if defined(ROQ_AVX2)
  if (CpuHasAvx2()) return QuadsAvx2(y, u, v, w, y_scale, c_scale, out);
#endif
  Quads(y, u, v, w, y_scale, c_scale, out);
}

void HalfQuadVectorsRow(const uint8_t* y, const uint8_t* u, const uint8_t* v, int w, int y_scale, int c_scale,
                        int16_t* out) {
#if defined(ROQ_AVX2)
  if (CpuHasAvx2()) return HalfQuadsAvx2(y, u, v, w, y_scale, c_scale, out);
#endif
  HalfQuads(y, u, v, w, y_scale, c_scale, out);
}

}  // namespace roq
