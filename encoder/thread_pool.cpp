#include "encoder/thread_pool.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <exception>

namespace roq {
namespace {

void Pause() {
#if defined(__i386__) || defined(__x86_64__)
  __builtin_ia32_pause();
#endif
}

// The most indices of one loop in the claim word: the claims past the end,
// at most a couple a thread, stay below its low half's limit.
constexpr int kMaxCount = 0x7FFF;

constexpr int kSpins = 200;
// A thread that waits for the end of a loop, or for a task within one, waits
// on the frame's path: it only pauses for longer than a loop's tail lasts
// (tens of microseconds) before it yields, since a yield on a busy machine
// can hand its processor away for a whole time slice.
constexpr int kWaiterSpins = 4000;
// Longer than the serial steps between a frame's loops (a codebook update,
// the bit stream), so that starting a loop costs no wake-up: waking a sleeping
// thread takes tens of microseconds, more on a virtual machine or under Wine,
// and a small frame's loop is not much longer. Between frames, while the next
// one is read, the workers soon sleep.
constexpr std::chrono::microseconds kWatch{1000};

// Watches for ready() a while before the caller sleeps. Yielding, not only
// pausing, hands the core to a thread with work when the machine is busy.
template <class Ready>
bool SpinUntil(Ready ready, int spins = kSpins) {
  for (int spin = 0; spin < spins; ++spin) {
    if (ready()) return true;
    Pause();
  }
  const auto until = std::chrono::steady_clock::now() + kWatch;
  do {
    if (ready()) return true;
    std::this_thread::yield();
  } while (std::chrono::steady_clock::now() < until);
  return ready();
}

// How the workers start. Under Wine starting a thread costs most of a
// millisecond, so the workers start one another, each two more, while the
// caller starts on the first frame with whichever workers are there (14
// workers one after another took 7-8 ms, in a tree 5 ms). Elsewhere it costs
// 30-40 us, and the caller starts them all: a new thread often starts on the
// processor of the thread that started it, and one that works or watches
// there shares it with that thread until the system moves one, which took
// 2-4 ms on a virtual machine with the other processors idle; the caller ran
// the first frame alone, and the tree grew late. So there each worker
// sleeps at once, and the wake-up for the first loop places it on an idle
// processor: all 14 were working 0.5 ms after the first was started. (The
// roq program makes its pool on a thread of its own, beside its reading of
// the job: see WorkerStart in job.cpp.)
#ifdef _WIN32
constexpr bool kStartInTree = true;
#else
constexpr bool kStartInTree = false;
#endif

// The clock ticks the current task of this thread spent in Await.
thread_local int64_t awaited = 0;

int PoolSize(int threads) {
  if (threads <= 0) threads = static_cast<int>(std::thread::hardware_concurrency());
  return threads <= 0 ? 1 : threads;
}

}  // namespace

int ThreadPool::SizeFor(int threads) { return PoolSize(threads); }

ThreadPool::ThreadPool(int threads) : size_(PoolSize(threads)) {
  if (size_ == 1) return;
  workers_.resize(static_cast<size_t>(size_ - 1));
  if (kStartInTree) {
    workers_[0] = std::thread([this] {
      StartFrom(1);
      Work(1);
    });
    return;
  }
  // Every index is claimed by whoever is there, the caller included, so a
  // worker the system refuses only leaves the loops to the others. Without a
  // single worker, though, the work aside (see Aside) would wait for ever:
  // the system's refusal of the first one is the caller's, as in the tree.
  for (int worker = 1; worker < size_; ++worker) {
    try {
      workers_[static_cast<size_t>(worker - 1)] = std::thread([this, worker] { Work(worker); });
    } catch (const std::exception&) {
      if (worker == 1) throw;
      break;
    }
  }
}

ThreadPool::~ThreadPool() {
  Finish();
  {
    std::lock_guard<Mutex> lock(mutex_);
    stop_.store(true);
  }
  wake_.notify_all();
  for (std::thread& t : workers_)
    if (t.joinable()) t.join();
  while (RunAside()) {
  }
}

void ThreadPool::StartFrom(int worker) {
  // As in the constructor, a worker the system refuses leaves the loops to
  // the others (and to those it would have started).
  for (int next = 2 * worker; next <= 2 * worker + 1 && next < size_; ++next) {
    try {
      workers_[static_cast<size_t>(next - 1)] = std::thread([this, next] {
        StartFrom(next);
        Work(next);
      });
    } catch (const std::exception&) {
    }
  }
}

void TaskOrder::Prepare(int count) {
  const size_t n = static_cast<size_t>(count);
  if (order_.size() != n) {
    cost_.assign(n, 0);
    order_.resize(n);
  }
  for (size_t i = 0; i < n; ++i) order_[i] = static_cast<uint16_t>(i);
  const size_t first = std::min(n, static_cast<size_t>(std::max(first_, 0)));
  const size_t end = std::max(first, n - std::min(n, static_cast<size_t>(std::max(last_, 0))));
  std::stable_sort(order_.begin() + static_cast<std::ptrdiff_t>(first),
                   order_.begin() + static_cast<std::ptrdiff_t>(end),
                   [&](uint16_t a, uint16_t b) { return cost_[a] > cost_[b]; });
}

void ThreadPool::Drain(int worker) {
  // The indices this thread finished, told once it finds none left: one
  // atomic add a task fewer on the line every claim goes through. The loop
  // cannot end before they are told, so every claim here is of one loop.
  uint32_t finished = 0;
  for (;;) {
    const uint32_t claim = claim_.fetch_add(1, std::memory_order_acq_rel);
    const uint32_t index = claim & 0xFFFF, count = claim >> 16;
    if (index >= count) {
      if (finished > 0 && done_.fetch_add(finished) + finished == count && caller_sleeps_.load()) {
        std::lock_guard<Mutex> lock(mutex_);
        done_wake_.notify_all();
      }
      return;
    }
    RunTask(index, worker);
    ++finished;
  }
}

void ThreadPool::RunTask(uint32_t index, int worker) {
  // The loop cannot end before this index is done, so its job and order stay put.
  if (TaskOrder* order = order_) {
    const int task = order->order_[index];
    awaited = 0;
    const auto start = std::chrono::steady_clock::now();
    (*job_)(task, worker);
    const int64_t ticks = (std::chrono::steady_clock::now() - start).count() - awaited;
    order->cost_[task] = static_cast<uint32_t>(std::clamp<int64_t>(ticks, 0, UINT32_MAX));
  } else {
    (*job_)(static_cast<int>(index), worker);
  }
  if (index < first_) first_left_.fetch_sub(1, std::memory_order_release);
}

void ThreadPool::Work(int worker) {
  uint32_t seen = 0;
  // A worker the caller started sleeps at once (see kStartInTree).
  bool watch = kStartInTree;
  for (;;) {
    uint32_t now = seen;
    auto news = [&] {
      now = generation_.load(std::memory_order_acquire);
      return now != seen || stop_.load(std::memory_order_relaxed) ||
             aside_count_.load(std::memory_order_relaxed) > 0;
    };
    const bool ready = watch ? SpinUntil(news) : news();
    watch = true;
    if (!ready) {
      std::unique_lock<Mutex> lock(mutex_);
      sleepers_.fetch_add(1);
      wake_.wait(lock, news);
      sleepers_.fetch_sub(1);
    }
    if (stop_.load()) return;
    // A loop comes first: the work aside waits for the next idle worker.
    if (now != seen) {
      seen = now;
      Drain(worker);
    } else {
      RunAside();
    }
  }
}

bool ThreadPool::RunAside() {
  // Claimed before the lock is taken: every idle worker sees the work at
  // once, and those that went for the lock all queued on it, each woken by
  // the one before to find nothing, and a loop started meanwhile waited for
  // them (20-30 us a frame at 15 threads).
  int waiting = aside_count_.load(std::memory_order_relaxed);
  do {
    if (waiting <= 0) return false;
  } while (!aside_count_.compare_exchange_weak(waiting, waiting - 1, std::memory_order_relaxed));
  std::function<void()> fn;
  {
    std::lock_guard<Mutex> lock(mutex_);
    fn = std::move(aside_.front());
    aside_.pop_front();
  }
  fn();
  return true;
}

bool ThreadPool::Aside(std::function<void()> fn) {
  if (size_ == 1) return false;
  {
    std::lock_guard<Mutex> lock(mutex_);
    aside_.push_back(std::move(fn));
    aside_count_.fetch_add(1, std::memory_order_relaxed);
    if (sleepers_.load() > 0) wake_.notify_one();
  }
  return true;
}

void ThreadPool::Await(const std::atomic<int>& pending) {
  if (pending.load(std::memory_order_acquire) == 0) return;
  const auto start = std::chrono::steady_clock::now();
  while (!SpinUntil([&] { return pending.load(std::memory_order_acquire) == 0; }, kWaiterSpins)) {
  }
  awaited += (std::chrono::steady_clock::now() - start).count();
}

void ThreadPool::Start(int count, int first, const std::function<void(int, int)>& fn, TaskOrder* order) {
  if (order) order->Prepare(count);
  job_ = &fn;
  order_ = order;
  first_ = static_cast<uint32_t>(first);
  first_left_.store(first, std::memory_order_relaxed);
  done_.store(0);
  claim_.store(static_cast<uint32_t>(count) << 16);
  generation_.fetch_add(1);
  if (sleepers_.load() > 0) {
    // Taking the lock orders this against a worker between its check and its wait.
    std::lock_guard<Mutex> lock(mutex_);
    wake_.notify_all();
  }
}

void ThreadPool::WaitDone(uint32_t count) {
  if (!SpinUntil([&] { return done_.load(std::memory_order_acquire) == count; }, kWaiterSpins)) {
    std::unique_lock<Mutex> lock(mutex_);
    caller_sleeps_.store(true);
    done_wake_.wait(lock, [&] { return done_.load() == count; });
    caller_sleeps_.store(false);
  }
  job_ = nullptr;
  order_ = nullptr;
}

void ThreadPool::Run(int count, const std::function<void(int, int)>& fn, TaskOrder* order) {
  Finish();
  if (count <= 0) return;
  if (size_ == 1 || count == 1) {
    for (int i = 0; i < count; ++i) fn(i, 0);
    return;
  }
  if (count > kMaxCount) {
    for (int from = 0; from < count; from += kMaxCount)
      Run(std::min(kMaxCount, count - from), [&](int index, int worker) { fn(from + index, worker); });
    return;
  }
  Start(count, 0, fn, order);
  Drain(0);
  WaitDone(static_cast<uint32_t>(count));
}

void ThreadPool::RunAhead(int count, int first, const std::function<void(int, int)>& fn, TaskOrder* order) {
  Finish();
  if (size_ == 1 || count <= 1 || count > kMaxCount || first >= count) {
    Run(count, fn, order);
    return;
  }
  Start(count, first, fn, order);
  // The caller takes only the first tasks, each only while one is left: a
  // compare-and-swap, where the workers add, so that it never holds one of
  // the others.
  uint32_t finished = 0;
  for (uint32_t claim = claim_.load(std::memory_order_acquire); (claim & 0xFFFF) < first_;) {
    if (!claim_.compare_exchange_weak(claim, claim + 1, std::memory_order_acq_rel, std::memory_order_acquire))
      continue;
    RunTask(claim & 0xFFFF, 0);
    ++finished;
    claim = claim_.load(std::memory_order_acquire);
  }
  // The loop cannot end before these are told (see Drain).
  if (finished > 0) done_.fetch_add(finished);
  Await(first_left_);
  open_count_ = static_cast<uint32_t>(count);
}

void ThreadPool::Finish() {
  if (open_count_ == 0) return;
  const uint32_t count = open_count_;
  open_count_ = 0;
  Drain(0);
  WaitDone(count);
}

}  // namespace roq
