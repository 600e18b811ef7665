// The main window as a user meets it: its start, the form commands of its
// command table, the About box and the two ways of closing it. Written against
// the platform's names only, so it runs on the real platform as well.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "form/form_state.h"
#include "res/resource.h"
#include "tests/support/form_reading.h"
#include "tests/support/ui_driver.h"
#include "ui/main_window.h"

namespace {

std::string Text(HWND window, int id) { return testing_support::ControlText(window, id); }

class MainWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    uitest::Reset();
    // Both flags are globals and outlive the window, so a value left by one test would reach the
    // next if they were not zeroed before the dialog is created.
    g_soundEnabled = 0;
    g_fieldsFilled = 0;
    window =
        CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_MAIN), nullptr, MainDlgProc, 0);
    ASSERT_NE(window, nullptr);
  }
  void TearDown() override {
    // Closing posts the quit message; taking it here leaves the queue clean for the next test.
    if (IsWindow(window)) {
      // The close tests have destroyed the window and run the loop already. Running it again for
      // them would wait for a quit message that has been taken, which is why both calls stand
      // under the check.
      DestroyWindow(window);
      RunLoop();
    }
  }

  // SendMessageA returns only when the window procedure is done, so a test can check the result on
  // the next line. BN_CLICKED is 0, the same high word a menu command carries, so this serves
  // buttons and menu ids alike.
  void Command(int id) { SendMessageA(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
  LRESULT List(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    return SendDlgItemMessageA(window, IDC_TGALIST, message, wParam, lParam);
  }
  void AddNames(std::initializer_list<const char*> names) {
    for (const char* name : names) List(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
  }
  std::vector<std::string> Names() { return testing_support::ListItems(window, IDC_TGALIST); }
  // The program's own loop: returns the quit message's code.
  static int RunLoop() {
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    return static_cast<int>(msg.wParam);
  }

  HWND window = nullptr;
};

TEST_F(MainWindow, StartsHiddenWithAnEmptyFormAndItsIcon) {
  EXPECT_FALSE(IsWindowVisible(window));
  for (int id : {IDC_ROQDIR, IDC_ROQNAME, IDC_SOUNDFILE}) EXPECT_EQ(Text(window, id), "") << id;
  EXPECT_EQ(List(LB_GETCOUNT), 0);
  EXPECT_EQ(List(LB_GETCURSEL), LB_ERR);
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(window, IDC_SOUNDFILE)));
  EXPECT_EQ(IsDlgButtonChecked(window, IDC_SOUNDCHECK), 0u);
  EXPECT_NE(SendMessageA(window, WM_GETICON, ICON_BIG, 0), 0);
  EXPECT_NE(GetMenu(window), nullptr);
  char caption[64];
  GetWindowTextA(window, caption, sizeof caption);
  EXPECT_STREQ(caption, "Filmwright v1.0 by Tamberlo");
}

TEST_F(MainWindow, SoundCheckBoxTurnsSoundOnAndOffKeepingTheText) {
  SetDlgItemTextA(window, IDC_SOUNDFILE, "music.wav");
  HWND soundFile = GetDlgItem(window, IDC_SOUNDFILE);
  // The command is sent without a click on the box, so its check mark can only come from the
  // handler. Starting from 0, the first command turns sound on and the second, the very same
  // message, turns it off.
  Command(IDC_SOUNDCHECK);
  EXPECT_EQ(IsDlgButtonChecked(window, IDC_SOUNDCHECK), 1u);
  EXPECT_TRUE(IsWindowEnabled(soundFile));
  EXPECT_EQ(g_soundEnabled, 1);
  Command(IDC_SOUNDCHECK);
  EXPECT_EQ(IsDlgButtonChecked(window, IDC_SOUNDCHECK), 0u);
  EXPECT_FALSE(IsWindowEnabled(soundFile));
  EXPECT_EQ(g_soundEnabled, 0);
  EXPECT_EQ(Text(window, IDC_SOUNDFILE), "music.wav");
}

TEST_F(MainWindow, ClearListEmptiesTheListAndNothingElse) {
  Command(IDC_CLEARLIST);  // on an empty list: nothing happens
  EXPECT_EQ(List(LB_GETCOUNT), 0);
  AddNames({"c.tga", "a.tga", "b.tga"});
  SetDlgItemTextA(window, IDC_ROQDIR, "frames");
  Command(IDC_CLEARLIST);
  EXPECT_EQ(List(LB_GETCOUNT), 0);
  EXPECT_EQ(Text(window, IDC_ROQDIR), "frames");
}

