#include "encoder/progress.h"

#include <cstdio>

#include "encoder/progress_window.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace roq {
namespace {

constexpr auto kTerminalInterval = std::chrono::milliseconds(100);
// The checks take microseconds a frame: shown this often, they cost nothing
// next to them, and a Cancel is still heard at once.
constexpr auto kCheckInterval = std::chrono::milliseconds(50);

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A console made for this program alone is of no use once the window shows
// the run; one shared with a shell stays.
void HideOwnConsole() {
#ifdef _WIN32
  DWORD processes[2];
  HWND console = GetConsoleWindow();
  // The call returns the full number of processes even when the array is too small, so two slots
  // are enough to tell one from several.
  if (console != nullptr && GetConsoleProcessList(processes, 2) == 1) ShowWindow(console, SW_HIDE);
#endif
}

// Standard error is unbuffered, and the C++ runtime of the Windows build
// formats into it a character at a time, each a write of its own (under Wine
// also a round trip to its server): every message goes out in one piece.
void Say(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stderr); }

}  // namespace

bool StartedWithoutTerminal() {
#ifdef _WIN32
  // A console of its own that shows no window is a terminal all the same:
  // Wine's bridge to the terminal it was started from is one.
  DWORD processes[2];
  // Without a console the count is 0, and the null window handle below then gives true.
  if (GetConsoleProcessList(processes, 2) > 1) return false;
  HWND console = GetConsoleWindow();
  return console == nullptr || IsWindowVisible(console);
#else
  if (isatty(0) || isatty(1) || isatty(2)) return false;
  // Opens only when there is a controlling terminal, even if all three streams are redirected.
  // O_NOCTTY keeps the call from acquiring one.
  const int terminal = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (terminal < 0) return true;
  close(terminal);
  return false;
#endif
}

std::string RateAndTimeLeft(int done, int total, double elapsedSeconds) {
  char text[64];
  // Also keeps the divisions below from dividing by zero.
  if (done <= 0 || elapsedSeconds <= 0) return "starting";
  const double fps = done / elapsedSeconds;
  // 25 of 100 frames in 2 seconds are 12.5 fps; the other 75 take 6 seconds, shown as 0:06.
  const long left = long((total - done) / fps + 0.5);
  std::snprintf(text, sizeof text, "%.1f fps, %ld:%02ld left", fps, left / 60, left % 60);
  return text;
}

Progress::Progress(WindowChoice choice) : start_(std::chrono::steady_clock::now()) {
  const bool wantWindow =
      choice == WindowChoice::kAlways || (choice == WindowChoice::kAuto && StartedWithoutTerminal());
  if (wantWindow) {
    window_ = std::make_unique<ProgressWindow>();
    if (window_->Open("roq")) {
      mode_ = Mode::kWindow;
      HideOwnConsole();
      return;
    }
    windowFault_ = window_->fault();
    window_.reset();
    if (choice == WindowChoice::kAlways)
      usable_ = false;
    else if (!windowFault_.empty())
      Say("roq: no progress window: " + windowFault_ + "\n");
  }
  if (isatty(fileno(stderr))) mode_ = Mode::kTerminal;
}

Progress::~Progress() = default;

void Progress::Begin(const std::string& output) {
  output_ = output;
  // Restarted here so that time spent before this call does not lower the frame rate.
  start_ = std::chrono::steady_clock::now();
  if (mode_ == Mode::kWindow) window_->Update(0, "Encoding " + output_, "starting");
}

bool Progress::Step(int done, int total) {
  const std::string status = "frame " + std::to_string(done) + " of " + std::to_string(total) + ", " +
                             RateAndTimeLeft(done, total, SecondsSince(start_));
  switch (mode_) {
    case Mode::kTerminal: {
      const auto now = std::chrono::steady_clock::now();
      if (done < total && now - lastShown_ < kTerminalInterval) return true;
      lastShown_ = now;
      Say("\rroq: " + status + "   ");
      std::fflush(stderr);
      lineOpen_ = true;
      return true;
    }
    case Mode::kWindow:
      if (!window_->Update(double(done) / total, "Encoding " + output_, status)) cancelled_ = true;
      return !cancelled_;
    case Mode::kLines: {
      const int tenth = done * 10 / total;
      if (tenth != lastTenth_) {
        lastTenth_ = tenth;
        Say("roq: " + status + "\n");
      }
      return true;
    }
  }
  return true;
}

bool Progress::Checking(int checked, int total) {
  if (mode_ == Mode::kLines) return true;
  const auto now = std::chrono::steady_clock::now();
  if (checked > 0 && checked < total && now - lastChecked_ < kCheckInterval) return !cancelled_;
  lastChecked_ = now;
  const std::string status = "frame " + std::to_string(checked) + " of " + std::to_string(total);
  if (mode_ == Mode::kTerminal) {
    Say("\rroq: checking the frames, " + status + "   ");
    lineOpen_ = true;
    // The encoding's line is shorter: it starts on a line of its own.
    if (checked == total) EndLine();
    std::fflush(stderr);
    return true;
  }
  if (!window_->Update(double(checked) / total, "Checking the frames for " + output_, status))
    cancelled_ = true;
  return !cancelled_;
}

// Ends an unfinished terminal line, so that the next message does not run on behind it; does
// nothing when none is open.
void Progress::EndLine() {
  if (lineOpen_) std::fputc('\n', stderr);
  lineOpen_ = false;
}

void Progress::Warn(const std::string& message) {
  EndLine();
  Say("roq: warning: " + message + "\n");
  warnings_ += "\nWarning: " + message;
}

void Progress::Finish(Outcome outcome, const std::string& message) {
  EndLine();
  const bool failed = outcome == Outcome::kFailed;
  Say((failed ? "roq: error: " : "roq: ") + message + "\n");
  if (mode_ == Mode::kWindow && outcome == Outcome::kDone) window_->OfferPlay(output_);
  if (mode_ == Mode::kWindow) window_->ShowResult(outcome, (failed ? "Error: " : "") + message + warnings_);
}

}  // namespace roq
