// The Windows test driver against the system's own dialogs, called directly:
// if it reads or answers them wrongly, every behaviour test built on it would
// be wrong in the same way.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/win32_api.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui_driver.h"
#include "tests/support/wine.h"

namespace {

using testing_support::TempDir;

// Gives each test a clean driver and a real window to own its dialogs. The window is never shown;
// it is there so that tests can compare owner handles, and because the driver takes one of the
// program's own dialogs for modal only if it has a disabled owner.
class UiDriverWin32 : public ::testing::Test {
 protected:
  void SetUp() override {
    uitest::Reset();
    owner_ = CreateWindowExA(0, "STATIC", "owner", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr,
                             GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(owner_, nullptr);
  }
  void TearDown() override { DestroyWindow(owner_); }

  HWND owner_ = nullptr;
};

// The zero-separated result of a file dialog, split at its zeros.
std::vector<std::string> SplitResult(const char* buffer) {
  std::vector<std::string> parts;
  // An empty string ends the list, so "dir", "b.tga", "a.tga" and a final extra zero give three
  // parts. A single full path gives one part, and an empty buffer none.
  for (const char* p = buffer; *p; p += std::strlen(p) + 1) parts.emplace_back(p);
  return parts;
}

// The result keeps the pointers it is given, so buffer, filter and defExt must outlive the dialog
// call. Fields not set here stay zero.
OPENFILENAMEA OpenDialogSettings(HWND owner, char* buffer, DWORD size, DWORD flags, const char* filter,
                                 const char* defExt) {
  OPENFILENAMEA ofn{};
  ofn.lStructSize = 76;
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = filter;
  ofn.lpstrFile = buffer;
  ofn.nMaxFile = size;
  ofn.lpstrDefExt = defExt;
  ofn.Flags = flags;
  return ofn;
}

// The written zero after the pattern and the literal's own final zero together make the double
// zero that ends a filter list.
constexpr char kTgaFilter[] = "TGA Files (*.tga)\0*.tga\0";
constexpr char kParamFilter[] = "Param Files (*.param)\0*.param\0";
// With OFN_EXPLORER a multiple selection comes back separated by zeros, which is the form
// SplitResult reads.
constexpr DWORD kAddTgaFlags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_ALLOWMULTISELECT | OFN_HIDEREADONLY;
// OFN_OVERWRITEPROMPT raises the question that the test of saving over an existing file waits for.
constexpr DWORD kSaveFlags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;

// The style passed to MessageBoxA and the type the driver must report for it.
struct IconCase {
  UINT style;
  UINT seen;
};

class MessageBoxIcon : public UiDriverWin32, public ::testing::WithParamInterface<IconCase> {};

TEST_P(MessageBoxIcon, BoxIsAnsweredWithOkAndItsTextCaptionOwnerAndIconAreRecorded) {
  const IconCase c = GetParam();
  // The call blocks in the box's own message loop, where the driver's timer fires and presses the
  // button. No answer has to be queued for a message box.
  EXPECT_EQ(MessageBoxA(owner_, "Load of C:\\x.tga failed", "Error", c.style), IDOK);
  const auto boxes = uitest::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].owner, owner_);
  EXPECT_EQ(boxes[0].text, "Load of C:\\x.tga failed");
  EXPECT_EQ(boxes[0].caption, "Error");
  EXPECT_EQ(boxes[0].type, c.seen);
  // The first call took the records, so a second one finds nothing.
  EXPECT_TRUE(uitest::TakeMessageBoxes().empty());
}

// MB_ICONEXCLAMATION and MB_ICONHAND are other names for the warning and error values. MB_OK alone
// shows no icon, which the driver reports as 0.
INSTANTIATE_TEST_SUITE_P(Icons, MessageBoxIcon,
                         ::testing::Values(IconCase{MB_ICONWARNING, MB_ICONWARNING},
                                           IconCase{MB_ICONEXCLAMATION, MB_ICONWARNING},
                                           IconCase{MB_ICONERROR, MB_ICONERROR},
                                           IconCase{MB_ICONHAND, MB_ICONERROR}, IconCase{MB_OK, 0u}));

TEST_F(UiDriverWin32, SystemModalBoxWithoutOwnerIsRecordedWithoutOwner) {
  EXPECT_EQ(MessageBoxA(nullptr, "Window Creation Failed!", "Error!", MB_ICONEXCLAMATION | MB_SYSTEMMODAL),
            IDOK);
  const auto boxes = uitest::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].owner, nullptr);
  EXPECT_EQ(boxes[0].caption, "Error!");
  // The driver works the type out from the icon it sees, so MB_SYSTEMMODAL is not part of it.
  EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_ICONWARNING));
}

