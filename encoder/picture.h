#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace roq {

// A frame as a player holds it: Y, U and V at full size. Chroma comes from the
// codebook one value per 2x2 pixels, but motion copies move it by single pixels.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> plane[3];  // Y, U, V; width * height each, top row first

  void Resize(int w, int h) {
    width = w;
    height = h;
    for (auto& p : plane) p.assign(static_cast<size_t>(w) * h, 0);
  }
};

}  // namespace roq
