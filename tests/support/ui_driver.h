// Lets a behaviour test answer what the program puts in front of a user:
// file dialogs, message boxes and modal dialogs. Natively it works through the
// headless backend; in the Windows build it watches the real windows of the
// test's own thread and answers them as a user would.
#pragma once

#include <string>
#include <vector>

#include "platform/win32_api.h"

namespace uitest {

// How the next file dialog is answered.
struct FileAnswer {
  bool cancel = false;
  // Full paths of the chosen files; several only for a multiple-selection
  // dialog, all in one directory. For a save dialog: the typed name (the
  // dialog adds the default extension and asks before replacing).
  std::vector<std::string> paths;
};

// What a file dialog was asked to show (recorded natively; under the real
// platform only what can be seen from its window is filled in).
struct FileDialogSeen {
  bool save = false;
  HWND owner = nullptr;
  DWORD structSize = 0;
  DWORD flags = 0;
  std::string filter;  // the filter pairs with their zeros turned into '|'
  std::string defExt;
  DWORD maxFile = 0;
};

struct MessageBoxSeen {
  HWND owner = nullptr;
  std::string text;
  std::string caption;
  UINT type = 0;  // under the real platform: the icon as seen (MB_ICONWARNING, MB_ICONERROR), else 0
};

// Starts a clean test: forgets queued answers and what was seen.
void Reset();
void QueueFileAnswer(FileAnswer answer);
// The next modal dialog (DialogBoxParamA), once shown, receives WM_COMMAND with this id.
void QueueModalCommand(int id);
// Every message box is answered with OK; these return what was shown since the last call.
std::vector<MessageBoxSeen> TakeMessageBoxes();
std::vector<FileDialogSeen> TakeFileDialogs();
// Number of modal dialogs shown since the last call.
int TakeModalCount();

}  // namespace uitest
