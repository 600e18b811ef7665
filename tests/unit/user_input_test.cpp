// Input from a backend becomes the notifications the platform sends.
#include <gtest/gtest.h>

#include "platform/core/window.h"
#include "res/resource.h"
#include "tests/support/hand_dialog.h"

namespace {

// A result of TRUE also rules out WM_QUIT, for which GetMessageA returns 0.
MSG NextMessage() {
  MSG msg{};
  EXPECT_EQ(GetMessageA(&msg, nullptr, 0, 0), TRUE);
  return msg;
}

TEST(UserInput, PlainCheckBoxNotifiesWithoutChangingItsMark) {
  HWND dialog = uitest::MakeFormDialogByHand();
  HWND check = GetDlgItem(dialog, IDC_SOUNDCHECK);
  platform::UserClicked(check);
  EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_SOUNDCHECK), 0u);
  const MSG msg = NextMessage();
  EXPECT_EQ(msg.hwnd, dialog);
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_COMMAND));
  EXPECT_EQ(msg.wParam, MAKEWPARAM(IDC_SOUNDCHECK, BN_CLICKED));
  EXPECT_EQ(msg.lParam, reinterpret_cast<LPARAM>(check));
  // The low four bits of a button's style hold its type, so they are cleared before the new type
  // is set. An automatic check box flips its own mark, hence 1 after this click.
  check->style = (check->style & ~0x0Fu) | BS_AUTOCHECKBOX;
  platform::UserClicked(check);
  EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_SOUNDCHECK), 1u);
  // The automatic box must notify its parent too.
  NextMessage();
  DestroyWindow(dialog);
}

TEST(UserInput, DisabledControlsAndModelessKeysSendNothing) {
  HWND dialog = uitest::MakeFormDialogByHand();
  platform::UserEditedText(GetDlgItem(dialog, IDC_SOUNDFILE), "typed");  // created disabled
  platform::UserPressedKey(dialog, VK_ESCAPE);  // no dialog manager in the program's loop
  platform::UserClosed(dialog);
  // WM_CLOSE coming out first shows that neither the edit nor Escape queued anything ahead of it.
  EXPECT_EQ(NextMessage().message, static_cast<UINT>(WM_CLOSE));
  char text[8];
  // The result is the number of characters copied, so 0 means the typed text never arrived.
  EXPECT_EQ(GetDlgItemTextA(dialog, IDC_SOUNDFILE, text, sizeof text), 0u);
  DestroyWindow(dialog);
}

TEST(HeadlessBackend, WaitingWithNothingQueuedStopsWithAMessage) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  MSG msg;
  EXPECT_DEATH(GetMessageA(&msg, nullptr, 0, 0), "no message is queued");
}

}  // namespace
