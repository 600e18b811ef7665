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

// Reads the frames of a run in order on one thread of its own, kept for the
// whole run, at most `ahead` frames before the encoder. A thread started for
// every frame costs a kernel round trip or more to start, to hand over its
// frame and to end, which on some systems takes longer than reading the frame.
class FrameReader {
 public:
  using Load = std::function<LoadedFrame(int index)>;

  // Loads the frames [first, end) with load(index). Reading stops after a
  // frame that has an error.
  FrameReader(int first, int end, int ahead, Load load);
  ~FrameReader();
  FrameReader(const FrameReader&) = delete;
  FrameReader& operator=(const FrameReader&) = delete;

  // The next frame, in order, once it is read; what the load threw is thrown
  // here. Asked for more frames than there are, or after a frame with an
  // error, it returns a frame with an error rather than waiting for ever.
  LoadedFrame Next();

 private:
  struct Slot {
    LoadedFrame frame;
    std::exception_ptr thrown;
  };
  void Run();
  void ReadAll();

  const int first_, end_, ahead_;
  const Load load_;
  Mutex mutex_;
  ConditionVariable changed_;
  std::deque<Slot> ready_;  // guarded by mutex_
  bool stop_ = false;       // guarded by mutex_
  bool finished_ = false;   // the thread reads no more; guarded by mutex_
  std::thread thread_;
};

}  // namespace roq
