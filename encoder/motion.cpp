#include "encoder/motion.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "encoder/avx2.h"
#include "encoder/block.h"

namespace roq {
namespace {

// Squared luma error of the 4x4 blocks [lo, hi) of a strip of 4 rows of `a`
// against the places dx to the right in `b` (rows `stride` apart).
#if defined(ROQ_AVX2)
// BlockErrors for eight blocks at a time; returns the first block not done.
// With `best`, also KeepBest on them, while the errors are still in registers.
__attribute__((target("avx2"))) ROQ_AVX2_STACK int BlockErrorsAvx2(const uint8_t* a, const uint8_t* b, int dx,
                                                                   int stride, int bx, int hi, uint32_t* out,
                                                                   uint32_t* best = nullptr,
                                                                   uint32_t* arg = nullptr,
                                                                   uint32_t motion = 0) {
  const __m256i m = _mm256_set1_epi32(static_cast<int32_t>(motion));
  const __m256i zero = _mm256_setzero_si256();
  const int lo = bx;
  for (; bx < hi; bx += 8) {
    // The last eight blocks again, over some already done: they get the same values.
    if (bx + 8 > hi) {
      if (hi - 8 < lo) break;
      bx = hi - 8;
    }
    const int x = bx * 4;
    __m256i acc_lo = zero, acc_hi = zero;
    for (int r = 0; r < 4; ++r) {
      const __m256i pa =
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + static_cast<size_t>(r) * stride + x));
      const __m256i pb =
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + static_cast<size_t>(r) * stride + x + dx));
      const __m256i d = _mm256_or_si256(_mm256_subs_epu8(pa, pb), _mm256_subs_epu8(pb, pa));
      const __m256i dl = _mm256_unpacklo_epi8(d, zero), dh = _mm256_unpackhi_epi8(d, zero);
      acc_lo = _mm256_add_epi32(acc_lo, _mm256_madd_epi16(dl, dl));
      acc_hi = _mm256_add_epi32(acc_hi, _mm256_madd_epi16(dh, dh));
    }
    // Per 128-bit half, as in the SSE2 loop: lanes of two columns, a block is two neighbours.
    const __m256 l = _mm256_castsi256_ps(acc_lo), h = _mm256_castsi256_ps(acc_hi);
    const __m256i even = _mm256_castps_si256(_mm256_shuffle_ps(l, h, _MM_SHUFFLE(2, 0, 2, 0)));
    const __m256i odd = _mm256_castps_si256(_mm256_shuffle_ps(l, h, _MM_SHUFFLE(3, 1, 3, 1)));
    const __m256i e = _mm256_add_epi32(even, odd);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + bx), e);
    if (best) {
      // As KeepBestAvx2; a block done twice keeps its best the second time.
      const __m256i old = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(best + bx));
      const __m256i low = _mm256_min_epu32(e, old);
      const __m256i kept = _mm256_cmpeq_epi32(low, old);
      const __m256i was = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(arg + bx));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(best + bx), low);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(arg + bx), _mm256_blendv_epi8(m, was, kept));
    }
  }
  return bx;
}

// Where error[i] < best[i], the new best and its motion byte; returns the first i not done.
__attribute__((target("avx2"))) ROQ_AVX2_STACK int KeepBestAvx2(const uint32_t* error, uint32_t* best,
                                                                uint32_t* arg, int n, uint32_t motion) {
  const __m256i m = _mm256_set1_epi32(static_cast<int32_t>(motion));
  int i = 0;
  for (; i < n; i += 8) {
    // Again over the last eight: a lane already kept has best <= error, so it stays.
    if (i + 8 > n) {
      if (n < 8) break;
      i = n - 8;
    }
    const __m256i e = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(error + i));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(best + i));
    const __m256i low = _mm256_min_epu32(e, b);
    // Lanes where the least is not the old best: strictly lower errors.
    const __m256i kept = _mm256_cmpeq_epi32(low, b);
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(arg + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(best + i), low);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(arg + i), _mm256_blendv_epi8(m, a, kept));
  }
  return i;
}

