#pragma once

// The lock and the condition variable the thread pool waits on. On Windows
// they are the system's slim reader/writer lock and condition variable, which
// wait in user space; the C++ runtime's own there go through kernel objects on
// every wait and wake, which costs more than a small task takes.
#include <mutex>

#ifdef _WIN32
namespace roq {

class Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;
  void lock();
  void unlock();

 private:
  friend class ConditionVariable;
  void* lock_ = nullptr;  // an SRWLOCK, which is one pointer, unlocked when zero
};

class ConditionVariable {
 public:
  ConditionVariable() = default;
  ConditionVariable(const ConditionVariable&) = delete;
  ConditionVariable& operator=(const ConditionVariable&) = delete;
  template <class Predicate>
  void wait(std::unique_lock<Mutex>& lock, Predicate ready) {
    while (!ready()) Wait(*lock.mutex());
  }
  void notify_one();
  void notify_all();

 private:
  void Wait(Mutex& mutex);
  void* condition_ = nullptr;  // a CONDITION_VARIABLE, one pointer, empty when zero
};

}  // namespace roq
#else
#include <condition_variable>

namespace roq {

using Mutex = std::mutex;
using ConditionVariable = std::condition_variable;

}  // namespace roq
#endif
