/*
 * Builds and runs a modal message box within a single call. The text is measured first, the window
 * is sized from the result, and the widgets are then created inside the window, which owns and
 * deletes them. Buttons and the window's own callback all end in Finish, which records an id in
 * the Outcome on the caller's stack and hides the window. A nested event loop waits for that
 * record, so the call returns only after the box has closed.
 */
#include "platform/fltk/message_window.h"

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <memory>

#include "platform/fltk/widgets.h"
#include "platform/fltk/window_hints.h"

namespace platform::fltkui {
namespace {

constexpr int kIconSize = 32;
constexpr int kMargin = 12;
constexpr int kIconGap = 12;
constexpr int kButtonGap = 6;
constexpr int kButtonTopGap = 14;
constexpr int kMaxTextWidth = 420;
constexpr int kMinWidth = 160;

class IconView : public Fl_Widget {
 public:
  IconView(int x, int y, MessageIcon icon) : Fl_Widget(x, y, kIconSize, kIconSize), icon_(icon) {
    // Keeps keyboard navigation on the buttons: the icon never takes the focus.
    clear_visible_focus();
  }

  void draw() override {
    const int x0 = x(), y0 = y();
    if (icon_ == MessageIcon::Warning) {
      // A yellow triangle with a black edge and a black exclamation mark.
      fl_color(fl_rgb_color(255, 214, 0));
      fl_polygon(x0 + 16, y0 + 1, x0 + 31, y0 + 29, x0 + 1, y0 + 29);
      fl_color(FL_BLACK);
      fl_loop(x0 + 16, y0 + 1, x0 + 31, y0 + 29, x0 + 1, y0 + 29);
      fl_rectf(x0 + 14, y0 + 9, 4, 12);
      fl_rectf(x0 + 14, y0 + 23, 4, 4);
    } else if (icon_ == MessageIcon::Error) {
      // A red disc with a dark rim and a white cross.
      fl_color(fl_rgb_color(220, 0, 0));
      fl_pie(x0, y0, kIconSize, kIconSize, 0, 360);
      fl_color(fl_rgb_color(128, 0, 0));
      fl_arc(x0, y0, kIconSize, kIconSize, 0, 360);
      fl_color(FL_WHITE);
      // The line style is global drawing state, so it is set back to the default after the cross;
      // otherwise later widgets would inherit the thick line.
      fl_line_style(FL_SOLID | FL_CAP_ROUND, 4);
      fl_line(x0 + 10, y0 + 10, x0 + 22, y0 + 22);
      fl_line(x0 + 22, y0 + 10, x0 + 10, y0 + 22);
      fl_line_style(0);
    }
  }

 private:
  MessageIcon icon_;
};

// The text as written: no mnemonics, no symbols, lines broken at the width.
class MessageText : public Fl_Widget {
 public:
  MessageText(int x, int y, int w, int h, const std::string& text, int size)
      : Fl_Widget(x, y, w, h), text_(text), size_(size) {
    clear_visible_focus();
  }

  void draw() override {
    fl_font(FL_HELVETICA, size_);
    fl_color(FL_FOREGROUND_COLOR);
    // The wrap width is the one fl_measure returned for the same font, so the lines break where
    // they were measured. The final 0 switches off '@' symbols, as it does in that measurement.
    fl_draw(text_.c_str(), x(), y(), w(), h(), FL_ALIGN_TOP_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_WRAP, nullptr,
            0);
  }

