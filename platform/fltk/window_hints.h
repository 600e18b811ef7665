// What a window tells the X window manager about its frame, so that small
// fixed-size windows get the frame of the platform's dialogs.
#pragma once

#include <FL/Fl_Window.H>

namespace platform::fltkui {

struct FrameButtons {
  bool close = true;
  bool minimise = false;
};

// Shows a window of fixed size whose frame has the given buttons only: no
// maximise button and no resizing; with an owner it is a dialog kept above
// that owner. FLTK alone leaves the manager free to add minimise and maximise
// buttons, which crowd the title of a small window off its caption.
void ShowWithFixedFrame(Fl_Window* window, Fl_Window* owner, FrameButtons buttons);

// How wide a small window has to be for a window manager's frame to show its
// whole title beside the frame's icon and buttons. Managers may keep their
// own buttons whatever a window asks for (openbox keeps minimise and a
// disabled maximise), so room is left for three of them.
int WidthForWholeTitle(const char* title, int fontSize);

}  // namespace platform::fltkui
