// Dialog units to pixels, computed the way the platform's dialog manager does
// it from the dialog font's average character size.
#pragma once

namespace platform {

// One horizontal dialog unit is a quarter of the average character width,
// one vertical unit an eighth of the character height.
struct DialogBaseUnits {
  int x = 0;  // average character width in pixels
  int y = 0;  // character height in pixels
};

// a * b / c rounded to the nearest integer, halves away from zero; 0 when c is 0.
int MulDivRound(int a, int b, int c);

// The platform's average width: the extent of the 52 letters A-Z and a-z,
// divided by 52 and rounded.
int AverageCharWidth(int alphabetWidth);

int DialogUnitsToPixelsX(int dialogUnits, DialogBaseUnits units);
int DialogUnitsToPixelsY(int dialogUnits, DialogBaseUnits units);

// The pixel height of a font of the given point size at 96 dots per inch,
// with the line spacing the platform gives its dialog fonts (13 pixels for 8 points).
int LineHeightForPoints(int points);

}  // namespace platform
