#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "encoder/picture.h"
#include "encoder/yuv.h"

namespace roq {

class ThreadPool;

struct VideoOptions {
  // 1 (smallest file) .. 100 (best picture): sets the weight of bits against
  // squared error in every block decision (see LambdaForQuality). Above 60 the
  // 256-entry tables are trained as for 60, and between two tenths below it as
  // for the lower one, so that a higher quality changes only which blocks use
  // what; a clip where a step up finds too little to spend bits on, or buys too
  // little with them, gets the file of the step below.
  int quality = 65;
  int threads = 0;  // 0: one thread per core
};

struct FrameStats {
  size_t codebook_bytes = 0;  // payload, 0 when the player's tables were kept
  size_t vq_bytes = 0;        // payload
  int entries2x2 = 0, entries4x4 = 0;
  double lambda = 0;
  uint64_t sse = 0;  // weighted squared error of the shown frame against the input (see kLumaWeight)
  int blocks_mot = 0, blocks_fcc = 0, blocks_sld = 0, blocks_ccc = 0;  // 8x8 blocks by code
};

// Encodes a sequence of frames of one size: multiples of 16, up to 4096 each
// way and about 3.3 million pixels in all, so that the cheapest first frame
// (10 bits an 8x8 block) fits a chunk. The constructor throws
// std::invalid_argument for any other size.
class VideoEncoder {
 public:
  VideoEncoder(int width, int height, VideoOptions options);
  // With the workers of `pool`, started beforehand for options.threads
  // (null: started here).
  VideoEncoder(int width, int height, VideoOptions options, std::unique_ptr<ThreadPool> pool);
  ~VideoEncoder();
  VideoEncoder(const VideoEncoder&) = delete;
  VideoEncoder& operator=(const VideoEncoder&) = delete;

  // Appends the codebook chunk (left out when the player's current tables
  // serve better) and the VQ chunk for the next frame. Every chunk payload
  // stays within kMaxChunkPayload. `next`, where the caller has it already:
  // the frame the following call will pass, whose loading then runs beside
  // the end of this one and on after this call returns. Its planes must stay
  // as they are (the frame may be moved) until the following call, or the
  // encoder's end. The file is the same either way. A next frame of another
  // size is refused by its own call.
  void EncodeFrame(const YuvFrame& frame, std::vector<uint8_t>& out, const YuvFrame* next = nullptr);

  // What a player shows after the last encoded frame.
  const Picture& Shown() const;
  const FrameStats& LastStats() const;

  // Runs fn once on one of the encoder's threads while it has no part in a
  // frame's loops (see ThreadPool::Aside), and returns at once; false, with
  // fn not taken, where the encoder has no thread but the caller's.
  bool RunAside(std::function<void()> fn);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace roq
