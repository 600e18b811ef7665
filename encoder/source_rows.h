#pragma once

#include <cstdint>

namespace roq {

// What the encoder makes of each row of blocks of a new frame before it
// searches: its chroma at full size, and the blocks' vectors as the tables
// hold them (see the vectors' layout in video_encoder.cpp). `y` points at the
// row's first luma row (rows w apart), `u` and `v` at its first chroma rows
// (rows w / 2 apart); w is a multiple of 8.

// The values of a 2x2 cell's vector, and of a 4x4 block's: its four cells'
// vectors, top-left, top-right, bottom-left, bottom-right.
constexpr int kDim2 = 8, kDim4 = 32;

// out[x] = half[x / 2] for x in [0, w).
void WidenChromaRow(const uint8_t* half, int w, uint8_t* out);

// The vectors of the w / 4 4x4 blocks of 4 luma rows: each its four 2x2
// cells in reading order, a cell Y top-left, top-right, bottom-left,
// bottom-right times y_scale, its chroma times c_scale, two zeros.
void QuadVectorsRow(const uint8_t* y, const uint8_t* u, const uint8_t* v, int w, int y_scale, int c_scale,
                    int16_t* out);

// The same for the w / 8 8x8 blocks of 8 luma rows at half size: each
// value the rounded mean of its 2x2 pixels, scaled as above.
void HalfQuadVectorsRow(const uint8_t* y, const uint8_t* u, const uint8_t* v, int w, int y_scale, int c_scale,
                        int16_t* out);

}  // namespace roq
