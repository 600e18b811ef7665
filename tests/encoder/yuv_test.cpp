/*
 * Checks the RGB to YUV conversion against known colours, and checks that converting into a used
 * frame leaves nothing of its old picture behind.
 */
#include "encoder/yuv.h"

#include <gtest/gtest.h>

namespace {

TEST(Yuv, ConvertsWithFullRangeBt601) {
  struct Case {
    uint8_t r, g, b, y, u, v;
  };
  // Red gives luma 0.299 * 255 = 76.2, stored as 76, while its V comes to 255.5 and must stop at
  // 255 instead of wrapping to 0.
  for (const Case& c :
       {Case{255, 255, 255, 255, 128, 128}, Case{0, 0, 0, 0, 128, 128}, Case{255, 0, 0, 76, 85, 255},
        Case{0, 0, 255, 29, 255, 107}, Case{128, 128, 128, 128, 128, 128}}) {
    roq::RgbImage img;
    img.width = img.height = 2;
    img.rgb.resize(12);
    for (int i = 0; i < 12; i += 3) img.rgb[i] = c.r, img.rgb[i + 1] = c.g, img.rgb[i + 2] = c.b;
    const roq::YuvFrame f = roq::RgbToYuv(img);
    EXPECT_EQ(f.y[3], c.y) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    EXPECT_EQ(f.u[0], c.u) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    EXPECT_EQ(f.v[0], c.v) << int(c.r) << "," << int(c.g) << "," << int(c.b);
  }
}

// Into a frame that held a picture of another size: the same as a new frame.
TEST(Yuv, ConvertsIntoAFrameThatHeldAnother) {
  roq::RgbImage img;
  img.width = 6;
  img.height = 4;
  // The products wrap at 256, and as 37 is odd the 72 bytes all differ, so a misplaced sample
  // shows.
  for (int i = 0; i < 6 * 4 * 3; ++i) img.rgb.push_back(static_cast<uint8_t>(i * 37));
  const roq::YuvFrame fresh = roq::RgbToYuv(img);
  // Smaller, equally wide but taller, and larger in both directions.
  for (const int held : {2, 6, 16}) {
    roq::RgbImage other;
    other.width = other.height = held;
    other.rgb.assign(static_cast<size_t>(held) * held * 3, 200);
    roq::YuvFrame f = roq::RgbToYuv(other);
    roq::RgbToYuv(img, f);
    EXPECT_EQ(f.width, 6);
    EXPECT_EQ(f.height, 4);
    EXPECT_EQ(f.y, fresh.y) << held;
    EXPECT_EQ(f.u, fresh.u) << held;
    EXPECT_EQ(f.v, fresh.v) << held;
  }
}

}  // namespace
