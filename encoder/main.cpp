// roq: makes a RoQ video from the job in a parameter file.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <new>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

#include "encoder/job.h"
#include "encoder/play.h"
#include "encoder/progress.h"
#include "form/param_reader.h"

namespace {

constexpr int kMaxThreads = 256;

const char kUsage[] =
    "Usage: roq [options] PARAMFILE\n"
    "       roq --play FILE.roq   shows a RoQ video in a window, with its sound\n"
    "\n"
    "Makes a RoQ video (30 frames per second) from the job in PARAMFILE, usually\n"
    "RoQ.param: the TGA frames listed between INPUT and END_INPUT, found in\n"
    "INPUT_DIR; the sound from SOUND (a WAV file), if given; the video is written\n"
    "to FILENAME. Relative paths are taken from the working directory.\n"
    "\n"
    "Options:\n"
    "  --quality N   1 (smallest file) to 100 (best picture); default %d\n"
    "  --threads N   worker threads; default 0, one per processor core\n"
    "  --window      always show the progress in a window; fails without a display\n"
    "  --no-window   never show the window\n"
    "  --help        show this text\n"
    "\n"
    "Without --window or --no-window, the progress is shown in a window only when\n"
    "roq runs with no terminal at all (as when Filmwright starts it) and there is a\n"
    "display; the window stays open with the outcome until OK is pressed. Otherwise\n"
    "the progress goes to standard error: one updated line on a terminal, a line\n"
    "every tenth of the run elsewhere. Exit code 0 when the video was made, 1 when\n"
    "it was not (failed or cancelled), 2 for bad arguments.\n";

void PrintUsage(std::FILE* to) {
  // Nothing is written to standard output but this text. Unbuffered, as the
  // Windows runtime leaves a character device (a console, NUL), it would go
  // out one character at a time, each a request to Wine's server.
  if (to == stdout) std::setvbuf(stdout, nullptr, _IOFBF, sizeof kUsage + 64);
  std::fprintf(to, kUsage, roq::VideoOptions{}.quality);
}

struct Options {
  roq::VideoOptions video;
  roq::WindowChoice window = roq::WindowChoice::kAuto;
  std::string paramFile;
};

bool ParseNumber(const char* text, int low, int high, int& value) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || v < low || v > high) return false;
  value = int(v);
  return true;
}

// Returns -1 to go on, otherwise the exit code.
int ParseArguments(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      PrintUsage(stdout);
      return 0;
    }
    if (arg == "--window" || arg == "--no-window") {
      options.window = arg == "--window" ? roq::WindowChoice::kAlways : roq::WindowChoice::kNever;
      continue;
    }
    const bool isQuality = arg == "--quality" || arg.rfind("--quality=", 0) == 0;
    const bool isThreads = arg == "--threads" || arg.rfind("--threads=", 0) == 0;
    if (isQuality || isThreads) {
      const size_t equals = arg.find('=');
      const char* value = nullptr;
      if (equals != std::string::npos)
        value = argv[i] + equals + 1;
      else if (i + 1 < argc)
        value = argv[++i];
      int& target = isQuality ? options.video.quality : options.video.threads;
      const int low = isQuality ? 1 : 0, high = isQuality ? 100 : kMaxThreads;
      if (!value || !ParseNumber(value, low, high, target)) {
        std::fprintf(stderr, "roq: %s needs a whole number from %d to %d\n",
                     isQuality ? "--quality" : "--threads", low, high);
        PrintUsage(stderr);
        return 2;
      }
      continue;
    }
    if (arg.size() > 1 && arg[0] == '-') {
      std::fprintf(stderr, "roq: unknown option %s\n", arg.c_str());
      PrintUsage(stderr);
      return 2;
    }
    if (!options.paramFile.empty()) {
      std::fprintf(stderr, "roq: only one parameter file can be given\n");
      PrintUsage(stderr);
      return 2;
    }
    options.paramFile = arg;
  }
  if (options.paramFile.empty()) {
    std::fprintf(stderr, "roq: no parameter file given\n");
    PrintUsage(stderr);
    return 2;
  }
  return -1;
}

