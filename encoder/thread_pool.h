#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <thread>
#include <vector>

#include "encoder/sync.h"

namespace roq {

// What a loop's tasks took the last time it ran, so that its next run
// claims the costliest first: with two or three tasks a worker, a long task
// claimed last sets the loop's length, and which rows are long changes little
// from one frame to the next. The order only moves tasks between workers,
// never what a task computes.
class TaskOrder {
 public:
  // The first `first` tasks keep their place ahead of the others, the last
  // `last` theirs after them.
  void Keep(int first, int last) {
    first_ = first;
    last_ = last;
  }

 private:
  friend class ThreadPool;
  void Prepare(int count);
  std::vector<uint32_t> cost_;  // per task, in clock ticks, less its waits in Await
  std::vector<uint16_t> order_;
  int first_ = 0, last_ = 0;
};

// Worker threads kept for the whole encode, so that each frame's parallel
// loops do not pay for starting threads. A frame of a small picture runs a
// dozen loops of well under a millisecond each, so a loop must not cost a
// sleep and a wake-up per thread: indices are claimed from one atomic word,
// the caller works on the loop at once, and idle workers watch a generation
// counter for a while before they sleep on the condition variable. How
// the workers start differs by system (see kStartInTree).
class ThreadPool {
 public:
  // threads <= 0: one per core.
  explicit ThreadPool(int threads);
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  int size() const { return size_; }
  // The size of a pool made for `threads`.
  static int SizeFor(int threads);

  // Calls fn(index, worker) for every index in [0, count), spread over the
  // workers and the calling thread; worker is in [0, size()). Returns when all are done.
  // With `order`, the tasks are claimed costliest first by their last run's
  // times (in index order the first time).
  void Run(int count, const std::function<void(int, int)>& fn, TaskOrder* order = nullptr);

  // As Run, but returns once the tasks [0, first) are done, which must be
  // claimed before the others (with `order`, kept first: TaskOrder::Keep),
  // while the rest run on on the workers: the caller goes on meanwhile. The
  // next Run, RunAhead or Finish first waits for them, the caller taking
  // part; fn, order and what the tasks use must outlast them.
  void RunAhead(int count, int first, const std::function<void(int, int)>& fn, TaskOrder* order = nullptr);
  // Waits for the tasks RunAhead left running.
  void Finish();

  // For a task that needs the work of tasks claimed before it in the same
  // loop: returns once `pending` is zero. Those tasks are running, so the
  // wait is short, and it saves the loop a barrier: the rest of the workers
  // go on meanwhile, and none waits for the slowest of a whole loop.
  static void Await(const std::atomic<int>& pending);

  // Runs fn once on a worker that finds no loop to work on, and returns at
  // once: for work beside the loops, such as reading the next frame. On a
  // thread of its own such work would take a processor from the workers when
  // every core runs one, and a loop waits for a task whose thread the system
  // set aside. Never on the calling thread; false, with fn not taken, where
  // the pool has no worker but the caller. fn must not throw. What is still
  // waiting when the pool ends runs in its destructor.
  bool Aside(std::function<void()> fn);

 private:
  void Work(int worker);
  bool RunAside();
  void Drain(int worker);
  void RunTask(uint32_t index, int worker);
  void Start(int count, int first, const std::function<void(int, int)>& fn, TaskOrder* order);
  void WaitDone(uint32_t count);
  // Starts the workers 2 * worker and 2 * worker + 1 where there are such.
  void StartFrom(int worker);

  const int size_;
  // Worker i at i - 1. Started in a tree (see kStartInTree), by worker i / 2
  // (worker 1 by the constructor), which alone writes its place: joined in
  // order, each is there once the one that started it is joined.
  std::vector<std::thread> workers_;
  // The loop being run: its count in the high half, the next unclaimed index
  // in the low half, so that one fetch_add both claims an index and tells
  // whether it is in range, whichever loop a late worker meets. 32 bits:
  // 32-bit x86 adds to those in one instruction, while a 64-bit add there
  // is a compare-and-swap that a dozen threads claiming at once keep
  // retrying. Larger loops run as several (see kMaxCount).
  std::atomic<uint32_t> claim_{0};
  std::atomic<uint32_t> done_{0};  // indices of the loop finished
  // RunAhead's tasks [0, first_) not done yet; first_ is 0 for Run's loops.
  std::atomic<int> first_left_{0};
  uint32_t first_ = 0;
  uint32_t open_count_ = 0;              // the count of the loop RunAhead left running, 0 when none is
  std::atomic<uint32_t> generation_{0};  // a new loop was started
  std::atomic<int> sleepers_{0};         // workers waiting on wake_
  std::atomic<bool> caller_sleeps_{false};
  std::atomic<bool> stop_{false};
  std::atomic<int> aside_count_{0};  // the work aside no worker has claimed yet, read without the lock
  const std::function<void(int, int)>* job_ = nullptr;
  TaskOrder* order_ = nullptr;
  Mutex mutex_;
  ConditionVariable wake_, done_wake_;
  std::deque<std::function<void()>> aside_;  // guarded by mutex_
};

}  // namespace roq
