#pragma once

namespace roq {

// Weight of one bit against one unit of squared luma error for a quality of
// 1..100: each 10 steps down doubles it. Decisions scale it to their weighted
// error (see kLumaWeight).
double LambdaForQuality(int quality);

}  // namespace roq
