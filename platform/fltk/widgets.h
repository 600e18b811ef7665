// The FLTK widgets that show the standard controls of a dialog. Each keeps
// its control's handle in user_data() (nullptr once the control is gone),
// draws what the model holds and reports input through the User* functions.
#pragma once

#include <FL/Fl_Button.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Widget.H>

#include "platform/core/window.h"
#include "platform/fltk/dialog_units.h"

namespace platform::fltkui {

// The dialog font: FLTK's sans-serif at the size that comes closest to the
// platform's line height for the template's point size.
struct DialogFont {
  int size = 10;
  DialogBaseUnits units;
  int menuHeight = 19;
};
const DialogFont& DialogFontFor(int points);

// The control shown by a widget, or nullptr when it has been destroyed.
HWND ModelOf(const Fl_Widget* widget);

class PushButton : public Fl_Button {
 public:
  PushButton(int x, int y, int w, int h, bool isDefault);
  void draw() override;

 private:
  bool isDefault_;
};

// A check box whose mark is the model's: a click is only reported, and the
// mark changes when the program (or the platform, for an automatic one) sets it.
class CheckBox : public Fl_Widget {
 public:
  CheckBox(int x, int y, int w, int h);
  void draw() override;
  int handle(int event) override;

 private:
  void ReportClick();
  bool pressed_ = false;
};

class GroupBox : public Fl_Widget {
 public:
  GroupBox(int x, int y, int w, int h, int textIndent);
  void draw() override;

 private:
  int textIndent_;
};

// Static texts and the etched lines and frames, drawn from the control's style.
class StaticControl : public Fl_Widget {
 public:
  StaticControl(int x, int y, int w, int h);
  void draw() override;
};

class EditBox : public Fl_Input {
 public:
  EditBox(int x, int y, int w, int h);
};

// Brings a widget up to date with its control: text, enabled state, visibility.
void SyncControlWidget(Fl_Widget* widget, HWND control);

}  // namespace platform::fltkui
