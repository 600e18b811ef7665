#include "encoder/codebook.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <numeric>

#include "encoder/cache_line.h"
#include "encoder/thread_pool.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace roq {
namespace {

// Unsigned, so that vectors far apart (32 values 8,192 apart already pass
// INT32_MAX) add up without overflow up to 2^32.
inline uint32_t Square(int32_t d) { return static_cast<uint32_t>(d) * static_cast<uint32_t>(d); }

template <int D>
inline uint32_t Distance(const int16_t* a, const int16_t* b) {
  uint32_t s = 0;
  for (int i = 0; i < D; ++i) s += Square(a[i] - b[i]);
  return s;
}

inline uint32_t DistanceN(const int16_t* a, const int16_t* b, int dim) {
  if (dim == 8) return Distance<8>(a, b);
  if (dim == 32) return Distance<32>(a, b);
  uint32_t s = 0;
  for (int i = 0; i < dim; ++i) s += Square(a[i] - b[i]);
  return s;
}

template <int D>
int NearestT(const int16_t* v, const int16_t* entries, int count, uint32_t* distance) {
  uint32_t best = std::numeric_limits<uint32_t>::max();
  int best_index = 0;
  for (int e = 0; e < count; ++e) {
    const uint32_t d = Distance<D>(v, entries + static_cast<size_t>(e) * D);
    if (d < best) {
      best = d;
      best_index = e;
    }
  }
  *distance = best;
  return best_index;
}

// Four values at a time: every training hashes up to thousands of vectors
// before it knows whether they are few enough to be the table.
uint64_t HashVector(const int16_t* v, int dim) {
  uint64_t h = 0;
  int i = 0;
  for (; i + 4 <= dim; i += 4) {
    uint64_t w;
    std::memcpy(&w, v + i, sizeof(w));
    h = (h ^ w) * 0x9E3779B97F4A7C15ull;
  }
  for (; i < dim; ++i) h = (h ^ static_cast<uint16_t>(v[i])) * 0x9E3779B97F4A7C15ull;
  // A product's low bits see only the factors' low bits: the top ones, which
  // every value reaches, come first.
  return std::rotl(h, 11);
}

// The distinct vectors of the set, or false when there are more than `limit`.
// Every training runs it, mostly over a few hundred vectors: D, the
// dimension where it is known here (0: dim), makes each hash and comparison
// a few instructions, and the slots live on the stack.
template <int D>
bool CollectDistinctT(std::span<const int16_t> vectors, int dim, int limit, std::vector<int16_t>& out) {
  if constexpr (D > 0) dim = D;
  const size_t count = vectors.size() / dim;
  constexpr size_t kSlots = 2048;  // power of two, well above 2 * limit
  int32_t slots[kSlots];
  std::fill_n(slots, kSlots, -1);
  out.clear();
  out.reserve(static_cast<size_t>(limit) * dim);
  int distinct = 0;
  for (size_t i = 0; i < count; ++i) {
    const int16_t* v = &vectors[i * dim];
    size_t s = HashVector(v, dim) & (kSlots - 1);
    bool found = false;
    while (slots[s] >= 0) {
      if (std::memcmp(&out[static_cast<size_t>(slots[s]) * dim], v, dim * sizeof(int16_t)) == 0) {
        found = true;
        break;
      }
      s = (s + 1) & (kSlots - 1);
    }
    if (found) continue;
    if (distinct == limit) return false;
    slots[s] = distinct++;
    out.insert(out.end(), v, v + dim);
  }
  return true;
}

bool CollectDistinct(std::span<const int16_t> vectors, int dim, int limit, std::vector<int16_t>& out) {
  if (dim == 8) return CollectDistinctT<8>(vectors, dim, limit, out);
  if (dim == 32) return CollectDistinctT<32>(vectors, dim, limit, out);
  return CollectDistinctT<0>(vectors, dim, limit, out);
}

// Deterministic generator for seeding, so encodes repeat bit for bit.
struct Rng {
  uint64_t state = 0x9E3779B97F4A7C15ull;
  uint64_t Next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  }
};

