#pragma once

namespace roq {

// Weight of one bit against squared error (summed over Y, U and V at full
// size) for a quality of 1..100: each 10 steps down doubles it.
double LambdaForQuality(int quality);

}  // namespace roq
