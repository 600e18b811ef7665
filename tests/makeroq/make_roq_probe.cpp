// The program under test for Make RoQ: the main window with a form filled from
// the arguments, then Make RoQ once or twice. Runs from a directory of the
// test's own, since Make RoQ writes beside the program.
//   make_roq_probe <times> <dir> <name> <sound 0|1> <sound file> [frames...]
// Writes the message boxes shown to boxes.txt beside itself.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "form/encoder_launch.h"
#include "form/form_state.h"
#include "res/resource.h"
#include "tests/support/run_program.h"
#include "tests/support/ui_driver.h"
#include "ui/main_window.h"

int main(int argc, char** argv) {
  if (argc < 6) return 2;
  uitest::Reset();
  HWND dialog =
      CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_MAIN), nullptr, MainDlgProc, 0);
  if (dialog == nullptr) return 3;
  SetDlgItemTextA(dialog, IDC_ROQDIR, argv[2]);
  SetDlgItemTextA(dialog, IDC_ROQNAME, argv[3]);
  SetDlgItemTextA(dialog, IDC_SOUNDFILE, argv[5]);
  if (std::atoi(argv[4]) == 1) ToggleSound(dialog);
  for (int i = 6; i < argc; ++i) AddFrameName(dialog, argv[i]);

  const int times = std::atoi(argv[1]);
  for (int i = 0; i < times; ++i) MakeRoq(dialog);

  const std::string boxesPath = testing_support::OwnDirectory() + "/boxes.txt";
  std::FILE* boxes = std::fopen(boxesPath.c_str(), "wb");
  if (boxes == nullptr) return 4;
  for (const uitest::MessageBoxSeen& box : uitest::TakeMessageBoxes()) {
    std::fprintf(boxes, "%s|%s|%u|%d\n", box.caption.c_str(), box.text.c_str(), box.type,
                 box.owner == dialog);
  }
  std::fclose(boxes);
  DestroyWindow(dialog);
  return 0;
}
