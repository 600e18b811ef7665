#pragma once

#include <functional>
#include <thread>
#include <vector>

#include "encoder/sync.h"

namespace roq {

// Worker threads kept for the whole encode, so that each frame's parallel
// loops do not pay for starting threads.
class ThreadPool {
 public:
  // threads <= 0: one per core.
  explicit ThreadPool(int threads);
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  int size() const { return static_cast<int>(workers_.size()) + 1; }

  // Calls fn(index, worker) for every index in [0, count), spread over the
  // workers and the calling thread; worker is in [0, size()). Returns when all are done.
  void Run(int count, const std::function<void(int, int)>& fn);

 private:
  void Work(int worker);
  void Drain(int worker);

  std::vector<std::thread> workers_;
  Mutex mutex_;
  ConditionVariable wake_, done_;
  const std::function<void(int, int)>* job_ = nullptr;
  int count_ = 0;
  int next_ = 0;
  int busy_ = 0;
  unsigned generation_ = 0;
  bool stop_ = false;
};

}  // namespace roq
