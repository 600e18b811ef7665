#include "encoder/yuv.h"

#include <algorithm>
#include <cmath>

namespace roq {
namespace {

uint8_t ClampByte(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

}  // namespace

YuvFrame RgbToYuv(const RgbImage& image) {
  YuvFrame f;
  f.width = image.width;
  f.height = image.height;
  const int w = image.width, h = image.height, cw = w / 2, ch = h / 2;
  f.y.resize(static_cast<size_t>(w) * h);
  f.u.resize(static_cast<size_t>(cw) * ch);
  f.v.resize(static_cast<size_t>(cw) * ch);
  // Fixed point with 16 fractional bits; Y = 0.299 R + 0.587 G + 0.114 B.
  constexpr int kR = 19595, kG = 38470, kB = 7471;
  // U = (B - Y) / 1.772 and V = (R - Y) / 1.402, the exact BT.601 factors
  // (0.564 and 0.713 rounded), summed over four pixels before rounding: the
  // rounded factors shift saturated colours by a level.
  constexpr int kU = 36985, kV = 46745;
  for (int cy = 0; cy < ch; ++cy) {
    for (int cx = 0; cx < cw; ++cx) {
      // B - Y and R - Y summed over the four pixels (16 fractional bits, at
      // most 4 * 255 << 16 in size) before the one wide product: a 32-bit
      // build pays for every 64-bit multiply and add.
      int32_t du = 0, dv = 0;
      for (int k = 0; k < 4; ++k) {
        const int x = cx * 2 + (k & 1), y = cy * 2 + (k >> 1);
        const uint8_t* p = &image.rgb[(static_cast<size_t>(y) * w + x) * 3];
        const int yy = kR * p[0] + kG * p[1] + kB * p[2];  // Y << 16
        f.y[static_cast<size_t>(y) * w + x] = ClampByte((yy + 32768) >> 16);
        du += (p[2] << 16) - yy;
        dv += (p[0] << 16) - yy;
      }
      const int64_t su = static_cast<int64_t>(kU) * du, sv = static_cast<int64_t>(kV) * dv;
      // su is (B - Y) * 0.564 * 4 with 32 fractional bits.
      const int64_t half = int64_t{1} << 33;
      f.u[static_cast<size_t>(cy) * cw + cx] = ClampByte(128 + static_cast<int>((su + half) >> 34));
      f.v[static_cast<size_t>(cy) * cw + cx] = ClampByte(128 + static_cast<int>((sv + half) >> 34));
    }
  }
  return f;
}

RgbImage YuvToRgb(const YuvFrame& frame) {
  RgbImage img;
  img.width = frame.width;
  img.height = frame.height;
  const int w = frame.width, h = frame.height, cw = w / 2;
  img.rgb.resize(static_cast<size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const double yy = frame.y[static_cast<size_t>(y) * w + x];
      const double u = frame.u[static_cast<size_t>(y / 2) * cw + x / 2] - 128.0;
      const double v = frame.v[static_cast<size_t>(y / 2) * cw + x / 2] - 128.0;
      const double r = yy + v / 0.713;
      const double b = yy + u / 0.564;
      const double g = (yy - 0.299 * r - 0.114 * b) / 0.587;
      uint8_t* p = &img.rgb[(static_cast<size_t>(y) * w + x) * 3];
      p[0] = ClampByte(static_cast<int>(std::lround(r)));
      p[1] = ClampByte(static_cast<int>(std::lround(g)));
      p[2] = ClampByte(static_cast<int>(std::lround(b)));
    }
  }
  return img;
}

}  // namespace roq
