#include "encoder/codebook.h"

#include <gtest/gtest.h>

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

TEST(Codebook, SortedSearchFindsTheNearestDistance) {
  for (int dim : {8, 32}) {
    const std::vector<int16_t> entries = Clustered(256, dim, 256, 3);
    const std::vector<int16_t> queries = Clustered(500, dim, 97, 11);
    roq::SearchTable table;
    roq::BuildSearchTable(entries.data(), 256, dim, dim, table);
    for (int i = 0; i < 500; ++i) {
      uint32_t exhaustive = 0, sorted = 0;
      roq::NearestEntry(&queries[static_cast<size_t>(i) * dim], entries.data(), 256, dim, &exhaustive);
      const int e = roq::NearestInTable(&queries[static_cast<size_t>(i) * dim], table, &sorted);
      EXPECT_EQ(sorted, exhaustive);
      uint32_t check = 0;
      roq::NearestEntry(&queries[static_cast<size_t>(i) * dim], &entries[static_cast<size_t>(e) * dim], 1,
                        dim, &check);
      EXPECT_EQ(check, sorted);
    }
  }
}

}  // namespace
