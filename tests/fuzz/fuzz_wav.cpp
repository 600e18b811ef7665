// Feeds arbitrary bytes to the WAV reader: it must decode or refuse, never
// read past the input, and only hand back mono or stereo samples in -1..1.
#include <cstdint>
#include <string>

#include "encoder/wav.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  roq::WavAudio audio;
  std::string error;
  if (roq::DecodeWav(data, size, audio, error)) {
    if (audio.channels < 1 || audio.channels > 2 || audio.samples.size() % audio.channels != 0)
      __builtin_trap();
    for (float s : audio.samples)
      if (!(s >= -1.0f && s <= 1.0f)) __builtin_trap();
  } else if (error.empty()) {
    __builtin_trap();
  }
  return 0;
}
