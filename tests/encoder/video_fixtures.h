/*
 * Paints each pixel of a synthetic RGB frame from the scene, the size and the frame number alone,
 * so a test gets the same clip on every run without input files.
 */
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "encoder/image.h"

namespace roq_test {

enum class Scene { kGradient, kShapes, kNoise };

// Frame t of a small synthetic clip: a drifting gradient, coloured shapes
// moving over it, or fresh noise in every frame.
inline roq::RgbImage MakeFrame(Scene scene, int width, int height, int t) {
  roq::RgbImage img;
  img.width = width;
  img.height = height;
  img.rgb.resize(static_cast<size_t>(width) * height * 3);
  // Seeding from t gives each frame its own noise that still repeats from run to run; the unsigned
  // arithmetic may wrap.
  uint32_t seed = 12345u + static_cast<uint32_t>(t) * 7919u;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &img.rgb[(static_cast<size_t>(y) * width + x) * 3];
      if (scene == Scene::kNoise) {
        for (int c = 0; c < 3; ++c) {
          seed = seed * 1664525u + 1013904223u;
          p[c] = static_cast<uint8_t>(seed >> 24);
        }
        continue;
      }
      p[0] = static_cast<uint8_t>((x * 255) / width);
      // Wraps past 255: with height 64, y 60 and t 4, 68 * 255 / 64 is 270, stored as 14.
      p[1] = static_cast<uint8_t>(((y + 2 * t) * 255 / height) & 0xFF);
      p[2] = static_cast<uint8_t>(128 + (x - y) / 4);
      if (scene == Scene::kShapes) {
        const int cx = 10 + 3 * t, cy = height / 2 + t;
        if ((x - cx) * (x - cx) + (y - cy) * (y - cy) < 100) p[0] = 250, p[1] = 40, p[2] = 30;
        // Moves 2 pixels left per frame and covers the disc where they meet.
        if (x > width - 30 - 2 * t && x < width - 10 - 2 * t && y > 6 && y < 24)
          p[0] = 20, p[1] = 200, p[2] = 240;
      }
    }
  }
  return img;
}

}  // namespace roq_test
