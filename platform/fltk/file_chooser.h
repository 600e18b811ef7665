// The open and save dialogs through FLTK's native file chooser, with the
// checks the platform's dialogs make before they return a name.
#pragma once

#include "platform/win32_decls.h"

class Fl_Window;

namespace platform::fltkui {

BOOL RunFileChooser(OPENFILENAMEA* ofn, bool save, DWORD* extendedError, Fl_Window* over);

}  // namespace platform::fltkui
