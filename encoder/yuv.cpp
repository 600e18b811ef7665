#include "encoder/yuv.h"

#include <algorithm>
#include <cmath>

namespace roq {
namespace {

uint8_t ClampByte(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// (k * d + 2^33) >> 34 for a chroma factor k < 2^16 and a sum d of four
// differences (|d| < 2^27), exactly, in 32-bit arithmetic: with d = h * 2^16 + l,
// k * d + 2^33 = 2^16 * (k * h + ((k * l) >> 16) + 2^17) + ((k * l) & 0xffff),
// and the last part, under 2^16, never reaches the next multiple of 2^34. A
// 32-bit build pays for every 64-bit product.
int ScaleChroma(int32_t k, int32_t d) {
  const int32_t high = d >> 16;
  const uint32_t low = uint32_t(d) & 0xffff;
  return (k * high + int32_t((uint32_t(k) * low) >> 16) + (1 << 17)) >> 18;
}

}  // namespace

YuvFrame RgbToYuv(const RgbImage& image) {
  YuvFrame f;
  RgbToYuv(image, f);
  return f;
}

void RgbToYuv(const RgbImage& image, YuvFrame& f) {
  f.width = image.width;
  f.height = image.height;
  const int w = image.width, h = image.height, cw = w / 2, ch = h / 2;
  f.y.resize(static_cast<size_t>(w) * h);
  f.u.resize(static_cast<size_t>(cw) * ch);
  f.v.resize(static_cast<size_t>(cw) * ch);
  // Fixed point with 16 fractional bits; Y = 0.299 R + 0.587 G + 0.114 B. The
  // factors sum to 1 << 16, so Y never leaves 0..255.
  constexpr int kR = 19595, kG = 38470, kB = 7471;
  // U = (B - Y) / 1.772 and V = (R - Y) / 1.402, the exact BT.601 factors
  // (0.564 and 0.713 rounded), summed over four pixels before rounding: the
  // rounded factors shift saturated colours by a level.
  constexpr int kU = 36985, kV = 46745;
  const auto luma = [](const uint8_t* p) { return kR * p[0] + kG * p[1] + kB * p[2]; };  // Y << 16
  for (int cy = 0; cy < ch; ++cy) {
    const uint8_t* top = &image.rgb[static_cast<size_t>(cy) * 2 * w * 3];
    const uint8_t* bottom = top + static_cast<size_t>(w) * 3;
    uint8_t* yTop = &f.y[static_cast<size_t>(cy) * 2 * w];
    uint8_t* yBottom = yTop + w;
    uint8_t* u = &f.u[static_cast<size_t>(cy) * cw];
    uint8_t* v = &f.v[static_cast<size_t>(cy) * cw];
    for (int cx = 0; cx < cw; ++cx, top += 6, bottom += 6) {
      const int a = luma(top), b = luma(top + 3), c = luma(bottom), d = luma(bottom + 3);
      yTop[cx * 2] = uint8_t((a + 32768) >> 16);
      yTop[cx * 2 + 1] = uint8_t((b + 32768) >> 16);
      yBottom[cx * 2] = uint8_t((c + 32768) >> 16);
      yBottom[cx * 2 + 1] = uint8_t((d + 32768) >> 16);
      // B - Y and R - Y summed over the four pixels, with 16 fractional bits
      // (at most 4 * 255 << 16 in size).
      const int sum = a + b + c + d;
      const int du = ((top[2] + top[5] + bottom[2] + bottom[5]) << 16) - sum;
      const int dv = ((top[0] + top[3] + bottom[0] + bottom[3]) << 16) - sum;
      // kU * du is (B - Y) * 0.564 * 4 with 32 fractional bits.
      u[cx] = ClampByte(128 + ScaleChroma(kU, du));
      v[cx] = ClampByte(128 + ScaleChroma(kV, dv));
    }
  }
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