 private:
  std::string text_;
  int size_;
};

// Result shared by all the callbacks of one box. It lives in RunMessageWindow's frame, and done
// tells a recorded answer from a window that was merely hidden.
struct Outcome {
  Fl_Window* window = nullptr;
  int id = 0;
  bool done = false;
};

// Callback data pairing an id with the shared result. FLTK keeps only the raw pointer, so each one
// must outlive the event loop.
struct ButtonChoice {
  Outcome* outcome;
  int id;
};

void Finish(Outcome* outcome, int id) {
  outcome->id = id;
  outcome->done = true;
  outcome->window->hide();
}

}  // namespace

// An owner that is null or not shown falls back to the work area. A 300 pixel wide window over a
// 500 pixel one at x 100 lands at 100 + (500 - 300) / 2 = 200; a window wider than its owner
// sticks out equally on both sides.
void CentreWindow(Fl_Window* window, Fl_Window* over) {
  int x = 0, y = 0, w = 0, h = 0;
  if (over != nullptr && over->shown()) {
    x = over->x();
    y = over->y();
    w = over->w();
    h = over->h();
  } else {
    Fl::screen_work_area(x, y, w, h);
  }
  window->position(x + (w - window->w()) / 2, y + (h - window->h()) / 2);
}

int RunMessageWindow(Fl_Window* over, const std::string& text, const std::string& caption, MessageIcon icon,
                     const std::vector<MessageButton>& buttons, int defaultIndex, int escapeId) {
  const DialogFont& font = DialogFontFor(8);
  fl_font(FL_HELVETICA, font.size);
  // textW goes into fl_measure as the wrapping limit and comes back as the width really used, so
  // short texts give a narrow box. An empty text is measured as a space to keep the height of one
  // line.
  int textW = kMaxTextWidth, textH = 0;
  fl_measure(text.empty() ? " " : text.c_str(), textW, textH, 0);
  const bool hasIcon = icon != MessageIcon::Plain;
  const int buttonW = DialogUnitsToPixelsX(50, font.units);
  const int buttonH = DialogUnitsToPixelsY(14, font.units);
  // Gaps lie only between buttons: three buttons take three widths and two gaps of 6.
  const int buttonsW =
      static_cast<int>(buttons.size()) * buttonW + static_cast<int>(buttons.size() - 1) * kButtonGap;
  const int textX = kMargin + (hasIcon ? kIconSize + kIconGap : 0);
  const int contentH = std::max(hasIcon ? kIconSize : 0, textH);
  const int captionW = WidthForWholeTitle(caption.c_str(), font.size);
  // WidthForWholeTitle leaves its larger bold font selected, so the dialog font is selected again.
  fl_font(FL_HELVETICA, font.size);
  const int width = std::max({textX + textW + kMargin, buttonsW + 2 * kMargin, captionW, kMinWidth});
  const int buttonY = kMargin + contentH + kButtonTopGap;
  const int height = buttonY + buttonH + kMargin;

  Outcome outcome;
  // The constructor makes this window the current group, so every widget created before end()
  // becomes its child.
  Fl_Double_Window window(width, height);
  outcome.window = &window;
  window.copy_label(caption.c_str());
  window.xclass("filmwright");
  if (hasIcon) new IconView(kMargin, kMargin, icon);
  // A text shorter than the icon is centred beside it: 16 pixels of text against 32 of icon start
  // 8 lower.
  new MessageText(textX, kMargin + (contentH - textH) / 2, textW, textH, text, font.size);
  // Held by pointer because the callbacks keep the addresses: growing the vector moves the
  // pointers, not the choices.
  std::vector<std::unique_ptr<ButtonChoice>> choices;
  Fl_Widget* defaultButton = nullptr;
  int bx = (width - buttonsW) / 2;
  for (size_t i = 0; i < buttons.size(); ++i) {
    const bool isDefault = static_cast<int>(i) == defaultIndex;
    auto* button = new PushButton(bx, buttonY, buttonW, buttonH, isDefault);
    button->copy_label(buttons[i].label);
    button->labelsize(font.size);
    choices.push_back(std::make_unique<ButtonChoice>(ButtonChoice{&outcome, buttons[i].id}));
    button->callback(
        [](Fl_Widget*, void* data) {
          auto* choice = static_cast<ButtonChoice*>(data);
          Finish(choice->outcome, choice->id);
        },
        choices.back().get());
    if (isDefault) {
      button->shortcut(FL_Enter);
      defaultButton = button;
    }
    bx += buttonW + kButtonGap;
  }
  window.end();
  window.size_range(width, height, width, height);
  // The close box and Escape: the window's callback, never a plain hide.
  ButtonChoice escapeChoice{&outcome, escapeId};
  window.callback(
      [](Fl_Widget*, void* data) {
        auto* choice = static_cast<ButtonChoice*>(data);
        Finish(choice->outcome, choice->id);
      },
      &escapeChoice);
  // FLTK needs the modal state and the position before the window is shown.
  window.set_modal();
  CentreWindow(&window, over);
  ShowWithFixedFrame(&window, over, {true, false});
  if (defaultButton != nullptr) defaultButton->take_focus();
  while (!outcome.done && window.shown()) Fl::wait();
  // The window can also be hidden without Finish having run; that counts as Escape.
  if (!outcome.done) outcome.id = escapeId;
  return outcome.id;
}

}  // namespace platform::fltkui