// Sums of the 8x8 blocks [lo, hi) from two rows of 4x4 block errors.
__attribute__((target("avx2"))) ROQ_AVX2_STACK int QuadSumsAvx2(const uint32_t* r0, const uint32_t* r1,
                                                                int lo, int hi, uint32_t* out) {
  int bx = lo;
  for (; bx < hi; bx += 8) {
    if (bx + 8 > hi) {
      if (hi - 8 < lo) break;
      bx = hi - 8;
    }
    const __m256i a0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r0 + 2 * bx));
    const __m256i a1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r0 + 2 * bx + 8));
    const __m256i b0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r1 + 2 * bx));
    const __m256i b1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r1 + 2 * bx + 8));
    const __m256i s = _mm256_hadd_epi32(_mm256_add_epi32(a0, b0), _mm256_add_epi32(a1, b1));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + bx),
                        _mm256_permute4x64_epi64(s, _MM_SHUFFLE(3, 1, 2, 0)));
  }
  return bx;
}

#endif

void BlockErrors(const uint8_t* a, const uint8_t* b, int dx, int stride, int lo, int hi, uint32_t* out) {
  int bx = lo;
#if defined(ROQ_AVX2)
  if (CpuHasAvx2()) bx = BlockErrorsAvx2(a, b, dx, stride, bx, hi, out);
#endif
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (; bx + 4 <= hi; bx += 4) {
    const int x = bx * 4;
    __m128i acc_lo = zero, acc_hi = zero;
    for (int r = 0; r < 4; ++r) {
      const __m128i pa =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + static_cast<size_t>(r) * stride + x));
      const __m128i pb =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + static_cast<size_t>(r) * stride + x + dx));
      const __m128i d = _mm_or_si128(_mm_subs_epu8(pa, pb), _mm_subs_epu8(pb, pa));
      const __m128i dl = _mm_unpacklo_epi8(d, zero), dh = _mm_unpackhi_epi8(d, zero);
      acc_lo = _mm_add_epi32(acc_lo, _mm_madd_epi16(dl, dl));
      acc_hi = _mm_add_epi32(acc_hi, _mm_madd_epi16(dh, dh));
    }
    // Each lane holds two columns; a block is two neighbouring lanes.
    const __m128 l = _mm_castsi128_ps(acc_lo), h = _mm_castsi128_ps(acc_hi);
    const __m128i even = _mm_castps_si128(_mm_shuffle_ps(l, h, _MM_SHUFFLE(2, 0, 2, 0)));
    const __m128i odd = _mm_castps_si128(_mm_shuffle_ps(l, h, _MM_SHUFFLE(3, 1, 3, 1)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + bx), _mm_add_epi32(even, odd));
  }
#endif
  for (; bx < hi; ++bx) {
    uint32_t sum = 0;
    for (int r = 0; r < 4; ++r)
      for (int i = 0; i < 4; ++i) {
        const size_t at = static_cast<size_t>(r) * stride + bx * 4 + i;
        const int d = a[at] - b[at + dx];
        sum += static_cast<uint32_t>(d * d);
      }
    out[bx] = sum;
  }
}

void KeepBest(const uint32_t* error, uint32_t* best, uint32_t* arg, int n, uint32_t motion) {
  int i = 0;
#if defined(ROQ_AVX2)
  if (CpuHasAvx2()) i = KeepBestAvx2(error, best, arg, n, motion);
#endif
  for (; i < n; ++i)
    if (error[i] < best[i]) {
      best[i] = error[i];
      arg[i] = motion;
    }
}

// BlockErrors, then KeepBest on the same blocks.
void BlockErrorsKeepBest(const uint8_t* a, const uint8_t* b, int dx, int stride, int lo, int hi,
                         uint32_t* out, uint32_t* best, uint32_t* arg, uint32_t motion) {
  int bx = lo;
#if defined(ROQ_AVX2)
  if (CpuHasAvx2()) bx = BlockErrorsAvx2(a, b, dx, stride, bx, hi, out, best, arg, motion);
#endif
  if (bx >= hi) return;
  BlockErrors(a, b, dx, stride, bx, hi, out);
  KeepBest(out + bx, best + bx, arg + bx, hi - bx, motion);
}

