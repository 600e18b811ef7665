// Add TGAs with 5,000 frames picked at once: from the dialog's answer to the
// frame list filled (each file opened once to test it, then listed).
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "form/form_state.h"
#include "res/resource.h"
#include "tests/support/ui_driver.h"
#include "ui/main_window.h"

// Fills a temporary folder with empty files, then sends the main window the commands a user's
// clicks would send. Each round clears the list, queues the paths as the file dialog's answer and
// times only the Add TGAs command. The best of five rounds is printed, and the folder is removed
// at the end.
int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::atoi(argv[1]) : 5000;
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "fw-add-tgas-bench";
  std::filesystem::create_directories(dir);
  std::vector<std::string> paths;
  for (int i = 0; i < frames; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "f%05d.tga", i);
    paths.push_back((dir / name).string());
    if (std::FILE* f = std::fopen(paths.back().c_str(), "wb")) std::fclose(f);
  }
  HWND window =
      CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_MAIN), nullptr, MainDlgProc, 0);
  if (window == nullptr) return 1;

  double best = 1e9;
  for (int round = 0; round < 5; ++round) {
    // Without this the rounds would add to each other's lists, and the count after the loop could
    // not be compared with frames.
    SendMessageA(window, WM_COMMAND, IDC_CLEARLIST, 0);
    // Queued before the command is sent, because the command asks for the files while it runs.
    uitest::QueueFileAnswer({false, paths});
    const auto start = std::chrono::steady_clock::now();
    SendMessageA(window, WM_COMMAND, IDM_ADDTGAS, 0);
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  const LRESULT listed = SendDlgItemMessageA(window, IDC_TGALIST, LB_GETCOUNT, 0, 0);
  std::printf("Add TGAs, %d frames at once: %.1f ms (%ld listed)\n", frames, best * 1e3,
              static_cast<long>(listed));
  DestroyWindow(window);
  std::filesystem::remove_all(dir);
  // A wrong count fails the run, so a fast time with names missing does not pass.
  return listed == frames ? 0 : 1;
}
