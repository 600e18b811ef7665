#include "encoder/cell_search.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <numeric>
#include <vector>

#include "encoder/avx2.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace roq {
namespace {

constexpr int kLanes = 8;
constexpr int kMaxPairs = 16;
constexpr int32_t kNoIndex = std::numeric_limits<int32_t>::max();
// A search keeps each lane's nearest entry as one key, its distance above
// its index (below kMaxCells); distances from kFarDistance on all count as
// that one, whose keys say nothing (see NearestPackedAvx2).
constexpr int kIndexBits = 8;
constexpr uint32_t kFarDistance = (1u << (32 - kIndexBits)) - 1;
static_assert(kMaxCells <= 1 << kIndexBits);

// The 4-point Hadamard transform: rows (1 1 1 1), (1 -1 1 -1), (1 1 -1 -1), (1 -1 -1 1).
inline void Hadamard4(int a, int b, int c, int d, int16_t* out, int stride) {
  out[0] = static_cast<int16_t>(a + b + c + d);
  out[stride] = static_cast<int16_t>(a - b + c - d);
  out[2 * stride] = static_cast<int16_t>(a + b - c - d);
  out[3 * stride] = static_cast<int16_t>(a - b - c + d);
}

// The transformed vector (see PackedTable) in pair order, the largest parts first. Values 0..4335 give
// -8670..17340, so that the difference of two still fits int16 and a pair of its squares an int32.
inline void Transform(const int16_t* v, int dim, int16_t* out) {
  if (dim == 8) {
    int16_t y[4];
    Hadamard4(v[0], v[1], v[2], v[3], y, 1);
    out[0] = y[0];
    out[1] = static_cast<int16_t>(2 * v[4]);
    out[2] = static_cast<int16_t>(2 * v[5]);
    out[3] = y[1];
    out[4] = y[2];
    out[5] = y[3];
    out[6] = static_cast<int16_t>(2 * v[6]);
    out[7] = static_cast<int16_t>(2 * v[7]);
    return;
  }
  // Pairs: the cells' luma sums (two pairs); U and V summed over the cells;
  // the cells' first luma details (two pairs); each cell's other two; U and
  // V details (three pairs); values 6 and 7 likewise (four pairs). The AVX2
  // search builds the same in registers.
  int16_t y[4][4];
  for (int q = 0; q < 4; ++q) Hadamard4(v[q * 8], v[q * 8 + 1], v[q * 8 + 2], v[q * 8 + 3], y[q], 1);
  int16_t c[4][4];
  for (int k = 0; k < 4; ++k) Hadamard4(v[4 + k], v[12 + k], v[20 + k], v[28 + k], c[k], 1);
  for (int q = 0; q < 4; ++q) {
    out[q] = y[q][0];
    out[6 + q] = y[q][1];
    out[10 + 2 * q] = y[q][2];
    out[11 + 2 * q] = y[q][3];
  }
  out[4] = c[0][0];
  out[5] = c[1][0];
  for (int k = 1; k < 4; ++k) {
    out[16 + 2 * k] = c[0][k];
    out[17 + 2 * k] = c[1][k];
  }
  for (int k = 0; k < 4; ++k) {
    out[24 + 2 * k] = c[2][k];
    out[25 + 2 * k] = c[3][k];
  }
}

// Moves the k smallest of n distinct keys to the front, in any order: the
// same set as std::nth_element gives, by a quickselect whose partitions
// write both sides without a branch on the keys, which a table's values
// leave unpredictable.
void SelectSmallest(uint32_t* keys, int n, int k) {
  uint32_t below[kMaxCells], above[kMaxCells];
  int lo = 0, hi = n;
  while (hi - lo > 1) {
    // The median of the first, middle and last keys.
    const uint32_t a = keys[lo], b = keys[lo + (hi - lo) / 2], c = keys[hi - 1];
    const uint32_t pivot = std::max(std::min(a, b), std::min(std::max(a, b), c));
    int nb = 0, na = 0;
    for (int i = lo; i < hi; ++i) {
      const uint32_t x = keys[i];
      below[nb] = x;
      above[na] = x;
      nb += x < pivot;
      na += x > pivot;
    }
    std::memcpy(keys + lo, below, nb * sizeof(uint32_t));
    const int at = lo + nb;  // the pivot's place
    keys[at] = pivot;
    std::memcpy(keys + at + 1, above, na * sizeof(uint32_t));
    if (k < at) {
      hi = at;
    } else if (k > at + 1) {
      lo = at + 1;
    } else {
      return;
    }
  }
}

// Orders entries [b, e) so that every 8 from b form a group: halves (in whole
// groups) along the boxed value whose range is widest, until a group is left.
// boxed: per entry its boxed values, padded to 8.
void SplitIntoGroups(int32_t* b, int32_t* e, const int16_t* boxed, int values) {
  const int n = static_cast<int>(e - b);
  if (n <= 8) return;
  int16_t lo[8], hi[8];
#if defined(__SSE2__)
  __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&boxed[static_cast<size_t>(*b) * 8])), h = l;
  for (const int32_t* i = b + 1; i != e; ++i) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&boxed[static_cast<size_t>(*i) * 8]));
    l = _mm_min_epi16(l, v);
    h = _mm_max_epi16(h, v);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(lo), l);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(hi), h);
