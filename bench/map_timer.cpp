// Starts a program and reports how long it takes until a top-level window
// with the given name is mapped, and the program's peak resident memory.
//   map_timer NAME PROGRAM [ARGS...]
// prints "<milliseconds to map> <peak RSS in KiB>". The program is ended with
// SIGTERM a moment after its window appears. Needs an X server without a
// window manager, so that top-level windows are the root window's children.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

double Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

bool HasName(Display* display, Window window, const char* name) {
  char* windowName = nullptr;
  if (XFetchName(display, window, &windowName) == 0 || windowName == nullptr) return false;
  const bool same = std::strcmp(windowName, name) == 0;
  XFree(windowName);
  return same;
}

int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s NAME PROGRAM [ARGS...]\n", argv[0]);
    return 2;
  }
  const char* name = argv[1];
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "map_timer: cannot open the display\n");
    return 2;
  }
  // A window may be gone again before its name is read.
  XSetErrorHandler(IgnoreErrors);
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, False);

  const double start = Now();
  const pid_t child = fork();
  if (child < 0) {
    std::perror("map_timer: fork");
    return 2;
  }
  if (child == 0) {
    execvp(argv[2], argv + 2);
    std::fprintf(stderr, "map_timer: cannot start %s: %s\n", argv[2], std::strerror(errno));
    _exit(127);
  }

  double mapped = -1;
  while (mapped < 0 && Now() - start < 30) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == MapNotify && HasName(display, event.xmap.window, name)) {
        mapped = Now();
        break;
      }
      if (event.type == CreateNotify)
        XSelectInput(display, event.xcreatewindow.window, PropertyChangeMask | StructureNotifyMask);
    }
    if (mapped >= 0) break;
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child) {
      std::fprintf(stderr, "map_timer: %s ended before its window appeared\n", argv[2]);
      return 1;
    }
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    poll(&fd, 1, 50);
  }
  if (mapped < 0) {
    std::fprintf(stderr, "map_timer: no window named \"%s\" within 30 s\n", name);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return 1;
  }
  // Let the program finish its first drawing before its memory is read.
  usleep(300000);
  kill(child, SIGTERM);
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  std::printf("%.1f %ld\n", (mapped - start) * 1000.0, usage.ru_maxrss);
  return 0;
}
