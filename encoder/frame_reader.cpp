/*
 * A bounded queue joins one loading thread to the caller: ReadAll fills ready_, Next empties it,
 * and both sides sleep on changed_, waiting for room, a frame, or the end.
 */
#include "encoder/frame_reader.h"

#include <utility>

namespace roq {

FrameReader::FrameReader(int first, int end, int ahead, Load load)
    : first_(first), end_(end), ahead_(ahead < 1 ? 1 : ahead), load_(std::move(load)) {
  if (first_ < end_)
    thread_ = std::thread([this] { Run(); });
  else
    finished_ = true;
}

FrameReader::~FrameReader() {
  {
    std::lock_guard<Mutex> lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  // Waits out a load in progress, since stop_ is looked at only between frames.
  if (thread_.joinable()) thread_.join();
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
    // Loaded without the lock, so Next can take queued frames meanwhile; with ahead_ 4, a load
    // starts once at most 3 wait.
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
    if (last) return;
  }
}

LoadedFrame FrameReader::Next() {
  Slot slot;
  {
    std::unique_lock<Mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !ready_.empty() || finished_; });
    // Queued slots go out even after finished_ is set, so a failed frame's own error arrives
    // before this one.
    if (ready_.empty()) {
      LoadedFrame none;
      none.error = "the frames ran out before the video's end";
      return none;
    }
    slot = std::move(ready_.front());
    ready_.pop_front();
  }
  changed_.notify_all();
  if (slot.thrown) std::rethrow_exception(slot.thrown);
  return std::move(slot.frame);
}

}  // namespace roq