#else
  for (int k = 0; k < 8; ++k) lo[k] = hi[k] = boxed[static_cast<size_t>(*b) * 8 + k];
  for (const int32_t* i = b + 1; i != e; ++i)
    for (int k = 0; k < 8; ++k) {
      lo[k] = std::min(lo[k], boxed[static_cast<size_t>(*i) * 8 + k]);
      hi[k] = std::max(hi[k], boxed[static_cast<size_t>(*i) * 8 + k]);
    }
#endif
  int widest = 0, width = -1;
  for (int k = 0; k < values; ++k)
    if (hi[k] - lo[k] > width) {
      width = hi[k] - lo[k];
      widest = k;
    }
  const int left = ((n + 7) / 8 + 1) / 2 * 8;
  // By value, then index (at most 255): one unsigned key each, compared without a lookup.
  uint32_t keys[kMaxCells];
  for (int i = 0; i < n; ++i)
    keys[i] = static_cast<uint32_t>(boxed[static_cast<size_t>(b[i]) * 8 + widest] + 32768) << 8 |
              static_cast<uint32_t>(b[i]);
  SelectSmallest(keys, n, left);
  for (int i = 0; i < n; ++i) b[i] = static_cast<int32_t>(keys[i] & 0xFF);
  SplitIntoGroups(b, b + left, boxed, values);
  SplitIntoGroups(b + left, e, boxed, values);
}

void ChooseSearch(PackedTable& t);

// Puts the transformed vector tv into slot s of the packed lanes.
void PutLane(PackedTable& t, int s, const int16_t* tv) {
  const int g = s / kLanes, l = s % kLanes;
  int16_t* p = &t.packed[static_cast<size_t>(g) * t.pairs * 2 * kLanes];
  for (int pair = 0; pair < t.pairs; ++pair) std::memcpy(&p[pair * 2 * kLanes + l * 2], &tv[pair * 2], 4);
}

// Fits group g's box to its lanes' boxed values, the padding's included.
void FitGroupBox(PackedTable& t, int g) {
  constexpr int blocks = kMaxGroups / kLanes;
  const int16_t* p = &t.packed[static_cast<size_t>(g) * t.pairs * 2 * kLanes];
  for (int pair = 0; pair < t.boxed; ++pair) {
    const int16_t* lanes = &p[pair * 2 * kLanes];
    int16_t lo[2] = {lanes[0], lanes[1]}, hi[2] = {lanes[0], lanes[1]};
    for (int l = 1; l < kLanes; ++l)
      for (int k = 0; k < 2; ++k) {
        lo[k] = std::min(lo[k], lanes[l * 2 + k]);
        hi[k] = std::max(hi[k], lanes[l * 2 + k]);
      }
    const size_t at = (static_cast<size_t>(pair) * blocks + g / kLanes) * 2 * kLanes + (g % kLanes) * 2;
    std::memcpy(&t.low[at], lo, 4);
    std::memcpy(&t.high[at], hi, 4);
  }
}

}  // namespace

