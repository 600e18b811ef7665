/*
 * Turns dialog units and point sizes into pixels through one rounding helper, whose product is
 * held in 64 bits so that it cannot overflow before the division.
 */
#include "platform/fltk/dialog_units.h"

#include <cstdint>

namespace platform {

int MulDivRound(int a, int b, int c) {
  if (c == 0) return 0;
  int64_t product = static_cast<int64_t>(a) * b;
  int64_t divisor = c;
  if (divisor < 0) {
    product = -product;
    divisor = -divisor;
  }
  const int64_t half = divisor / 2;
  return static_cast<int>((product >= 0 ? product + half : product - half) / divisor);
}

// Dividing by 26 first leaves twice the average, which is then halved with rounding: 286 gives 11,
// then 6.
int AverageCharWidth(int alphabetWidth) { return (alphabetWidth / 26 + 1) / 2; }

int DialogUnitsToPixelsX(int dialogUnits, DialogBaseUnits units) {
  return MulDivRound(dialogUnits, units.x, 4);
}

int DialogUnitsToPixelsY(int dialogUnits, DialogBaseUnits units) {
  return MulDivRound(dialogUnits, units.y, 8);
}

int LineHeightForPoints(int points) { return MulDivRound(points, 13, 8); }

}  // namespace platform
