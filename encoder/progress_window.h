#pragma once

#include <memory>
#include <string>

namespace roq {

// How a run ended.
enum class Outcome { kDone, kFailed, kCancelled };

// A small window for runs started without a terminal: what is encoded, how
// far it is, a progress bar and Cancel; at the end the outcome, until OK is
// pressed. It sits over the middle of the screen, carries the program's icon
// and keeps its size; long paths are wrapped, never cut off. FLTK on Linux,
// the platform's own controls on Windows.
class ProgressWindow {
 public:
  ProgressWindow();
  ~ProgressWindow();
  ProgressWindow(const ProgressWindow&) = delete;
  ProgressWindow& operator=(const ProgressWindow&) = delete;

  // False when there is no display to show the window on.
  bool Open(const std::string& title);
  // `headline` says what is encoded, `status` how far it is. Returns false
  // once Cancel was pressed or the window closed.
  bool Update(double fraction, const std::string& headline, const std::string& status);
  // Shows the outcome (the title says which) and waits for OK.
  void ShowResult(Outcome outcome, const std::string& text);

 private:
  struct Widgets;
  std::unique_ptr<Widgets> widgets_;
};

// The window's title at the end of a run: "roq: done", "roq: failed", "roq: cancelled".
const char* ResultTitle(Outcome outcome);

}  // namespace roq
