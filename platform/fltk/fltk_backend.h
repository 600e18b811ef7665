// The display backend for X11 through FLTK: every dialog of the model becomes
// a real window, and input on it is reported back to the core. The program's
// own message loop stays the only loop; it waits in Fl::wait().
#pragma once

#include <memory>

#include "platform/core/backend.h"

class Fl_Window;

namespace platform {

class FltkBackend : public Backend {
 public:
  // The display must be open (fl_open_display) before the backend is made.
  FltkBackend();

  void DialogCreated(HWND dialog) override;
  void WindowDestroyed(HWND window) override;
  void WindowChanged(HWND window) override;
  void IconChanged(HWND dialog) override;

  void WaitForEvents() override;
  void Wake() override;

  int ShowMessageBox(HWND owner, const char* text, const char* caption, UINT type) override;
  BOOL RunFileDialog(OPENFILENAMEA* ofn, bool save, DWORD* extendedError) override;

 private:
  bool wakePending_ = false;
};

// The FLTK window that shows a dialog, or nullptr.
Fl_Window* WindowOf(HWND dialog);

}  // namespace platform
