#pragma once

#include <cstdint>
#include <vector>

namespace roq {

// An 8-bit RGB picture as the frame readers deliver it.
struct RgbImage {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // 3 bytes a pixel (R, G, B), top row first
};

}  // namespace roq
