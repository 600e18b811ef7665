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

// Each block's best keeps its error and the order of its displacement in the
// search in one value, error << kOrderBits | order: the least value is the
// least error, and among equal errors the displacement tried first, as a
// strictly-lower test would keep. The largest 8x8 luma error (64 * 255^2)
// fits in the 24 bits left above the order.
constexpr int kOrderBits = 8;
constexpr uint32_t kOrderMask = (1u << kOrderBits) - 1;
static_assert((64u * 255 * 255) >> (32 - kOrderBits) == 0);
constexpr int OrderDx(uint32_t order) { return static_cast<int>(order & 15) - 7; }
constexpr int OrderDy(uint32_t order) { return static_cast<int>(order >> 4) - 7; }

// Squared luma error of the 4x4 blocks [lo, hi) of a strip of 4 rows of `a`
// against the places dx to the right in `b` (rows `stride` apart).
#if defined(ROQ_AVX2)
// BlockErrors for eight blocks at a time; returns the first block not done.
// With `best`, also KeepBest on them, while the errors are still in registers.
__attribute__((target("avx2"))) ROQ_AVX2_STACK int BlockErrorsAvx2(const uint8_t* a, const uint8_t* b, int dx,
                                                                   int stride, int bx, int hi, uint32_t* out,
                                                                   uint32_t* best = nullptr,
                                                                   uint32_t order = 0) {
  const __m256i k = _mm256_set1_epi32(static_cast<int32_t>(order));
  const __m256i zero = _mm256_setzero_si256();
  // Even and odd bytes as 16-bit values: two multiply-adds then give each
  // 32-bit lane the squares of one row of four, which is one block's row.
  const __m256i low_bytes = _mm256_set1_epi16(0x00ff);
  const int lo = bx;
  for (; bx < hi; bx += 8) {
    // The last eight blocks again, over some already done: they get the same values.
    if (bx + 8 > hi) {
      if (hi - 8 < lo) break;
      bx = hi - 8;
    }
    const uint8_t* pa = a + bx * 4;
    const uint8_t* pb = b + (bx * 4 + dx);
    __m256i e = zero;
    for (int r = 0; r < 4; ++r) {
      const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pa));
      const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pb));
      const __m256i d = _mm256_or_si256(_mm256_subs_epu8(va, vb), _mm256_subs_epu8(vb, va));
      const __m256i even = _mm256_and_si256(d, low_bytes), odd = _mm256_srli_epi16(d, 8);
      e = _mm256_add_epi32(e, _mm256_add_epi32(_mm256_madd_epi16(even, even), _mm256_madd_epi16(odd, odd)));
      // Row by row: interleaving the four rows, as the compiler would, needs
      // more than the eight vector registers of 32-bit x86 and spills.
      __asm__("" : "+x"(e));
      pa += stride;
      pb += stride;
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + bx), e);
    if (best) {
      // As KeepBestAvx2; a block done twice keeps its best the second time.
      const __m256i old = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(best + bx));
      const __m256i key = _mm256_or_si256(_mm256_slli_epi32(e, kOrderBits), k);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(best + bx), _mm256_min_epu32(key, old));
    }
  }
  return bx;
}

// KeepBest eight at a time; returns the first i not done.
__attribute__((target("avx2"))) ROQ_AVX2_STACK int KeepBestAvx2(const uint32_t* error, uint32_t* best, int n,
                                                                uint32_t order) {
  const __m256i k = _mm256_set1_epi32(static_cast<int32_t>(order));
  int i = 0;
  for (; i < n; i += 8) {
    // Again over the last eight: the least of a key and itself is the same.
    if (i + 8 > n) {
      if (n < 8) break;
      i = n - 8;
    }
    const __m256i e = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(error + i));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(best + i));
    const __m256i key = _mm256_or_si256(_mm256_slli_epi32(e, kOrderBits), k);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(best + i), _mm256_min_epu32(key, b));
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

// `Avx2`: the processor has it (see CpuHasAvx2).
template <bool Avx2>
inline void BlockErrors(const uint8_t* a, const uint8_t* b, int dx, int stride, int lo, int hi,
                        uint32_t* out) {
  int bx = lo;
#if defined(ROQ_AVX2)
  if constexpr (Avx2) bx = BlockErrorsAvx2(a, b, dx, stride, bx, hi, out);
#endif
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i low_bytes = _mm_set1_epi16(0x00ff);
  for (; bx + 4 <= hi; bx += 4) {
    const uint8_t* pa = a + bx * 4;
    const uint8_t* pb = b + (bx * 4 + dx);
    __m128i e = zero;
    for (int r = 0; r < 4; ++r) {
      const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pa));
      const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pb));
      const __m128i d = _mm_or_si128(_mm_subs_epu8(va, vb), _mm_subs_epu8(vb, va));
      const __m128i even = _mm_and_si128(d, low_bytes), odd = _mm_srli_epi16(d, 8);
      e = _mm_add_epi32(e, _mm_add_epi32(_mm_madd_epi16(even, even), _mm_madd_epi16(odd, odd)));
      pa += stride;
      pb += stride;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + bx), e);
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

