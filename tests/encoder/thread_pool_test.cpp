#include "encoder/thread_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

// Runs a loop of `count` on the pool and checks that every index ran once, on
// a worker the pool has.
void ExpectEveryIndexOnce(roq::ThreadPool& pool, int count) {
  std::vector<std::atomic<int>> runs(static_cast<size_t>(count));
  std::atomic<bool> bad_worker{false};
  pool.Run(count, [&](int index, int worker) {
    runs[static_cast<size_t>(index)].fetch_add(1);
    if (worker < 0 || worker >= pool.size()) bad_worker = true;
  });
  for (int i = 0; i < count; ++i) EXPECT_EQ(runs[static_cast<size_t>(i)].load(), 1) << "index " << i;
  EXPECT_FALSE(bad_worker.load());
}

TEST(ThreadPool, RunsEveryIndexOnceForAnyCountAndThreads) {
  for (const int threads : {1, 2, 8})
    for (const int count : {0, 1, 3, 100}) {
      SCOPED_TRACE(testing::Message() << threads << " threads, " << count << " indices");
      roq::ThreadPool pool(threads);
      ExpectEveryIndexOnce(pool, count);
    }
}

TEST(ThreadPool, LoopsBackToBackAndAfterTheWorkersSleptAllRun) {
  roq::ThreadPool pool(4);
  // Back to back, the workers are still watching for the next loop.
  for (int r = 0; r < 200; ++r) ExpectEveryIndexOnce(pool, 17);
  // After a pause much longer than they watch, they sleep and must be woken.
  for (int r = 0; r < 3; ++r) {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    ExpectEveryIndexOnce(pool, 17);
  }
}

}  // namespace
