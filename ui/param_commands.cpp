// Open Param and Save Param: jobs kept in parameter files of the user's own.
#include <cstdio>
#include <cstring>
#include <string>

#include "form/param_file.h"
#include "form/param_file_replace.h"
#include "ui/commands.h"
#include "ui/file_kind.h"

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

// The Linux choosers can return a path that does not fit the buffer; the
// platform's dialog then fails with FNERR_BUFFERTOOSMALL instead of a path.
// Tells the user, so that the choice is not taken for a cancel. Returns
// whether it did.
bool TellIfPathTooLong(HWND dialog) {
  if (CommDlgExtendedError() != FNERR_BUFFERTOOSMALL) return false;
  char text[160];
  std::snprintf(text, sizeof text,
                "The path of the chosen file is longer than %lu characters; choose a shorter folder or name.",
                static_cast<unsigned long>(kPathCapacity - 1));
  MessageBoxA(dialog, text, "Error", MB_ICONWARNING);
  return true;
}

}  // namespace

void OpenParamFile(HWND dialog) {
  char path[kPathCapacity] = "";
  OPENFILENAMEA ofn;
  SetUpDialog(ofn, dialog, path, OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY);
  if (!GetOpenFileNameA(&ofn)) {
    TellIfPathTooLong(dialog);
    return;
  }

  std::FILE* in = IsFileToOpen(path) ? std::fopen(path, "r") : nullptr;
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
  if (!GetSaveFileNameA(&ofn)) {
    TellIfPathTooLong(dialog);
    return;
  }

  switch (ReplaceParamFile(dialog, path)) {
    case ParamFileWrite::Written:
      break;
    case ParamFileWrite::NotOpened:
      MessageBoxA(dialog, "Could not open param file for output", "Error!", MB_ICONERROR);
      break;
    case ParamFileWrite::NotWritten: {
      const std::string text = std::string("Could not write param file ") + path + "; the job was not saved.";
      MessageBoxA(dialog, text.c_str(), "Error!", MB_ICONERROR);
      break;
    }
  }
}
