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

  // False when there is no display to show the window on, or when the
  // window cannot be had at all; fault() then says why.
  bool Open(const std::string& title);
  // Why Open failed, where that is worth telling even to a run whose window
  // was only optional (the Linux program's window module cannot be loaded);
  // empty where there was just no display.
  const std::string& fault() const { return fault_; }
  // `headline` says what is encoded, `status` how far it is. Returns false
  // once Cancel was pressed or the window closed.
  bool Update(double fraction, const std::string& headline, const std::string& status);
  // Shows the outcome (the title says which) and waits for OK.
  void ShowResult(Outcome outcome, const std::string& text);
  // Offers "Play" beside OK when the outcome shows, for the video just made.
  void OfferPlay(const std::string& video);

 private:
  struct Widgets;
  std::unique_ptr<Widgets> widgets_;
  std::string fault_;
};

// The window's title at the end of a run: "roq: done", "roq: failed", "roq: cancelled".
const char* ResultTitle(Outcome outcome);

}  // namespace roq
