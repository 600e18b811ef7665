#include "encoder/motion.h"

#include <algorithm>

#include "encoder/block.h"

namespace roq {

void SearchMotionRow(const Picture& src, const Picture& prev, const Picture& two_back, int row8,
                     MotionCandidate* c4, MotionCandidate* c8, MotionScratch& s) {
  const int w = src.width, h = src.height;
  const int bw4 = w / 4, bw8 = w / 8;
  s.column.resize(w);
  s.block.resize(static_cast<size_t>(2) * bw4);
  s.best4.assign(static_cast<size_t>(2) * bw4, UINT32_MAX);
  s.best8.assign(bw8, UINT32_MAX);
  MotionCandidate* row4 = c4 + static_cast<size_t>(row8) * 2 * bw4;
  MotionCandidate* row8s = c8 + static_cast<size_t>(row8) * bw8;
  for (int i = 0; i < 2 * bw4; ++i) row4[i] = MotionCandidate{};
  for (int i = 0; i < bw8; ++i) row8s[i] = MotionCandidate{};
  const uint8_t* sy = src.plane[0].data();
  const uint8_t* py = prev.plane[0].data();

  for (int dy = -7; dy <= 8; ++dy) {
    for (int dx = -7; dx <= 8; ++dx) {
      const int xlo = std::max(0, -dx), xhi = std::min(w, w - dx);
      for (int g = 0; g < 2; ++g) {
        uint32_t* out = &s.block[static_cast<size_t>(g) * bw4];
        const int y0 = row8 * 8 + g * 4;
        if (y0 + dy < 0 || y0 + dy + 4 > h) {
          std::fill(out, out + bw4, UINT32_MAX);
          continue;
        }
        uint32_t* col = s.column.data();
        std::fill(col + xlo, col + xhi, 0u);
        for (int r = 0; r < 4; ++r) {
          const uint8_t* a = sy + static_cast<size_t>(y0 + r) * w;
          const uint8_t* b = py + static_cast<size_t>(y0 + r + dy) * w;
          for (int x = xlo; x < xhi; ++x) {
            const int d = a[x] - b[x + dx];
            col[x] += static_cast<uint32_t>(d * d);
          }
        }
        for (int bx = 0; bx < bw4; ++bx) {
          const int x = bx * 4;
          out[bx] = (x >= xlo && x + 4 <= xhi) ? col[x] + col[x + 1] + col[x + 2] + col[x + 3] : UINT32_MAX;
        }
      }
      const uint8_t arg = MotionArg(dx, dy);
      for (int i = 0; i < 2 * bw4; ++i) {
        if (s.block[i] < s.best4[i]) {
          s.best4[i] = s.block[i];
          row4[i].fcc_arg = arg;
        }
      }
      for (int bx = 0; bx < bw8; ++bx) {
        const uint32_t* b0 = &s.block[static_cast<size_t>(2) * bx];
        const uint32_t* b1 = b0 + bw4;
        if (b0[0] == UINT32_MAX || b0[1] == UINT32_MAX || b1[0] == UINT32_MAX || b1[1] == UINT32_MAX)
          continue;
        const uint32_t sum = b0[0] + b0[1] + b1[0] + b1[1];
        if (sum < s.best8[bx]) {
          s.best8[bx] = sum;
          row8s[bx].fcc_arg = arg;
        }
      }
    }
  }

  for (int g = 0; g < 2; ++g) {
    const int y = row8 * 8 + g * 4;
    for (int bx = 0; bx < bw4; ++bx) {
      MotionCandidate& c = row4[g * bw4 + bx];
      const int x = bx * 4;
      c.mot_sse = BlockSse(src, x, y, two_back, x, y, 4);
      if (s.best4[g * bw4 + bx] != UINT32_MAX)
        c.fcc_sse = BlockSse(src, x, y, prev, x + MotionDx(c.fcc_arg), y + MotionDy(c.fcc_arg), 4);
    }
  }
  const int y = row8 * 8;
  for (int bx = 0; bx < bw8; ++bx) {
    MotionCandidate& c = row8s[bx];
    const int x = bx * 8;
    const MotionCandidate* q = &row4[static_cast<size_t>(2) * bx];
    c.mot_sse = q[0].mot_sse + q[1].mot_sse + q[bw4].mot_sse + q[bw4 + 1].mot_sse;
    if (s.best8[bx] != UINT32_MAX)
      c.fcc_sse = BlockSse(src, x, y, prev, x + MotionDx(c.fcc_arg), y + MotionDy(c.fcc_arg), 8);
  }
}

}  // namespace roq