// k-means++ seeding on a sample of the set, adding entries up to max_entries.
// Each new entry lowers the distances of the samples nearer to it than to
// their nearest entry so far. The samples are kept in groups by that entry,
// with the largest distance in each group: by the triangle inequality a new
// entry at least twice that far from a group's entry (four times in squares)
// is nearer to none of its samples, so the group is passed over untouched.
// Most are, once there are a few dozen entries.
void SeedCentroids(std::span<const int16_t> vectors, int dim, int max_entries,
                   std::vector<int16_t>& centroids) {
  if (static_cast<int>(centroids.size() / dim) >= max_entries) return;
  const size_t count = vectors.size() / dim;
  constexpr size_t kSample = 4096;
  const size_t step = std::max<size_t>(1, count / kSample);
  const size_t samples = (count + step - 1) / step;  // every step-th vector
  int entries = static_cast<int>(centroids.size() / dim);
  if (entries > 0) {
    // A warm start only needs filling up; training moves spare entries to
    // where the error is, so an even spread of the sample will do.
    const size_t spread = std::max<size_t>(1, samples / (max_entries - entries));
    for (size_t i = 0; i < samples && entries < max_entries; i += spread, ++entries)
      centroids.insert(centroids.end(), &vectors[i * step * dim], &vectors[(i * step + 1) * dim]);
    return;
  }
  std::vector<const int16_t*> sample;
  sample.reserve(samples);
  for (size_t i = 0; i < count; i += step) sample.push_back(&vectors[i * dim]);
  const int32_t n = static_cast<int32_t>(sample.size());
  std::vector<uint32_t> nearest(n, std::numeric_limits<uint32_t>::max());
  // The pick counts through ranges of samples, each with the sum of its
  // weights: a distance, or 1 before any entry.
  constexpr int32_t kRange = 256;
  const int ranges = (n + kRange - 1) / kRange;
  std::vector<uint64_t> range_total(ranges);
  auto weight = [](uint32_t d) -> uint64_t { return d == std::numeric_limits<uint32_t>::max() ? 1 : d; };
  for (int r = 0; r < ranges; ++r) range_total[r] = std::min(n, (r + 1) * kRange) - r * kRange;
  // Per entry its group as a chain of samples (-1 ends it) and the largest distance in it.
  std::vector<int32_t> head, next(n);
  std::vector<uint32_t> reach;
  head.reserve(max_entries);
  reach.reserve(max_entries);
  centroids.reserve(static_cast<size_t>(max_entries) * dim);
  Rng rng;
  while (entries < max_entries) {
    uint64_t total = 0;
    for (uint64_t t : range_total) total += t;
    if (total == 0) break;
    uint64_t pick = rng.Next() % total;
    // The sample whose weight holds the pick, counting from the first.
    int r = 0;
    while (r + 1 < ranges && pick >= range_total[r]) pick -= range_total[r++];
    int32_t chosen = r * kRange;
    for (; chosen + 1 < n; ++chosen) {
      const uint64_t d = weight(nearest[chosen]);
      if (pick < d) break;
      pick -= d;
    }
    const int16_t* c = sample[chosen];
    centroids.insert(centroids.end(), c, c + dim);
    const int added = entries++;
    head.push_back(-1);
    reach.push_back(0);
    if (added == 0) {
      uint32_t far = 0;
      for (int32_t i = n - 1; i >= 0; --i) {
        nearest[i] = DistanceN(sample[i], c, dim);
        far = std::max(far, nearest[i]);
        next[i] = head[0];
        head[0] = i;
      }
      reach[0] = far;
      std::fill(range_total.begin(), range_total.end(), 0);
      for (int32_t i = 0; i < n; ++i) range_total[i / kRange] += nearest[i];
      continue;
    }
    for (int a = 0; a < added; ++a) {
      if (reach[a] == 0) continue;
      const uint64_t apart = DistanceN(&centroids[static_cast<size_t>(a) * dim], c, dim);
      if (apart >= 4ull * reach[a]) continue;
      // The group anew: its samples that stay, in the same order.
      int32_t* link = &head[a];
      uint32_t far = 0;
      for (int32_t i = head[a]; i >= 0;) {
        const int32_t following = next[i];
        const uint32_t d = apart >= 4ull * nearest[i] ? nearest[i] : DistanceN(sample[i], c, dim);
        if (d < nearest[i]) {
          range_total[i / kRange] -= nearest[i] - d;
          nearest[i] = d;
          next[i] = head[added];
          head[added] = i;
          reach[added] = std::max(reach[added], d);
        } else {
          *link = i;
          link = &next[i];
          far = std::max(far, nearest[i]);
        }
        i = following;
      }
      *link = -1;
      reach[a] = far;
    }
  }
}

