// Wrapping the progress window's texts: nothing is ever cut off.
#include <gtest/gtest.h>

#include "encoder/progress_text.h"

namespace {

// The width measure handed to WrapText: one unit a byte, so the widths below are plain byte
// counts.
int Characters(std::string_view text) { return int(text.size()); }

// A space at a break is dropped, while a separator stays at the end of its line: "Encoding C:\"
// fills its 12 exactly, and videos goes to the next line.
TEST(WrapText, BreaksAtSpacesThenAfterSeparatorsThenAnywhere) {
  const struct {
    const char* in;
    int width;
    const char* out;
  } cases[] = {
      {"short", 10, "short"},
      {"one two three four", 9, "one two\nthree\nfour"},
      {"Encoding C:\\videos\\intro\\intro.roq", 12, "Encoding C:\\\nvideos\\\nintro\\\nintro.roq"},
      {"made /home/user/clips/a.roq: 64x48", 12, "made /home/\nuser/clips/\na.roq: 64x48"},
      {"abcdefghijklmnopqrstuvwxyz", 10, "abcdefghij\nklmnopqrst\nuvwxyz"},
      {"Error: x\nWarning: y", 20, "Error: x\nWarning: y"},
      {"", 10, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(roq::WrapText(c.in, c.width, Characters), c.out) << c.in;
}

TEST(WrapText, KeepsEveryCharacterAndNoLineIsTooWide) {
  const std::string text =
      "made /tmp/a_folder_with_a_very_long_name/and_a_subfolder_without_spaces_at_all/out.roq: "
      "480x352, 120 frames\nWarning: frames of 50x30 are not a multiple of 16 in size";
  for (int width : {1, 7, 16, 40}) {
    const std::string wrapped = roq::WrapText(text, width, Characters);
    std::string joined, line;
    // The added newline closes the last line, so it is measured and joined as well.
    for (char c : wrapped + "\n") {
      if (c != '\n') {
        line += c;
        continue;
      }
      EXPECT_LE(int(line.size()), width) << line;
      joined += line;
      line.clear();
    }
    std::string expected;
    for (char c : text) {
      if (c != ' ' && c != '\n') expected += c;
    }
    // Spaces are left out on both sides, since a break may swallow one, and so are the newlines.
    std::erase(joined, ' ');
    EXPECT_EQ(joined, expected) << width;
  }
}

}  // namespace
