#include "encoder/thread_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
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
    for (const int count : {0, 1, 3, 100, 70000}) {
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

// The workers start in the background: a pool ended while they are still
// starting ends cleanly, and once started every one of them takes part.
TEST(ThreadPool, EndsWhileItsWorkersStartAndLaterUsesThemAll) {
  for (const int threads : {2, 8, 32}) {
    SCOPED_TRACE(testing::Message() << threads << " threads");
    { roq::ThreadPool ended_at_once(threads); }
    roq::ThreadPool pool(threads);
    // Each index waits until as many run at once as the pool has threads,
    // which only happens when every worker, and the caller, holds one.
    std::atomic<int> running{0};
    std::vector<std::atomic<int>> by_worker(static_cast<size_t>(threads));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    pool.Run(threads, [&](int, int worker) {
      by_worker[static_cast<size_t>(worker)].fetch_add(1);
      running.fetch_add(1);
      while (running.load() < threads && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    });
    EXPECT_EQ(running.load(), threads);
    for (int w = 0; w < threads; ++w)
      EXPECT_EQ(by_worker[static_cast<size_t>(w)].load(), 1) << "worker " << w;
  }
}

// RunAhead returns once its first tasks are done, the caller having taken
// none of the others, which run on on the workers; what comes next, the next
// loop, Finish or the pool's end, waits for them. The rest wait here until
// RunAhead has returned, which they could not if it waited for them.
TEST(ThreadPool, RunAheadReturnsOnceItsFirstTasksAreDoneAndWhatComesNextWaitsForTheRest) {
  enum Next { kRun, kFinish, kEnd };
  for (const int threads : {1, 2, 8})
    for (const Next next : {kRun, kFinish, kEnd}) {
      SCOPED_TRACE(testing::Message() << threads << " threads, then " << static_cast<int>(next));
      constexpr int kFirst = 5, kCount = 40;
      std::vector<std::atomic<int>> runs(kCount);
      std::atomic<bool> returned{false}, caller_took_the_rest{false};
      const std::thread::id caller = std::this_thread::get_id();
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      const std::function<void(int, int)> task = [&](int index, int) {
        if (index >= kFirst && threads > 1) {
          if (std::this_thread::get_id() == caller && !returned.load()) caller_took_the_rest = true;
          while (!returned.load() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        }
        runs[static_cast<size_t>(index)].fetch_add(1);
      };
      auto pool = std::make_unique<roq::ThreadPool>(threads);
      pool->RunAhead(kCount, kFirst, task);
      for (int i = 0; i < kFirst; ++i) EXPECT_EQ(runs[static_cast<size_t>(i)].load(), 1) << "index " << i;
      returned = true;
      if (next == kRun) ExpectEveryIndexOnce(*pool, 3);
      if (next == kFinish) pool->Finish();
      if (next == kEnd) pool.reset();
      for (int i = 0; i < kCount; ++i) EXPECT_EQ(runs[static_cast<size_t>(i)].load(), 1) << "index " << i;
      EXPECT_FALSE(caller_took_the_rest.load());
      EXPECT_LT(std::chrono::steady_clock::now(), deadline);
    }
}

// The order moves tasks, never drops or repeats one; the first tasks kept
// first may be awaited by the later ones, on any number of threads, the last
// kept last; and a task that took long is claimed early in the next run.
TEST(ThreadPool, OrderedLoopsRunEveryTaskOnceAndClaimTheLongestEarly) {
  for (const int threads : {1, 2, 8}) {
    SCOPED_TRACE(testing::Message() << threads << " threads");
    roq::ThreadPool pool(threads);
    roq::TaskOrder order;
    constexpr int kFirst = 2, kCount = 40, kLong = 30;
    order.Keep(kFirst, 1);
    for (int r = 0; r < 3; ++r) {
      std::atomic<int> pending{kFirst}, built{0}, started{0};
      std::vector<std::atomic<int>> runs(kCount), start(kCount);
      std::atomic<bool> unbuilt{false}, long_started{false}, long_late{false};
      // The second run claims the long task right after the kept ones. The
      // tasks claimed after it wait until it has started: had it been
      // claimed late, every thread would wait in a task claimed before it
      // and give up. (Comparing start counts instead would depend on how
      // fast the other threads run through the short tasks while the long
      // task's thread is between its claim and its start.)
      const bool check_long = r == 1 && threads > 1;
      pool.Run(
          kCount,
          [&](int index, int) {
            runs[static_cast<size_t>(index)].fetch_add(1);
            start[static_cast<size_t>(index)] = started.fetch_add(1);
            if (index < kFirst) {
              built.fetch_add(1);
              pending.fetch_sub(1);
              return;
            }
            roq::ThreadPool::Await(pending);
            if (built.load() != kFirst) unbuilt = true;
            if (index == kLong) {
              long_started = true;
              if (r == 0) std::this_thread::sleep_for(std::chrono::milliseconds(30));
            } else if (check_long) {
              const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
              while (!long_started.load() && !long_late.load()) {
                if (std::chrono::steady_clock::now() > until) {
                  long_late = true;
                  break;
                }
                std::this_thread::yield();
              }
            }
          },
          &order);
      for (int i = 0; i < kCount; ++i) EXPECT_EQ(runs[static_cast<size_t>(i)].load(), 1) << "index " << i;
      EXPECT_FALSE(unbuilt.load());
      for (int i = 0; i < kFirst; ++i) EXPECT_LT(start[static_cast<size_t>(i)].load(), kFirst + threads);
      EXPECT_GE(start[kCount - 1].load(), kCount - 1 - threads);
      EXPECT_FALSE(long_late.load()) << "the long task was claimed after a whole round of others";
    }
  }
}

// Work aside runs once each, on a worker and never on the caller, beside the
// loops and after the workers slept; a pool with no worker refuses it, and
// what is still waiting when a pool ends runs before its destructor returns.
TEST(ThreadPool, WorkAsideRunsOnceOnAWorkerBesideTheLoops) {
  roq::ThreadPool alone(1);
  EXPECT_FALSE(alone.Aside([] {}));

  roq::ThreadPool pool(4);
  constexpr int kAside = 50;
  std::vector<std::atomic<int>> runs(kAside);
  std::atomic<int> on_caller{0};
  const std::thread::id caller = std::this_thread::get_id();
  auto aside = [&](int i) {
    return [&, i] {
      runs[static_cast<size_t>(i)].fetch_add(1);
      if (std::this_thread::get_id() == caller) on_caller.fetch_add(1);
    };
  };
  for (int i = 0; i < kAside; ++i) {
    ASSERT_TRUE(pool.Aside(aside(i)));
    if (i == kAside / 2) std::this_thread::sleep_for(std::chrono::milliseconds(30));
    ExpectEveryIndexOnce(pool, 17);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  auto all_ran = [&] {
    for (const std::atomic<int>& r : runs)
      if (r.load() == 0) return false;
    return true;
  };
  while (!all_ran() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  for (int i = 0; i < kAside; ++i) EXPECT_EQ(runs[static_cast<size_t>(i)].load(), 1) << "aside " << i;
  EXPECT_EQ(on_caller.load(), 0);

  std::atomic<int> at_end{0};
  {
    roq::ThreadPool ending(3);
    for (int i = 0; i < 20; ++i) ending.Aside([&] { at_end.fetch_add(1); });
  }
  EXPECT_EQ(at_end.load(), 20);
}

}  // namespace
