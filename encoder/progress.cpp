#include "encoder/progress.h"

#include <cstdio>

#include "encoder/progress_window.h"

#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

namespace roq {
namespace {

constexpr auto kTerminalInterval = std::chrono::milliseconds(100);

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

std::string RateAndTimeLeft(int done, int total, double elapsedSeconds) {
  char text[64];
  if (done <= 0 || elapsedSeconds <= 0) return "starting";
  const double fps = done / elapsedSeconds;
  const long left = long((total - done) / fps + 0.5);
  std::snprintf(text, sizeof text, "%.1f fps, %ld:%02ld left", fps, left / 60, left % 60);
  return text;
}

Progress::Progress() : start_(std::chrono::steady_clock::now()) {
  if (isatty(fileno(stderr))) {
    mode_ = Mode::kTerminal;
    return;
  }
  window_ = std::make_unique<ProgressWindow>();
  if (window_->Open("roq"))
    mode_ = Mode::kWindow;
  else
    window_.reset();
}

Progress::~Progress() = default;

void Progress::Begin(const std::string& output) {
  output_ = output;
  start_ = std::chrono::steady_clock::now();
  if (mode_ == Mode::kWindow) window_->Update(0, "Encoding " + output_);
}

bool Progress::Step(int done, int total) {
  const std::string status = "frame " + std::to_string(done) + " of " + std::to_string(total) + ", " +
                             RateAndTimeLeft(done, total, SecondsSince(start_));
  switch (mode_) {
    case Mode::kTerminal: {
      const auto now = std::chrono::steady_clock::now();
      if (done < total && now - lastShown_ < kTerminalInterval) return true;
      lastShown_ = now;
      std::fprintf(stderr, "\rroq: %s   ", status.c_str());
      std::fflush(stderr);
      lineOpen_ = true;
      return true;
    }
    case Mode::kWindow:
      return window_->Update(double(done) / total, "Encoding " + output_ + "\n" + status);
    case Mode::kLines: {
      const int tenth = done * 10 / total;
      if (tenth != lastTenth_) {
        lastTenth_ = tenth;
        std::fprintf(stderr, "roq: %s\n", status.c_str());
      }
      return true;
    }
  }
  return true;
}

void Progress::EndLine() {
  if (lineOpen_) std::fputc('\n', stderr);
  lineOpen_ = false;
}

void Progress::Warn(const std::string& message) {
  EndLine();
  std::fprintf(stderr, "roq: warning: %s\n", message.c_str());
  warnings_ += "\nWarning: " + message;
}

void Progress::Finish(bool ok, const std::string& message) {
  EndLine();
  std::fprintf(stderr, ok ? "roq: %s\n" : "roq: error: %s\n", message.c_str());
  if (mode_ == Mode::kWindow && ok) window_->OfferPlay(output_);
  if (mode_ == Mode::kWindow) window_->ShowResult(ok, (ok ? "" : "Error: ") + message + warnings_);
}

}  // namespace roq
