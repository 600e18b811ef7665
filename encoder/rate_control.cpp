/*
 * Clamps quality, then maps it exponentially to a weight.
 */
#include "encoder/rate_control.h"

#include <algorithm>
#include <cmath>

namespace roq {

double LambdaForQuality(int quality) {
  const int q = std::clamp(quality, 1, 100);
  // Quality 100 gives 0.25, 80 gives 1.
  return 0.25 * std::exp2((100 - q) / 10.0);
}

}  // namespace roq
