#pragma once

#include <memory>
#include <string>

namespace roq {

// A small window with a progress bar and a Cancel button, for runs started
// without a terminal; at the end it shows the outcome until OK is pressed.
class ProgressWindow {
 public:
  ProgressWindow();
  ~ProgressWindow();
  ProgressWindow(const ProgressWindow&) = delete;
  ProgressWindow& operator=(const ProgressWindow&) = delete;

  // False when there is no display to show the window on.
  bool Open(const std::string& title);
  // Returns false once Cancel was pressed or the window closed.
  bool Update(double fraction, const std::string& text);
  // Shows the outcome and waits for OK.
  void ShowResult(bool ok, const std::string& text);
  // Offers "Play" beside OK in the outcome, for the video just made.
  void OfferPlay(const std::string& video);

 private:
  struct Widgets;
  std::unique_ptr<Widgets> widgets_;
};

}  // namespace roq
