#pragma once

#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "encoder/sync.h"
#include "encoder/yuv.h"

namespace roq {

struct LoadedFrame {
  std::string error;  // empty when the frame is good
  YuvFrame yuv;
};

// Reads the frames of a run in order, at most `ahead` frames before the
// encoder, one load at a time: on one thread of its own, kept for the whole
// run, or as work handed to the encoder's threads (see ThreadPool::Aside). A
// thread started for every frame costs a kernel round trip or more to start,
// to hand over its frame and to end, which on some systems takes longer than
// reading the frame.
class FrameReader {
 public:
  using Load = std::function<LoadedFrame(int index)>;
  // Runs its argument once on another thread and returns at once, or returns
  // false without taking it. A runner that refuses must do so the first time
  // and every time: only then does the reader read on a thread of its own.
  using Runner = std::function<bool(std::function<void()>)>;

  // Loads the frames [first, end) with load(index). Reading stops after a
  // frame that has an error. With `runner`, the loads run in work handed to
  // it, each piece reading until `ahead` frames wait; without, or where it
  // takes none, on a thread of the reader's own.
  FrameReader(int first, int end, int ahead, Load load, Runner runner = {});
  ~FrameReader();
  FrameReader(const FrameReader&) = delete;
  FrameReader& operator=(const FrameReader&) = delete;

  // The next frame, in order, once it is read; what the load threw is thrown
  // here. Asked for more frames than there are, or after a frame with an
  // error, it returns a frame with an error rather than waiting for ever.
  LoadedFrame Next();
  // Next's frame where it is read already, into `frame`, without waiting;
  // false where it is not, or where its load threw (which Next then throws).
  bool TryNext(LoadedFrame& frame);

 private:
  struct Slot {
    LoadedFrame frame;
    std::exception_ptr thrown;
  };
  void Run();
  void ReadAll();
  // Loads frame `index` and queues it; false once reading has stopped.
  bool ReadOne(int index);
  // The work handed to the runner: reads while there is room.
  void ReadWhileRoom();
  // Hands ReadWhileRoom to the runner unless it is there already, or reading
  // is over; false where the runner refused it.
  bool Resume(std::unique_lock<Mutex>& lock);
  // The first ready slot, taken out; the reader resumed where it had stopped.
  Slot TakeFront(std::unique_lock<Mutex>& lock);

  const int first_, end_, ahead_;
  const Load load_;
  Mutex mutex_;
  ConditionVariable changed_;
  std::deque<Slot> ready_;  // guarded by mutex_
  bool stop_ = false;       // guarded by mutex_
  bool finished_ = false;   // no more frames are read; guarded by mutex_
  Runner runner_;           // empty where the reader has a thread of its own
  int next_ = 0;            // the next frame the runner's work reads; guarded by mutex_
  bool handed_ = false;     // the runner holds ReadWhileRoom; guarded by mutex_
  std::thread thread_;
};

}  // namespace roq
