// Small TGA and WAV files written by the tests themselves.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "encoder/image.h"

namespace fixtures {

// Low byte first: 0x1234 becomes 34 12. Bits above the sixteenth are dropped.
inline void Put16(std::vector<uint8_t>& b, int v) {
  b.push_back(uint8_t(v & 0xff));
  b.push_back(uint8_t((v >> 8) & 0xff));
}

inline void Put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// Returns the 18 header bytes alone, multi-byte fields low byte first. The caller appends any ID,
// colour map and pixels, or leaves them out to make a file that ends early.
inline std::vector<uint8_t> TgaHeader(int type, int width, int height, int bits, int descriptor,
                                      int idLength = 0, int mapType = 0, int mapFirst = 0, int mapLength = 0,
                                      int mapBits = 0) {
  std::vector<uint8_t> b = {uint8_t(idLength), uint8_t(mapType), uint8_t(type)};
  Put16(b, mapFirst);
  Put16(b, mapLength);
  b.push_back(uint8_t(mapBits));
  Put16(b, 0);
  Put16(b, 0);
  Put16(b, width);
  Put16(b, height);
  b.push_back(uint8_t(bits));
  b.push_back(uint8_t(descriptor));
  return b;
}

// An uncompressed 24-bit TGA, bottom row first as most writers store it.
inline std::vector<uint8_t> Tga24(const roq::RgbImage& image) {
  std::vector<uint8_t> b = TgaHeader(2, image.width, image.height, 24, 0);
  for (int y = image.height - 1; y >= 0; --y)
    for (int x = 0; x < image.width; ++x) {
      // The image holds its top row first as red, green, blue; TGA stores blue, green, red.
      const uint8_t* p = &image.rgb[(size_t(y) * image.width + x) * 3];
      b.insert(b.end(), {p[2], p[1], p[0]});
    }
  return b;
}

struct WavSpec {
  int format = 1;  // 1 PCM, 3 float
  int channels = 1;
  int rate = 22050;
  int bits = 16;
  bool extensible = false;
};

// A WAV file holding `samples` (interleaved, -1..1) in the given layout.
inline std::vector<uint8_t> Wav(const WavSpec& spec, const std::vector<float>& samples) {
  std::vector<uint8_t> data;
  for (float s : samples) {
    if (spec.format == 3) {
      // The float goes out as its bit pattern, four bytes whatever spec.bits says, so a caller
      // using format 3 must set bits to 32.
      uint32_t u;
      std::memcpy(&u, &s, 4);
      Put32(data, u);
      continue;
    }
    const double scaled = s * double(1u << (spec.bits - 1));
    // At 16 bits, 1.0 scales to 32768, one more than fits, and is held at 32767; -1.0 gives
    // -32768, which fits.
    const double top = double(1u << (spec.bits - 1)) - 1;
    const int64_t v = int64_t(scaled > top ? top : scaled);
    if (spec.bits == 8) {
      // 8-bit WAV samples are unsigned with silence at 128, so -1.0 becomes 0 and 1.0 becomes 255.
      data.push_back(uint8_t(v + 128));
    } else {
      for (int i = 0; i < spec.bits / 8; ++i) data.push_back(uint8_t(uint64_t(v) >> (8 * i)));
    }
  }
  const int block = spec.channels * spec.bits / 8;
  std::vector<uint8_t> fmt;
  Put16(fmt, spec.extensible ? 0xFFFE : spec.format);
  Put16(fmt, spec.channels);
  Put32(fmt, uint32_t(spec.rate));
  Put32(fmt, uint32_t(spec.rate * block));
  Put16(fmt, block);
  Put16(fmt, spec.bits);
  if (spec.extensible) {
    // The 22 bytes that follow: 2 for the bits, 4 for the channel mask, 2 for the format and the
    // 14 of the tail.
    Put16(fmt, 22);
    Put16(fmt, spec.bits);
    Put32(fmt, spec.channels == 1 ? 4 : 3);
    Put16(fmt, spec.format);
    const uint8_t tail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                              0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    fmt.insert(fmt.end(), tail, tail + 14);
  }
  std::vector<uint8_t> b = {'R', 'I', 'F', 'F'};
  // Everything after this field, the padding byte included. For 2205 mono 16-bit samples: 4 + 8 +
  // 16 + 8 + 4410 = 4446.
  Put32(b, uint32_t(4 + 8 + fmt.size() + 8 + data.size() + (data.size() & 1)));
  b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  Put32(b, uint32_t(fmt.size()));
  b.insert(b.end(), fmt.begin(), fmt.end());
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  Put32(b, uint32_t(data.size()));
  b.insert(b.end(), data.begin(), data.end());
  // Chunks are padded to an even length, but the data size above leaves the padding out.
  if (data.size() & 1) b.push_back(0);
  return b;
}

inline bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Closing comes first so that the file is closed even after a short write; a failed close counts
  // as a failed write.
  return std::fclose(f) == 0 && ok;
}

}  // namespace fixtures