// Squared error of a size x size block (4 or 8) of one plane against another, rows `stride` apart.
uint32_t PlaneSse(const uint8_t* a, const uint8_t* b, int stride, int size) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  __m128i acc = zero;
  for (int r = 0; r < size; r += 8 / size * 2) {
    __m128i pa, pb;
    if (size == 4) {
      uint32_t ra[4], rb[4];
      for (int k = 0; k < 4; ++k) {
        std::memcpy(&ra[k], a + static_cast<size_t>(r + k) * stride, 4);
        std::memcpy(&rb[k], b + static_cast<size_t>(r + k) * stride, 4);
      }
      pa = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ra));
      pb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rb));
    } else {
      pa = _mm_unpacklo_epi64(
          _mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + static_cast<size_t>(r) * stride)),
          _mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + static_cast<size_t>(r + 1) * stride)));
      pb = _mm_unpacklo_epi64(
          _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + static_cast<size_t>(r) * stride)),
          _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + static_cast<size_t>(r + 1) * stride)));
    }
    const __m128i d = _mm_or_si128(_mm_subs_epu8(pa, pb), _mm_subs_epu8(pb, pa));
    const __m128i dl = _mm_unpacklo_epi8(d, zero), dh = _mm_unpackhi_epi8(d, zero);
    acc = _mm_add_epi32(acc, _mm_add_epi32(_mm_madd_epi16(dl, dl), _mm_madd_epi16(dh, dh)));
  }
  acc = _mm_add_epi32(acc, _mm_shuffle_epi32(acc, _MM_SHUFFLE(1, 0, 3, 2)));
  acc = _mm_add_epi32(acc, _mm_shuffle_epi32(acc, _MM_SHUFFLE(2, 3, 0, 1)));
  return static_cast<uint32_t>(_mm_cvtsi128_si32(acc));
#else
  uint32_t sum = 0;
  for (int r = 0; r < size; ++r)
    for (int x = 0; x < size; ++x) {
      const int d = a[static_cast<size_t>(r) * stride + x] - b[static_cast<size_t>(r) * stride + x];
      sum += static_cast<uint32_t>(d * d);
    }
  return sum;
#endif
}

}  // namespace