// Squared distance, or any value > limit once the partial sum passes it.
template <int D>
inline uint32_t DistanceBelow(const int16_t* a, const int16_t* b, uint32_t limit) {
  if constexpr (D % 8 != 0 || D == 8) {
    return Distance<D>(a, b);
  } else {
    uint32_t s = 0;
    for (int part = 0; part < D; part += 8) {
      s += Distance<8>(a + part, b + part);
      if (s > limit) return s;
    }
    return s;
  }
}

#if defined(__SSE2__)
inline uint32_t HorizontalSum(__m128i s) {
  s = _mm_add_epi32(s, _mm_shuffle_epi32(s, _MM_SHUFFLE(1, 0, 3, 2)));
  s = _mm_add_epi32(s, _mm_shuffle_epi32(s, _MM_SHUFFLE(2, 3, 0, 1)));
  return static_cast<uint32_t>(_mm_cvtsi128_si32(s));
}

inline __m128i SquaredDifferences(const int16_t* a, const int16_t* b) {
  const __m128i d = _mm_sub_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a)),
                                  _mm_loadu_si128(reinterpret_cast<const __m128i*>(b)));
  return _mm_madd_epi16(d, d);
}
#endif

// DistanceBelow of 4x4 vectors whose values are all 0..4335, so that their
// differences fit int16 and pairs of squares an int32.
inline uint32_t SmallDistanceBelow(const int16_t* a, const int16_t* b, uint32_t limit) {
#if defined(__SSE2__)
  const uint32_t half =
      HorizontalSum(_mm_add_epi32(SquaredDifferences(a, b), SquaredDifferences(a + 8, b + 8)));
  if (half > limit) return half;
  return half +
         HorizontalSum(_mm_add_epi32(SquaredDifferences(a + 16, b + 16), SquaredDifferences(a + 24, b + 24)));
#else
  return DistanceBelow<32>(a, b, limit);
#endif
}

constexpr int kKeyValues = 16;
constexpr int kMaxKeyedValue = kMaxSearchValue;

// Whether every value is 0..kMaxKeyedValue; no early exit, so that it vectorises.
inline bool InKeyedRange(const int16_t* v, size_t n) {
  int outside = 0;
  for (size_t k = 0; k < n; ++k) outside |= (v[k] < 0) | (v[k] > kMaxKeyedValue);
  return outside == 0;
}

// The keys of a 4x4 vector (see SearchTable::keys).
void QuadKeys(const int16_t* v, int16_t* key) {
  for (int q = 0; q < 4; ++q) {
    const int16_t* c = v + q * 8;
    key[q * 4 + 0] = static_cast<int16_t>(c[0] + c[1] + c[2] + c[3]);
    key[q * 4 + 1] = static_cast<int16_t>(2 * c[4]);
    key[q * 4 + 2] = static_cast<int16_t>(2 * c[5]);
    key[q * 4 + 3] = 0;
  }
}

inline uint32_t KeyDistance(const int16_t* a, const int16_t* b) {
#if defined(__SSE2__)
  const __m128i d0 = _mm_sub_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a)),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(b)));
  const __m128i d1 = _mm_sub_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 8)),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 8)));
  __m128i s = _mm_add_epi32(_mm_madd_epi16(d0, d0), _mm_madd_epi16(d1, d1));
  s = _mm_add_epi32(s, _mm_shuffle_epi32(s, _MM_SHUFFLE(1, 0, 3, 2)));
  s = _mm_add_epi32(s, _mm_shuffle_epi32(s, _MM_SHUFFLE(2, 3, 0, 1)));
  return static_cast<uint32_t>(_mm_cvtsi128_si32(s));
#else
  return Distance<kKeyValues>(a, b);
#endif
}

