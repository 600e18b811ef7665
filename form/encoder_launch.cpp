/*
 * Has ReplaceParamFile put RoQ.param into the running program's own folder, then starts roq.exe
 * there with that file name as its argument. The start follows only a Written result; any failure
 * ends in a message box over the dialog. Nothing waits for the encoder to finish.
 */
#include "form/encoder_launch.h"

#include <string>

#include "form/param_file_replace.h"
#include "form/path_separator.h"

namespace {

constexpr DWORD kPathCapacity = 1024;

}  // namespace

void MakeRoq(HWND dialog) {
  char directory[kPathCapacity];
  const DWORD length = GetModuleFileNameA(nullptr, directory, kPathCapacity);
  // A path that fills the whole buffer was cut off; its parent is some other
  // folder, and a RoQ.param there is not ours to overwrite.
  if (length == 0 || length >= kPathCapacity) {
    MessageBoxA(dialog,
                "The program's folder could not be found (its path is missing or longer than 1023 "
                "characters); no param file was written and the encoder was not started.",
                "Error!", MB_ICONERROR);
    return;
  }
  // Cuts the file name off in place; the param path and the encoder's working directory both come
  // from this result.
  PathRemoveFileSpecA(directory);
  const std::string paramPath = std::string(directory) + FW_PATH_SEPARATOR "RoQ.param";

  switch (ReplaceParamFile(dialog, paramPath)) {
    case ParamFileWrite::Written:
      break;
    case ParamFileWrite::NotOpened:
      MessageBoxA(dialog, "Could not open param file for output", "Error!", MB_ICONERROR);
      return;
    case ParamFileWrite::NotWritten: {
      const std::string text = "Could not write param file " + paramPath + "; the encoder was not started.";
      MessageBoxA(dialog, text.c_str(), "Error!", MB_ICONERROR);
      return;
    }
  }
  // The bare name RoQ.param resolves against the working directory passed here, so spaces in the
  // folder's path need no quoting.
  const HINSTANCE started = ShellExecuteA(dialog, "open", "roq.exe", "RoQ.param", directory, SW_SHOWNORMAL);
  // The result is no real handle: ShellExecute reports success with a value above 32.
  if (reinterpret_cast<INT_PTR>(started) <= 32) {
    const std::string text = "Could not start the encoder roq.exe. The job was written to " + paramPath + ".";
    MessageBoxA(dialog, text.c_str(), "Error!", MB_ICONERROR);
  }
}
