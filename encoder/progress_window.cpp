#include "encoder/progress_window.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Progress.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Text_Display.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "encoder/progress_text.h"
#include "platform/core/resources.h"
#include "res/resource.h"

#include "platform/fltk/window_hints.h"

namespace roq {
namespace {

constexpr int kWidth = 480;
constexpr int kMargin = 15;
constexpr int kTextWidth = kWidth - 2 * kMargin;
constexpr int kBarHeight = 22;
constexpr int kButtonWidth = 90, kButtonHeight = 28;
constexpr int kGap = 10;
constexpr int kHeadlineLines = 1;
// Beyond this many lines the outcome scrolls.
constexpr int kMostResultLines = 18;
constexpr int kTypeGroupIcon = 14;

// What the buttons report to the loop that waits for them.
struct Choice {
  bool cancelled = false;
  bool acknowledged = false;
};

void OnCancel(Fl_Widget*, void* data) { static_cast<Choice*>(data)->cancelled = true; }

void OnOk(Fl_Widget*, void* data) { static_cast<Choice*>(data)->acknowledged = true; }

// The window's close box: a cancel while encoding, an OK at the end.
void OnClose(Fl_Widget*, void* data) {
  auto* choice = static_cast<Choice*>(data);
  choice->cancelled = true;
  choice->acknowledged = true;
}

int LineHeight() {
  fl_font(FL_HELVETICA, FL_NORMAL_SIZE);
  return fl_height();
}

std::string Wrap(const std::string& text) {
  fl_font(FL_HELVETICA, FL_NORMAL_SIZE);
  return WrapText(text, kTextWidth - 4, [](std::string_view piece) {
    return int(fl_width(piece.data(), int(piece.size())) + 0.999);
  });
}

// The program's icon, from the resources it carries like Filmwright does.
// The images draw from the icon's own pixels, so both are kept together.
struct WindowIcon {
  platform::Icon icon;
  std::vector<std::unique_ptr<Fl_RGB_Image>> images;
};

std::unique_ptr<WindowIcon> ProgramIcon() {
  auto result = std::make_unique<WindowIcon>();
  std::string error;
  const std::vector<platform::ResEntry>* entries = platform::ProgramResources(&error);
  if (!entries) return result;
  const platform::ResEntry* group =
      platform::FindResource(*entries, kTypeGroupIcon, reinterpret_cast<const char*>(uintptr_t(IDI_MAIN)));
  if (!group) return result;
  std::optional<platform::Icon> icon = platform::ParseIconGroup(group->data, *entries, &error);
  if (!icon) return result;
  result->icon = std::move(*icon);
  for (const platform::IconImage& image : result->icon.images) {
    if (image.width > 0 && image.height > 0 && image.rgba.size() == size_t(image.width) * image.height * 4)
      result->images.push_back(
          std::make_unique<Fl_RGB_Image>(image.rgba.data(), image.width, image.height, 4));
  }
  return result;
}

// Once the outcome is shown the video is finished (or has failed for good), so
// a display that goes away then, as when the session ends before OK is
// pressed, ends the program with the run's own exit code. While the video is
// still being made, the earlier handler ends it as a failure.
int g_exitCodeOnDisplayLoss = -1;
XIOErrorHandler g_earlierDisplayLossHandler = nullptr;

int OnDisplayLost(Display* display) {
  if (g_exitCodeOnDisplayLoss >= 0) {
    std::fflush(stderr);
    // Nothing may touch the display any more, as exit's clean-up would.
    std::_Exit(g_exitCodeOnDisplayLoss);
  }
  return g_earlierDisplayLossHandler ? g_earlierDisplayLossHandler(display) : 0;
}

}  // namespace

struct ProgressWindow::Widgets {
  Fl_Double_Window* window = nullptr;
  Fl_Box* headline = nullptr;
  Fl_Box* status = nullptr;
  Fl_Text_Display* result = nullptr;
  Fl_Text_Buffer resultText;
  Fl_Progress* bar = nullptr;
  Fl_Button* cancel = nullptr;
  Fl_Return_Button* ok = nullptr;
  std::unique_ptr<WindowIcon> icon;
  std::string title, headlineText, statusText, rawHeadline;
  Choice choice;

