#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "encoder/roq_decoder.h"

namespace roq {

// A RoQ file checked from end to end and laid out for playing: where each
// frame's chunks end and the whole sound track in one piece.
struct Movie {
  std::string path;
  std::vector<uint8_t> bytes;
  std::vector<RoqChunk> chunks;  // point into bytes
  std::vector<size_t> frameEnd;  // chunks[0 .. frameEnd[n]) draw frame n
  int width = 0, height = 0, fps = 30;
  int channels = 0;            // 0: no sound
  std::vector<int16_t> sound;  // 22,050 sample frames a second, channels interleaved

  int Frames() const { return int(frameEnd.size()); }
  double Seconds() const { return double(Frames()) / fps; }
  // The first sample frame heard with frame n.
  size_t SoundAt(int frame) const;
};

// Reads and decodes the whole file once. On failure `error` names the file
// and says what is wrong with it.
bool LoadMovie(const std::string& path, Movie& movie, std::string& error);
// The same for bytes already in memory; `path` only names them.
bool LoadMovieBytes(const std::string& path, std::vector<uint8_t> bytes, Movie& movie, std::string& error);

}  // namespace roq