template <int D>
int NearestSortedT(const int16_t* v, const SearchTable& t, uint32_t* distance, int hint) {
  const int count = static_cast<int>(t.sums.size());
  int32_t sum = 0;
  for (int k = 0; k < D; ++k) sum += v[k];
  const bool keyed = D == 32 && !t.keys.empty() && InKeyedRange(v, D);
  int16_t key[kKeyValues] = {};
  if (keyed) QuadKeys(v, key);
  // Whether the keys alone show the entry at sorted position i to be farther than best.
  auto ruled_out = [&](int i, uint32_t best) {
    return keyed && KeyDistance(key, &t.keys[static_cast<size_t>(i) * kKeyValues]) > 4ull * best;
  };
  // Among equal distances the lowest index wins, as in a search of every entry,
  // so that every way of searching picks the same entry.
  auto better = [&](uint32_t d, int i, uint32_t best, int best_at) {
    return d < best || (d == best && t.index[i] < t.index[best_at]);
  };
  // First entry with a sum >= v's.
  int hi = static_cast<int>(std::lower_bound(t.sums.begin(), t.sums.end(), sum) - t.sums.begin());
  int lo = hi - 1;
  uint32_t best = std::numeric_limits<uint32_t>::max();
  int best_at = 0;
  if (hint >= 0 && hint < count) {
    best_at = t.position[hint];
    best = Distance<D>(v, &t.sorted[static_cast<size_t>(best_at) * D]);
  }
  const int64_t n = t.used;
  while (lo >= 0 || hi < count) {
    if (hi < count) {
      const int64_t gap = t.sums[hi] - sum;
      if (gap * gap > n * best) {
        hi = count;
      } else {
        const uint32_t d = ruled_out(hi, best) ? std::numeric_limits<uint32_t>::max()
                           : keyed ? SmallDistanceBelow(v, &t.sorted[static_cast<size_t>(hi) * D], best)
                                   : DistanceBelow<D>(v, &t.sorted[static_cast<size_t>(hi) * D], best);
        if (better(d, hi, best, best_at)) {
          best = d;
          best_at = hi;
        }
        ++hi;
      }
    }
    if (lo >= 0) {
      const int64_t gap = sum - t.sums[lo];
      if (gap * gap > n * best) {
        lo = -1;
      } else {
        const uint32_t d = ruled_out(lo, best) ? std::numeric_limits<uint32_t>::max()
                           : keyed ? SmallDistanceBelow(v, &t.sorted[static_cast<size_t>(lo) * D], best)
                                   : DistanceBelow<D>(v, &t.sorted[static_cast<size_t>(lo) * D], best);
        if (better(d, lo, best, best_at)) {
          best = d;
          best_at = lo;
        }
        --lo;
      }
    }
  }
  *distance = best;
  return t.index[best_at];
}

}  // namespace

void BuildSearchTable(const int16_t* entries, int count, int dim, int used, SearchTable& t) {
  t.dim = dim;
  t.used = used;
  t.cells.count = 0;
  if ((dim == 8 || dim == 32) && count <= kMaxCells && CellSearchIsFast() &&
      InKeyedRange(entries, static_cast<size_t>(count) * dim)) {
    BuildPackedTable(entries, count, dim, used, t.cells);
    t.sums.assign(count, 0);
    t.sorted.assign(entries, entries + static_cast<size_t>(count) * dim);  // in the caller's order
    t.keys.clear();
    return;
  }
  std::vector<std::pair<int32_t, int32_t>> order(count);
  for (int e = 0; e < count; ++e) {
    int32_t s = 0;
    for (int k = 0; k < dim; ++k) s += entries[static_cast<size_t>(e) * dim + k];
    order[e] = {s, e};
  }
  std::sort(order.begin(), order.end());
  t.sorted.resize(static_cast<size_t>(count) * dim);
  t.sums.resize(count);
  t.index.resize(count);
  t.position.resize(count);
  for (int i = 0; i < count; ++i) {
    t.sums[i] = order[i].first;
    t.index[i] = order[i].second;
    t.position[order[i].second] = i;
    std::memcpy(&t.sorted[static_cast<size_t>(i) * dim], &entries[static_cast<size_t>(order[i].second) * dim],
                dim * sizeof(int16_t));
  }
  t.keys.clear();
  if (dim != 32) return;
  for (size_t k = 0; k < t.sorted.size(); ++k)
    if (t.sorted[k] < 0 || t.sorted[k] > kMaxKeyedValue) return;
  t.keys.resize(static_cast<size_t>(count) * kKeyValues);
  for (int i = 0; i < count; ++i)
    QuadKeys(&t.sorted[static_cast<size_t>(i) * dim], &t.keys[static_cast<size_t>(i) * kKeyValues]);
}

