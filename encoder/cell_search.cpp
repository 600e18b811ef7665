#include "encoder/cell_search.h"

#include <algorithm>
#include <limits>

#include "encoder/avx2.h"

namespace roq {
namespace {

// Far enough from every vector of values 0..4335 (the largest the encoder
// stores) that a padding entry never wins, near enough that 8 squared
// differences still fit an int32.
constexpr int16_t kFar = 12000;
constexpr int kGroup = 8;
constexpr int kGroupValues = kGroup * 8;  // 4 pairs of 8 entries x 2 values

}  // namespace

void BuildCellTable(const int16_t* entries, int count, int used, CellTable& t) {
  count = std::clamp(count, 0, kMaxCells);
  t.count = count;
  t.padded = (count + kGroup - 1) / kGroup * kGroup;
  t.pairs = std::clamp((used + 1) / 2, 1, 4);
  t.packed.assign(static_cast<size_t>(t.padded) * 8, 0);
  for (int e = 0; e < t.padded; ++e) {
    int16_t* g = &t.packed[static_cast<size_t>(e / kGroup) * kGroupValues];
    for (int p = 0; p < 4; ++p)
      for (int k = 0; k < 2; ++k)
        g[p * 2 * kGroup + (e % kGroup) * 2 + k] =
            e < count ? entries[static_cast<size_t>(e) * 8 + p * 2 + k] : (p < t.pairs ? kFar : 0);
  }
}

#if defined(ROQ_AVX2)
namespace {

__attribute__((target("avx2"))) ROQ_AVX2_STACK int NearestCellAvx2(const int16_t* v, const CellTable& t,
                                                                   uint32_t* distance) {
  alignas(32) uint32_t d[kMaxCells];
  __m256i q[4];
  for (int p = 0; p < 4; ++p)
    q[p] = _mm256_set1_epi32(
        static_cast<int32_t>(static_cast<uint16_t>(v[2 * p]) |
                             (static_cast<uint32_t>(static_cast<uint16_t>(v[2 * p + 1])) << 16)));
  const int groups = t.padded / kGroup;
  const int16_t* g = t.packed.data();
  __m256i m = _mm256_set1_epi32(-1);
  for (int i = 0; i < groups; ++i, g += kGroupValues) {
    __m256i s = _mm256_setzero_si256();
    for (int p = 0; p < 3; ++p) {
      const __m256i x =
          _mm256_sub_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(g + p * 16)), q[p]);
      s = _mm256_add_epi32(s, _mm256_madd_epi16(x, x));
    }
    if (t.pairs == 4) {
      const __m256i x = _mm256_sub_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(g + 48)), q[3]);
      s = _mm256_add_epi32(s, _mm256_madd_epi16(x, x));
    }
    _mm256_store_si256(reinterpret_cast<__m256i*>(d + i * kGroup), s);
    m = _mm256_min_epu32(m, s);
  }
  __m128i h = _mm_min_epu32(_mm256_castsi256_si128(m), _mm256_extracti128_si256(m, 1));
  h = _mm_min_epu32(h, _mm_shuffle_epi32(h, _MM_SHUFFLE(1, 0, 3, 2)));
  h = _mm_min_epu32(h, _mm_shuffle_epi32(h, _MM_SHUFFLE(2, 3, 0, 1)));
  const uint32_t best = static_cast<uint32_t>(_mm_cvtsi128_si32(h));
  const __m256i b = _mm256_set1_epi32(static_cast<int32_t>(best));
  *distance = best;
  for (int i = 0;; ++i) {
    const int mask = _mm256_movemask_ps(_mm256_castsi256_ps(
        _mm256_cmpeq_epi32(_mm256_load_si256(reinterpret_cast<const __m256i*>(d + i * kGroup)), b)));
    if (mask != 0) return i * kGroup + __builtin_ctz(static_cast<unsigned>(mask));
  }
}

}  // namespace
#endif

bool CellSearchIsFast() {
#if defined(ROQ_AVX2)
  return CpuHasAvx2();
#else
  return false;
#endif
}

int NearestCell(const int16_t* v, const CellTable& t, uint32_t* distance) {
  if (t.count == 0) {
    *distance = std::numeric_limits<uint32_t>::max();
    return 0;
  }
#if defined(ROQ_AVX2)
  if (CellSearchIsFast()) return NearestCellAvx2(v, t, distance);
#endif
  uint32_t best = std::numeric_limits<uint32_t>::max();
  int at = 0;
  for (int e = 0; e < t.count; ++e) {
    const int16_t* g = &t.packed[static_cast<size_t>(e / kGroup) * kGroupValues + (e % kGroup) * 2];
    uint32_t s = 0;
    for (int p = 0; p < t.pairs; ++p)
      for (int k = 0; k < 2; ++k) {
        const int32_t d = g[p * 2 * kGroup + k] - v[2 * p + k];
        s += static_cast<uint32_t>(d * d);
      }
    if (s < best) {
      best = s;
      at = e;
    }
  }
  *distance = best;
  return at;
}

}  // namespace roq
