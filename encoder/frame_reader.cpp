#include "encoder/frame_reader.h"

#include <utility>

namespace roq {

FrameReader::FrameReader(int first, int end, int ahead, Load load, Runner runner)
    : first_(first),
      end_(end),
      ahead_(ahead < 1 ? 1 : ahead),
      load_(std::move(load)),
      runner_(std::move(runner)),
      next_(first) {
  if (first_ >= end_) {
    finished_ = true;
    return;
  }
  if (runner_) {
    std::unique_lock<Mutex> lock(mutex_);
    // Whether the runner took the work, not whether it still holds it: the
    // work may already have read its frames and returned.
    if (Resume(lock)) return;
    runner_ = nullptr;
  }
  thread_ = std::thread([this] { Run(); });
}

FrameReader::~FrameReader() {
  std::unique_lock<Mutex> lock(mutex_);
  stop_ = true;
  changed_.notify_all();
  // The runner's work holds this reader until it returns.
  changed_.wait(lock, [this] { return !handed_; });
  lock.unlock();
  if (thread_.joinable()) thread_.join();
}

bool FrameReader::Resume(std::unique_lock<Mutex>& lock) {
  if (handed_ || finished_ || stop_ || int(ready_.size()) >= ahead_) return true;
  handed_ = true;
  lock.unlock();
  bool taken = false;
  try {
    taken = runner_([this] { ReadWhileRoom(); });
  } catch (...) {
    // Not handed (no memory to queue it): the run fails with what was thrown,
    // and the destructor must not wait for work that never runs.
    lock.lock();
    handed_ = false;
    throw;
  }
  lock.lock();
  if (!taken) handed_ = false;
  return taken;
}

void FrameReader::ReadWhileRoom() {
  std::unique_lock<Mutex> lock(mutex_);
  while (!stop_ && !finished_ && int(ready_.size()) < ahead_) {
    const int index = next_++;
    lock.unlock();
    const bool more = ReadOne(index) && index + 1 < end_;
    lock.lock();
    if (!more) finished_ = true;
  }
  handed_ = false;
  // Under the lock: once handed_ is false the destructor may end the reader.
  changed_.notify_all();
}

bool FrameReader::ReadOne(int index) {
  Slot slot;
  try {
    slot.frame = load_(index);
  } catch (...) {
    slot.thrown = std::current_exception();
  }
  const bool last = slot.thrown || !slot.frame.error.empty();
  {
    std::lock_guard<Mutex> lock(mutex_);
    ready_.push_back(std::move(slot));
  }
  changed_.notify_all();
  return !last;
}

void FrameReader::Run() {
  ReadAll();
  {
    std::lock_guard<Mutex> lock(mutex_);
    finished_ = true;
  }
  changed_.notify_all();
}

void FrameReader::ReadAll() {
  for (int index = first_; index < end_; ++index) {
    {
      std::unique_lock<Mutex> lock(mutex_);
      changed_.wait(lock, [this] { return stop_ || int(ready_.size()) < ahead_; });
      if (stop_) return;
    }
    if (!ReadOne(index)) return;
  }
}

FrameReader::Slot FrameReader::TakeFront(std::unique_lock<Mutex>& lock) {
  Slot slot = std::move(ready_.front());
  ready_.pop_front();
  if (runner_) Resume(lock);
  return slot;
}

LoadedFrame FrameReader::Next() {
  Slot slot;
  {
    std::unique_lock<Mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !ready_.empty() || finished_; });
    if (ready_.empty()) {
      LoadedFrame none;
      none.error = "the frames ran out before the video's end";
      return none;
    }
    slot = TakeFront(lock);
  }
  changed_.notify_all();
  if (slot.thrown) std::rethrow_exception(slot.thrown);
  return std::move(slot.frame);
}

bool FrameReader::TryNext(LoadedFrame& frame) {
  {
    std::unique_lock<Mutex> lock(mutex_);
    if (ready_.empty() || ready_.front().thrown) return false;
    frame = std::move(TakeFront(lock).frame);
  }
  changed_.notify_all();
  return true;
}

}  // namespace roq