TEST_F(UiDriverWin32, OpenDialogReturnsTheOneTypedPathAndShowsItsFilter) {
  TempDir dir;
  const std::string frame = dir.Write("a.tga", "x");
  uitest::QueueFileAnswer({false, {frame}});
  // Static keeps these 65532 bytes off the stack.
  static char buffer[0xFFFC];
  // The dialog reads the buffer as its initial file name, so it must start as an empty string.
  buffer[0] = '\0';
  OPENFILENAMEA ofn = OpenDialogSettings(owner_, buffer, sizeof buffer, kAddTgaFlags, kTgaFilter, "tga");
  ASSERT_NE(GetOpenFileNameA(&ofn), 0) << CommDlgExtendedError();
  EXPECT_EQ(SplitResult(buffer), std::vector<std::string>{frame});
  const auto seen = uitest::TakeFileDialogs();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_FALSE(seen[0].save);
  EXPECT_EQ(seen[0].owner, owner_);
  EXPECT_EQ(seen[0].filter, "TGA Files (*.tga)");
  // A complaint from the dialog would have been answered and recorded as a message box.
  EXPECT_TRUE(uitest::TakeMessageBoxes().empty());
}

TEST_F(UiDriverWin32, OpenDialogReturnsSeveralPathsAsDirectoryAndNamesInTheOrderGiven) {
  TempDir dir;
  const std::string b = dir.Write("b.tga", "x");
  const std::string a = dir.Write("a.tga", "x");
  const std::string c = dir.Write("c d.tga", "x");
  // For several paths the driver first types their directory, then the quoted names. The order b,
  // a shows that nothing sorts them, and the space in "c d.tga" shows that the quotes work.
  uitest::QueueFileAnswer({false, {b, a, c}});
  static char buffer[0xFFFC];
  buffer[0] = '\0';
  OPENFILENAMEA ofn = OpenDialogSettings(owner_, buffer, sizeof buffer, kAddTgaFlags, kTgaFilter, "tga");
  ASSERT_NE(GetOpenFileNameA(&ofn), 0) << CommDlgExtendedError();
  const std::vector<std::string> expected{std::filesystem::path(dir.path()).make_preferred().string(),
                                          "b.tga", "a.tga", "c d.tga"};
  EXPECT_EQ(SplitResult(buffer), expected);
  EXPECT_EQ(uitest::TakeFileDialogs().size(), 1u);
}

// Long names keep the folder small enough to be listed quickly.
TEST_F(UiDriverWin32, SelectionTooLargeForTheBufferFailsWithBufferTooSmall) {
  TempDir dir;
  std::vector<std::string> frames;
  // Each name has 205 to 207 characters and a zero after it: 10 * 206 + 90 * 207 + 220 * 208 =
  // 66450 bytes, more than the buffer's 65532 even without the directory.
  for (int i = 0; i < 320; ++i)
    frames.push_back(dir.Write(std::string(200, 'f') + std::to_string(i) + ".tga", "x"));
  uitest::QueueFileAnswer({false, frames});
  static char buffer[0xFFFC];
  buffer[0] = '\0';
  OPENFILENAMEA ofn = OpenDialogSettings(owner_, buffer, sizeof buffer, kAddTgaFlags, kTgaFilter, "tga");
  const BOOL chosen = GetOpenFileNameA(&ofn);
  // Read straight after the dialog call, because it reports on the most recent common dialog.
  const DWORD error = CommDlgExtendedError();
  EXPECT_EQ(uitest::TakeFileDialogs().size(), 1u);
  if (uitest::RunningUnderWine()) {
    // Wine 8 returns success with the names cut off at the end of the buffer.
    size_t end = 0;
    while (end + 1 < sizeof buffer && (buffer[end] != '\0' || buffer[end + 1] != '\0')) ++end;
    GTEST_SKIP() << "Wine returns " << chosen << " with error " << error
                 << " for a selection larger than the buffer; the result "
                 << (end + 1 < sizeof buffer ? "ends" : "does not end") << " with an empty string inside it";
  }
  EXPECT_EQ(chosen, 0);
  EXPECT_EQ(error, static_cast<DWORD>(FNERR_BUFFERTOOSMALL));
}

TEST_F(UiDriverWin32, CancelledOpenDialogReturnsZeroWithoutError) {
  uitest::QueueFileAnswer({true, {}});
  char buffer[260] = "";
  OPENFILENAMEA ofn =
      OpenDialogSettings(owner_, buffer, sizeof buffer, OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY,
                         kParamFilter, "param");
  EXPECT_EQ(GetOpenFileNameA(&ofn), 0);
  // The dialog returns 0 for a cancel and for a failure alike; only the error code 0 tells that it
  // was a cancel.
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  EXPECT_EQ(uitest::TakeFileDialogs().size(), 1u);
}

TEST_F(UiDriverWin32, SaveDialogAddsTheDefaultExtensionToATypedName) {
  TempDir dir;
  // The typed name has no extension and job.param does not exist yet, so the dialog adds the
  // extension and has no reason to ask about replacing.
  uitest::QueueFileAnswer({false, {dir.File("job")}});
  char buffer[260] = "";
  OPENFILENAMEA ofn = OpenDialogSettings(owner_, buffer, sizeof buffer, kSaveFlags, kParamFilter, "param");
  ASSERT_NE(GetSaveFileNameA(&ofn), 0) << CommDlgExtendedError();
  EXPECT_STREQ(buffer, dir.File("job.param").c_str());
  const auto seen = uitest::TakeFileDialogs();
  ASSERT_EQ(seen.size(), 1u);
  // The driver recognises a save dialog by a button or title that starts with "Save", so this
  // needs an English dialog.
  EXPECT_TRUE(seen[0].save);
  EXPECT_EQ(seen[0].filter, "Param Files (*.param)");
  EXPECT_TRUE(uitest::TakeMessageBoxes().empty());
}

