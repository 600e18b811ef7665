// The parameter file with 100,000 frames: adding the names to the sorted list
// in random order, writing the file, reading it back. Prints one line a
// measure; bench/param_file.sh sets the reading beside `wc -w`.
//   param_file_bench <file to write> [frames]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "form/form_state.h"
#include "form/param_file.h"
#include "form/param_reader.h"
#include "platform/core/collation.h"
#include "res/resource.h"

namespace {

// Times the parameter file's work on one dialog whose procedure handles no messages, so the form's
// functions work on its controls without the program's own message handling. The dialog's list
// carries the data from step to step: the last round of adding leaves all the names in it,
// WriteParamFile writes them out, and both reading loops open that file. The steps therefore
// depend on their order.
INT_PTR CALLBACK QuietDialogProc(HWND, UINT, WPARAM, LPARAM) { return 0; }

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Building and shuffling the names and emptying the list happen before the clock starts, so the
// result covers the AddFrameName calls alone. A fixed seed repeats the same order from run to run.
double AddInRandomOrder(HWND dialog, int frames, unsigned seed) {
  std::vector<std::string> names;
  for (int i = 0; i < frames; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "shot%02d_frame%06d.tga", i % 7, i);
    names.emplace_back(name);
  }
  std::shuffle(names.begin(), names.end(), std::mt19937(seed));
  SendDlgItemMessageA(dialog, IDC_TGALIST, LB_RESETCONTENT, 0, 0);
  // The counter keeps running across calls, so the difference belongs to this round only.
  const uint64_t comparisonsBefore = platform::ListComparisonCount();
  const auto start = std::chrono::steady_clock::now();
  for (const std::string& name : names) AddFrameName(dialog, name.c_str());
  const double seconds = Seconds(start);
  const double comparisons = static_cast<double>(platform::ListComparisonCount() - comparisonsBefore);
  // For 100,000 names n log2 n is about 1.66 million, so that many comparisons print as 1.00.
  std::printf("add %d names: %.0f comparisons, %.2f n log2 n\n", frames, comparisons,
              comparisons / (frames * std::log2(static_cast<double>(frames))));
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: param_file_bench <file> [frames]\n");
    return 2;
  }
  const char* path = argv[1];
  const int frames = argc > 2 ? std::atoi(argv[2]) : 100000;
  HWND dialog =
      CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_MAIN), nullptr, QuietDialogProc, 0);
  if (dialog == nullptr) return 1;

  // The cost per name as the list grows: n log n comparisons keep it nearly flat.
  for (int n : {frames / 4, frames / 2, frames}) {
    // With the default the sizes are 25,000, 50,000 and 100,000; the full size comes last because
    // its list is the one written below.
    const double seconds = AddInRandomOrder(dialog, n, 1);
    std::printf("add %d names: %.3f s (%.2f us a name)\n", n, seconds, seconds * 1e6 / n);
  }

  auto start = std::chrono::steady_clock::now();
  std::FILE* out = std::fopen(path, "w+b");
  if (out == nullptr || WriteParamFile(dialog, out) != 0) return 1;
  std::printf("write: %.4f s\n", Seconds(start));

  double best = 1e9;
  for (int round = 0; round < 10; ++round) {
    start = std::chrono::steady_clock::now();
    std::FILE* in = std::fopen(path, "r");
    const param::ParamJob job = param::ReadParamJob(in);
    std::fclose(in);
    best = std::min(best, Seconds(start));
    // Checks that every name came back, as a reader that stopped early would look fast.
    if (static_cast<int>(job.frames.size()) != frames) return 1;
  }
  std::printf("read words: %.4f s\n", best);

  best = 1e9;
  for (int round = 0; round < 3; ++round) {
    start = std::chrono::steady_clock::now();
    // Unlike the loop above, this also includes the cost of filling the dialog's list.
    LoadParamFile(dialog, std::fopen(path, "r"));
    best = std::min(best, Seconds(start));
  }
  std::printf("read into the form: %.4f s\n", best);
  DestroyWindow(dialog);
  return 0;
}