void SearchMotionRow(const Picture& src, const Picture& prev, const Picture& two_back, int row8,
                     MotionCandidate* c4, MotionCandidate* c8, MotionScratch& s) {
  const int w = src.width, h = src.height;
  const int bw4 = w / 4, bw8 = w / 8;
  s.block.resize(static_cast<size_t>(2) * bw4);
  s.best4.assign(static_cast<size_t>(2) * bw4, UINT32_MAX);
  s.best8.assign(bw8, UINT32_MAX);
  s.arg4.assign(static_cast<size_t>(2) * bw4, 0);
  s.arg8.assign(bw8, 0);
  s.sum8.resize(bw8);
  MotionCandidate* row4 = c4 + static_cast<size_t>(row8) * 2 * bw4;
  MotionCandidate* row8s = c8 + static_cast<size_t>(row8) * bw8;
  for (int i = 0; i < 2 * bw4; ++i) row4[i] = MotionCandidate{};
  for (int i = 0; i < bw8; ++i) row8s[i] = MotionCandidate{};
  const uint8_t* sy = src.plane[0].data();
  const uint8_t* py = prev.plane[0].data();

  for (int dy = -7; dy <= 8; ++dy) {
    for (int dx = -7; dx <= 8; ++dx) {
      const int xlo = std::max(0, -dx), xhi = std::min(w, w - dx);
      const uint32_t arg = MotionArg(dx, dy);
      for (int g = 0; g < 2; ++g) {
        const int y0 = row8 * 8 + g * 4;
        if (y0 + dy < 0 || y0 + dy + 4 > h) continue;
        // Blocks [inside_lo, inside_hi) have their moved source inside the frame;
        // only they are measured, and only they are read below.
        const int inside_lo = (xlo + 3) / 4, inside_hi = xhi / 4;
        const size_t at = static_cast<size_t>(g) * bw4;
        const uint8_t* a = sy + static_cast<size_t>(y0) * w;
        const uint8_t* b = py + static_cast<size_t>(y0 + dy) * w;
        BlockErrorsKeepBest(a, b, dx, w, inside_lo, inside_hi, &s.block[at], &s.best4[at], &s.arg4[at], arg);
      }
      // 8x8 blocks whose four 4x4 blocks all have their source inside the frame.
      const int y0 = row8 * 8;
      if (y0 + dy < 0 || y0 + dy + 8 > h) continue;
      const int lo8 = (xlo + 7) / 8, hi8 = xhi / 8;
      if (lo8 >= hi8) continue;
      int bx = lo8;
#if defined(ROQ_AVX2)
      if (CpuHasAvx2()) bx = QuadSumsAvx2(s.block.data(), s.block.data() + bw4, lo8, hi8, s.sum8.data());
#endif
      for (; bx < hi8; ++bx) {
        const uint32_t* b0 = &s.block[static_cast<size_t>(2) * bx];
        const uint32_t* b1 = b0 + bw4;
        s.sum8[bx] = b0[0] + b0[1] + b1[0] + b1[1];
      }
      KeepBest(&s.sum8[lo8], &s.best8[lo8], &s.arg8[lo8], hi8 - lo8, arg);
    }
  }
  for (int i = 0; i < 2 * bw4; ++i)
    if (s.best4[i] != UINT32_MAX) row4[i].fcc_arg = static_cast<uint8_t>(s.arg4[i]);
  for (int i = 0; i < bw8; ++i)
    if (s.best8[i] != UINT32_MAX) row8s[i].fcc_arg = static_cast<uint8_t>(s.arg8[i]);

  // The luma error of each winner is its best; chroma is measured at its motion.
  // MOT keeps the block in place, so whole strips are measured at once.
  s.chroma.resize(static_cast<size_t>(2) * bw4);
  for (int g = 0; g < 2; ++g) {
    const int y = row8 * 8 + g * 4;
    const size_t row = static_cast<size_t>(y) * w;
    uint32_t* luma = s.block.data();
    uint32_t* u = s.chroma.data();
    uint32_t* v = u + bw4;
    BlockErrors(&src.plane[0][row], &two_back.plane[0][row], 0, w, 0, bw4, luma);
    BlockErrors(&src.plane[1][row], &two_back.plane[1][row], 0, w, 0, bw4, u);
    BlockErrors(&src.plane[2][row], &two_back.plane[2][row], 0, w, 0, bw4, v);
    for (int bx = 0; bx < bw4; ++bx) {
      MotionCandidate& c = row4[g * bw4 + bx];
      c.mot_sse = luma[bx] * kLumaWeight + (u[bx] + v[bx]) * kChromaWeight;
      const uint32_t best = s.best4[g * bw4 + bx];
      if (best == UINT32_MAX) continue;
      const int x = bx * 4;
      const size_t at = row + x,
                   from = static_cast<size_t>(y + MotionDy(c.fcc_arg)) * w + x + MotionDx(c.fcc_arg);
      c.fcc_sse = best * kLumaWeight + (PlaneSse(&src.plane[1][at], &prev.plane[1][from], w, 4) +
                                        PlaneSse(&src.plane[2][at], &prev.plane[2][from], w, 4)) *
                                           kChromaWeight;
    }
  }
  const int y = row8 * 8;
  for (int bx = 0; bx < bw8; ++bx) {
    MotionCandidate& c = row8s[bx];
    const MotionCandidate* q = &row4[static_cast<size_t>(2) * bx];
    c.mot_sse = q[0].mot_sse + q[1].mot_sse + q[bw4].mot_sse + q[bw4 + 1].mot_sse;
    const uint32_t best = s.best8[bx];
    if (best == UINT32_MAX) continue;
    const int x = bx * 8;
    const size_t at = static_cast<size_t>(y) * w + x,
                 from = static_cast<size_t>(y + MotionDy(c.fcc_arg)) * w + x + MotionDx(c.fcc_arg);
    c.fcc_sse = best * kLumaWeight + (PlaneSse(&src.plane[1][at], &prev.plane[1][from], w, 8) +
                                      PlaneSse(&src.plane[2][at], &prev.plane[2][from], w, 8)) *
                                         kChromaWeight;
  }
}

}  // namespace roq