// best[i] becomes the least of itself and error[i]'s key with `order`.
template <bool Avx2>
inline void KeepBest(const uint32_t* error, uint32_t* best, int n, uint32_t order) {
  int i = 0;
#if defined(ROQ_AVX2)
  if constexpr (Avx2) i = KeepBestAvx2(error, best, n, order);
#endif
  for (; i < n; ++i) best[i] = std::min(best[i], error[i] << kOrderBits | order);
}

// BlockErrors, then KeepBest on the same blocks.
template <bool Avx2>
inline void BlockErrorsKeepBest(const uint8_t* a, const uint8_t* b, int dx, int stride, int lo, int hi,
                                uint32_t* out, uint32_t* best, uint32_t order) {
  int bx = lo;
#if defined(ROQ_AVX2)
  if constexpr (Avx2) bx = BlockErrorsAvx2(a, b, dx, stride, bx, hi, out, best, order);
#endif
  if (bx >= hi) return;
  BlockErrors<false>(a, b, dx, stride, bx, hi, out);
  KeepBest<Avx2>(out + bx, best + bx, hi - bx, order);
}

// Every displacement's luma errors of the 4x4 and 8x8 blocks of one row of
// 8x8 blocks, each block's best kept in `s`.
template <bool Avx2>
inline void SearchDisplacements(const Picture& src, const Picture& prev, int row8, MotionScratch& s) {
  const int w = src.width, h = src.height;
  const int bw4 = w / 4;
  const uint8_t* sy = src.plane[0].data();
  const uint8_t* py = prev.plane[0].data();
  for (int dy = -7; dy <= 8; ++dy) {
    for (int dx = -7; dx <= 8; ++dx) {
      const int xlo = std::max(0, -dx), xhi = std::min(w, w - dx);
      const uint32_t order = static_cast<uint32_t>((dy + 7) * 16 + dx + 7);
      for (int g = 0; g < 2; ++g) {
        const int y0 = row8 * 8 + g * 4;
        if (y0 + dy < 0 || y0 + dy + 4 > h) continue;
        // Blocks [inside_lo, inside_hi) have their moved source inside the frame;
        // only they are measured, and only they are read below.
        const int inside_lo = (xlo + 3) / 4, inside_hi = xhi / 4;
        const size_t at = static_cast<size_t>(g) * bw4;
        const uint8_t* a = sy + static_cast<size_t>(y0) * w;
        const uint8_t* b = py + static_cast<size_t>(y0 + dy) * w;
        BlockErrorsKeepBest<Avx2>(a, b, dx, w, inside_lo, inside_hi, &s.block[at], &s.best4[at], order);
      }
      // 8x8 blocks whose four 4x4 blocks all have their source inside the frame.
      const int y0 = row8 * 8;
      if (y0 + dy < 0 || y0 + dy + 8 > h) continue;
      const int lo8 = (xlo + 7) / 8, hi8 = xhi / 8;
      if (lo8 >= hi8) continue;
      int bx = lo8;
#if defined(ROQ_AVX2)
      if constexpr (Avx2) bx = QuadSumsAvx2(s.block.data(), s.block.data() + bw4, lo8, hi8, s.sum8.data());
#endif
      for (; bx < hi8; ++bx) {
        const uint32_t* b0 = &s.block[static_cast<size_t>(2) * bx];
        const uint32_t* b1 = b0 + bw4;
        s.sum8[bx] = b0[0] + b0[1] + b1[0] + b1[1];
      }
      KeepBest<Avx2>(&s.sum8[lo8], &s.best8[lo8], hi8 - lo8, order);
    }
  }
}

#if defined(ROQ_AVX2)
// In one piece with its kernels: as separate functions, the 32-bit calling
// convention's arguments on the stack and the realigned stack cost more than
// the 8 blocks of a typical call.
__attribute__((target("avx2"), flatten)) ROQ_AVX2_STACK void SearchDisplacementsAvx2(const Picture& src,
                                                                                     const Picture& prev,
                                                                                     int row8,
                                                                                     MotionScratch& s) {
  SearchDisplacements<true>(src, prev, row8, s);
}
#endif

void BlockErrors(const uint8_t* a, const uint8_t* b, int dx, int stride, int lo, int hi, uint32_t* out) {
#if defined(ROQ_AVX2)
  if (CpuHasAvx2()) return BlockErrors<true>(a, b, dx, stride, lo, hi, out);
#endif
  BlockErrors<false>(a, b, dx, stride, lo, hi, out);
}

