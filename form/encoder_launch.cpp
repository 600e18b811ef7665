#include "form/encoder_launch.h"

#include <cstdio>
#include <string>

#include "form/param_file.h"
#include "form/path_separator.h"

namespace {

constexpr DWORD kPathCapacity = 1024;

}  // namespace

void MakeRoq(HWND dialog) {
  char directory[kPathCapacity];
  GetModuleFileNameA(nullptr, directory, kPathCapacity);
  PathRemoveFileSpecA(directory);
  const std::string paramPath = std::string(directory) + FW_PATH_SEPARATOR "RoQ.param";

  std::FILE* out = std::fopen(paramPath.c_str(), "w+b");
  if (out == nullptr) {
    MessageBoxA(dialog, "Could not open param file for output", "Error!", MB_ICONERROR);
    return;
  }
  if (WriteParamFile(dialog, out) != 0) {
    // A cut-off file must not be taken for a job.
    std::remove(paramPath.c_str());
    const std::string text = "Could not write param file " + paramPath + "; the encoder was not started.";
    MessageBoxA(dialog, text.c_str(), "Error!", MB_ICONERROR);
    return;
  }
  const HINSTANCE started = ShellExecuteA(dialog, "open", "roq.exe", "RoQ.param", directory, SW_SHOWNORMAL);
  if (reinterpret_cast<INT_PTR>(started) <= 32) {
    const std::string text = "Could not start the encoder roq.exe. The job was written to " + paramPath + ".";
    MessageBoxA(dialog, text.c_str(), "Error!", MB_ICONERROR);
  }
}
