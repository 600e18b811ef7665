// Encodes a numbered series of TGA frames with the video encoder alone and
// writes a silent RoQ file, timing the encode.
//   roq_video_bench out.roq quality threads frame1.tga frame2.tga ...
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_TGA
#include <stb_image.h>

#include "encoder/roq_writer.h"
#include "encoder/video_encoder.h"
#include "encoder/yuv.h"

// Loads all the frames into memory as YUV first, so that reading and converting them stay out of
// the measured time. The encoder then appends each frame to one byte buffer behind the signature
// and info chunks, and the buffer goes to disk after the clock has stopped. The first frame gives
// the size for both the info chunk and the encoder.
int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s out.roq quality threads frame.tga...\n", argv[0]);
    return 2;
  }
  std::vector<roq::YuvFrame> frames;
  for (int i = 4; i < argc; ++i) {
    int w = 0, h = 0, n = 0;
    // The final 3 asks for RGB whatever the file holds, so the buffer is w * h * 3 bytes even when
    // n reports 4.
    unsigned char* data = stbi_load(argv[i], &w, &h, &n, 3);
    if (!data) {
      std::fprintf(stderr, "%s: %s\n", argv[i], stbi_failure_reason());
      return 1;
    }
    roq::RgbImage img;
    img.width = w;
    img.height = h;
    img.rgb.assign(data, data + static_cast<size_t>(w) * h * 3);
    stbi_image_free(data);
    frames.push_back(roq::RgbToYuv(img));
  }
  roq::VideoOptions options;
  options.quality = std::atoi(argv[2]);
  options.threads = std::atoi(argv[3]);
  const auto start = std::chrono::steady_clock::now();
  std::vector<uint8_t> out;
  roq::AppendSignature(out, 30);
  roq::AppendInfo(out, frames[0].width, frames[0].height);
  roq::VideoEncoder encoder(frames[0].width, frames[0].height, options);
  const bool verbose = std::getenv("ROQ_BENCH_VERBOSE") != nullptr;
  for (const roq::YuvFrame& f : frames) {
    encoder.EncodeFrame(f, out);
    // LastStats describes the frame just encoded, so it is read before the next one. This printing
    // falls inside the timed span.
    if (verbose) {
      const roq::FrameStats& s = encoder.LastStats();
      std::fprintf(stderr,
                   "cb %5zu (%3d/%3d) vq %6zu  mot %4d fcc %4d sld %4d ccc %4d  lambda %.2f sse %llu\n",
                   s.codebook_bytes, s.entries2x2, s.entries4x4, s.vq_bytes, s.blocks_mot, s.blocks_fcc,
                   s.blocks_sld, s.blocks_ccc, s.lambda, static_cast<unsigned long long>(s.sse));
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::FILE* file = std::fopen(argv[1], "wb");
  // The close is checked too, since buffered bytes may fail to reach the disk only then.
  if (!file || std::fwrite(out.data(), 1, out.size(), file) != out.size() || std::fclose(file) != 0) {
    std::fprintf(stderr, "%s: cannot write\n", argv[1]);
    return 1;
  }
  std::printf("%.3f\n", seconds);
  return 0;
}
