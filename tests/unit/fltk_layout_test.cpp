// The pure conversions of the X11 display backend: dialog units to pixels as
// the platform computes them, and the file dialogs' filters in FLTK's form.
#include <gtest/gtest.h>

#include <string>

#include "platform/fltk/dialog_units.h"
#include "platform/fltk/file_filter.h"

namespace {

using platform::DialogBaseUnits;

TEST(DialogUnits, MainWindowTemplateIsSizedFromTheFontsBaseUnits) {
  // 8-point MS Sans Serif at 96 dpi: 6 by 13 pixels.
  const DialogBaseUnits units{6, 13};
  EXPECT_EQ(platform::DialogUnitsToPixelsX(383, units), 575);  // 574.5 rounds up
  EXPECT_EQ(platform::DialogUnitsToPixelsY(265, units), 431);  // 430.6
  EXPECT_EQ(platform::DialogUnitsToPixelsY(238, units), 387);
  EXPECT_EQ(platform::DialogUnitsToPixelsX(0, units), 0);
  EXPECT_EQ(platform::DialogUnitsToPixelsX(-4, units), -6);
}

TEST(DialogUnits, MulDivRoundsHalvesAwayFromZero) {
  struct Case {
    int a, b, c, expected;
  };
  const Case cases[] = {{5, 1, 2, 3},   {-5, 1, 2, -3}, {5, -1, 2, -3},
                        {5, 1, -2, -3}, {7, 3, 4, 5},   {1, 1, 0, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(platform::MulDivRound(c.a, c.b, c.c), c.expected) << c.a << "*" << c.b << "/" << c.c;
}

TEST(DialogUnits, AverageWidthIsTheAlphabetsWidthOverFiftyTwoRounded) {
  EXPECT_EQ(platform::AverageCharWidth(312), 6);  // exactly 6
  EXPECT_EQ(platform::AverageCharWidth(322), 6);  // 6.19
  EXPECT_EQ(platform::AverageCharWidth(338), 7);  // 6.5 rounds up
  EXPECT_EQ(platform::AverageCharWidth(359), 7);  // 6.90
}

TEST(DialogUnits, EightPointsGiveThePlatformsThirteenPixelLine) {
  EXPECT_EQ(platform::LineHeightForPoints(8), 13);
}

TEST(FileFilter, ConvertsThePlatformsPairsToFltkLines) {
  struct Case {
    std::string win32;  // with its zeros, and the final empty string
    std::string fltk;
  };
  const Case cases[] = {
      {std::string("TGA Files (*.tga)\0*.tga\0\0", 25), "TGA Files \t*.tga"},
      {std::string("Param Files (*.param)\0*.param\0\0", 31), "Param Files \t*.param"},
      {std::string("Images\0*.png;*.jpg\0All Files (*.*)\0*.*\0\0", 40),
       "Images\t*.{png,jpg}\nAll Files \t*"},
      {std::string("Mixed (a*;*.b)\0a*;*.b\0\0", 24), "Mixed \t{a*,*.b}"},
      {std::string("Odd name\0*.x\0\0", 14), "Odd name\t*.x"},
      {std::string("\0\0", 2), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::FltkFilterFromWin32(c.win32.data()), c.fltk) << c.fltk;
  EXPECT_EQ(platform::FltkFilterFromWin32(nullptr), "");
}

TEST(FileFilter, ADescriptionWithoutPatternsEndsTheList) {
  const std::string filter("Broken\0\0", 8);
  EXPECT_EQ(platform::FltkFilterFromWin32(filter.data()), "Broken\t*");
}

}  // namespace
