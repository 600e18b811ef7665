#include "platform/fltk/window_hints.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace platform::fltkui {
namespace {

// The Motif window manager hints, which managers still read for a frame's
// buttons and what the user may do with the window.
constexpr long kMwmHintsFunctions = 1L << 0;
constexpr long kMwmHintsDecorations = 1L << 1;
constexpr long kMwmFuncMove = 1L << 2;
constexpr long kMwmFuncMinimize = 1L << 3;
constexpr long kMwmFuncClose = 1L << 5;
constexpr long kMwmDecorBorder = 1L << 1;
constexpr long kMwmDecorTitle = 1L << 3;
constexpr long kMwmDecorMenu = 1L << 4;
constexpr long kMwmDecorMinimize = 1L << 5;

Atom AtomNamed(const char* name) { return XInternAtom(fl_display, name, False); }

void SetHints(Fl_Window* window, Fl_Window* owner, FrameButtons buttons) {
  const Window xid = fl_xid(window);
  long functions = kMwmFuncMove;
  long decorations = kMwmDecorBorder | kMwmDecorTitle | kMwmDecorMenu;
  if (buttons.close) functions |= kMwmFuncClose;
  if (buttons.minimise) {
    functions |= kMwmFuncMinimize;
    decorations |= kMwmDecorMinimize;
  }
  const long motif[5] = {kMwmHintsFunctions | kMwmHintsDecorations, functions, decorations, 0, 0};
  const Atom motifAtom = AtomNamed("_MOTIF_WM_HINTS");
  XChangeProperty(fl_display, xid, motifAtom, motifAtom, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(motif), 5);

  const bool owned = owner != nullptr && owner->shown();
  const Atom type = AtomNamed(owned ? "_NET_WM_WINDOW_TYPE_DIALOG" : "_NET_WM_WINDOW_TYPE_NORMAL");
  XChangeProperty(fl_display, xid, AtomNamed("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&type), 1);
  // FLTK makes a modal window transient for whichever window it met first;
  // the platform keeps a dialog above its own owner, and an ownerless one
  // is a window of its own.
  if (owned)
    XSetTransientForHint(fl_display, xid, fl_xid(owner));
  else
    XDeleteProperty(fl_display, xid, XA_WM_TRANSIENT_FOR);
}

}  // namespace

void ShowWithFixedFrame(Fl_Window* window, Fl_Window* owner, FrameButtons buttons) {
  if (window->shown()) {
    window->show();
    return;
  }
  fl_open_display();
  // A manager reads these hints once, when the window asks to be mapped. FLTK
  // creates and maps a window in one call, so the server is held meanwhile:
  // the manager sees the window only once its hints are written.
  XGrabServer(fl_display);
  window->show();
  SetHints(window, owner, buttons);
  XUngrabServer(fl_display);
  XFlush(fl_display);
}

int WidthForWholeTitle(const char* title, int fontSize) {
  // Frames draw their titles in bold, larger than dialog text, and
  // give the icon and each button a square as high as the title bar.
  fl_font(FL_HELVETICA_BOLD, fontSize + 3);
  const int text = static_cast<int>(fl_width(title)) + 1;
  const int square = fl_height() + 8;
  return text + 4 * square + 2 * 8;
}

}  // namespace platform::fltkui
