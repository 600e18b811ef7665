/*
 * Checks the row functions that turn picture rows into vectors, and the one that widens chroma,
 * against slow versions written straight from their definitions. Noise makes a repeatable picture,
 * Reference works out the expected vectors pixel by pixel, and the test runs both over the same
 * rows and compares whole buffers.
 */
#include "encoder/source_rows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

struct Planes {
  int w = 0, h = 0;
  std::vector<uint8_t> y, u, v;
};

// Noise with the extremes among it.
Planes Noise(int w, int h, uint32_t seed) {
  Planes p{w, h, {}, {}, {}};
  p.y.resize(static_cast<size_t>(w) * h);
  p.u.resize(static_cast<size_t>(w / 2) * (h / 2));
  p.v.resize(p.u.size());
  for (auto* plane : {&p.y, &p.u, &p.v})
    for (uint8_t& b : *plane) {
      seed = seed * 1664525u + 1013904223u;
      const uint8_t r = static_cast<uint8_t>(seed >> 24);
      // Bytes 0 to 15 become 0 and 241 to 255 become 255, so about one sample in eight is an
      // extreme.
      b = r < 16 ? 0 : r > 240 ? 255 : r;
    }
  return p;
}

// The vectors by their definitions, pixel by pixel; scale 1 makes the
// half-size block the mean of 2x2 pixels, 2 of 4x4.
std::vector<int16_t> Reference(const Planes& p, int y0, int scale, int ys, int cs) {
  const int w = p.w, cw = w / 2, blocks = w / (4 * scale);
  std::vector<int16_t> out;
  for (int b = 0; b < blocks; ++b)
    for (int q = 0; q < 4; ++q) {
      const int cx = b * 4 * scale + (q & 1) * 2 * scale, cy = y0 + (q >> 1) * 2 * scale;
      for (int k = 0; k < 4; ++k) {
        const int x = cx + (k & 1) * scale, y = cy + (k >> 1) * scale;
        int sum = 0;
        for (int r = 0; r < scale; ++r)
          for (int i = 0; i < scale; ++i) sum += p.y[static_cast<size_t>(y + r) * w + x + i];
        // Rounds the scaled mean. Four pixels summing to 7 with ys 13 give (91 + 2) / 4 = 23, for
        // 22.75; at scale 1 the product comes out exact.
        out.push_back(static_cast<int16_t>((sum * ys * 4 / (scale * scale) + 2) / 4));
      }
      for (const std::vector<uint8_t>* c : {&p.u, &p.v}) {
        int sum = 0;
        for (int r = 0; r < scale; ++r)
          for (int i = 0; i < scale; ++i) sum += (*c)[static_cast<size_t>(cy / 2 + r) * cw + cx / 2 + i];
        out.push_back(static_cast<int16_t>((sum * cs * 4 / (scale * scale) + 2) / 4));
      }
      // Two zeros pad the four luma and two chroma values to eight, so a block of four quadrants
      // takes 32.
      out.push_back(0);
      out.push_back(0);
    }
  return out;
}

// Widths whose rows are and are not whole groups of the vector loops, rows
// at the top, further down and at the bottom, the encoder's scales and others.
TEST(SourceRows, VectorsAndWideChromaAreTheirDefinitions) {
  struct Case {
    int w, y0, ys, cs;
  };
  for (const Case& c : {Case{8, 0, 13, 15}, Case{16, 0, 13, 15}, Case{24, 8, 13, 15}, Case{40, 40, 13, 15},
                        Case{48, 8, 13, 15}, Case{64, 16, 1, 1}, Case{80, 8, 13, 15}, Case{112, 0, 7, 9},
                        Case{480, 24, 13, 15}}) {
    SCOPED_TRACE(c.w);
    const Planes p = Noise(c.w, 48, static_cast<uint32_t>(c.w + c.y0));
    const uint8_t* y = &p.y[static_cast<size_t>(c.y0) * c.w];
    const size_t at = static_cast<size_t>(c.y0 / 2) * (c.w / 2);
    // No expected value is negative, so the -1 fill exposes a place left unwritten, the zero
    // padding included.
    std::vector<int16_t> quads(static_cast<size_t>(c.w / 4) * 32, -1);
    roq::QuadVectorsRow(y, &p.u[at], &p.v[at], c.w, c.ys, c.cs, quads.data());
    EXPECT_EQ(quads, Reference(p, c.y0, 1, c.ys, c.cs));
    std::vector<int16_t> halves(static_cast<size_t>(c.w / 8) * 32, -1);
    roq::HalfQuadVectorsRow(y, &p.u[at], &p.v[at], c.w, c.ys, c.cs, halves.data());
    EXPECT_EQ(halves, Reference(p, c.y0, 2, c.ys, c.cs));
    std::vector<uint8_t> wide(c.w, 0), expected(c.w);
    for (int x = 0; x < c.w; ++x) expected[x] = p.u[at + x / 2];
    roq::WidenChromaRow(&p.u[at], c.w, wide.data());
    EXPECT_EQ(wide, expected);
  }
}

}  // namespace
