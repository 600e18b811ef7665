#pragma once

#include <cstdint>
#include <vector>

#include "encoder/image.h"

namespace roq {

// A frame in the colour space RoQ stores: full-range BT.601, chroma at half
// size in both directions (4:2:0), 128 meaning no colour.
struct YuvFrame {
  int width = 0, height = 0;
  std::vector<uint8_t> y;     // width * height
  std::vector<uint8_t> u, v;  // (width / 2) * (height / 2)
};

// Width and height must be even; each chroma sample is the mean of its four pixels.
YuvFrame RgbToYuv(const RgbImage& image);
// The same into `frame`, whose planes keep their memory where it is large
// enough: a reader that converts frame after frame into the frames the
// encoder is done with asks the heap for none.
void RgbToYuv(const RgbImage& image, YuvFrame& frame);

// Chroma is repeated over its 2x2 pixels.
RgbImage YuvToRgb(const YuvFrame& frame);

}  // namespace roq
