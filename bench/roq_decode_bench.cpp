// Decodes a RoQ file with the project's decoder as the player does, chunk by
// chunk, as many times as fill about two seconds, and prints frames a second;
// with --rgb also the conversion the play window draws from.
//   roq_decode_bench FILE.roq [--rgb]
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "encoder/file_bytes.h"
#include "encoder/playback.h"
#include "encoder/roq_decoder.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE.roq [--rgb]\n", argv[0]);
    return 2;
  }
  const bool rgb = argc > 2 && std::strcmp(argv[2], "--rgb") == 0;
  std::vector<uint8_t> bytes;
  std::vector<roq::RoqChunk> chunks;
  std::string error;
  if (!roq::ReadFileBytes(argv[1], bytes, error) || !roq::SplitRoqChunks(bytes, chunks, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  roq::RoqDecoder decoder;
  std::vector<uint8_t> pixels;
  long frames = 0;
  int runs = 0;
  const auto start = std::chrono::steady_clock::now();
  double seconds = 0;
  while (seconds < 2.0) {
    decoder.Reset();
    for (const roq::RoqChunk& c : chunks) {
      if (!decoder.Feed(c)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], decoder.Error().c_str());
        return 1;
      }
      if (c.id == 0x1011) {
        ++frames;
        if (rgb) roq::PictureToPixels(decoder.Shown(), 1, roq::PixelOrder::kRgbx, pixels);
      }
    }
    ++runs;
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  std::printf("%dx%d, %d frames, %d runs: %.0f frames/s%s\n", decoder.Width(), decoder.Height(),
              decoder.Frames(), runs, frames / seconds, rgb ? " (with RGB conversion)" : "");
  return 0;
}