bool UpdateSearchTable(const int16_t* entries, const int32_t* changed, int n, SearchTable& t) {
  if (t.cells.count == 0) return false;
  for (int k = 0; k < n; ++k)
    if (!InKeyedRange(entries + static_cast<size_t>(changed[k]) * t.dim, t.dim)) return false;
  UpdatePackedTable(entries, changed, n, t.cells);
  for (int k = 0; k < n; ++k) {
    const size_t at = static_cast<size_t>(changed[k]) * t.dim;
    std::memcpy(&t.sorted[at], &entries[at], t.dim * sizeof(int16_t));
  }
  return true;
}

int NearestInTable(const int16_t* v, const SearchTable& t, uint32_t* distance, int hint) {
  if (t.sums.empty()) {
    *distance = std::numeric_limits<uint32_t>::max();
    return 0;
  }
  switch (t.dim) {
    case 8:
    case 32:
      if (t.cells.count > 0) {
        const int e = NearestPacked(v, t.cells, distance);
        return e >= 0 ? e : NearestEntry(v, t.sorted.data(), t.cells.count, t.dim, distance);
      }
      return t.dim == 8 ? NearestSortedT<8>(v, t, distance, hint) : NearestSortedT<32>(v, t, distance, hint);
    default:
      return t.index[NearestEntry(v, t.sorted.data(), static_cast<int>(t.sums.size()), t.dim, distance)];
  }
}

int NearestEntry(const int16_t* v, const int16_t* entries, int count, int dim, uint32_t* distance) {
  switch (dim) {
    case 8:
      return NearestT<8>(v, entries, count, distance);
    case 32:
      return NearestT<32>(v, entries, count, distance);
    default: {
      uint32_t best = std::numeric_limits<uint32_t>::max();
      int best_index = 0;
      for (int e = 0; e < count; ++e) {
        const uint32_t d = DistanceN(v, entries + static_cast<size_t>(e) * dim, dim);
        if (d < best) {
          best = d;
          best_index = e;
        }
      }
      *distance = best;
      return best_index;
    }
  }
}

uint64_t CodebookDistortion(std::span<const int16_t> vectors, std::span<const uint32_t> weights, int dim,
                            std::span<const int16_t> centroids) {
  const size_t count = vectors.size() / dim;
  const int entries = static_cast<int>(centroids.size() / dim);
  uint64_t total = 0;
  for (size_t i = 0; i < count; ++i) {
    uint32_t d = 0;
    NearestEntry(&vectors[i * dim], centroids.data(), entries, dim, &d);
    total += static_cast<uint64_t>(d) * (weights.empty() ? 1 : weights[i]);
  }
  return total;
}

