#include "encoder/progress_window.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Progress.H>
#include <FL/Fl_Return_Button.H>
#include <FL/x.H>

#include <cstdio>
#include <cstdlib>

#include "platform/fltk/window_hints.h"

namespace roq {
namespace {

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
  Fl_Box* message = nullptr;
  Fl_Progress* bar = nullptr;
  Fl_Button* cancel = nullptr;
  Fl_Return_Button* ok = nullptr;
  std::string title, text;
  Choice choice;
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
  w.window = new Fl_Double_Window(460, 200, w.title.c_str());
  w.message = new Fl_Box(15, 10, 430, 105);
  w.message->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT | FL_ALIGN_TOP | FL_ALIGN_WRAP);
  w.bar = new Fl_Progress(15, 125, 430, 22);
  w.bar->minimum(0);
  w.bar->maximum(1);
  w.bar->selection_color(FL_BLUE);
  w.cancel = new Fl_Button(355, 160, 90, 28, "Cancel");
  w.cancel->callback(OnCancel, &w.choice);
  w.ok = new Fl_Return_Button(355, 160, 90, 28, "OK");
  w.ok->callback(OnOk, &w.choice);
  w.ok->hide();
  w.window->callback(OnClose, &w.choice);
  w.window->end();
  // A fixed-size window of its own: minimise and close, no maximise.
  platform::fltkui::ShowWithFixedFrame(w.window, nullptr, {true, true});
  Fl::check();
  return true;
}

bool ProgressWindow::Update(double fraction, const std::string& text) {
  Widgets& w = *widgets_;
  w.text = text;
  w.message->label(w.text.c_str());
  w.bar->value(float(fraction));
  Fl::check();
  return !w.choice.cancelled;
}

void ProgressWindow::ShowResult(bool ok, const std::string& text) {
  g_exitCodeOnDisplayLoss = ok ? 0 : 1;
  Widgets& w = *widgets_;
  w.text = text;
  w.message->label(w.text.c_str());
  w.message->labelcolor(ok ? FL_FOREGROUND_COLOR : FL_RED);
  w.window->label(ok ? "roq: done" : "roq: failed");
  w.bar->value(ok ? 1.0f : w.bar->value());
  w.cancel->hide();
  w.ok->show();
  w.ok->take_focus();
  w.window->redraw();
  w.choice.acknowledged = false;
  while (!w.choice.acknowledged && w.window->shown()) Fl::wait();
}

}  // namespace roq
