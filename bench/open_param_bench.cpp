// Open Param on a parameter file with millions of frame names: the time to
// read it into the form and the memory the process needs at its peak.
//   open_param_bench write <file> <frames> sorted|interleaved|shuffled
//   open_param_bench open|open-window <file> [times]
// "write" makes the file; "open" reads it into the main window's form (a
// second time replaces the list, as a user's second Open Param does) and
// prints one line a measure; "open-window" does the same in the real window
// on $DISPLAY, drawn once after each opening. bench/open_param.sh runs both side by side with
// sort(1) on the same names.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <FL/Fl.H>
#include <FL/x.H>

#include <memory>

#include "form/param_file.h"
#include "platform/core/backend.h"
#include "platform/core/collation.h"
#include "platform/fltk/fltk_backend.h"
#include "res/resource.h"

namespace {

INT_PTR CALLBACK QuietDialogProc(HWND, UINT, WPARAM, LPARAM) { return 0; }

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

long PeakKibibytes() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// The names of shots 0 to 6, their frames numbered across shots. "sorted" is
// the list's own order, as Save Param writes it; "interleaved" takes frame
// after frame, so seven runs in order are woven together; "shuffled" is random.
int WriteJob(const char* path, int frames, const char* order) {
  std::vector<std::string> names;
  names.reserve(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i) {
    char name[40];
    std::snprintf(name, sizeof name, "shot%02d_frame%07d.tga", i % 7, i);
    names.emplace_back(name);
  }
  if (std::strcmp(order, "sorted") == 0) {
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return platform::CompareListText(a, b) < 0; });
  } else if (std::strcmp(order, "shuffled") == 0) {
    std::shuffle(names.begin(), names.end(), std::mt19937(1));
  }
  std::FILE* out = std::fopen(path, "wb");
  if (out == nullptr) return 1;
  std::fprintf(out, "%s\nINPUT_DIR /data/frames\nFILENAME  /data/frames/out.roq\nINPUT\n", kParamHeader);
  for (const std::string& name : names) std::fprintf(out, "%s\n", name.c_str());
  std::fputs("END_INPUT", out);
  return std::fclose(out) == 0 ? 0 : 1;
}

int OpenJob(const char* path, int times, bool window) {
  if (window) {
    fl_open_display();
    platform::SetBackend(std::make_unique<platform::FltkBackend>());
  }
  HWND dialog =
      CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_MAIN), nullptr, QuietDialogProc, 0);
  if (dialog == nullptr) return 1;
  if (window) {
    ShowWindow(dialog, SW_SHOWNORMAL);
    Fl::check();
  }
  std::printf("before opening: peak %.1f MiB\n", PeakKibibytes() / 1024.0);
  for (int round = 1; round <= times; ++round) {
    std::FILE* in = std::fopen(path, "r");
    if (in == nullptr) return 1;
    const auto start = std::chrono::steady_clock::now();
    LoadParamFile(dialog, in);
    if (window) Fl::check();
    const double seconds = Seconds(start);
    const LRESULT count = SendDlgItemMessageA(dialog, IDC_TGALIST, LB_GETCOUNT, 0, 0);
    std::printf("open %d: %ld frames in %.3f s, peak %.1f MiB\n", round, static_cast<long>(count), seconds,
                PeakKibibytes() / 1024.0);
  }
  DestroyWindow(dialog);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 5 && std::strcmp(argv[1], "write") == 0) return WriteJob(argv[2], std::atoi(argv[3]), argv[4]);
  const bool window = argc >= 3 && std::strcmp(argv[1], "open-window") == 0;
  if (argc >= 3 && (window || std::strcmp(argv[1], "open") == 0))
    return OpenJob(argv[2], argc > 3 ? std::atoi(argv[3]) : 1, window);
  std::fprintf(stderr,
               "usage: open_param_bench write <file> <frames> sorted|interleaved|shuffled\n"
               "       open_param_bench open|open-window <file> [times]\n");
  return 2;
}