void BuildPackedTable(const int16_t* entries, int count, int dim, int used, PackedTable& t) {
  count = std::clamp(count, 0, kMaxCells);
  t.count = count;
  t.dim = dim;
  t.groups = (count + kLanes - 1) / kLanes;
  if (dim == 8) {
    t.pairs = used > 6 ? 4 : 3;
    t.boxed = 2;
  } else {
    t.pairs = used / 4 > 6 ? 16 : 12;
    t.boxed = 3;
  }
  // On the stack, unset: a table is built several times a frame, mostly
  // between the loops.
  int16_t transformed[kMaxCells * 32];
  for (int e = 0; e < count; ++e)
    Transform(entries + static_cast<size_t>(e) * dim, dim, &transformed[e * 32]);
  int32_t order[kMaxCells];
  std::iota(order, order + count, 0);
  // The boxed values side by side, so that the splits read one row an entry.
  int16_t boxed[kMaxCells * 8];
  for (int e = 0; e < count; ++e)
    for (int k = 0; k < 8; ++k) boxed[e * 8 + k] = k < 2 * t.boxed ? transformed[e * 32 + k] : 0;
  SplitIntoGroups(order, order + count, boxed, 2 * t.boxed);
  const int slots = t.groups * kLanes;
  t.packed.resize(static_cast<size_t>(slots) * t.pairs * 2);  // every slot is written below
  t.index.resize(slots);
  t.slot.resize(count);
  // Boxes for every possible group: the search reads all and masks the missing ones.
  constexpr int blocks = kMaxGroups / kLanes;
  t.low.assign(static_cast<size_t>(t.boxed) * blocks * 2 * kLanes, 0);
  t.high.assign(t.low.size(), 0);
  t.missing.assign(kMaxGroups, 0);
  for (int g = t.groups; g < kMaxGroups; ++g) t.missing[g] = -1;
  for (int s = 0; s < slots; ++s) {
    // Only the last group can be short; its padding repeats its last entry,
    // index and all.
    const int e = order[std::min(s, count - 1)];
    PutLane(t, s, &transformed[e * 32]);
    t.index[s] = e;
    if (s < count) t.slot[e] = s;
  }
  for (int g = 0; g < t.groups; ++g) FitGroupBox(t, g);
  ChooseSearch(t);
}

void UpdatePackedTable(const int16_t* entries, const int32_t* changed, int n, PackedTable& t) {
  uint32_t touched = 0;  // groups, one bit each
  for (int k = 0; k < n; ++k) {
    int16_t tv[32];
    Transform(entries + static_cast<size_t>(changed[k]) * t.dim, t.dim, tv);
    const int s = t.slot[changed[k]];
    PutLane(t, s, tv);
    touched |= 1u << (s / kLanes);
  }
  // The last group's padding repeats its last entry.
  const int last = t.count - 1, g_last = last / kLanes;
  if (touched >> g_last & 1) {
    int16_t* p = &t.packed[static_cast<size_t>(g_last) * t.pairs * 2 * kLanes];
    for (int l = last % kLanes + 1; l < kLanes; ++l)
      for (int pair = 0; pair < t.pairs; ++pair)
        std::memcpy(&p[pair * 2 * kLanes + l * 2], &p[pair * 2 * kLanes + (last % kLanes) * 2], 4);
  }
  for (; touched != 0; touched &= touched - 1) FitGroupBox(t, __builtin_ctz(touched));
}

#if defined(ROQ_AVX2)
namespace {

__attribute__((target("avx2"))) inline uint32_t MinLane(__m256i x) {
  __m128i h = _mm_min_epu32(_mm256_castsi256_si128(x), _mm256_extracti128_si256(x, 1));
  h = _mm_min_epu32(h, _mm_shuffle_epi32(h, _MM_SHUFFLE(1, 0, 3, 2)));
  h = _mm_min_epu32(h, _mm_shuffle_epi32(h, _MM_SHUFFLE(2, 3, 0, 1)));
  return static_cast<uint32_t>(_mm_cvtsi128_si32(h));
}

// Lanes where x <= limit, as a bit mask.
__attribute__((target("avx2"))) inline uint32_t AtMost(__m256i x, __m256i limit) {
  return static_cast<uint32_t>(
      _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(_mm256_min_epu32(x, limit), x))));
}