int TrainCodebook(std::span<const int16_t> vectors, std::span<const uint32_t> weights,
                  const TrainParams& params, std::vector<int16_t>& centroids, ThreadPool* pool,
                  TrainScratch* scratch) {
  const int dim = params.dim;
  const size_t count = vectors.size() / dim;
  if (count == 0) {
    centroids.clear();
    return 0;
  }
  TrainScratch own;
  TrainScratch& memory = scratch ? *scratch : own;
  std::vector<int16_t>& distinct = memory.distinct;
  if (CollectDistinct(vectors, dim, params.max_entries, distinct)) {
    centroids = std::move(distinct);
    return static_cast<int>(centroids.size() / dim);
  }
  centroids.resize(std::min<size_t>(centroids.size() / dim, params.max_entries) * dim);
  SeedCentroids(vectors, dim, params.max_entries, centroids);
  const int entries = static_cast<int>(centroids.size() / dim);
  const int used = params.used_values > 0 ? params.used_values : dim;
  auto run = [&](int n, const std::function<void(int, int)>& fn) {
    if (pool) {
      pool->Run(n, fn);
    } else {
      for (int i = 0; i < n; ++i) fn(i, 0);
    }
  };

  // The assignment runs in chunks of up to 256 vectors, at least two a
  // worker where there are 32 vectors for each: a set of a few hundred 4x4
  // vectors takes as long to search as one of thousands of 2x2 vectors (a
  // frame's 4x4 set of about 300 took 5 chunks of 64 at 15 threads).
  const int workers = pool ? pool->size() : 1;
  const size_t chunk_size = std::clamp<size_t>((count + 2 * workers - 1) / (2 * workers), 32, 256);
  const int chunks = static_cast<int>((count + chunk_size - 1) / chunk_size);
  // The update runs in ranges of a multiple of 8 entries, about one per
  // worker (at most one per 16 entries), each passing over all the assignments.
  const int ranges = std::clamp(workers, 1, std::max(1, (entries + 15) / 16));
  const int range_size = ((entries + ranges - 1) / ranges + 7) / 8 * 8;
  // With a total weight up to 32767 every sum, doubled and rounded, stays
  // within 31 bits (values are int16), so the sums are added and divided in
  // 32 bits: the 32-bit build does 64-bit arithmetic in pairs of registers and
  // calls a routine for each 64-bit division, and the 32-bit adds vectorise.
  const uint64_t total_weight =
      weights.empty() ? count : std::accumulate(weights.begin(), weights.end(), uint64_t{0});
  const bool narrow = total_weight <= 32767;
  // Per entry its sums, then its weight, from the start of a cache line of its own.
  auto line_stride = [&](size_t size) { return CacheLineAllocator<char>::Bytes((dim + 1) * size) / size; };
  const size_t stride = narrow ? line_stride(sizeof(int32_t)) : line_stride(sizeof(int64_t));
  // Each range clears its entries' sums before it adds.
  LineVector<int32_t>& narrow_sums = memory.narrow_sums;
  LineVector<int64_t>& wide_sums = memory.wide_sums;
  narrow_sums.resize(narrow ? static_cast<size_t>(entries) * stride : 0);
  wide_sums.resize(narrow ? 0 : static_cast<size_t>(entries) * stride);
  // Per chunk of the assignments, the entries its vectors of non-zero weight
  // went to, a bit each: an entry they all missed gets no weight in the update.
  // Each chunk's on cache lines of its own. 32-bit words: a 64-bit shift by
  // a variable amount is a branch or a few instructions on 32-bit x86.
  const int served_words = (entries + 31) / 32;
  const size_t served_stride = CacheLineAllocator<uint32_t>::Bytes(served_words) / sizeof(uint32_t);
  // Each chunk clears its own, and each vector's error is written before it is read.
  LineVector<uint32_t>& chunk_served = memory.chunk_served;
  chunk_served.resize(static_cast<size_t>(chunks) * served_stride);
  std::vector<uint32_t>& served = memory.served;
  served.resize(served_words);
  std::vector<uint32_t>& error = memory.error;
  error.resize(count);
  // Each vector's entry of the last iteration: most keep it, so it starts the search.
  std::vector<int32_t>& assigned = memory.assigned;
  assigned.assign(count, -1);
  // Whether an entry changed in the last update. A vector's entry was the
  // nearest of all; if it stayed, only an entry that moved can have come
  // nearer, so the vector needs a search of those alone (ties still go to the
  // lowest index), which gives the same entry as a search of all.
  std::vector<uint8_t>& moved = memory.moved;
  moved.assign(entries, 1);
  std::vector<int16_t>& moved_entries = memory.moved_entries;
  std::vector<int32_t>& moved_index = memory.moved_index;
  // Each made before it is searched; what an earlier training left in them is never read.
  SearchTable& table = memory.table;
  SearchTable& moved_table = memory.moved_table;
  const SearchTable* current = &table;  // this iteration's table of all entries
  std::vector<TrainScratch::Scored>& worst = memory.worst;
  std::vector<int>& empty = memory.empty;
  std::vector<int16_t>& updated = memory.updated;  // each entry's written before it is read
  updated.resize(centroids.size());
  // The iterations' state, which the last task of each sets for the next
  // (see below) once every other of its tasks is done.
  int moved_count = 0;
  bool few_moved = false, given = false, stopped = false;
  const SearchTable* last = current;
  size_t take = 0;
  // The entries that moved in the last iteration, and this one's tables;
  // false where none moved: every further iteration would repeat the last.
  auto begin = [&](int iter) {
    moved_count = static_cast<int>(std::count(moved.begin(), moved.end(), uint8_t{1}));
    if (moved_count == 0) return false;
    few_moved = iter > 0 && moved_count * 2 <= entries;
    // The lists serve only the searches of the entries that moved.
    moved_entries.clear();
    moved_index.clear();
    for (int e = 0; few_moved && e < entries; ++e)
      if (moved[e]) {
        moved_index.push_back(e);
        moved_entries.insert(moved_entries.end(), &centroids[static_cast<size_t>(e) * dim],
                             &centroids[static_cast<size_t>(e + 1) * dim]);
      }
    last = current;
    given = iter == 0 && params.table && params.table->sums.size() == static_cast<size_t>(entries);
    current = given ? params.table : &table;
    return true;
  };
  auto make_table = [&] {
    // When few entries moved, the last table is only brought up to date,
    // starting from the last iteration's.
    if (few_moved && last != &table) table = *last;
    if (!few_moved || !UpdateSearchTable(centroids.data(), moved_index.data(), moved_count, table))
      BuildSearchTable(centroids.data(), entries, dim, used, table);
  };
  // The search tables are made as the first two tasks of an iteration, side
  // by side, where the iteration needs them, and its chunks wait for them.
  auto make_tables = [&](int task) {
    if (task == 0 && !given) make_table();
    if (task == 1 && few_moved) BuildSearchTable(moved_entries.data(), moved_count, dim, used, moved_table);
  };
  auto assign = [&](int chunk) {
    const size_t end = std::min(count, (chunk + 1) * chunk_size);
    uint32_t* hit = &chunk_served[static_cast<size_t>(chunk) * served_stride];
    std::fill_n(hit, served_words, 0);
    for (size_t i = chunk * chunk_size; i < end; ++i) {
      const int16_t* v = &vectors[i * dim];
      uint32_t d = 0;
      int e = assigned[i];
      if (few_moved && !moved[e]) {
        d = DistanceN(v, &centroids[static_cast<size_t>(e) * dim], dim);
        uint32_t dm = 0;
        const int m = moved_index[NearestInTable(v, moved_table, &dm)];
        if (dm < d || (dm == d && m < e)) {
          e = m;
          d = dm;
        }
      } else {
        e = NearestInTable(v, *current, &d, e);
      }
      assigned[i] = e;
      error[i] = d;
      hit[e / 32] |= static_cast<uint32_t>(weights.empty() || weights[i] != 0) << (e % 32);
    }
  };
  // An empty cell takes over one of the worst-served vectors: it can only
  // lower the error. Which vectors those are is found beside the update,
  // as the first of its tasks, which is the longest.
  auto find_empty = [&] {
    std::copy_n(chunk_served.begin(), served_words, served.begin());
    for (int chunk = 1; chunk < chunks; ++chunk)
      for (int w = 0; w < served_words; ++w)
        served[w] |= chunk_served[static_cast<size_t>(chunk) * served_stride + w];
    empty.clear();
    for (int e = 0; e < entries; ++e)
      if (!(served[e / 32] >> (e % 32) & 1)) empty.push_back(e);
    take = std::min(empty.size(), count);
  };
  // Each vector's index beside its error, compared by the error alone: the
  // same comparisons as of indices by their errors, so the same order, ties
  // included, without a load from the errors for each.
  auto find_worst = [&] {
    worst.resize(count);
    for (size_t i = 0; i < count; ++i) worst[i] = {error[i], static_cast<uint32_t>(i)};
    auto worse = [](const TrainScratch::Scored& a, const TrainScratch::Scored& b) {
      return a.error > b.error;
    };
    std::nth_element(worst.begin(), worst.begin() + (take - 1), worst.end(), worse);
    std::sort(worst.begin(), worst.begin() + take, worse);
  };
  // Each range of entries sums its own vectors, found by a pass over the
  // assignments, so that no two workers add into one cache line. Integer
  // sums: the same centroids for any split.
  auto update = [&]<class Sum>(Sum* sums, int lo, int hi) {
    std::fill_n(&sums[lo * stride], (hi - lo) * stride, 0);
    auto add = [&](size_t i) {
      const int e = assigned[i];
      const Sum w = weights.empty() ? 1 : static_cast<Sum>(weights[i]);
      const int16_t* v = &vectors[i * dim];
      Sum* s = &sums[e * stride];
      for (int k = 0; k < dim; ++k) s[k] += v[k] * w;
      s[dim] += w;
    };
    size_t i = 0;
    if (lo == 0 && hi == entries)
      for (; i < count; ++i) add(i);
#if defined(__SSE2__)
    // Four assignments at a time: most belong to the other ranges.
    const __m128i below = _mm_set1_epi32(lo - 1), above = _mm_set1_epi32(hi);
    for (; i + 4 <= count; i += 4) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&assigned[i]));
      const __m128i in = _mm_and_si128(_mm_cmpgt_epi32(a, below), _mm_cmplt_epi32(a, above));
      for (unsigned mask = static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(in))); mask != 0;
           mask &= mask - 1)
        add(i + static_cast<size_t>(__builtin_ctz(mask)));
    }
