// A program whose embedded resources are malformed: the reader says what is
// wrong, and the program ends with its "Window Creation Failed!" box instead
// of crashing. This executable carries its own, cut-off copy of the resources.
#include <gtest/gtest.h>

#include <string>

#include "platform/core/resources.h"
#include "tests/support/ui_driver.h"
#include "ui/main_window.h"

// The empty first entry, then a dialog entry whose header ends after its type.
extern "C" const unsigned char fw_embedded_res[] = {
    0x00, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0xff, 0xff, 0x00, 0x00, 0xff, 0xff, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0xff, 0xff, 0x05, 0x00};
extern "C" const unsigned long fw_embedded_res_size = sizeof fw_embedded_res;

namespace {

TEST(MalformedEmbeddedResources, AreReportedWithWhatIsWrong) {
  std::string error;
  EXPECT_EQ(platform::ProgramResources(&error), nullptr);
  EXPECT_NE(error.find("embedded resources"), std::string::npos) << error;
  EXPECT_NE(error.find("runs past the end"), std::string::npos) << error;
}

TEST(MalformedEmbeddedResources, EndTheProgramWithTheWindowCreationBox) {
  uitest::Reset();
  EXPECT_EQ(WinMain(GetModuleHandleA(nullptr), nullptr, nullptr, SW_SHOWNORMAL), 0);
  const std::vector<uitest::MessageBoxSeen> boxes = uitest::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].owner, nullptr);
  EXPECT_EQ(boxes[0].text, "Window Creation Failed!");
  EXPECT_EQ(boxes[0].caption, "Error!");
  EXPECT_EQ(boxes[0].type, 0x1030u);
}

}  // namespace