__attribute__((target("avx2"))) inline __m256i Load(const void* p) {
  return _mm256_loadu_si256(static_cast<const __m256i*>(p));
}

// The K-th pair of values of x in every lane.
template <int K>
__attribute__((target("avx2"))) inline __m256i Pair(__m128i x) {
  return _mm256_broadcastd_epi32(_mm_srli_si128(x, 4 * K));
}

// Per lane, the squared distance of q to the group's entry.
template <int Pairs>
__attribute__((target("avx2"))) inline __m256i GroupDistances(const PackedTable& t, const __m256i* q, int g) {
  const int16_t* e = &t.packed[static_cast<size_t>(g) * Pairs * 2 * kLanes];
  __m256i s = _mm256_setzero_si256();
  for (int p = 0; p < Pairs; ++p) {
    const __m256i d = _mm256_sub_epi16(Load(e + p * 2 * kLanes), q[p]);
    s = _mm256_add_epi32(s, _mm256_madd_epi16(d, d));
#if defined(__i386__)
    // Pair by pair: summed in a tree, as the compiler would, the pairs need
    // more than the eight vector registers of 32-bit x86 and spill.
    __asm__("" : "+x"(s));
#endif
  }
  return s;
}

// Per lane, the nearest entry so far and its index: takes group g's entry
// where it is nearer, or as near with a lower index.
template <int Pairs>
__attribute__((target("avx2"))) inline void TakeGroup(const PackedTable& t, const __m256i* q, int g,
                                                      __m256i& best, __m256i& best_index) {
  const __m256i s = GroupDistances<Pairs>(t, q, g);
  const __m256i index = Load(&t.index[static_cast<size_t>(g) * kLanes]);
  const __m256i same = _mm256_cmpeq_epi32(s, best);
  const __m256i not_nearer = _mm256_cmpeq_epi32(_mm256_max_epu32(s, best), s);
  const __m256i take = _mm256_or_si256(_mm256_andnot_si256(not_nearer, _mm256_set1_epi32(-1)),
                                       _mm256_and_si256(same, _mm256_cmpgt_epi32(best_index, index)));
  best = _mm256_blendv_epi8(best, s, take);
  best_index = _mm256_blendv_epi8(best_index, index, take);
}

// TakeGroup with the lane's nearest entry as a key (see kIndexBits): one
// unsigned minimum keeps the nearer entry, or the lower index of two as near.
// Transformed distances are four times the distance, so that shifted by two
// bits fewer than the index has they are the distance above it.
template <int Pairs>
__attribute__((target("avx2"))) inline void TakeGroupKey(const PackedTable& t, const __m256i* q, int g,
                                                         __m256i& best) {
  const __m256i s = _mm256_min_epu32(GroupDistances<Pairs>(t, q, g), _mm256_set1_epi32(4 * kFarDistance));
  const __m256i key =
      _mm256_or_si256(_mm256_slli_epi32(s, kIndexBits - 2), Load(&t.index[static_cast<size_t>(g) * kLanes]));
  best = _mm256_min_epu32(best, key);
}

