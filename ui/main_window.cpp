/*
 * Runs the program from start-up to exit around a modeless main dialog. WinMain creates the dialog
 * and pumps messages; the dialog procedure hands command ids to a table that calls the form and
 * file routines. Closing goes from WM_CLOSE through DestroyWindow and WM_DESTROY to
 * PostQuitMessage, which ends the loop.
 */
#include "ui/main_window.h"

#include "form/encoder_launch.h"
#include "form/form_state.h"
#include "res/resource.h"
#include "ui/commands.h"

namespace {

HINSTANCE ModuleOf(HWND window) {
  return reinterpret_cast<HINSTANCE>(static_cast<LONG_PTR>(GetWindowLongA(window, GWL_HINSTANCE)));
}

void ShowAboutBox(HWND window) {
  DialogBoxParamA(ModuleOf(window), MAKEINTRESOURCEA(IDD_ABOUT), window, AboutDlgProc, 0);
}

void RunCommand(HWND window, WORD id) {
  switch (id) {
    case IDCLOSE:
      // Posted rather than sent, so this command returns before the window is destroyed.
      PostMessageA(window, WM_CLOSE, 0, 0);
      break;
    case IDM_ABOUT:
      ShowAboutBox(window);
      break;
    case IDM_ADDTGAS:
      AddTgaFiles(window);
      break;
    case IDC_MAKEROQ:
      MakeRoq(window);
      break;
    case IDC_SOUNDCHECK:
      ToggleSound(window);
      break;
    case IDC_CLEARLIST:
      ClearFrameList(window);
      break;
    case IDC_REMOVE:
      RemoveSelectedFrame(window);
      break;
    case IDM_OPENPARAM:
      OpenParamFile(window);
      break;
    case IDM_SAVEPARAM:
      SaveParamFile(window);
      break;
    default:
      break;
  }
}

}  // namespace

INT_PTR CALLBACK MainDlgProc(HWND window, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: {
      HICON icon = LoadIconA(ModuleOf(window), MAKEINTRESOURCEA(IDI_MAIN));
      SendMessageA(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
      break;
    }
    case WM_CLOSE:
      // A dialog made by CreateDialogParamA is ended with DestroyWindow; EndDialog is for modal
      // ones such as the About box.
      DestroyWindow(window);
      break;
    case WM_DESTROY:
      PostQuitMessage(0);
      break;
    case WM_COMMAND:
      // Menu items and controls both carry their id in the low word, so one table serves both.
      RunCommand(window, LOWORD(wParam));
      break;
    default:
      break;
  }
  return 0;
}

INT_PTR CALLBACK AboutDlgProc(HWND window, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      return 1;
    case WM_COMMAND:
      // IDCANCEL also arrives for Escape and the close box, since the modal dialog runs under the
      // dialog manager.
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
        EndDialog(window, LOWORD(wParam));
        return 1;
      }
      break;
    default:
      break;
  }
  return 0;
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand) {
  HWND window = CreateDialogParamA(instance, MAKEINTRESOURCEA(IDD_MAIN), nullptr, MainDlgProc, 0);
  if (window == nullptr) {
    MessageBoxA(nullptr, "Window Creation Failed!", "Error!", MB_ICONEXCLAMATION | MB_SYSTEMMODAL);
    return 0;
  }
  ShowWindow(window, showCommand);
  UpdateWindow(window);
  MSG msg;
  // GetMessageA gives -1 only for a bad argument, which this call never has;
  // stopping on it too keeps the loop from spinning on an error.
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    // No IsDialogMessage call comes before this, so Tab and Escape get no dialog handling in the
    // main window.
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  // WM_QUIT carries the value given to PostQuitMessage, so a normal close returns 0.
  return static_cast<int>(msg.wParam);
}
