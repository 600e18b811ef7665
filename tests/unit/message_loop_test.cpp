// The message queue, window lifetime and dialogs from the program's templates.
#include <gtest/gtest.h>

#include <vector>

#include "platform/win32_api.h"
#include "res/resource.h"
#include "tests/support/hand_dialog.h"
#include "tests/support/ui_driver.h"

namespace {

// Checks the message queue, window creation and destruction, and modal dialogs through dialog
// procedures that record or react to what they receive. RecordingProc appends to g_received, which
// the tests that compare it clear after creating the dialog, so that creation messages do not
// count. EndsOnFirstPostProc reads g_ownerDuringModal and reports through g_ownerWasEnabled, so
// both are set before that dialog runs. The queue is shared between tests, and a test that posts a
// quit message also drains it.
HINSTANCE Module() { return GetModuleHandleA(nullptr); }

std::vector<UINT> g_received;
HWND g_ownerDuringModal = nullptr;
// Starts as true so that a procedure that never ran cannot pass for a disabled owner.
bool g_ownerWasEnabled = true;

INT_PTR CALLBACK RecordingProc(HWND, UINT message, WPARAM, LPARAM) {
  g_received.push_back(message);
  // Zero marks the message as not handled and leaves it to the dialog's default handling.
  return 0;
}

// Ends itself with 42 once its first posted message arrives.
INT_PTR CALLBACK EndsOnFirstPostProc(HWND dialog, UINT message, WPARAM, LPARAM) {
  if (message == WM_INITDIALOG) {
    // Posted rather than sent, so it is handled by the modal loop, when the owner is already
    // disabled.
    PostMessageA(dialog, WM_USER, 0, 0);
    return 1;
  }
  if (message == WM_USER) {
    // Must be read before EndDialog, since the owner is enabled again when the dialog ends.
    g_ownerWasEnabled = IsWindowEnabled(g_ownerDuringModal) != FALSE;
    EndDialog(dialog, 42);
    return 1;
  }
  return 0;
}

// Leaves WM_CLOSE to the dialog's default handling and ends on IDCANCEL.
INT_PTR CALLBACK ClosesItselfProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) {
    PostMessageA(dialog, WM_CLOSE, 0, 0);
    return 1;
  }
  if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) {
    EndDialog(dialog, IDCANCEL);
    return 1;
  }
  return 0;
}

// Returns the exit code carried by the quit message, for which GetMessageA returns 0. Without a
// quit message pending or still to come, the loop would wait forever.
int DrainToQuit() {
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
  return static_cast<int>(msg.wParam);
}

TEST(MessageQueue, PostedMessagesComeBeforeTheQuitMessage) {
  HWND dialog = CreateDialogParamA(Module(), MAKEINTRESOURCEA(IDD_ABOUT), nullptr, RecordingProc, 0);
  ASSERT_NE(dialog, nullptr);
  g_received.clear();
  // Posted first on purpose: the quit message is held back until the queue has no other posted
  // messages.
  PostQuitMessage(3);
  ASSERT_TRUE(PostMessageA(dialog, WM_USER, 0, 0));
  ASSERT_TRUE(PostMessageA(dialog, WM_USER + 1, 0, 0));
  MSG msg;
  EXPECT_EQ(GetMessageA(&msg, nullptr, 0, 0), TRUE);
  EXPECT_EQ(msg.hwnd, dialog);
  DispatchMessageA(&msg);
  EXPECT_EQ(DrainToQuit(), 3);
  EXPECT_EQ(g_received, (std::vector<UINT>{WM_USER, WM_USER + 1}));
  DestroyWindow(dialog);
}

