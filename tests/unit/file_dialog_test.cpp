// File dialog results in the platform's shapes, and the headless answers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/core/file_dialog.h"
#include "platform/win32_api.h"
#include "tests/support/ui_driver.h"

namespace {

// Checks how chosen paths are written back into an OPENFILENAMEA, first by calling the platform
// functions directly, then through GetSaveFileNameA and GetOpenFileNameA with queued answers. The
// cases build their struct with this helper, which zeroes the fields it does not set and keeps
// only a pointer to the caller's buffer, so the buffer must stay alive while the struct is used.
// Queued answers and recorded dialogs and message boxes are shared state, so the headless tests
// begin with uitest::Reset and take the records after their calls.
OPENFILENAMEA Dialog(char* buffer, DWORD capacity, DWORD flags) {
  OPENFILENAMEA ofn{};
  ofn.lStructSize = OPENFILENAME_SIZE_VERSION_400A;
  ofn.lpstrFile = buffer;
  ofn.nMaxFile = capacity;
  ofn.Flags = flags;
  return ofn;
}

constexpr DWORD kMulti = OFN_EXPLORER | OFN_ALLOWMULTISELECT;

TEST(StoreFileDialogResult, OneFileIsItsFullPathWithOffsets) {
  char buffer[64];
  // Leaves no zero in the buffer, so the string comparison passes only if the call writes the
  // terminator itself.
  std::memset(buffer, 'x', sizeof buffer);
  OPENFILENAMEA ofn = Dialog(buffer, sizeof buffer, kMulti);
  DWORD error = 1;
  ASSERT_TRUE(platform::StoreFileDialogResult(&ofn, {"/frames/a.tga"}, &error));
  EXPECT_EQ(error, 0u);
  EXPECT_STREQ(buffer, "/frames/a.tga");
  // Offsets count from the start of the buffer: "/frames/" takes 8 characters, and the extension
  // begins after "a." at 8 + 2 = 10.
  EXPECT_EQ(ofn.nFileOffset, 8);
  EXPECT_EQ(ofn.nFileExtension, 10);
}

TEST(StoreFileDialogResult, SeveralFilesAreDirectoryThenBareNames) {
  char buffer[64];
  OPENFILENAMEA ofn = Dialog(buffer, sizeof buffer, kMulti);
  DWORD error = 1;
  ASSERT_TRUE(platform::StoreFileDialogResult(&ofn, {"/frames/b.tga", "/frames/a.tga"}, &error));
  const char expected[] = "/frames\0b.tga\0a.tga\0";
  // Both strings are built with an explicit length so that the zeros inside are compared too. The
  // literal's own terminator is the second zero, the one that ends the list.
  EXPECT_EQ(std::string(buffer, sizeof expected), std::string(expected, sizeof expected));
  EXPECT_EQ(ofn.nFileOffset, 8);
}

struct TooSmallCase {
  std::vector<std::string> paths;
  DWORD capacity;
  WORD required;
};

TEST(StoreFileDialogResult, TooSmallBufferFailsAndHoldsTheRequiredSize) {
  // Each capacity is one byte short. One path needs 13 characters and a zero; two need "/f",
  // "a.tga" and "b.tga" with a zero after each, plus the final zero: 3 + 6 + 6 + 1 = 16.
  for (const TooSmallCase& c :
       {TooSmallCase{{"/frames/a.tga"}, 13, 14}, TooSmallCase{{"/f/a.tga", "/f/b.tga"}, 15, 16}}) {
    char buffer[32] = {};
    OPENFILENAMEA ofn = Dialog(buffer, c.capacity, kMulti);
    DWORD error = 0;
    EXPECT_FALSE(platform::StoreFileDialogResult(&ofn, c.paths, &error));
    EXPECT_EQ(error, static_cast<DWORD>(FNERR_BUFFERTOOSMALL));
    // The required size comes back in the buffer's first two bytes, copied out because a char
    // array need not be aligned for a WORD.
    WORD required;
    std::memcpy(&required, buffer, sizeof required);
    EXPECT_EQ(required, c.required);
  }
  // The exact fit succeeds.
  char buffer[14];
  OPENFILENAMEA ofn = Dialog(buffer, sizeof buffer, 0);
  DWORD error = 0;
  EXPECT_TRUE(platform::StoreFileDialogResult(&ofn, {"/frames/a.tga"}, &error));
}

TEST(ApplyDefaultExtension, AddsTheExtensionOnlyToNamesWithout) {
  struct Case {
    const char* typed;
    const char* defExt;
    const char* result;
  };
  for (const Case& c :
       {Case{"/jobs/job", "param", "/jobs/job.param"}, Case{"/jobs/job.txt", "param", "/jobs/job.txt"},
        Case{"/jobs.d/job", "param", "/jobs.d/job.param"}, Case{"/jobs/job", nullptr, "/jobs/job"},
        Case{"/jobs/job", "", "/jobs/job"}})
    EXPECT_EQ(platform::ApplyDefaultExtension(c.typed, c.defExt), c.result) << c.typed;
}

TEST(HeadlessFileDialog, AnswersAsQueuedAndRecordsTheSettings) {
  uitest::Reset();
  char buffer[260] = "";
  OPENFILENAMEA ofn = Dialog(buffer, sizeof buffer, 0x80806);
  ofn.lpstrFilter = "Param Files (*.param)\0*.param\0";
  ofn.lpstrDefExt = "param";
  // Answers are used in the order queued: this one cancels, which returns FALSE with an extended
  // error of 0, and the next one picks a file.
  uitest::QueueFileAnswer({true, {}});
  uitest::QueueFileAnswer({false, {"/jobs/job"}});
  EXPECT_EQ(GetSaveFileNameA(&ofn), FALSE);
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  EXPECT_NE(GetSaveFileNameA(&ofn), FALSE);
  EXPECT_STREQ(buffer, "/jobs/job.param");
  const std::vector<uitest::FileDialogSeen> seen = uitest::TakeFileDialogs();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_TRUE(seen[1].save);
  EXPECT_EQ(seen[1].flags, 0x80806u);
  // The zero between description and pattern is recorded as a bar.
  EXPECT_EQ(seen[1].filter, "Param Files (*.param)|*.param");
  EXPECT_EQ(seen[1].defExt, "param");
  EXPECT_EQ(seen[1].maxFile, 260u);

  uitest::QueueFileAnswer({false, {"/a/very/long/path/of/frames/frame0001.tga"}});
  OPENFILENAMEA small = Dialog(buffer, 16, 0);
  EXPECT_EQ(GetOpenFileNameA(&small), FALSE);
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(FNERR_BUFFERTOOSMALL));
  OPENFILENAMEA wrongSize = Dialog(buffer, sizeof buffer, 0);
  wrongSize.lStructSize = 12;
  EXPECT_EQ(GetOpenFileNameA(&wrongSize), FALSE);
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_STRUCTSIZE));
}

TEST(HeadlessMessageBox, IsRecordedAndAnsweredOk) {
  uitest::Reset();
  EXPECT_EQ(MessageBoxA(nullptr, "Load of x failed", "Error", MB_ICONWARNING), IDOK);
  EXPECT_EQ(MessageBoxA(nullptr, nullptr, nullptr, MB_OK), IDOK);
  const std::vector<uitest::MessageBoxSeen> boxes = uitest::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, "Load of x failed");
  EXPECT_EQ(boxes[0].caption, "Error");
  EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_ICONWARNING));
  EXPECT_EQ(boxes[1].caption, "Error");  // the platform's caption when none is given
  // Taking the boxes also empties the record.
  EXPECT_TRUE(uitest::TakeMessageBoxes().empty());
}

}  // namespace
