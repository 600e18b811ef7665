#include "encoder/job.h"

#include <gtest/gtest.h>

namespace {

TEST(FramePath, JoinsTheInputDirectoryAndTheName) {
  EXPECT_EQ(roq::FramePath("", "f001.tga"), "f001.tga");
  EXPECT_EQ(roq::FramePath("/data/frames/", "f001.tga"), "/data/frames/f001.tga");
#ifdef _WIN32
  EXPECT_EQ(roq::FramePath("C:\\frames", "f001.tga"), "C:\\frames\\f001.tga");
  EXPECT_EQ(roq::FramePath("C:\\frames\\", "f001.tga"), "C:\\frames\\f001.tga");
  EXPECT_EQ(roq::FramePath("C:/frames/", "f001.tga"), "C:/frames/f001.tga");
#else
  EXPECT_EQ(roq::FramePath("frames", "f001.tga"), "frames/f001.tga");
#endif
}

TEST(PadImage, RepeatsTheLastColumnAndRow) {
  roq::RgbImage in;
  in.width = 2;
  in.height = 2;
  in.rgb = {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4};
  const roq::RgbImage out = roq::PadImage(in, 4, 3);
  ASSERT_EQ(out.width, 4);
  ASSERT_EQ(out.height, 3);
  const int want[3][4] = {{1, 2, 2, 2}, {3, 4, 4, 4}, {3, 4, 4, 4}};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x)
      for (int c = 0; c < 3; ++c) EXPECT_EQ(out.rgb[(y * 4 + x) * 3 + c], want[y][x]) << x << "," << y;
}

}  // namespace