#endif
    for (; i < count; ++i)
      if (assigned[i] >= lo && assigned[i] < hi) add(i);
    for (int e = lo; e < hi; ++e) {
      const Sum* s = &sums[e * stride];
      const Sum w = s[dim];
      int16_t* c = &centroids[static_cast<size_t>(e) * dim];
      int16_t* next = &updated[static_cast<size_t>(e) * dim];
      moved[e] = 0;
      if (w == 0) continue;
      // Round half up, valid since every value is non-negative.
      for (int k = 0; k < dim; ++k) next[k] = static_cast<int16_t>((2 * s[k] + w) / (2 * w));
      if (params.snap) params.snap(next);
      moved[e] = std::memcmp(next, c, dim * sizeof(int16_t)) != 0;
      std::memcpy(c, next, dim * sizeof(int16_t));
    }
  };
  auto take_worst = [&] {
    for (size_t k = 0; k < take && worst[k].error > 0; ++k) {
      int16_t* c = &centroids[static_cast<size_t>(empty[k]) * dim];
      const int16_t* v = &vectors[worst[k].index * static_cast<size_t>(dim)];
      moved[empty[k]] = std::memcmp(c, v, dim * sizeof(int16_t)) != 0;
      std::memcpy(c, v, dim * sizeof(int16_t));
    }
  };
  // Every iteration in one loop, a block of tasks each: its two tables, its
  // chunks, the worst vectors and its ranges. The chunks wait for the
  // tables, the update's tasks for the last chunk, which lists the empty
  // entries, and each iteration's tasks for the last task of the one before,
  // which moves the empty entries to the worst vectors and lists what moved
  // (or finds nothing moved, and every later task does nothing). The tasks
  // are claimed in order, so each waits only for tasks that are running. A
  // loop's start and end cost more than those waits, above all under Wine.
  const int iterations = params.iterations;
  if (iterations > 0 && begin(0)) {
    struct Gates {
      std::atomic<int> unbuilt, unassigned, unlisted, unfinished, closed;
    };
    const int block = 2 + chunks + 1 + ranges;
    std::unique_ptr<Gates[]> gates(new Gates[static_cast<size_t>(iterations)]);
    for (int k = 0; k < iterations; ++k) {
      gates[k].unbuilt.store(2, std::memory_order_relaxed);
      gates[k].unassigned.store(chunks, std::memory_order_relaxed);
      gates[k].unlisted.store(1, std::memory_order_relaxed);
      gates[k].unfinished.store(block, std::memory_order_relaxed);
      gates[k].closed.store(k > 0 ? 1 : 0, std::memory_order_relaxed);
    }
    run(iterations * block, [&](int index, int) {
      const int iter = index / block, task = index % block;
      Gates& g = gates[iter];
      ThreadPool::Await(g.closed);
      if (stopped) {
        // The training ended in an earlier iteration: the task only counts itself done.
      } else if (task < 2) {
        make_tables(task);
        g.unbuilt.fetch_sub(1, std::memory_order_release);
      } else if (task < 2 + chunks) {
        ThreadPool::Await(g.unbuilt);
        assign(task - 2);
        if (g.unassigned.fetch_sub(1, std::memory_order_acq_rel) == 1) {
          find_empty();
          g.unlisted.store(0, std::memory_order_release);
        }
      } else {
        ThreadPool::Await(g.unlisted);
        if (task == 2 + chunks) {
          if (take > 0) find_worst();
        } else {
          const int range = task - chunks - 3;
          const int lo = range * range_size, hi = std::min(entries, lo + range_size);
          if (lo < hi) {
            if (narrow)
              update(narrow_sums.data(), lo, hi);
            else
              update(wide_sums.data(), lo, hi);
          }
        }
      }
      if (g.unfinished.fetch_sub(1, std::memory_order_acq_rel) == 1 && iter + 1 < iterations) {
        if (!stopped) {
          take_worst();
          stopped = !begin(iter + 1);
        }
        gates[iter + 1].closed.store(0, std::memory_order_release);
      }
    });
    if (!stopped) take_worst();
  }
  return entries;
}

}  // namespace roq