  // Puts everything below a text block of `textHeight` pixels and sizes the
  // window to fit, keeping it over the middle of the screen and fixed in size.
  void Layout(int textHeight) {
    const int barY = kMargin + textHeight + kGap;
    const int buttonY = barY + kBarHeight + kGap;
    const int height = buttonY + kButtonHeight + kMargin;
    bar->resize(kMargin, barY, kTextWidth, kBarHeight);
    // Buttons stand in a row from the right; one more would go to the left of OK.
    cancel->resize(kWidth - kMargin - kButtonWidth, buttonY, kButtonWidth, kButtonHeight);
    ok->resize(kWidth - kMargin - kButtonWidth, buttonY, kButtonWidth, kButtonHeight);
    int x, y, w, h;
    Fl::screen_work_area(x, y, w, h);
    window->resize(x + std::max(0, (w - kWidth) / 2), y + std::max(0, (h - height) / 2), kWidth, height);
    window->size_range(kWidth, height, kWidth, height);
  }
};

ProgressWindow::ProgressWindow() = default;

ProgressWindow::~ProgressWindow() {
  if (widgets_ && widgets_->window) {
    widgets_->window->hide();
    delete widgets_->window;
    Fl::check();
  }
}

bool ProgressWindow::Open(const std::string& title) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return false;
  // FLTK ends the process when it cannot open the display, so it is tried here first.
  Display* connection = XOpenDisplay(nullptr);
  if (!connection) return false;
  fl_open_display(connection);
  g_earlierDisplayLossHandler = XSetIOErrorHandler(OnDisplayLost);

  widgets_ = std::make_unique<Widgets>();
  Widgets& w = *widgets_;
  w.title = title;
  const int line = LineHeight();
  w.window = new Fl_Double_Window(kWidth, 200, w.title.c_str());
  w.window->xclass("roq");
  w.headline = new Fl_Box(kMargin, kMargin, kTextWidth, kHeadlineLines * line);
  w.headline->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT | FL_ALIGN_TOP);
  w.status = new Fl_Box(kMargin, kMargin + kHeadlineLines * line, kTextWidth, line);
  w.status->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT | FL_ALIGN_TOP);
  w.result = new Fl_Text_Display(kMargin, kMargin, kTextWidth, line);
  w.result->buffer(&w.resultText);
  w.result->box(FL_FLAT_BOX);
  w.result->color(w.window->color());
  w.result->textfont(FL_HELVETICA);
  w.result->textsize(FL_NORMAL_SIZE);
  w.result->hide();
  w.bar = new Fl_Progress(kMargin, 0, kTextWidth, kBarHeight);
  w.bar->minimum(0);
  w.bar->maximum(1);
  w.bar->selection_color(FL_BLUE);
  w.cancel = new Fl_Button(0, 0, kButtonWidth, kButtonHeight, "Cancel");
  w.cancel->callback(OnCancel, &w.choice);
  w.ok = new Fl_Return_Button(0, 0, kButtonWidth, kButtonHeight, "OK");
  w.ok->callback(OnOk, &w.choice);
  w.ok->hide();
  w.window->callback(OnClose, &w.choice);
  w.window->end();
  w.Layout((kHeadlineLines + 1) * line);
  w.icon = ProgramIcon();
  std::vector<const Fl_RGB_Image*> icons;
  for (const auto& image : w.icon->images) icons.push_back(image.get());
  if (!icons.empty()) w.window->icons(icons.data(), int(icons.size()));
  // A fixed-size window of its own: minimise and close, no maximise.
  platform::fltkui::ShowWithFixedFrame(w.window, nullptr, {true, true});
  Fl::check();
  return true;
}

bool ProgressWindow::Update(double fraction, const std::string& headline, const std::string& status) {
  Widgets& w = *widgets_;
  if (headline != w.rawHeadline) {
    // The window grows or shrinks to the headline's lines: a long path is
    // shown whole, never cut off.
    w.rawHeadline = headline;
    w.headlineText = Wrap(headline);
    const int lines = CountLines(w.headlineText);
    const int line = LineHeight();
    w.headline->size(kTextWidth, lines * line);
    w.status->position(kMargin, kMargin + lines * line);
    w.Layout((lines + 1) * line);
    w.headline->label(w.headlineText.c_str());
    w.window->redraw();
  }
  if (status != w.statusText) {
    w.statusText = status;
    w.status->label(w.statusText.c_str());
  }
  w.bar->value(float(fraction));
  Fl::check();
  return !w.choice.cancelled;
}

void ProgressWindow::ShowResult(Outcome outcome, const std::string& text) {
  g_exitCodeOnDisplayLoss = outcome == Outcome::kDone ? 0 : 1;
  Widgets& w = *widgets_;
  const std::string wrapped = Wrap(text);
  const int line = LineHeight();
  const int lines = std::min(CountLines(wrapped), kMostResultLines);
  w.headline->hide();
  w.status->hide();
  w.resultText.text(wrapped.c_str());
  w.result->textcolor(outcome == Outcome::kFailed ? FL_RED : FL_FOREGROUND_COLOR);
  // Room for the lines and a little more, so that no scroll bar is needed
  // unless there are more lines than fit.
  w.result->resize(kMargin, kMargin, kTextWidth, lines * w.result->textsize() * 5 / 4 + line);
  w.result->show();
  w.Layout(w.result->h());
  w.window->label(ResultTitle(outcome));
  if (outcome == Outcome::kDone) w.bar->value(1.0f);
  w.cancel->hide();
  w.ok->show();
  w.ok->take_focus();
  w.window->redraw();
  w.choice.acknowledged = false;
  while (!w.choice.acknowledged && w.window->shown()) Fl::wait();
}

}  // namespace roq
