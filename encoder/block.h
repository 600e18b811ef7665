#pragma once

#include <cstdint>

#include "encoder/picture.h"

namespace roq {

// Block decisions weigh squared error as kLumaWeight * Y + kChromaWeight * (U + V)
// over full-size planes. A codebook chroma pair covers four pixels, so with equal weights the
// 2x2 table would spend most of its entries on colour. On the benchmark's
// photographs three times the weight on luma gave 0.5-0.7 dB more luma PSNR
// than twice, in 8-13% fewer bytes, for about 0.75 dB of chroma; four times
// gave another 0.3 dB of luma for 0.3-0.5 dB of chroma.
constexpr uint32_t kLumaWeight = 3;
constexpr uint32_t kChromaWeight = 1;

// Weighted squared error (see kLumaWeight) between a size x size block of `a` at (ax, ay)
// and one of `b` at (bx, by).
inline uint32_t BlockSse(const Picture& a, int ax, int ay, const Picture& b, int bx, int by, int size) {
  uint32_t sum = 0, luma = 0;
  for (int p = 0; p < 3; ++p) {
    if (p == 1) luma = sum, sum = 0;
    for (int r = 0; r < size; ++r) {
      const uint8_t* pa = &a.plane[p][static_cast<size_t>(ay + r) * a.width + ax];
      const uint8_t* pb = &b.plane[p][static_cast<size_t>(by + r) * b.width + bx];
      for (int x = 0; x < size; ++x) {
        const int d = pa[x] - pb[x];
        sum += static_cast<uint32_t>(d * d);
      }
    }
  }
  return luma * kLumaWeight + sum * kChromaWeight;
}

inline void CopyBlock(Picture& dst, int x, int y, const Picture& src, int sx, int sy, int size) {
  for (int p = 0; p < 3; ++p) {
    for (int r = 0; r < size; ++r) {
      const uint8_t* s = &src.plane[p][static_cast<size_t>(sy + r) * src.width + sx];
      uint8_t* d = &dst.plane[p][static_cast<size_t>(y + r) * dst.width + x];
      for (int i = 0; i < size; ++i) d[i] = s[i];
    }
  }
}

// A 2x2 codebook vector is Y top-left, top-right, bottom-left, bottom-right, U, V.
// Drawn at `scale` 2, each of its pixels covers 2x2.
inline void DrawCell(Picture& dst, int x, int y, const uint8_t* cell, int scale) {
  const int w = dst.width;
  for (int k = 0; k < 4; ++k) {
    const int cx = x + (k & 1) * scale, cy = y + (k >> 1) * scale;
    for (int r = 0; r < scale; ++r)
      for (int i = 0; i < scale; ++i) dst.plane[0][static_cast<size_t>(cy + r) * w + cx + i] = cell[k];
  }
  for (int p = 1; p < 3; ++p)
    for (int r = 0; r < 2 * scale; ++r)
      for (int i = 0; i < 2 * scale; ++i) dst.plane[p][static_cast<size_t>(y + r) * w + x + i] = cell[3 + p];
}

// Weighted squared error of DrawCell(x, y, cell, scale) against `src`.
inline uint32_t CellSse(const Picture& src, int x, int y, const uint8_t* cell, int scale) {
  const int w = src.width;
  uint32_t sum = 0;
  for (int k = 0; k < 4; ++k) {
    const int cx = x + (k & 1) * scale, cy = y + (k >> 1) * scale;
    for (int r = 0; r < scale; ++r)
      for (int i = 0; i < scale; ++i) {
        const int d = src.plane[0][static_cast<size_t>(cy + r) * w + cx + i] - cell[k];
        sum += static_cast<uint32_t>(d * d);
      }
  }
  const uint32_t luma = sum;
  sum = 0;
  for (int p = 1; p < 3; ++p)
    for (int r = 0; r < 2 * scale; ++r)
      for (int i = 0; i < 2 * scale; ++i) {
        const int d = src.plane[p][static_cast<size_t>(y + r) * w + x + i] - cell[3 + p];
        sum += static_cast<uint32_t>(d * d);
      }
  return luma * kLumaWeight + sum * kChromaWeight;
}

}  // namespace roq
