/*
 * Checks the row-by-row motion search against a plain search that tries every displacement. Both
 * get the same three generated pictures: the source, the previous one and the one two back. Errors
 * and the chosen displacement must match exactly for each 4x4 and 8x8 block, so the order in which
 * ties are settled is tested too.
 */
#include "encoder/motion.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "encoder/block.h"

namespace {

// A picture of noise with a flat band, where many displacements tie.
roq::Picture Noise(int w, int h, uint32_t seed) {
  roq::Picture p;
  p.Resize(w, h);
  for (int c = 0; c < 3; ++c)
    for (size_t i = 0; i < p.plane[c].size(); ++i) {
      // Unsigned arithmetic wraps, so a seed gives the same picture on every run. The top byte is
      // used because the low bits of such a generator repeat quickly.
      seed = seed * 1664525u + 1013904223u;
      const int y = static_cast<int>(i / w);
      // Rows 8 to 23 hold 90 whatever the seed, so blocks there match the other pictures with no
      // error at many displacements.
      p.plane[c][i] = y >= 8 && y < 24 ? 90 : static_cast<uint8_t>(seed >> 24);
    }
  return p;
}

// Every displacement tried in the search's order, the first of the lowest
// luma errors kept, then measured on all planes.
roq::MotionCandidate Reference(const roq::Picture& src, const roq::Picture& prev,
                               const roq::Picture& two_back, int x, int y, int size) {
  roq::MotionCandidate c;
  c.mot_sse = roq::BlockSse(src, x, y, two_back, x, y, size);
  uint32_t best = UINT32_MAX;
  for (int dy = -7; dy <= 8; ++dy)
    for (int dx = -7; dx <= 8; ++dx) {
      // The displaced block must lie wholly inside the picture: at 0,0 only displacements from 0
      // to 8 are tried.
      if (x + dx < 0 || y + dy < 0 || x + dx + size > src.width || y + dy + size > src.height) continue;
      uint32_t luma = 0;
      for (int r = 0; r < size; ++r)
        for (int i = 0; i < size; ++i) {
          const int d = src.plane[0][static_cast<size_t>(y + r) * src.width + x + i] -
                        prev.plane[0][static_cast<size_t>(y + dy + r) * src.width + x + dx + i];
          luma += static_cast<uint32_t>(d * d);
        }
      // Strictly less keeps the first of equals. For the 8x8 block at 8,8 every dy from 0 to 8
      // gives zero error, and dy 0 with dx -7 wins.
      if (luma < best) {
        best = luma;
        c.fcc_arg = roq::MotionArg(dx, dy);
      }
    }
  if (best != UINT32_MAX)
    c.fcc_sse =
        roq::BlockSse(src, x, y, prev, x + roq::MotionDx(c.fcc_arg), y + roq::MotionDy(c.fcc_arg), size);
  return c;
}

// Widths whose rows of blocks are and are not whole groups of the vector loops.
TEST(MotionSearch, FindsWhatTryingEveryDisplacementFinds) {
  for (int w : {64, 80, 336}) {
    const int h = 48;
    const roq::Picture src = Noise(w, h, 1), prev = Noise(w, h, 2), two_back = Noise(w, h, 3);
    // One row of the search covers 8 pixel rows, so it fills one row of c8 and two of c4.
    std::vector<roq::MotionCandidate> c4(static_cast<size_t>(w / 4) * (h / 4)),
        c8(static_cast<size_t>(w / 8) * (h / 8));
    roq::MotionScratch scratch;
    for (int row = 0; row < h / 8; ++row)
      roq::SearchMotionRow(src, prev, two_back, row, c4.data(), c8.data(), scratch);
    for (int size : {4, 8}) {
      const std::vector<roq::MotionCandidate>& got = size == 4 ? c4 : c8;
      for (int by = 0; by < h / size; ++by)
        for (int bx = 0; bx < w / size; ++bx) {
          const roq::MotionCandidate want = Reference(src, prev, two_back, bx * size, by * size, size);
          const roq::MotionCandidate& c = got[static_cast<size_t>(by) * (w / size) + bx];
          ASSERT_EQ(c.mot_sse, want.mot_sse)
              << w << " wide, " << size << "x" << size << " block " << bx << "," << by;
          ASSERT_EQ(c.fcc_sse, want.fcc_sse)
              << w << " wide, " << size << "x" << size << " block " << bx << "," << by;
          ASSERT_EQ(c.fcc_arg, want.fcc_arg)
              << w << " wide, " << size << "x" << size << " block " << bx << "," << by;
        }
    }
  }
}

}  // namespace
