// Makes the X server refuse a request, then cuts the connection to it: the
// program's handlers must carry on after the first and end the program, with
// a message, at the second.
#include <X11/Xlib.h>
#include <sys/socket.h>

#include <cstdio>

#include "platform/fltk/x_errors.h"

int main() {
  platform::fltkui::ReportXErrorsAndCarryOn();
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return 2;
  // A window nobody created.
  XMapWindow(display, static_cast<Window>(0x7ffffff0));
  XSync(display, False);
  std::printf("carried on\n");
  std::fflush(stdout);
  shutdown(ConnectionNumber(display), SHUT_RDWR);
  XSync(display, False);
  std::printf("still running after the display was lost\n");
  return 0;
}
