// Feeds arbitrary bytes to the RoQ decoder as a file: every chunk it accepts
// lies inside the input, and every refusal says why. Both the player's and
// the tests' (strict) rules are run.
#include <cstdint>
#include <string>
#include <vector>

#include "encoder/roq_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<roq::RoqChunk> chunks;
  std::string error;
  if (!roq::SplitRoqChunks({data, size}, chunks, error) && error.empty()) __builtin_trap();
  for (const roq::RoqChunk& c : chunks)
    if (c.payload < data || c.payload + c.size > data + size) __builtin_trap();
  for (const bool strict : {false, true}) {
    roq::RoqDecoder decoder(strict);
    for (const roq::RoqChunk& c : chunks) {
      const bool fed = decoder.Feed(c);
      if (!fed && decoder.Error().empty()) __builtin_trap();
      const roq::Picture& shown = decoder.Shown();
      if (shown.plane[0].size() != size_t(decoder.Width()) * decoder.Height()) __builtin_trap();
      const bool sound = c.id == 0x1020 || c.id == 0x1021;
      if (fed && sound && decoder.Sound().size() > c.size) __builtin_trap();
    }
  }
  return 0;
}
