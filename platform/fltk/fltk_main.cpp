// The program's entry point on X11: opens the display, puts the FLTK backend
// under the platform layer and hands over to the program's own WinMain.
#include <FL/Fl.H>
#include <FL/x.H>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/fltk/fltk_backend.h"
#include "platform/fltk/x_errors.h"
#include "ui/main_window.h"

int main(int, char**) {
  // FLTK ends the process itself when it cannot open the display, so the
  // display is opened here first, where a failure can be told clearly. FLTK
  // then leaves the error handlers to us; Xlib's own would end the program,
  // and the job with it, at the first failed request.
  platform::fltkui::ReportXErrorsAndCarryOn();
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0')
      std::fprintf(stderr,
                   "filmwright: cannot open display: DISPLAY is not set (the program needs an X server)\n");
    else
      std::fprintf(stderr,
                   "filmwright: cannot open display \"%s\" (is the X server running and may we connect?)\n",
                   name);
    return 1;
  }
  fl_open_display(display);
  platform::SetBackend(std::make_unique<platform::FltkBackend>());
  char commandLine[] = "";
  return WinMain(GetModuleHandleA(nullptr), nullptr, commandLine, SW_SHOWDEFAULT);
}
