// What the core needs from a display: real windows for its model, waiting for
// input, message boxes and file dialogs. One backend is active at a time; the
// headless one is the default.
#pragma once

#include <memory>

#include "platform/core/window.h"

namespace platform {

class Backend {
 public:
  virtual ~Backend() = default;

  // A dialog and all its controls exist in the model (not yet shown). Called
  // before WM_INITDIALOG, so the dialog's procedure may already change it.
  virtual void DialogCreated(HWND dialog) = 0;
  // Called once for the window DestroyWindow was given, after its WM_DESTROY;
  // its controls go with it. The handle is invalid once this returns.
  virtual void WindowDestroyed(HWND window) = 0;
  // Visibility, enabled state, text, check mark, list items or selection of a
  // window changed in the model.
  virtual void WindowChanged(HWND window) = 0;
  virtual void IconChanged(HWND dialog) = 0;

  // Blocks until there is input to handle or Wake() was called. Input is
  // reported through the User* functions of window.h while it runs.
  virtual void WaitForEvents() = 0;
  // May be called at any time (also from inside WaitForEvents' callbacks) to
  // make a blocked WaitForEvents return.
  virtual void Wake() = 0;

  // Modal; returns the id of the button pressed (IDOK).
  virtual int ShowMessageBox(HWND owner, const char* text, const char* caption, UINT type) = 0;
  // Modal open (save == false) or save dialog: fills ofn->lpstrFile as the
  // platform does and returns nonzero; zero on cancel or failure, with the
  // extended error (0 on cancel) in *extendedError.
  virtual BOOL RunFileDialog(OPENFILENAMEA* ofn, bool save, DWORD* extendedError) = 0;
};

Backend& CurrentBackend();
void SetBackend(std::unique_ptr<Backend> backend);

}  // namespace platform
