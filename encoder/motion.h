#pragma once

#include <cstdint>
#include <vector>

#include "encoder/cache_line.h"
#include "encoder/picture.h"

namespace roq {

// What the previous frames offer one block: MOT keeps the block of the frame
// two back, FCC copies a moved block of the previous frame.
struct MotionCandidate {
  uint32_t mot_sse = 0;
  uint32_t fcc_sse = UINT32_MAX;  // UINT32_MAX: no source inside the frame
  uint8_t fcc_arg = 0x88;         // motion byte: high nibble 8 - dx, low nibble 8 - dy
};

// Motion byte for a displacement of -7..8 in each direction.
constexpr uint8_t MotionArg(int dx, int dy) { return static_cast<uint8_t>(((8 - dx) << 4) | (8 - dy)); }
constexpr int MotionDx(uint8_t arg) { return 8 - (arg >> 4); }
constexpr int MotionDy(uint8_t arg) { return 8 - (arg & 15); }

// Each worker writes its scratch all through a row's search: lines of its own.
struct MotionScratch {
  LineVector<uint32_t> block;   // 2 rows of width / 4 block sums
  LineVector<uint32_t> best4;   // 2 rows of width / 4: the best luma errors and their order (see motion.cpp)
  LineVector<uint32_t> best8;   // width / 8
  LineVector<uint32_t> sum8;    // width / 8 sums of four block errors
  LineVector<uint32_t> chroma;  // 2 rows of width / 4 block errors: U, then V
  LineVector<uint32_t> moved;   // width / 4 chroma errors of blocks at their motion
};

// Searches every displacement of -7..8 for the 4x4 and 8x8 blocks of one
// row of 8x8 blocks on luma, then measures the winners on all planes.
// c4 is indexed by 4x4 block (row-major over the frame), c8 by 8x8 block.
void SearchMotionRow(const Picture& src, const Picture& prev, const Picture& two_back, int row8,
                     MotionCandidate* c4, MotionCandidate* c8, MotionScratch& scratch);

}  // namespace roq