std::string Summary(const roq::JobResult& r) {
  char text[512];
  std::snprintf(text, sizeof text, "%dx%d, %d frames, %.2f s%s, %llu bytes", r.width, r.height, r.frames,
                r.seconds, r.sound ? " with sound" : " without sound",
                static_cast<unsigned long long>(r.bytes));
  std::error_code failed;
  const std::filesystem::path full = std::filesystem::absolute(r.output, failed);
  return "made " + (failed ? r.output : full.string()) + ": " + text;
}

std::string WhyNoWindow() {
#ifdef _WIN32
  return "the progress window could not be created";
#else
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return "there is no display to show the window on (DISPLAY is not set)";
  return std::string("the display ") + display + " cannot be opened";
#endif
}

// Ends the process with `code` once everything it writes is out, without
// ending its threads one by one first and freeing what it holds: under Wine
// every thread's end and the process's taking down of its parts are requests
// to the server, several milliseconds for the encoder's workers, which are
// idle by then; on Linux waking and joining them and freeing the frames'
// memory took 0.7 ms at 15 threads, which the system's own end of the process
// does at once. Under the sanitizers the process ends the ordinary way, so
// that the leak check runs and what they found sets the exit code.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ROQ_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define ROQ_SANITIZED 1
#endif
#endif
void EndNow(int code) {
#ifdef _WIN32
  std::fflush(nullptr);
  TerminateProcess(GetCurrentProcess(), UINT(code));
#elif defined(ROQ_SANITIZED)
  (void)code;
#else
  std::fflush(nullptr);
  std::_Exit(code);
#endif
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "--play") == 0) return roq::PlayCommand(argc - 2, argv + 2);
  Options options;
  const int parsed = ParseArguments(argc, argv, options);
  if (parsed >= 0) return parsed;

  roq::Progress progress(options.window);
  if (!progress.usable()) {
    const std::string why = progress.windowFault().empty() ? WhyNoWindow() : progress.windowFault();
    std::fprintf(stderr, "roq: --window: %s\n", why.c_str());
    return 1;
  }
  std::FILE* in = std::fopen(options.paramFile.c_str(), "r");
  if (!in) {
    progress.Finish(roq::Outcome::kFailed,
                    options.paramFile + ": cannot open the parameter file: " + std::strerror(errno));
    return 1;
  }
  const param::ParamJob job = param::ReadParamJob(in);
  const bool readFailed = std::ferror(in) != 0;
  std::fclose(in);
  if (readFailed) {
    progress.Finish(roq::Outcome::kFailed, options.paramFile + ": cannot read the parameter file");
    return 1;
  }

  roq::JobObserver observer;
  observer.warn = [&](const std::string& message) { progress.Warn(message); };
  observer.step = [&](int done, int total) { return progress.Step(done, total); };
  observer.check = [&](int checked, int total) { return progress.Checking(checked, total); };
  // Once the video is made nothing is left to do but say so.
  observer.made = [&](const roq::JobResult& made) {
    progress.Finish(roq::Outcome::kDone, Summary(made));
    EndNow(0);
  };
  progress.Begin(job.filename);
  roq::JobResult result;
  std::string error;
  bool done = false;
  try {
    done = roq::RunJob(job, options.paramFile, options.video, observer, result, error);
  } catch (const std::bad_alloc&) {
    error = job.filename + ": not enough memory to encode this job";
  } catch (const std::exception& e) {
    error = job.filename + ": the encoder failed: " + e.what();
  }
  if (!done && progress.cancelled()) {
    // The unfinished file is never renamed over the video, so whatever has
    // the video's name now was there before.
    std::error_code failed;
    const bool earlier = std::filesystem::exists(job.filename, failed);
    progress.Finish(roq::Outcome::kCancelled,
                    job.filename + (earlier ? ": cancelled, the earlier video is kept"
                                            : ": cancelled, no video was written"));
    return 1;
  }
  if (!done) {
    progress.Finish(roq::Outcome::kFailed, error);
    return 1;
  }
  return 0;
}
