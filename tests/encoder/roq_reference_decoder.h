#pragma once

// The tests' view of the project's RoQ decoder (encoder/roq_decoder.h), in its
// strict form: it also refuses what the encoder must never write.

#include <cstdint>
#include <string>
#include <vector>

#include "encoder/picture.h"
#include "encoder/roq_decoder.h"

namespace roq_test {

using ChunkView = roq::RoqChunk;

inline std::vector<ChunkView> SplitChunks(const std::vector<uint8_t>& file, std::string* error) {
  std::vector<ChunkView> chunks;
  roq::SplitRoqChunks(file, chunks, *error);
  return chunks;
}

// Keeps the first fault in `error` and the count of decoded frames in `frames`.
struct ReferenceDecoder {
  roq::RoqDecoder decoder{true};
  int frames = 0;
  std::string error;

  const roq::Picture& Shown() const { return decoder.Shown(); }

  void Feed(const ChunkView& c) {
    if (!decoder.Feed(c) && error.empty()) error = decoder.Error();
    frames = decoder.Frames();
  }
};

}  // namespace roq_test
