/*
 * Draws the standard dialog controls and carries state between FLTK and the control model.
 * SyncControlWidget brings visibility, enabled state and text from a control to its widget, while
 * clicks and edits travel back through UserClicked and UserEditedText. Check marks and static
 * texts are not copied at all: they are read from the control at each draw. Widgets reach their
 * control through ModelOf, which gives null once it is gone. DialogFontFor stands apart and
 * supplies the font size and dialog units for a point size.
 */
#include "platform/fltk/widgets.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <cmath>
#include <map>

#include "platform/core/core.h"
#include "platform/fltk/list_view.h"

namespace platform::fltkui {
namespace {

// The low five bits hold one type number, not separate flags; the bits above are flags. A style of
// 0x8C is type 0x0C, left without wrapping, plus the no-prefix flag 0x80.
constexpr uint32_t kStaticTypeMask = 0x1F;
constexpr uint32_t kSsCenter = 0x01;
constexpr uint32_t kSsRight = 0x02;
constexpr uint32_t kSsSimple = 0x0B;
constexpr uint32_t kSsLeftNoWordWrap = 0x0C;
constexpr uint32_t kSsEtchedVert = 0x11;
constexpr uint32_t kSsNoPrefix = 0x80;

constexpr int kCheckSize = 13;

// active_r() also looks at the parents, so text greys when an enclosing group is inactive.
Fl_Color TextColor(const Fl_Widget* w) {
  return w->active_r() ? w->labelcolor() : fl_inactive(w->labelcolor());
}

// Draws a control's text as the platform does: '&' marks the next character
// as the mnemonic unless the control says otherwise, and '@' is plain text.
void DrawControlText(const char* text, int x, int y, int w, int h, Fl_Align align, bool prefix) {
  // fl_draw_shortcut is global to FLTK, so the earlier value is put back for whatever is drawn
  // next.
  const char saved = fl_draw_shortcut;
  fl_draw_shortcut = prefix ? 1 : 0;
  fl_draw(text, x, y, w, h, align, nullptr, 0);
  fl_draw_shortcut = saved;
}

}  // namespace

// Results are cached for the life of the program, and references into a std::map stay valid as it
// grows. The current FLTK font changes only on a cache miss, so callers must select their own font
// afterwards. A point size of zero or less is treated as 8 but cached under its own key.
const DialogFont& DialogFontFor(int points) {
  static std::map<int, DialogFont> cache;
  auto found = cache.find(points);
  if (found != cache.end()) return found->second;
  const int target = LineHeightForPoints(points > 0 ? points : 8);
  DialogFont font;
  // Each size tried opens a font, so the search starts where sans-serif
  // fonts usually meet the target (a line about 1.3 times the size) and
  // moves one size at a time only while that brings the height closer.
  auto distanceAt = [target](int size) {
    fl_font(FL_HELVETICA, size);
    return std::abs(fl_height() - target);
  };
  // A target line height of 13 starts the search at size 10; very small targets start at 4.
  int best = std::max(MulDivRound(target, 10, 13), 4);
  int bestDistance = distanceAt(best);
  // Tries smaller sizes, then larger ones. If going down helped, the upward pass first meets a
  // size already found worse and stops at once. An exact match ends both passes, and a tie keeps
  // the size found earlier.
  for (int step : {-1, 1}) {
    for (int size = best + step; size >= 4 && size <= 72 && bestDistance > 0; size += step) {
      const int distance = distanceAt(size);
      if (distance >= bestDistance) break;
      best = size;
      bestDistance = distance;
    }
  }
  font.size = best;
  fl_font(FL_HELVETICA, font.size);
  // The horizontal unit comes from the width of all 52 letters, the vertical one from the line
  // height, both in the font just chosen.
  const int alphabet =
      static_cast<int>(std::lround(fl_width("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")));
  font.units.x = AverageCharWidth(alphabet);
  font.units.y = fl_height();
  font.menuHeight = fl_height() + 6;
  return cache.emplace(points, font).first->second;
}

// The handle is checked for life before anyone reads through it, so callers need only test for
// null.
HWND ModelOf(const Fl_Widget* widget) {
  HWND control = static_cast<HWND>(widget->user_data());
  return IsLiveWindow(control) ? control : nullptr;
}

PushButton::PushButton(int x, int y, int w, int h, bool isDefault)
    : Fl_Button(x, y, w, h), isDefault_(isDefault) {}

void PushButton::draw() {
  if (!isDefault_) {
    Fl_Button::draw();
    return;
  }
  // The default button carries a dark outline around its raised face.
  const int x0 = x(), y0 = y(), w0 = w(), h0 = h();
  // Fl_Button draws to its own bounds, so they shrink by a pixel on each side for the face and are
  // restored before the outline: an 80 by 24 button gets a 78 by 22 face.
  resize(x0 + 1, y0 + 1, w0 - 2, h0 - 2);
  Fl_Button::draw();
  resize(x0, y0, w0, h0);
  fl_color(FL_FOREGROUND_COLOR);
  fl_rect(x0, y0, w0, h0);
}

CheckBox::CheckBox(int x, int y, int w, int h) : Fl_Widget(x, y, w, h) {
  // Lets test_shortcut() find the '&' mnemonic in the label; without this flag Alt and the letter
  // would not reach the box.
  set_flag(SHORTCUT_LABEL);
  align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
}

void CheckBox::draw() {
  draw_box(FL_FLAT_BOX, color());
  HWND control = ModelOf(this);
  const int bx = x();
  const int by = y() + (h() - kCheckSize) / 2;
  fl_draw_box(FL_DOWN_BOX, bx, by, kCheckSize, kCheckSize,
              pressed_ || !active_r() ? FL_BACKGROUND_COLOR : FL_BACKGROUND2_COLOR);
  // Only BST_CHECKED draws the tick; any other state, or a control that is gone, leaves the square
  // empty.
  if (control != nullptr && control->check == BST_CHECKED) {
    fl_color(active_r() ? FL_FOREGROUND_COLOR : fl_inactive(FL_FOREGROUND_COLOR));
    // The tick: three pixels thick, from the left middle down and up to the right.
    for (int t = 0; t < 3; ++t) {
      fl_line(bx + 3, by + 5 + t, bx + 5, by + 7 + t);
      fl_line(bx + 5, by + 7 + t, bx + 9, by + 3 + t);
    }
  }
  const int textX = bx + kCheckSize + 4;
  fl_font(labelfont(), labelsize());
  fl_color(TextColor(this));
  const char* text = label() != nullptr ? label() : "";
  DrawControlText(text, textX, y(), w() - (textX - x()), h(), align(), true);
  // The focus frame hugs the measured text rather than the whole widget.
  if (Fl::focus() == this && visible_focus()) {
    int tw = 0, th = 0;
    fl_measure(text, tw, th, 0);
    draw_focus(FL_FLAT_BOX, textX - 2, y() + (h() - th) / 2 - 1, tw + 4, th + 2);
  }
}

// Common end of a mouse click, the space bar and the mnemonic. With the control gone, nothing is
// reported and the box is just redrawn.
void CheckBox::ReportClick() {
  if (HWND control = ModelOf(this)) UserClicked(control);
  redraw();
}

int CheckBox::handle(int event) {
  switch (event) {
    case FL_PUSH:
      if (Fl::visible_focus() && visible_focus()) Fl::focus(this);
      pressed_ = true;
      redraw();
      // Accepting the push makes FLTK send the following drags and the release here too.
      return 1;
    case FL_DRAG: {
      // Dragging off the box disarms the click and dragging back arms it again, so a release
      // outside reports nothing.
      const bool inside = Fl::event_inside(this) != 0;
      if (inside != pressed_) {
        pressed_ = inside;
        redraw();
      }
      return 1;
    }
    case FL_RELEASE:
      if (pressed_) {
        // Cleared before reporting, so that a redraw during the program's reaction shows the box
        // released.
        pressed_ = false;
        ReportClick();
      }
      return 1;
    case FL_FOCUS:
    case FL_UNFOCUS:
      // Returning 0 refuses the focus, which FLTK then offers elsewhere.
      if (!visible_focus()) return 0;
      redraw();
      return 1;
    case FL_KEYBOARD:
      if (Fl::focus() == this && Fl::event_key() == ' ') {
        ReportClick();
        return 1;
      }
      return 0;
    case FL_SHORTCUT:
      if (test_shortcut()) {
        ReportClick();
        return 1;
      }
      return 0;
    default:
      return Fl_Widget::handle(event);
  }
}

GroupBox::GroupBox(int x, int y, int w, int h, int textIndent)
    : Fl_Widget(x, y, w, h), textIndent_(textIndent) {
  set_flag(SHORTCUT_LABEL);
  clear_visible_focus();
}

void GroupBox::draw() {
  fl_font(labelfont(), labelsize());
  // The frame's top edge runs through the middle of the caption: with a 14 pixel line it starts 7
  // below the widget's top. The font must be selected first, since fl_height() measures the
  // current one.
  const int half = fl_height() / 2;
  fl_draw_box(FL_ENGRAVED_FRAME, x(), y() + half, w(), h() - half, color());
  const char* text = label();
  if (text == nullptr || *text == '\0') return;
  int tw = 0, th = 0;
  fl_measure(text, tw, th, 0);
  const int textX = x() + textIndent_;
  // A long caption is cut 2 pixels short of the right edge: width 100 and indent 9 leave at most
  // 89. With no room left, only the frame is drawn.
  tw = std::min(tw, w() - textIndent_ - 2);
  if (tw <= 0) return;
  // The caption interrupts the frame's top edge.
  fl_color(color());
  fl_rectf(textX - 2, y(), tw + 4, fl_height());
  fl_color(TextColor(this));
  fl_push_clip(textX, y(), tw, fl_height());
  DrawControlText(text, textX, y(), tw, fl_height(), FL_ALIGN_LEFT | FL_ALIGN_INSIDE, true);
  fl_pop_clip();
}

StaticControl::StaticControl(int x, int y, int w, int h) : Fl_Widget(x, y, w, h) { clear_visible_focus(); }

void StaticControl::draw() {
  HWND control = ModelOf(this);
  if (control == nullptr) return;
  const uint32_t type = control->style & kStaticTypeMask;
  // Lines and frames are finished here and return; every other type goes on to be drawn as text.
  switch (type) {
    case SS_ETCHEDHORZ:
      // A dark line with a light one directly beside it looks like a groove.
      fl_color(FL_DARK3);
      fl_xyline(x(), y(), x() + w() - 1);
      fl_color(FL_LIGHT3);
      fl_xyline(x(), y() + 1, x() + w() - 1);
      return;
    case kSsEtchedVert:
      fl_color(FL_DARK3);
      fl_yxline(x(), y(), y() + h() - 1);
      fl_color(FL_LIGHT3);
      fl_yxline(x() + 1, y(), y() + h() - 1);
      return;
    case SS_ETCHEDFRAME:
      fl_draw_box(FL_ENGRAVED_FRAME, x(), y(), w(), h(), color());
      return;
    default:
      break;
  }
  draw_box(FL_FLAT_BOX, color());
  int align = FL_ALIGN_INSIDE | FL_ALIGN_CLIP;
  if (type == kSsCenter)
    align |= FL_ALIGN_CENTER;
  else if (type == kSsRight)
    align |= FL_ALIGN_RIGHT;
  else
    align |= FL_ALIGN_LEFT;
  // SS_CENTERIMAGE both forbids wrapping and centres vertically, which FLTK does when the top flag
  // is absent. The simple and no-wrap types also stay on one line, but at the top.
  const bool singleLine =
      (control->style & SS_CENTERIMAGE) != 0 || type == kSsSimple || type == kSsLeftNoWordWrap;
  if (!singleLine) align |= FL_ALIGN_WRAP;
  if ((control->style & SS_CENTERIMAGE) == 0) align |= FL_ALIGN_TOP;
  fl_font(labelfont(), labelsize());
  fl_color(TextColor(this));
  // Wrapped text can be taller than the control; the clip keeps it off the neighbours.
  fl_push_clip(x(), y(), w(), h());
  DrawControlText(control->text.c_str(), x(), y(), w(), h(), static_cast<Fl_Align>(align),
                  (control->style & kSsNoPrefix) == 0);
  fl_pop_clip();
}

namespace {

// Runs on the user's edits only: setting value() from the program does not invoke the callback, so
// SyncControlWidget cannot echo text back to the control.
void EditChanged(Fl_Widget* widget, void*) {
  if (HWND control = ModelOf(widget)) UserEditedText(control, static_cast<Fl_Input*>(widget)->value());
}

}  // namespace

EditBox::EditBox(int x, int y, int w, int h) : Fl_Input(x, y, w, h) {
  // Reports each change as it is typed instead of waiting for the box to lose the focus.
  when(FL_WHEN_CHANGED);
  callback(EditChanged);
}

// The widget must be of the class that belongs to the control's kind, since the casts below are
// unchecked. Visibility and activation are touched only when they differ.
void SyncControlWidget(Fl_Widget* widget, HWND control) {
  if (control->visible && !widget->visible())
    widget->show();
  else if (!control->visible && widget->visible())
    widget->hide();
  if (control->enabled && !widget->active())
    widget->activate();
  else if (!control->enabled && widget->active())
    widget->deactivate();
  switch (control->kind) {
    case WindowKind::PushButton:
    case WindowKind::CheckBox:
    case WindowKind::GroupBox:
      // The null test comes first because a std::string must not be compared with a null label.
      if (widget->label() == nullptr || control->text != widget->label())
        widget->copy_label(control->text.c_str());
      break;
    case WindowKind::Edit: {
      auto* edit = static_cast<EditBox*>(widget);
      // A disabled edit box shows the dialog's face colour behind its text.
      edit->color(control->enabled ? FL_BACKGROUND2_COLOR : FL_BACKGROUND_COLOR);
      // Equal text is left alone: setting it again would move the insertion point while the user
      // types.
      if (control->text != edit->value()) edit->value(control->text.c_str());
      break;
    }
    case WindowKind::ListBox:
      // It marks itself for drawing, once however often its items change.
      static_cast<ListView*>(widget)->SyncFromModel();
      return;
    default:
      break;
  }
  // Redraws even when nothing was copied, because check marks and static texts are read from the
  // control only while drawing.
  widget->redraw();
}

}  // namespace platform::fltkui