TEST_F(UiDriverWin32, SaveOverAnExistingFileIsConfirmedAtTheDialogsQuestion) {
  TempDir dir;
  const std::string job = dir.Write("job.param", "old");
  // One queued answer is enough: it serves the file dialog, and the question that follows is a
  // message box, for which the driver presses the default button.
  uitest::QueueFileAnswer({false, {job}});
  char buffer[260] = "";
  OPENFILENAMEA ofn = OpenDialogSettings(owner_, buffer, sizeof buffer, kSaveFlags, kParamFilter, "param");
  ASSERT_NE(GetSaveFileNameA(&ofn), 0) << CommDlgExtendedError();
  EXPECT_STREQ(buffer, job.c_str());
  // The question belongs to the dialog, not to the program that opened it.
  const auto boxes = uitest::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].owner, owner_);
}

// A modal dialog from an in-memory template of the test's own module, like the
// program's About box: one button, IDCANCEL.
INT_PTR CALLBACK EndOnCommand(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) return TRUE;
  // Other ids are ignored and leave the dialog open, which the test with the id 999 relies on. The
  // id given to EndDialog becomes the return value of ShowSmallModal.
  if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
    EndDialog(dialog, LOWORD(wParam));
    return TRUE;
  }
  return FALSE;
}

// Windows reads this memory as one dialog template followed by one item, so the order, sizes and
// alignment of the fields are the format itself.
struct alignas(4) SmallTemplate {
  DLGTEMPLATE dialog;
  // Zero for both means no menu and the standard dialog class, whose name "#32770" the driver
  // looks for.
  WORD menu = 0, windowClass = 0;
  wchar_t title[6] = L"About";
  // An item must start on a 4-byte boundary: the header takes 18 bytes, the two words 4 and the
  // title 12, which ends at 34, so the button starts at 36.
  alignas(4) DLGITEMTEMPLATE button;
  // 0xFFFF says that a predefined class number follows instead of a name; 0x0080 is the button
  // class.
  WORD buttonClass[2] = {0xFFFF, 0x0080};
  wchar_t buttonText[3] = L"OK";
  WORD creationData = 0;
};

INT_PTR ShowSmallModal(HWND owner) {
  SmallTemplate t{};
  // Without DS_SETFONT no font data is expected after the title; adding that style would need more
  // fields there.
  t.dialog.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME;
  // Must match the number of items that follow the header.
  t.dialog.cdit = 1;
  t.dialog.cx = 100;
  t.dialog.cy = 60;
  t.button.style = WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON;
  t.button.x = 30;
  t.button.y = 40;
  t.button.cx = 40;
  t.button.cy = 14;
  t.button.id = IDCANCEL;
  // The module handle is how the driver tells the program's own dialogs from system ones. The call
  // returns only after the dialog has closed, so the local template lives long enough.
  return DialogBoxIndirectParamA(GetModuleHandleA(nullptr), &t.dialog, owner, EndOnCommand, 0);
}

TEST_F(UiDriverWin32, OwnModalDialogReceivesTheQueuedCommandsInTurnAndIsCounted) {
  uitest::QueueModalCommand(IDOK);
  uitest::QueueModalCommand(IDCANCEL);
  // Two different ids show that the queue is served from the front.
  EXPECT_EQ(ShowSmallModal(owner_), IDOK);
  EXPECT_EQ(ShowSmallModal(owner_), IDCANCEL);
  EXPECT_EQ(uitest::TakeModalCount(), 2);
  EXPECT_EQ(uitest::TakeModalCount(), 0);
  EXPECT_TRUE(uitest::TakeMessageBoxes().empty());
}

TEST_F(UiDriverWin32, DialogThatIgnoresItsAnswerIsCancelledInsteadOfHangingTheTest) {
  // No branch of EndOnCommand accepts 999, so the dialog stays open until the driver cancels it
  // after more than 5000 ms; the test takes that long.
  uitest::QueueModalCommand(999);
  EXPECT_EQ(ShowSmallModal(owner_), IDCANCEL);
  // The late cancel goes to the same dialog, so it is counted once.
  EXPECT_EQ(uitest::TakeModalCount(), 1);
}

TEST_F(UiDriverWin32, ResetForgetsQueuedAnswersAndWhatWasSeen) {
  // If this survived Reset, the dialog at the end would return IDOK instead of IDCANCEL.
  uitest::QueueModalCommand(IDOK);
  MessageBoxA(owner_, "seen", "Error", MB_ICONWARNING);
  uitest::Reset();
  EXPECT_TRUE(uitest::TakeMessageBoxes().empty());
  // With no command queued the dialog is cancelled rather than left open.
  EXPECT_EQ(ShowSmallModal(owner_), IDCANCEL);
}

}  // namespace
