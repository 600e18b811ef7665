#pragma once

// The RoQ decoder: chunks, codebooks, the VQ picture and DPCM sound. The tests
// check the encoder against it and the player shows what it decodes.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "encoder/picture.h"

namespace roq {

// Larger pictures are refused before any buffer is sized for them.
constexpr int kMaxDecodeSize = 4096;

struct RoqChunk {
  uint16_t id = 0;
  uint32_t size = 0;  // payload bytes; 0 for the signature
  uint16_t arg = 0;
  const uint8_t* payload = nullptr;
  size_t offset = 0;  // of the header in the file
};

// Splits a file into chunks that lie wholly inside it. On failure `error` says
// what is wrong and where; the chunks before the fault are kept.
bool SplitRoqChunks(std::span<const uint8_t> file, std::vector<RoqChunk>& chunks, std::string& error);

// The sample a DPCM byte makes from the channel's predictor.
inline int DpcmDecode(int predictor, uint8_t code) {
  const int magnitude = code & 0x7f;
  const int v = code & 0x80 ? predictor - magnitude * magnitude : predictor + magnitude * magnitude;
  return v < -32768 ? -32768 : v > 32767 ? 32767 : v;
}

class RoqDecoder {
 public:
  // Strict also refuses what players accept but our encoder must never write:
  // MOT or FCC in the first frame and bytes left over in a chunk.
  explicit RoqDecoder(bool strict = false) : strict_(strict) {}

  // Starts over as if no chunk had been fed.
  void Reset();

  // Decodes one chunk; unknown ids are skipped. False when the chunk cannot be
  // decoded, with Error() saying why; the buffers then hold a partial frame.
  bool Feed(const RoqChunk& chunk);

  const std::string& Error() const { return error_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  int Fps() const { return fps_; }  // 0 until a signature was fed
  int Frames() const { return frames_; }
  const Picture& Shown() const { return buf_[current_]; }

  // The samples of the last sound chunk, channels interleaved.
  std::span<const int16_t> Sound() const { return sound_; }
  int SoundChannels() const { return soundChannels_; }

 private:
  bool Fail(const char* why);
  bool Info(const RoqChunk& c);
  bool Codebook(const RoqChunk& c);
  bool Vq(const RoqChunk& c);
  bool Sound(const RoqChunk& c, int channels);

  bool strict_;
  std::string error_;
  int width_ = 0, height_ = 0, fps_ = 0, frames_ = 0;
  Picture buf_[2];
  int current_ = 0;
  int count2_ = 0, count4_ = 0;
  // Each 4x4 vector expanded to its Y, U and V pixels, rows of four.
  uint8_t cells_[256][6] = {};
  uint8_t quadY_[256][16] = {}, quadU_[256][16] = {}, quadV_[256][16] = {};
  uint8_t quadCells_[256][4] = {};
  bool quadBad_[256] = {};  // names a 2x2 vector the table does not hold
  std::vector<int16_t> sound_;
  int soundChannels_ = 0;
};

}  // namespace roq