#if defined(__SSE2__)
inline __m128i Load4(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return _mm_cvtsi32_si128(v);
}

// Per 16-bit lane pair, the sum of the squares of a's and b's byte differences.
inline void AddSquares(__m128i a, __m128i b, __m128i& lo, __m128i& hi) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i d = _mm_or_si128(_mm_subs_epu8(a, b), _mm_subs_epu8(b, a));
  const __m128i dl = _mm_unpacklo_epi8(d, zero), dh = _mm_unpackhi_epi8(d, zero);
  lo = _mm_add_epi32(lo, _mm_madd_epi16(dl, dl));
  hi = _mm_add_epi32(hi, _mm_madd_epi16(dh, dh));
}
#endif

// Squared error of a size x size block (4 or 8) of one plane against another, rows `stride` apart.
uint32_t PlaneSse(const uint8_t* a, const uint8_t* b, int stride, int size) {
#if defined(__SSE2__)
  __m128i acc = _mm_setzero_si128();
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
    AddSquares(pa, pb, acc, acc);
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

// Squared chroma errors, U and V summed, of the size x size blocks [0, n)
// (4 or 8) of the strip at row y against `prev` moved by each block's motion
// c[i].fcc_arg, which must keep the block inside the frame.
template <int Size>
void FccChroma(const Picture& src, const Picture& prev, int y, const MotionCandidate* c, int n,
               uint32_t* out) {
  const int w = src.width;
  const auto from = [&](int bx) {
    const uint8_t arg = c[bx].fcc_arg;
    return static_cast<size_t>(y + MotionDy(arg)) * w + bx * Size + MotionDx(arg);
  };
  int bx = 0;
#if defined(__SSE2__)
  // A row of 16 bytes of the source at a time, beside the moved rows of the
  // blocks it covers; lanes of the sums are the blocks', no sum within a block.
  constexpr int kBlocks = 16 / Size;
  for (; bx + kBlocks <= n; bx += kBlocks) {
    size_t moved[kBlocks];
    for (int k = 0; k < kBlocks; ++k) moved[k] = from(bx + k);
    const size_t at = static_cast<size_t>(y) * w + bx * Size;
    __m128i lo = _mm_setzero_si128(), hi = lo;
    for (int p = 1; p < 3; ++p) {
      const uint8_t* a = src.plane[p].data() + at;
      const uint8_t* b = prev.plane[p].data();
      for (int r = 0; r < Size; ++r) {
        const size_t row = static_cast<size_t>(r) * w;
        __m128i m;
        if constexpr (Size == 4)
          m = _mm_unpacklo_epi64(_mm_unpacklo_epi32(Load4(b + moved[0] + row), Load4(b + moved[1] + row)),
                                 _mm_unpacklo_epi32(Load4(b + moved[2] + row), Load4(b + moved[3] + row)));
        else
          m = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + moved[0] + row)),
                                 _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + moved[1] + row)));
        AddSquares(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + row)), m, lo, hi);
#if defined(__i386__)
        // Row by row, for the eight vector registers of 32-bit x86 (see BlockErrorsAvx2).
        __asm__("" : "+x"(lo), "+x"(hi));
#endif
      }
    }
    if constexpr (Size == 4) {
      // lo: blocks 0 and 1, two lanes each; hi: blocks 2 and 3.
      const __m128 l = _mm_castsi128_ps(lo), h = _mm_castsi128_ps(hi);
      const __m128i sums = _mm_add_epi32(_mm_castps_si128(_mm_shuffle_ps(l, h, _MM_SHUFFLE(2, 0, 2, 0))),
                                         _mm_castps_si128(_mm_shuffle_ps(l, h, _MM_SHUFFLE(3, 1, 3, 1))));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + bx), sums);
    } else {
      // lo: block 0, four lanes; hi: block 1.
      const __m128i t = _mm_add_epi32(_mm_unpacklo_epi64(lo, hi), _mm_unpackhi_epi64(lo, hi));
      const __m128i sums = _mm_add_epi32(t, _mm_shuffle_epi32(t, _MM_SHUFFLE(2, 3, 0, 1)));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + bx),
                       _mm_shuffle_epi32(sums, _MM_SHUFFLE(3, 1, 2, 0)));
    }
  }
#endif
  for (; bx < n; ++bx) {
    const size_t at = static_cast<size_t>(y) * w + bx * Size, moved = from(bx);
    out[bx] = PlaneSse(&src.plane[1][at], &prev.plane[1][moved], w, Size) +
              PlaneSse(&src.plane[2][at], &prev.plane[2][moved], w, Size);
  }
}

