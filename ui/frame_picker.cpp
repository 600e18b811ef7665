// Add TGAs: frames picked in the open dialog enter the sorted frame list.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "form/form_state.h"
#include "form/path_separator.h"
#include "ui/commands.h"
#include "ui/file_kind.h"

namespace {

constexpr DWORD kResultCapacity = 0xFFFC;

// Tests that a picked file can be read; tells the user when it cannot.
bool CanRead(HWND dialog, const std::string& path) {
  std::FILE* file = IsFileToOpen(path.c_str()) ? std::fopen(path.c_str(), "r") : nullptr;
  if (file == nullptr) {
    const std::string text = "Load of " + path + " failed";
    MessageBoxA(dialog, text.c_str(), "Error", MB_ICONWARNING);
    return false;
  }
  std::fclose(file);
  return true;
}

void AddPicked(HWND dialog, const char* directory, const char* name) {
  FillFromDirectory(dialog, directory);
  AddFrameName(dialog, name);
  g_fieldsFilled = 1;
}

void TellSelectionTooLarge(HWND dialog, const std::string& measure) {
  const std::string text =
      "Too many files were selected at once: " + measure + " Add the frames in several smaller picks.";
  MessageBoxA(dialog, text.c_str(), "Error", MB_ICONWARNING);
}

// The dialog refused the choice. All it tells is the size the choice needs,
// in the first two bytes of the buffer, and two bytes hold no size much
// beyond this buffer's, so that is all that can be said.
void TellRefusedSelection(HWND dialog) {
  char measure[120];
  std::snprintf(measure, sizeof measure, "their names take more than the %lu characters one pick holds.",
                static_cast<unsigned long>(kResultCapacity));
  TellSelectionTooLarge(dialog, measure);
}

// The dialog cut the choice off at the end of the buffer: the names that end
// before its last character are whole, the rest are lost.
void TellCutSelection(HWND dialog, const std::vector<char>& result) {
  size_t whole = 0;
  size_t start = std::strlen(result.data()) + 1;
  while (start < kResultCapacity) {
    const size_t length = strnlen(result.data() + start, kResultCapacity - start);
    if (length == 0 || start + length + 1 >= kResultCapacity) break;
    ++whole;
    start += length + 1;
  }
  char measure[200];
  std::snprintf(measure, sizeof measure,
                "only the first %lu of their names fit in the %lu characters one pick holds.",
                static_cast<unsigned long>(whole), static_cast<unsigned long>(kResultCapacity));
  TellSelectionTooLarge(dialog, measure);
}

// Whether a list of several names ends, with its empty string, inside the
// part of the buffer the dialog was given.
bool EndsWithinCapacity(const std::vector<char>& result) {
  for (size_t i = 1; i < kResultCapacity; ++i) {
    if (result[i] == '\0' && result[i - 1] == '\0') return true;
  }
  return false;
}

}  // namespace

void AddTgaFiles(HWND dialog) {
  // Two zeros beyond what the dialog may fill, so the result always ends.
  std::vector<char> result(kResultCapacity + 2, '\0');
  OPENFILENAMEA ofn;
  std::memset(&ofn, 0, sizeof ofn);
  ofn.lStructSize = OPENFILENAME_SIZE_VERSION_400A;
  ofn.hwndOwner = dialog;
  ofn.lpstrFilter = "TGA Files (*.tga)\0*.tga\0";
  ofn.lpstrFile = result.data();
  ofn.nMaxFile = kResultCapacity;
  ofn.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_ALLOWMULTISELECT | OFN_HIDEREADONLY;
  ofn.lpstrDefExt = "tga";
  if (!GetOpenFileNameA(&ofn)) {
    // A choice too large for the buffer must not pass for a cancel.
    if (CommDlgExtendedError() == FNERR_BUFFERTOOSMALL) TellRefusedSelection(dialog);
    return;
  }

  const char* first = result.data();
  const char* next = first + std::strlen(first) + 1;
  if (*next != '\0' && !EndsWithinCapacity(result)) {
    // Some dialogs cut a choice that does not fit instead of refusing it.
    TellCutSelection(dialog, result);
    return;
  }
  if (*next == '\0') {
    const std::string path = first;
    if (!CanRead(dialog, path)) return;
    std::string directory = path;
    PathRemoveFileSpecA(directory.data());
    directory.resize(std::strlen(directory.c_str()));
    const size_t separator = path.find_last_of(FW_PATH_SEPARATOR);
    const std::string name = separator == std::string::npos ? path : path.substr(separator + 1);
    AddPicked(dialog, directory.c_str(), name.c_str());
    return;
  }

  const std::string directory = first;
  for (const char* name = next; *name != '\0'; name += std::strlen(name) + 1) {
    if (!CanRead(dialog, directory + FW_PATH_SEPARATOR + name)) return;
    AddPicked(dialog, directory.c_str(), name);
  }
}
