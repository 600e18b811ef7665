#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "encoder/progress_window.h"

namespace roq {

// Whether the run shows its window: as its surroundings suggest, always, or never.
enum class WindowChoice { kAuto, kAlways, kNever };

// Reports a run as its surroundings allow: a progress line on a terminal, a
// window when there is no terminal at all but a display (as when Filmwright
// starts the encoder), plain lines otherwise. All of it goes to standard
// error; the window shows it as well.
class Progress {
 public:
  explicit Progress(WindowChoice choice);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // False when the window was asked for and cannot be shown.
  bool usable() const { return usable_; }
  // Why the window cannot be shown, where there is more to it than no
  // display (see ProgressWindow::fault); a window that was only optional
  // says so in a line of its own, and the run goes on without it.
  const std::string& windowFault() const { return windowFault_; }

  void Begin(const std::string& output);
  // Returns false once the user cancelled.
  bool Step(int done, int total);
  // While the frames are checked, before the first is read; returns false
  // once the user cancelled.
  bool Checking(int checked, int total);
  void Warn(const std::string& message);
  // Shows what was made or what went wrong; in the window, waits for OK.
  void Finish(Outcome outcome, const std::string& message);
  bool cancelled() const { return cancelled_; }

 private:
  enum class Mode { kTerminal, kWindow, kLines };
  void EndLine();

  Mode mode_ = Mode::kLines;
  std::unique_ptr<ProgressWindow> window_;
  std::string output_, warnings_, windowFault_;
  std::chrono::steady_clock::time_point start_, lastShown_, lastChecked_;
  int lastTenth_ = -1;
  bool lineOpen_ = false;
  bool usable_ = true;
  bool cancelled_ = false;
};

// True when the program has no terminal at all: none on its standard streams
// and no controlling one (on Windows: a console shared with no other program),
// which is how a program started from a desktop or from Filmwright runs.
bool StartedWithoutTerminal();

// Frames per second so far and the time left, as "12.5 fps, 0:07 left".
std::string RateAndTimeLeft(int done, int total, double elapsedSeconds);

}  // namespace roq