#if defined(ROQ_AVX2)
// FccChroma in VEX encoding: its three-operand forms need no register copies.
template <int Size>
__attribute__((target("avx2"), flatten)) ROQ_AVX2_STACK void FccChromaAvx2(const Picture& src,
                                                                           const Picture& prev, int y,
                                                                           const MotionCandidate* c, int n,
                                                                           uint32_t* out) {
  FccChroma<Size>(src, prev, y, c, n, out);
}
#endif

// FccChroma, in VEX encoding where the processor has AVX2.
template <int Size>
void WinnersChroma(const Picture& src, const Picture& prev, int y, const MotionCandidate* c, int n,
                   uint32_t* out) {
#if defined(ROQ_AVX2)
  if (CpuHasAvx2()) return FccChromaAvx2<Size>(src, prev, y, c, n, out);
#endif
  FccChroma<Size>(src, prev, y, c, n, out);
}

}  // namespace

void SearchMotionRow(const Picture& src, const Picture& prev, const Picture& two_back, int row8,
                     MotionCandidate* c4, MotionCandidate* c8, MotionScratch& s) {
  const int w = src.width;
  const int bw4 = w / 4, bw8 = w / 8;
  s.block.resize(static_cast<size_t>(2) * bw4);
  s.best4.assign(static_cast<size_t>(2) * bw4, UINT32_MAX);
  s.best8.assign(bw8, UINT32_MAX);
  s.sum8.resize(bw8);
  MotionCandidate* row4 = c4 + static_cast<size_t>(row8) * 2 * bw4;
  MotionCandidate* row8s = c8 + static_cast<size_t>(row8) * bw8;
  for (int i = 0; i < 2 * bw4; ++i) row4[i] = MotionCandidate{};
  for (int i = 0; i < bw8; ++i) row8s[i] = MotionCandidate{};
#if defined(ROQ_AVX2)
  if (CpuHasAvx2())
    SearchDisplacementsAvx2(src, prev, row8, s);
  else
#endif
    SearchDisplacements<false>(src, prev, row8, s);
  const auto motion = [](uint32_t best) {
    const uint32_t order = best & kOrderMask;
    return MotionArg(OrderDx(order), OrderDy(order));
  };
  for (int i = 0; i < 2 * bw4; ++i)
    if (s.best4[i] != UINT32_MAX) row4[i].fcc_arg = motion(s.best4[i]);
  for (int i = 0; i < bw8; ++i)
    if (s.best8[i] != UINT32_MAX) row8s[i].fcc_arg = motion(s.best8[i]);

  // The luma error of each winner is its best; chroma is measured at its motion.
  // MOT keeps the block in place, so whole strips are measured at once.
  s.chroma.resize(static_cast<size_t>(2) * bw4);
  s.moved.resize(bw4);
  uint32_t* const moved = s.moved.data();
  for (int g = 0; g < 2; ++g) {
    const int y = row8 * 8 + g * 4;
    const size_t row = static_cast<size_t>(y) * w;
    uint32_t* luma = s.block.data();
    uint32_t* u = s.chroma.data();
    uint32_t* v = u + bw4;
    BlockErrors(&src.plane[0][row], &two_back.plane[0][row], 0, w, 0, bw4, luma);
    BlockErrors(&src.plane[1][row], &two_back.plane[1][row], 0, w, 0, bw4, u);
    BlockErrors(&src.plane[2][row], &two_back.plane[2][row], 0, w, 0, bw4, v);
    // A block without a best keeps the motion byte of no motion, inside the frame.
    WinnersChroma<4>(src, prev, y, &row4[g * bw4], bw4, moved);
    for (int bx = 0; bx < bw4; ++bx) {
      MotionCandidate& c = row4[g * bw4 + bx];
      c.mot_sse = luma[bx] * kLumaWeight + (u[bx] + v[bx]) * kChromaWeight;
      const uint32_t best = s.best4[g * bw4 + bx];
      if (best == UINT32_MAX) continue;
      c.fcc_sse = (best >> kOrderBits) * kLumaWeight + moved[bx] * kChromaWeight;
    }
  }
  WinnersChroma<8>(src, prev, row8 * 8, row8s, bw8, moved);
  for (int bx = 0; bx < bw8; ++bx) {
    MotionCandidate& c = row8s[bx];
    const MotionCandidate* q = &row4[static_cast<size_t>(2) * bx];
    c.mot_sse = q[0].mot_sse + q[1].mot_sse + q[bw4].mot_sse + q[bw4 + 1].mot_sse;
    const uint32_t best = s.best8[bx];
    if (best == UINT32_MAX) continue;
    c.fcc_sse = (best >> kOrderBits) * kLumaWeight + moved[bx] * kChromaWeight;
  }
}

}  // namespace roq
