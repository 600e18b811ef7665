// The platform's message boxes drawn with FLTK: an icon, the text and a row
// of buttons, modal, over the window that owns them.
#pragma once

#include <string>
#include <vector>

class Fl_Window;

namespace platform::fltkui {

enum class MessageIcon { Plain, Warning, Error };

struct MessageButton {
  const char* label;
  int id;
};

// Shows the box until a button is pressed and returns that button's id. The
// first button is the default one (Enter); Escape and the close box give
// escapeId. The box is centred over `over` or, without it, on the screen.
int RunMessageWindow(Fl_Window* over, const std::string& text, const std::string& caption, MessageIcon icon,
                     const std::vector<MessageButton>& buttons, int defaultIndex, int escapeId);

// Centres a window of the given size over `over`, or on the screen's work area.
void CentreWindow(Fl_Window* window, Fl_Window* over);

}  // namespace platform::fltkui