TEST_F(MainWindow, RemoveTakesOutTheSelectedFrameOnly) {
  AddNames({"b.tga", "A.tga", "c.tga"});
  ASSERT_EQ(Names(), (std::vector<std::string>{"A.tga", "b.tga", "c.tga"}));
  Command(IDC_REMOVE);  // nothing selected
  EXPECT_EQ(List(LB_GETCOUNT), 3);
  // b.tga was added first but stands at index 1 after sorting, so this selects b.tga.
  ASSERT_EQ(List(LB_SETCURSEL, 1), 1);
  Command(IDC_REMOVE);
  EXPECT_EQ(Names(), (std::vector<std::string>{"A.tga", "c.tga"}));
}

struct CloseCase {
  const char* how;
  UINT message;
  WPARAM wParam;
};

class MainWindowClose : public MainWindow, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(MainWindowClose, EndsTheLoopWithExitCodeZeroWithoutAsking) {
  ShowWindow(window, SW_SHOWNORMAL);
  SetDlgItemTextA(window, IDC_ROQNAME, "intro.roq");
  AddNames({"a.tga"});
  // Posted, not sent: the loop below has to fetch and dispatch the message itself, as it does for
  // a user's close. The name and frame set above give the program something it could have asked
  // about.
  ASSERT_TRUE(PostMessageA(window, GetParam().message, GetParam().wParam, 0));
  EXPECT_EQ(RunLoop(), 0);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_TRUE(uitest::TakeMessageBoxes().empty());
  EXPECT_TRUE(uitest::TakeFileDialogs().empty());
}

INSTANTIATE_TEST_SUITE_P(Ways, MainWindowClose,
                         ::testing::Values(CloseCase{"FileClose", WM_COMMAND, MAKEWPARAM(IDCLOSE, 0)},
                                           CloseCase{"CloseBox", WM_CLOSE, 0}),
                         [](const auto& info) { return std::string(info.param.how); });

class AboutBox : public MainWindow, public ::testing::WithParamInterface<int> {};

TEST_P(AboutBox, OpensModallyAndClosesOnItsButton) {
  // The answer is queued first because the modal dialog opened by the next command keeps that call
  // from returning until it is closed.
  uitest::QueueModalCommand(GetParam());
  Command(IDM_ABOUT);
  EXPECT_EQ(uitest::TakeModalCount(), 1);
  EXPECT_TRUE(IsWindow(window));
  // A modal dialog disables its owner while it is open; the main window has to come back enabled
  // or it would take no input.
  EXPECT_TRUE(IsWindowEnabled(window));
  EXPECT_TRUE(uitest::TakeMessageBoxes().empty());
}

INSTANTIATE_TEST_SUITE_P(Buttons, AboutBox, ::testing::Values(IDCANCEL, IDOK),
                         [](const auto& info) { return info.param == IDOK ? "Ok" : "Cancel"; });

TEST_F(MainWindow, UnknownCommandIdsDoNothing) {
  AddNames({"a.tga", "b.tga"});
  List(LB_SETCURSEL, 0);
  SetDlgItemTextA(window, IDC_ROQDIR, "dir");
  SetDlgItemTextA(window, IDC_ROQNAME, "name");
  // Several of these ids border on real commands: 103 lies just below IDM_ABOUT (104), 127 between
  // IDC_SOUNDCHECK and IDC_CLEARLIST, 130 just above IDC_REMOVE (129) and 155 just above
  // IDM_SAVEPARAM (154). IDOK and IDCANCEL are what Enter and Esc send in a dialog, and must not
  // close this one.
  for (int id : {0, IDOK, IDCANCEL, 3, 103, IDC_TGALIST, IDC_ROQDIR, IDC_SOUNDFILE, 127, 130, 155, 0xFFFF}) {
    Command(id);
    EXPECT_TRUE(IsWindow(window)) << id;
  }
  EXPECT_EQ(Names(), (std::vector<std::string>{"a.tga", "b.tga"}));
  EXPECT_EQ(List(LB_GETCURSEL), 0);
  EXPECT_EQ(Text(window, IDC_ROQDIR), "dir");
  EXPECT_EQ(Text(window, IDC_ROQNAME), "name");
  EXPECT_EQ(IsDlgButtonChecked(window, IDC_SOUNDCHECK), 0u);
  EXPECT_EQ(uitest::TakeModalCount(), 0);
  EXPECT_TRUE(uitest::TakeMessageBoxes().empty());
  EXPECT_TRUE(uitest::TakeFileDialogs().empty());
}

}  // namespace
