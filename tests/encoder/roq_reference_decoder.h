#pragma once

// A small RoQ video decoder written from the format description alone, so the
// tests can check the encoder's stream against its own picture of the player.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "encoder/picture.h"

namespace roq_test {

struct ChunkView {
  uint16_t id = 0;
  uint32_t size = 0;
  uint16_t arg = 0;
  const uint8_t* payload = nullptr;
};

// Splits a byte stream into chunks; the signature's length field is not a size.
inline std::vector<ChunkView> SplitChunks(const std::vector<uint8_t>& file, std::string* error) {
  std::vector<ChunkView> chunks;
  size_t pos = 0;
  while (pos < file.size()) {
    if (file.size() - pos < 8) {
      *error = "truncated chunk header";
      return chunks;
    }
    ChunkView c;
    c.id = static_cast<uint16_t>(file[pos] | file[pos + 1] << 8);
    c.size = static_cast<uint32_t>(file[pos + 2] | file[pos + 3] << 8 | file[pos + 4] << 16) |
             static_cast<uint32_t>(file[pos + 5]) << 24;
    c.arg = static_cast<uint16_t>(file[pos + 6] | file[pos + 7] << 8);
    pos += 8;
    if (c.id == 0x1084) c.size = 0;
    if (file.size() - pos < c.size) {
      *error = "truncated chunk payload";
      return chunks;
    }
    c.payload = file.data() + pos;
    pos += c.size;
    chunks.push_back(c);
  }
  return chunks;
}

struct ReferenceDecoder {
  int width = 0, height = 0;
  roq::Picture buf[2];
  int current = 0;
  int frames = 0;
  int count2 = 0, count4 = 0;
  uint8_t cells[256][6] = {};
  uint8_t quads[256][4] = {};
  std::string error;

  const roq::Picture& Shown() const { return buf[current]; }

  void Info(const ChunkView& c) {
    width = c.payload[0] | c.payload[1] << 8;
    height = c.payload[2] | c.payload[3] << 8;
    buf[0].Resize(width, height);
    buf[1].Resize(width, height);
  }

  void Codebook(const ChunkView& c) {
    count2 = (c.arg >> 8) ? (c.arg >> 8) : 256;
    count4 = c.arg & 0xFF;
    if (count4 == 0 && c.size > static_cast<uint32_t>(count2) * 6) count4 = 256;
    if (c.size != static_cast<uint32_t>(count2 * 6 + count4 * 4))
      error = "codebook size does not match its counts";
    std::memcpy(cells, c.payload, static_cast<size_t>(count2) * 6);
    std::memcpy(quads, c.payload + count2 * 6, static_cast<size_t>(count4) * 4);
  }

  void Cell(int x, int y, int e, int scale) {
    roq::Picture& d = buf[1 - current];
    if (e >= count2) error = "2x2 index beyond the table";
    for (int k = 0; k < 4; ++k)
      for (int r = 0; r < scale; ++r)
        for (int i = 0; i < scale; ++i)
          d.plane[0][static_cast<size_t>(y + (k >> 1) * scale + r) * width + x + (k & 1) * scale + i] =
              cells[e][k];
    for (int p = 1; p < 3; ++p)
      for (int r = 0; r < 2 * scale; ++r)
        for (int i = 0; i < 2 * scale; ++i)
          d.plane[p][static_cast<size_t>(y + r) * width + x + i] = cells[e][3 + p];
  }

  void Quad(int x, int y, int e, int scale) {
    if (e >= count4) error = "4x4 index beyond the table";
    for (int q = 0; q < 4; ++q) Cell(x + (q & 1) * 2 * scale, y + (q >> 1) * 2 * scale, quads[e][q], scale);
  }

  void Move(int x, int y, int size, uint8_t b, int mx, int my) {
    const int sx = x + 8 - (b >> 4) - mx, sy = y + 8 - (b & 15) - my;
    if (sx < 0 || sy < 0 || sx + size > width || sy + size > height) {
      error = "motion source outside the frame";
      return;
    }
    for (int p = 0; p < 3; ++p)
      for (int r = 0; r < size; ++r)
        std::memcpy(&buf[1 - current].plane[p][static_cast<size_t>(y + r) * width + x],
                    &buf[current].plane[p][static_cast<size_t>(sy + r) * width + sx], size);
  }

  void Vq(const ChunkView& c) {
    const int mx = static_cast<int8_t>(c.arg >> 8), my = static_cast<int8_t>(c.arg & 0xFF);
    size_t pos = 0;
    int left = 0;
    uint16_t word = 0;
    auto byte = [&]() -> int {
      if (pos >= c.size) {
        error = "VQ data runs out";
        return 0;
      }
      return c.payload[pos++];
    };
    auto code = [&]() {
      if (left == 0) {
        word = static_cast<uint16_t>(byte());
        word = static_cast<uint16_t>(word | byte() << 8);
        left = 16;
      }
      left -= 2;
      return (word >> left) & 3;
    };
    for (int my16 = 0; my16 < height; my16 += 16)
      for (int mx16 = 0; mx16 < width; mx16 += 16)
        for (int b = 0; b < 4; ++b) {
          const int x = mx16 + (b & 1) * 8, y = my16 + (b >> 1) * 8;
          switch (code()) {
            case 0:
              if (frames == 0) error = "MOT in the first frame";
              break;
            case 1:
              if (frames == 0) error = "FCC in the first frame";
              Move(x, y, 8, static_cast<uint8_t>(byte()), mx, my);
              break;
            case 2:
              Quad(x, y, byte(), 2);
              break;
            default:
              for (int q = 0; q < 4; ++q) {
                const int qx = x + (q & 1) * 4, qy = y + (q >> 1) * 4;
                switch (code()) {
                  case 0:
                    if (frames == 0) error = "MOT in the first frame";
                    break;
                  case 1:
                    if (frames == 0) error = "FCC in the first frame";
                    Move(qx, qy, 4, static_cast<uint8_t>(byte()), mx, my);
                    break;
                  case 2:
                    Quad(qx, qy, byte(), 1);
                    break;
                  default:
                    for (int k = 0; k < 4; ++k) Cell(qx + (k & 1) * 2, qy + (k >> 1) * 2, byte(), 1);
                }
              }
          }
        }
    if (pos != c.size) error = "VQ chunk has bytes left over";
    current = 1 - current;
    if (frames == 0) buf[1 - current] = buf[current];
    ++frames;
  }

  void Feed(const ChunkView& c) {
    switch (c.id) {
      case 0x1001:
        Info(c);
        break;
      case 0x1002:
        Codebook(c);
        break;
      case 0x1011:
        Vq(c);
        break;
      default:
        break;
    }
  }
};

}  // namespace roq_test