TEST(WindowLifetime, DestroyWindowSendsDestroyDropsPostedMessagesAndInvalidatesHandles) {
  HWND dialog = CreateDialogParamA(Module(), MAKEINTRESOURCEA(IDD_MAIN), nullptr, RecordingProc, 0);
  ASSERT_NE(dialog, nullptr);
  HWND list = GetDlgItem(dialog, IDC_TGALIST);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(GetParent(list), dialog);
  g_received.clear();
  PostMessageA(dialog, WM_USER, 0, 0);
  EXPECT_TRUE(DestroyWindow(dialog));
  EXPECT_EQ(g_received, (std::vector<UINT>{WM_DESTROY, WM_NCDESTROY}));
  EXPECT_FALSE(IsWindow(dialog));
  EXPECT_FALSE(IsWindow(list));
  EXPECT_FALSE(DestroyWindow(dialog));
  EXPECT_FALSE(PostMessageA(dialog, WM_USER, 0, 0));
  // Gives the drain an end to reach. The unchanged record then shows that the WM_USER posted
  // before the destruction did not reach the procedure.
  PostQuitMessage(0);
  DrainToQuit();
  EXPECT_EQ(g_received, (std::vector<UINT>{WM_DESTROY, WM_NCDESTROY}));
}

TEST(WindowLifetime, WindowLongsGiveModuleStyleAndId) {
  HWND dialog = CreateDialogParamA(Module(), MAKEINTRESOURCEA(IDD_MAIN), nullptr, RecordingProc, 0);
  ASSERT_NE(dialog, nullptr);
  // A LONG has 32 bits, so on a 64-bit build only the low half of the module handle is compared.
  EXPECT_EQ(GetWindowLongA(dialog, GWL_HINSTANCE), static_cast<LONG>(reinterpret_cast<LONG_PTR>(Module())));
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(dialog, GWL_STYLE)), 0x80CA08C0u | DS_3DLOOK | WS_CLIPSIBLINGS);
  EXPECT_EQ(GetWindowLongA(GetDlgItem(dialog, IDC_REMOVE), GWL_ID), IDC_REMOVE);
  EXPECT_FALSE(IsWindowVisible(dialog));
  // ShowWindow returns whether the window was visible before, not whether the call worked.
  EXPECT_FALSE(ShowWindow(dialog, SW_SHOWNORMAL));
  EXPECT_TRUE(IsWindowVisible(dialog));
  EXPECT_TRUE(IsWindowVisible(GetDlgItem(dialog, IDC_REMOVE)));
  EXPECT_TRUE(ShowWindow(dialog, SW_HIDE));
  DestroyWindow(dialog);
}

TEST(WindowLifetime, SetIconReturnsThePreviousIcon) {
  HWND dialog = uitest::MakeFormDialogByHand();
  HICON icon = LoadIconA(Module(), MAKEINTRESOURCEA(IDI_MAIN));
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(LoadIconA(Module(), MAKEINTRESOURCEA(999)), nullptr);
  EXPECT_EQ(SendMessageA(dialog, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon)), 0);
  // Clearing the icon hands back the one set just before, which shows that it was stored.
  EXPECT_EQ(SendMessageA(dialog, WM_SETICON, ICON_BIG, 0), reinterpret_cast<LRESULT>(icon));
  DestroyWindow(dialog);
}

TEST(ModalDialog, DisablesItsOwnerAndReturnsTheEndDialogValue) {
  HWND owner = uitest::MakeFormDialogByHand();
  g_ownerDuringModal = owner;
  g_ownerWasEnabled = true;
  EXPECT_EQ(DialogBoxParamA(Module(), MAKEINTRESOURCEA(IDD_ABOUT), owner, EndsOnFirstPostProc, 0), 42);
  EXPECT_FALSE(g_ownerWasEnabled);
  EXPECT_TRUE(IsWindowEnabled(owner));
  DestroyWindow(owner);
}

TEST(ModalDialog, CloseLeftToTheDefaultActsAsCancel) {
  EXPECT_EQ(DialogBoxParamA(Module(), MAKEINTRESOURCEA(IDD_ABOUT), nullptr, ClosesItselfProc, 0), IDCANCEL);
}

TEST(ModalDialog, MissingTemplateFails) {
  // A modal call reports a missing template as -1, a modeless one as a null handle.
  EXPECT_EQ(DialogBoxParamA(Module(), MAKEINTRESOURCEA(999), nullptr, ClosesItselfProc, 0), -1);
  EXPECT_EQ(CreateDialogParamA(Module(), MAKEINTRESOURCEA(999), nullptr, RecordingProc, 0), nullptr);
}

}  // namespace
