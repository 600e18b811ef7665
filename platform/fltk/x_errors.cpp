#include "platform/fltk/x_errors.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

namespace platform::fltkui {
namespace {

int ReportXError(Display* display, XErrorEvent* error) {
  char text[256] = "";
  XGetErrorText(display, error->error_code, text, sizeof text);
  std::fprintf(stderr, "filmwright: X error: %s (request %d.%d, resource 0x%lx); carrying on\n", text,
               error->request_code, error->minor_code, static_cast<unsigned long>(error->resourceid));
  return 0;
}

// Xlib ends the process when this returns; it must not return.
int DisplayLost(Display* display) {
  std::fprintf(stderr, "filmwright: the connection to the display %s was lost; the program ends\n",
               DisplayString(display));
  std::fflush(stderr);
  // Nothing further may talk to the display, not even a destructor at exit.
  std::_Exit(1);
}

}  // namespace

void ReportXErrorsAndCarryOn() {
  XSetErrorHandler(ReportXError);
  XSetIOErrorHandler(DisplayLost);
}

}  // namespace platform::fltkui