template <int Dim, int Pairs, int Boxed>
__attribute__((target("avx2"))) ROQ_AVX2_STACK int NearestPackedAvx2(const int16_t* v, const PackedTable& t,
                                                                     uint32_t* distance) {
  const __m256i top = _mm256_set1_epi16(kMaxSearchValue);
  __m256i q[Pairs];
  if (Dim == 8) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v));
    const __m128i outside = _mm_or_si128(_mm_cmplt_epi16(x, _mm_setzero_si128()),
                                         _mm_cmpgt_epi16(x, _mm256_castsi256_si128(top)));
    if (_mm_movemask_epi8(outside) != 0) return -1;
    // Transform, in registers: y0 + y1, y0 - y1, y2 + y3, y2 - y3, then their
    // sums and differences; beside them U and V doubled, in Transform's order.
    const __m128i a = _mm_madd_epi16(_mm_shuffle_epi32(x, _MM_SHUFFLE(1, 1, 0, 0)),
                                     _mm_setr_epi16(1, 1, 1, -1, 1, 1, 1, -1));
    const __m128i swapped = _mm_shuffle_epi32(a, _MM_SHUFFLE(1, 0, 3, 2));
    const __m128i y = _mm_unpacklo_epi64(_mm_add_epi32(a, swapped), _mm_sub_epi32(a, swapped));
    const __m128i doubled = _mm_add_epi16(x, x);
    const __m128i values = _mm_castpd_si128(_mm_shuffle_pd(_mm_castsi128_pd(_mm_packs_epi32(y, y)),
                                                           _mm_castsi128_pd(doubled), _MM_SHUFFLE2(1, 0)));
    const __m128i tv =
        _mm_shuffle_epi8(values, _mm_setr_epi8(0, 1, 8, 9, 10, 11, 2, 3, 4, 5, 6, 7, 12, 13, 14, 15));
    q[0] = Pair<0>(tv);
    q[1] = Pair<1>(tv);
    q[2] = Pair<2>(tv);
    if (Pairs > 3) q[Pairs - 1] = Pair<3>(tv);
  } else {
    __m128i x[4];
    for (int k = 0; k < 4; ++k) x[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + 8 * k));
    const __m128i low = _mm_min_epi16(_mm_min_epi16(x[0], x[1]), _mm_min_epi16(x[2], x[3]));
    const __m128i high = _mm_max_epi16(_mm_max_epi16(x[0], x[1]), _mm_max_epi16(x[2], x[3]));
    const __m128i outside = _mm_or_si128(_mm_cmplt_epi16(low, _mm_setzero_si128()),
                                         _mm_cmpgt_epi16(high, _mm256_castsi256_si128(top)));
    if (_mm_movemask_epi8(outside) != 0) return -1;
    // Transform, in registers: each cell's y0 + y1, y2 + y3, y0 - y1, y2 - y3,
    // then their sums and differences.
    __m128i a[4];
    for (int k = 0; k < 4; ++k)
      a[k] = _mm_madd_epi16(_mm_shuffle_epi32(x[k], _MM_SHUFFLE(1, 0, 1, 0)),
                            _mm_setr_epi16(1, 1, 1, 1, 1, -1, 1, -1));
    const __m128i sums =
        _mm_shuffle_epi8(_mm_packs_epi32(_mm_hadd_epi32(a[0], a[1]), _mm_hadd_epi32(a[2], a[3])),
                         _mm_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15));
    const __m128i details = _mm_packs_epi32(_mm_hsub_epi32(a[0], a[1]), _mm_hsub_epi32(a[2], a[3]));
    // Values 4, 5 and 6, 7 of the four cells, through the same Hadamard matrix.
    const __m128i upper01 = _mm_unpackhi_epi32(x[0], x[1]), upper23 = _mm_unpackhi_epi32(x[2], x[3]);
    __m128i plus[2], minus[2];
    for (int k = 0; k < 2; ++k) {
      const __m128i c = k == 0 ? _mm_unpacklo_epi64(upper01, upper23) : _mm_unpackhi_epi64(upper01, upper23);
      const __m128i swapped = _mm_shuffle_epi32(c, _MM_SHUFFLE(2, 3, 0, 1));
      const __m128i s = _mm_add_epi16(c, swapped), d = _mm_sub_epi16(c, swapped);
      const __m128i first = _mm_unpacklo_epi32(s, d), second = _mm_unpackhi_epi32(s, d);
      plus[k] = _mm_add_epi16(first, second);
      minus[k] = _mm_sub_epi16(first, second);
    }
    q[0] = Pair<0>(sums);
    q[1] = Pair<1>(sums);
    q[2] = Pair<0>(plus[0]);
    q[3] = Pair<2>(sums);
    q[4] = Pair<3>(sums);
    q[5] = Pair<0>(details);
    q[6] = Pair<1>(details);
    q[7] = Pair<2>(details);
    q[8] = Pair<3>(details);
    q[9] = Pair<1>(plus[0]);
    q[10] = Pair<0>(minus[0]);
    q[11] = Pair<1>(minus[0]);
    if (Pairs > 12) {
      q[Pairs - 4] = Pair<0>(plus[1]);
      q[Pairs - 3] = Pair<1>(plus[1]);
      q[Pairs - 2] = Pair<0>(minus[1]);
      q[Pairs - 1] = Pair<1>(minus[1]);
    }
  }
  // Each group's lower bound: the distance to its box in the boxed values.
  constexpr int blocks = kMaxGroups / kLanes;
  __m256i bound[blocks];
  for (int r = 0; r < blocks; ++r) {
    __m256i s = _mm256_setzero_si256();
    for (int p = 0; p < Boxed; ++p) {
      const size_t at = (static_cast<size_t>(p) * blocks + r) * 2 * kLanes;
      const __m256i below = _mm256_sub_epi16(Load(&t.low[at]), q[p]);
      const __m256i above = _mm256_sub_epi16(q[p], Load(&t.high[at]));
      const __m256i d = _mm256_max_epi16(_mm256_max_epi16(below, above), _mm256_setzero_si256());
      s = _mm256_add_epi32(s, _mm256_madd_epi16(d, d));
    }
    bound[r] = _mm256_or_si256(s, Load(&t.missing[static_cast<size_t>(r) * kLanes]));
  }
  // The group with the nearest box first: on photographs its nearest entry
  // rules out more groups than the group of the neighbour's choice does.
  __m256i m = bound[0];
  for (int r = 1; r < blocks; ++r) m = _mm256_min_epu32(m, bound[r]);
  const __m256i nearest_box = _mm256_set1_epi32(static_cast<int32_t>(MinLane(m)));
  uint32_t at_nearest = 0;
  for (int r = 0; r < blocks; ++r) at_nearest |= AtMost(bound[r], nearest_box) << (r * kLanes);
  const int first = __builtin_ctz(at_nearest);
  {
    __m256i best = _mm256_set1_epi32(-1);
    TakeGroupKey<Pairs>(t, q, first, best);
    const __m256i limit = _mm256_set1_epi32(static_cast<int32_t>((MinLane(best) >> kIndexBits) * 4));
    uint32_t open = 0;
    for (int r = 0; r < blocks; ++r) open |= AtMost(bound[r], limit) << (r * kLanes);
    open &= ~(1u << first);
    for (; open != 0; open &= open - 1) TakeGroupKey<Pairs>(t, q, __builtin_ctz(open), best);
    const uint32_t nearest = MinLane(best);
    if (nearest >> kIndexBits != kFarDistance) {
      *distance = nearest >> kIndexBits;
      return static_cast<int>(nearest & ((1u << kIndexBits) - 1));
    }
  }
  // The nearest entry lies at kFarDistance or beyond: the groups again, with
  // the distances and the indices apart.
  __m256i best = _mm256_set1_epi32(-1), best_index = _mm256_set1_epi32(kNoIndex);
  TakeGroup<Pairs>(t, q, first, best, best_index);
  const __m256i limit = _mm256_set1_epi32(static_cast<int32_t>(MinLane(best)));
  uint32_t open = 0;
  for (int r = 0; r < blocks; ++r) open |= AtMost(bound[r], limit) << (r * kLanes);
  open &= ~(1u << first);
  for (; open != 0; open &= open - 1) TakeGroup<Pairs>(t, q, __builtin_ctz(open), best, best_index);
  const uint32_t nearest = MinLane(best);
  const __m256i at = _mm256_cmpeq_epi32(best, _mm256_set1_epi32(static_cast<int32_t>(nearest)));
  *distance = nearest / 4;
  return static_cast<int>(MinLane(_mm256_blendv_epi8(_mm256_set1_epi32(kNoIndex), best_index, at)));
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

namespace {

void ChooseSearch(PackedTable& t) {
#if defined(ROQ_AVX2)
  if (t.dim == 8)
    t.search = t.pairs == 3 ? NearestPackedAvx2<8, 3, 2> : NearestPackedAvx2<8, 4, 2>;
  else
    t.search = t.pairs == 12 ? NearestPackedAvx2<32, 12, 3> : NearestPackedAvx2<32, 16, 3>;
#endif
}

}  // namespace

}  // namespace roq
