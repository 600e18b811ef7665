// Open Param and Save Param: jobs kept in parameter files of the user's own.
#include <cstdio>
#include <cstring>
#include <string>

#include "form/param_file.h"
#include "ui/commands.h"

namespace {

constexpr DWORD kPathCapacity = 260;

void SetUpDialog(OPENFILENAMEA& ofn, HWND dialog, char* path, DWORD flags) {
  std::memset(&ofn, 0, sizeof ofn);
  ofn.lStructSize = OPENFILENAME_SIZE_VERSION_400A;
  ofn.hwndOwner = dialog;
  ofn.lpstrFilter = "Param Files (*.param)\0*.param\0";
  ofn.lpstrFile = path;
  ofn.nMaxFile = kPathCapacity;
  ofn.Flags = flags;
  ofn.lpstrDefExt = "param";
}

}  // namespace

void OpenParamFile(HWND dialog) {
  char path[kPathCapacity] = "";
  OPENFILENAMEA ofn;
  SetUpDialog(ofn, dialog, path, OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY);
  if (!GetOpenFileNameA(&ofn)) return;

  std::FILE* in = std::fopen(path, "r");
  if (in == nullptr) {
    const std::string text = std::string("Load of ") + path + " failed";
    MessageBoxA(dialog, text.c_str(), "Error", MB_ICONWARNING);
    return;
  }
  LoadParamFile(dialog, in);
}

void SaveParamFile(HWND dialog) {
  char path[kPathCapacity] = "";
  OPENFILENAMEA ofn;
  SetUpDialog(ofn, dialog, path, OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT);
  if (!GetSaveFileNameA(&ofn)) return;

  std::FILE* out = std::fopen(path, "w+b");
  if (out == nullptr) {
    MessageBoxA(dialog, "Could not open param file for output", "Error!", MB_ICONERROR);
    return;
  }
  if (WriteParamFile(dialog, out) != 0) {
    // A cut-off job must not be left looking like a saved one.
    std::remove(path);
    const std::string text = std::string("Could not write param file ") + path + "; the job was not saved.";
    MessageBoxA(dialog, text.c_str(), "Error!", MB_ICONERROR);
  }
}
