#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace roq {

// Converts interleaved samples from one rate to another through a
// Kaiser-windowed sinc low-pass (polyphase), which removes what the new rate
// cannot hold instead of folding it back as aliasing. Returns
// ceil(frames * outRate / inRate) frames.
std::vector<float> Resample(std::span<const float> in, int channels, int inRate, int outRate);

}  // namespace roq
