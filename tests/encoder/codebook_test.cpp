#include "encoder/codebook.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "encoder/thread_pool.h"

namespace {

std::vector<int16_t> Clustered(int count, int dim, int clusters, uint32_t seed) {
  std::vector<int16_t> v(static_cast<size_t>(count) * dim);
  for (int i = 0; i < count; ++i) {
    const int c = i % clusters;
    for (int k = 0; k < dim; ++k) {
      seed = seed * 1664525u + 1013904223u;
      v[static_cast<size_t>(i) * dim + k] = static_cast<int16_t>((c * 37 + k * 11) % 200 + (seed >> 28));
    }
  }
  return v;
}

TEST(Codebook, ReproducesTheSetExactlyWhenItHasFewDistinctVectors) {
  std::vector<int16_t> distinct = Clustered(200, 8, 200, 1);
  std::vector<int16_t> set;
  for (int r = 0; r < 5; ++r) set.insert(set.end(), distinct.begin(), distinct.end());
  std::vector<int16_t> centroids;
  roq::TrainParams params;
  params.dim = 8;
  const int entries = roq::TrainCodebook(set, {}, params, centroids, nullptr);
  EXPECT_LE(entries, 200);
  EXPECT_EQ(roq::CodebookDistortion(set, {}, 8, centroids), 0u);
}

TEST(Codebook, DistortionNeverRisesWithMoreIterations) {
  roq::ThreadPool pool(3);
  for (int dim : {8, 32}) {
    const std::vector<int16_t> set = Clustered(5000, dim, 700, 7);
    uint64_t last = UINT64_MAX;
    for (int iterations = 0; iterations <= 5; ++iterations) {
      std::vector<int16_t> centroids;
      roq::TrainParams params;
      params.dim = dim;
      params.iterations = iterations;
      params.max_entries = 64;
      ASSERT_EQ(roq::TrainCodebook(set, {}, params, centroids, &pool), 64);
      const uint64_t d = roq::CodebookDistortion(set, {}, dim, centroids);
      EXPECT_LE(d, last) << "dim " << dim << " after " << iterations << " iterations";
      last = d;
    }
  }
}

TEST(Codebook, MeasuresVectorsFarApartWithoutOverflow) {
  // 32 values 9,000 apart: more than INT32_MAX in all, less than 2^32.
  const std::vector<int16_t> entries(32, 9000);
  const std::vector<int16_t> zeros(32, 0);
  uint32_t distance = 0;
  EXPECT_EQ(roq::NearestEntry(zeros.data(), entries.data(), 1, 32, &distance), 0);
  EXPECT_EQ(distance, 32u * 9000u * 9000u);
}

// Vectors as the encoder stores them: `used` values of up to `top`, the rest of each 8 zero.
std::vector<int16_t> Stored(int count, int dim, int used, int top, uint32_t seed) {
  std::vector<int16_t> v(static_cast<size_t>(count) * dim, 0);
  for (int i = 0; i < count; ++i)
    for (int k = 0; k < dim; ++k) {
      seed = seed * 1664525u + 1013904223u;
      if (k % 8 < used * 8 / dim)
        v[static_cast<size_t>(i) * dim + k] = static_cast<int16_t>((seed >> 8) % (top + 1));
    }
  return v;
}

struct SearchCase {
  const char* name;
  int dim, used, top;
  bool clustered;  // small clustered values, else spread over 0..top
};

class NearestSearch : public testing::TestWithParam<SearchCase> {};

TEST_P(NearestSearch, PicksTheSameEntryAsTryingEveryOne) {
  const SearchCase& c = GetParam();
  const std::vector<int16_t> queries =
      c.clustered ? Clustered(500, c.dim, 97, 11) : Stored(500, c.dim, c.used, c.top, 11);
  // Full and partly filled tables, searched with no hint and with hints near and far.
  for (int count : {256, 100, 9, 1}) {
    std::vector<int16_t> entries =
        c.clustered ? Clustered(count, c.dim, count, 3) : Stored(count, c.dim, c.used, c.top, 3);
    // Equal entries far apart in the table: the lower index must win.
    const int twin = std::min(7, count - 1), last = count - 1;
    std::copy_n(entries.begin() + twin * c.dim, c.dim, entries.begin() + last * c.dim);
    roq::SearchTable table;
    roq::BuildSearchTable(entries.data(), count, c.dim, c.used, table);
    // And vectors beyond the values stored, which no table may get wrong either.
    std::vector<int16_t> beyond(queries.begin(), queries.begin() + c.dim);
    beyond[0] = -40;
    beyond[1] = 9000;
    auto check = [&](const char* how) {
      for (int i = 0; i < 502; ++i) {
        const int16_t* q = i < 500    ? &queries[static_cast<size_t>(i) * c.dim]
                           : i == 500 ? &entries[twin * c.dim]
                                      : beyond.data();
        uint32_t exhaustive = 0, searched = 0;
        const int want = roq::NearestEntry(q, entries.data(), count, c.dim, &exhaustive);
        const int hint = i % 3 == 0 ? -1 : i % 3 == 1 ? want : (i * 37) % count;
        EXPECT_EQ(roq::NearestInTable(q, table, &searched, hint), want)
            << how << ", " << count << " entries, query " << i;
        EXPECT_EQ(searched, exhaustive) << how << ", " << count << " entries, query " << i;
      }
    };
    check("built");
    // A third of the entries and the last one take other values, the last
    // one again an earlier entry's; a table brought up to date (or, where it
    // cannot be, built anew) searches as one built from the new entries.
    const std::vector<int16_t> others =
        c.clustered ? Clustered(count, c.dim, count, 5) : Stored(count, c.dim, c.used, c.top, 5);
    std::vector<int32_t> changed;
    for (int e = 0; e < count; ++e)
      if (e % 3 == 1 || e == last) {
        changed.push_back(e);
        std::copy_n(others.begin() + e * c.dim, c.dim, entries.begin() + e * c.dim);
      }
    std::copy_n(entries.begin(), c.dim, entries.begin() + last * c.dim);
    if (!roq::UpdateSearchTable(entries.data(), changed.data(), static_cast<int>(changed.size()), table))
      roq::BuildSearchTable(entries.data(), count, c.dim, c.used, table);
    check("updated");
  }
}

INSTANTIATE_TEST_SUITE_P(Tables, NearestSearch,
                         testing::Values(SearchCase{"cells_clustered", 8, 8, 0, true},
                                         SearchCase{"quads_clustered", 32, 32, 0, true},
                                         SearchCase{"cells_as_stored", 8, 6, 4335, false},
                                         SearchCase{"quads_as_stored", 32, 24, 4335, false}),
                         [](const testing::TestParamInfo<SearchCase>& i) {
                           return std::string(i.param.name);
                         });

// Plain k-means++ seeding as the training does it: every step-th vector of
// the set a sample, each pick drawn from the same generator in proportion to
// the samples' distances to their nearest entry (1 each before the first),
// every distance brought up to date after each pick.
std::vector<int16_t> PlainSeeds(const std::vector<int16_t>& set, int dim, int max_entries) {
  const size_t count = set.size() / dim;
  const size_t step = std::max<size_t>(1, count / 4096);
  std::vector<const int16_t*> sample;
  for (size_t i = 0; i < count; i += step) sample.push_back(&set[i * dim]);
  std::vector<uint64_t> weight(sample.size(), 1);
  std::vector<int16_t> seeds;
  uint64_t state = 0x9E3779B97F4A7C15ull;
  for (int e = 0; e < max_entries; ++e) {
    uint64_t total = 0;
    for (uint64_t w : weight) total += w;
    if (total == 0) break;
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    uint64_t pick = state % total;
    size_t chosen = 0;
    for (; chosen + 1 < sample.size() && pick >= weight[chosen]; ++chosen) pick -= weight[chosen];
    const int16_t* c = sample[chosen];
    seeds.insert(seeds.end(), c, c + dim);
    for (size_t i = 0; i < sample.size(); ++i) {
      uint32_t d = 0;
      roq::NearestEntry(sample[i], c, 1, dim, &d);
      weight[i] = e == 0 ? d : std::min<uint64_t>(weight[i], d);
    }
  }
  return seeds;
}

// The seeding passes over the samples that a new entry provably cannot come
// nearer to: the entries must be those of a plain seeding all the same, on
// sets of one sample a vector and of every second one, with many duplicates
// (distances of 0) and with few distinct vectors barely more than the entries.
TEST(Codebook, SeedsExactlyAsPlainKMeansPlusPlus) {
  struct Case {
    int count, dim, clusters, entries;
  } const cases[] = {{5000, 8, 900, 256},   {5000, 32, 900, 256}, {9000, 8, 3000, 256},
                     {9000, 32, 3000, 200}, {3000, 8, 70, 64},    {1500, 32, 300, 256}};
  for (const Case& c : cases) {
    std::vector<int16_t> set = Clustered(c.count, c.dim, c.clusters, 3);
    if (c.clusters <= 300) set = Clustered(c.clusters, c.dim, c.clusters, 3);
    while (set.size() < static_cast<size_t>(c.count) * c.dim) set.insert(set.end(), set.begin(), set.end());
    std::vector<int16_t> centroids;
    roq::TrainParams params;
    params.dim = c.dim;
    params.iterations = 0;
    params.max_entries = c.entries;
    ASSERT_EQ(roq::TrainCodebook(set, {}, params, centroids, nullptr), c.entries);
    EXPECT_EQ(centroids, PlainSeeds(set, c.dim, c.entries))
        << c.count << " vectors of " << c.dim << ", " << c.clusters << " clusters";
  }
}

// Plain Lloyd iterations from a full warm start: every vector to its nearest
// entry (lowest index among equals), centroids rounded half up, an empty entry
// moved onto the worst-served vectors.
std::vector<int16_t> PlainLloyd(const std::vector<int16_t>& set, int dim, std::vector<int16_t> centroids,
                                int iterations) {
  const size_t count = set.size() / dim;
  const int entries = static_cast<int>(centroids.size() / dim);
  for (int iter = 0; iter < iterations; ++iter) {
    std::vector<int64_t> sums(centroids.size(), 0);
    std::vector<uint64_t> weights(entries, 0);
    std::vector<uint32_t> error(count);
    for (size_t i = 0; i < count; ++i) {
      const int e = roq::NearestEntry(&set[i * dim], centroids.data(), entries, dim, &error[i]);
      ++weights[e];
      for (int k = 0; k < dim; ++k) sums[static_cast<size_t>(e) * dim + k] += set[i * dim + k];
    }
    std::vector<int> empty;
    for (int e = 0; e < entries; ++e) {
      if (weights[e] == 0) {
        empty.push_back(e);
        continue;
      }
      const int64_t w = static_cast<int64_t>(weights[e]);
      for (int k = 0; k < dim; ++k)
        centroids[static_cast<size_t>(e) * dim + k] =
            static_cast<int16_t>((2 * sums[static_cast<size_t>(e) * dim + k] + w) / (2 * w));
    }
    if (empty.empty()) continue;
    const size_t take = std::min(empty.size(), count);
    std::vector<uint32_t> worst(count);
    for (size_t i = 0; i < count; ++i) worst[i] = static_cast<uint32_t>(i);
    std::nth_element(worst.begin(), worst.begin() + (take - 1), worst.end(),
                     [&](uint32_t a, uint32_t b) { return error[a] > error[b]; });
    std::sort(worst.begin(), worst.begin() + take,
              [&](uint32_t a, uint32_t b) { return error[a] > error[b]; });
    for (size_t k = 0; k < take && error[worst[k]] > 0; ++k)
      std::copy_n(&set[worst[k] * static_cast<size_t>(dim)], dim,
                  &centroids[static_cast<size_t>(empty[k]) * dim]);
  }
  return centroids;
}

// The training searches only the entries that moved for vectors whose entry
// stayed, stops once nothing moves, and sums by ranges of entries, in 32 bits
// where the total weight allows: none of that may change a single value,
// whatever the thread count, nor the working memory the weighted trainings
// take over, one after the other, from trainings of other sizes.
TEST(Codebook, TrainsExactlyAsPlainLloydIterationsWithAnyNumberOfThreads) {
  roq::TrainScratch scratch;
  for (int dim : {8, 32}) {
    const std::vector<int16_t> set = Clustered(6000, dim, 900, 5);
    // A warm start that leaves some entries without any vector at first.
    std::vector<int16_t> warm(set.begin(), set.begin() + 200 * dim);
    std::fill(warm.begin() + 150 * dim, warm.end(), 4000);
    for (int iterations : {1, 3, 12}) {
      const std::vector<int16_t> want = PlainLloyd(set, dim, warm, iterations);
      for (int threads : {1, 2, 5}) {
        roq::ThreadPool pool(threads);
        std::vector<int16_t> centroids = warm;
        roq::TrainParams params;
        params.dim = dim;
        params.iterations = iterations;
        params.max_entries = 200;
        ASSERT_EQ(roq::TrainCodebook(set, {}, params, centroids, threads > 1 ? &pool : nullptr), 200);
        EXPECT_EQ(centroids, want) << "dim " << dim << ", " << iterations << " iterations, " << threads
                                   << " threads";
        // The same weight on every vector: a total of 30000 (sums in 32 bits),
        // 36000 (just past them) and so large that the sums need 64 bits.
        for (uint32_t weight : {5u, 6u, 1u << 20}) {
          centroids = warm;
          const std::vector<uint32_t> weights(set.size() / dim, weight);
          ASSERT_EQ(
              roq::TrainCodebook(set, weights, params, centroids, threads > 1 ? &pool : nullptr, &scratch),
              200);
          EXPECT_EQ(centroids, want) << "dim " << dim << ", " << iterations << " iterations, " << threads
                                     << " threads, weight " << weight;
        }
        // Given the warm start's search table for the first iteration.
        roq::SearchTable table;
        roq::BuildSearchTable(warm.data(), 200, dim, dim, table);
        params.table = &table;
        centroids = warm;
        ASSERT_EQ(roq::TrainCodebook(set, {}, params, centroids, threads > 1 ? &pool : nullptr), 200);
        EXPECT_EQ(centroids, want) << "dim " << dim << ", " << iterations << " iterations, " << threads
                                   << " threads, the warm start's table";
        // A table of fewer entries than the seeding leaves is passed over.
        std::vector<int16_t> short_warm(warm.begin(), warm.begin() + 180 * dim);
        roq::BuildSearchTable(short_warm.data(), 180, dim, dim, table);
        std::vector<int16_t> seeded = short_warm;
        params.table = nullptr;
        ASSERT_EQ(roq::TrainCodebook(set, {}, params, seeded, threads > 1 ? &pool : nullptr), 200);
        params.table = &table;
        centroids = short_warm;
        ASSERT_EQ(roq::TrainCodebook(set, {}, params, centroids, threads > 1 ? &pool : nullptr), 200);
        EXPECT_EQ(centroids, seeded) << "dim " << dim << ", " << iterations << " iterations, " << threads
                                     << " threads, a table of the warm start before seeding";
      }
    }
  }
}

}  // namespace
