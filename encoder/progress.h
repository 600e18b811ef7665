#pragma once

#include <chrono>
#include <memory>
#include <string>

namespace roq {

class ProgressWindow;

// Reports a run as its surroundings allow: a progress line on a terminal, a
// window when there is no terminal but a display, plain lines otherwise. All
// of it goes to standard error; the window shows it as well.
class Progress {
 public:
  Progress();
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  void Begin(const std::string& output);
  // Returns false once the user cancelled.
  bool Step(int done, int total);
  void Warn(const std::string& message);
  // Shows what was made or what went wrong; in the window, waits for OK.
  void Finish(bool ok, const std::string& message);

 private:
  enum class Mode { kTerminal, kWindow, kLines };
  void EndLine();

  Mode mode_ = Mode::kLines;
  std::unique_ptr<ProgressWindow> window_;
  std::string output_, warnings_;
  std::chrono::steady_clock::time_point start_, lastShown_;
  int lastTenth_ = -1;
  bool lineOpen_ = false;
};

// Frames per second so far and the time left, as "12.5 fps, 0:07 left".
std::string RateAndTimeLeft(int done, int total, double elapsedSeconds);

}  // namespace roq
