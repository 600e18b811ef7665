/*
 * Runs the native chooser in a loop until the user cancels, the chooser fails or the chosen paths
 * pass the checks. The request structure supplies the title, filter, start folder and preset name;
 * each returned path then goes through AcceptPath, which may complete its extension, warn, or ask
 * about replacing. A rejected path sets the folder for the next round, so the user continues where
 * the choice failed. Accepted paths are written back through StoreFileDialogResult, and the
 * working directory changes only after that has succeeded.
 */
#include "platform/fltk/file_chooser.h"

#include <FL/Fl_Native_File_Chooser.H>
#include <FL/Fl_Window.H>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/core/file_dialog.h"
#include "platform/fltk/file_filter.h"
#include "platform/fltk/message_window.h"
#include "platform/fltk/x_errors.h"

namespace platform::fltkui {
namespace {

enum class PathKind { Missing, File, Directory };

// stat follows symbolic links, so a link to a folder counts as Directory. A failure of any sort, a
// denied permission included, counts as Missing, and whatever exists without being a folder counts
// as File.
PathKind KindOfPath(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return PathKind::Missing;
  return S_ISDIR(info.st_mode) ? PathKind::Directory : PathKind::File;
}

// Works on the text alone: "a.txt" gives ".", "/a.txt" gives "/" and "/tmp/a.txt" gives "/tmp".
std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string CurrentDirectory() {
  std::vector<char> buffer(4096);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    // ERANGE means that the buffer is too small, so it doubles; another error, or a buffer already
    // above 1 MiB, falls back to the root.
    if (errno != ERANGE || buffer.size() > (1u << 20)) return "/";
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

void Warn(Fl_Window* over, const std::string& title, const std::string& text) {
  RunMessageWindow(over, text, title, MessageIcon::Warning, {{"OK", IDOK}}, 0, IDOK);
}

bool AskToReplace(Fl_Window* over, const std::string& path) {
  // No is the default, so that Enter never replaces a file by accident.
  const int answer = RunMessageWindow(over, NameOf(path) + " already exists.\nDo you want to replace it?",
                                      "Confirm Save As", MessageIcon::Warning, {{"Yes", 6}, {"No", 7}}, 1, 7);
  return answer == 6;
}

// Checks one chosen path as the platform's dialog does before it closes.
// Returns false when the user has to choose again; *path may gain the default
// extension, *retryDirectory names where the chooser should open next.
bool AcceptPath(const OPENFILENAMEA* ofn, bool save, const std::string& title, Fl_Window* over,
                std::string* path, std::string* retryDirectory) {
  *retryDirectory = DirectoryOf(*path);
  if (KindOfPath(*path) == PathKind::Directory) {
    // A typed folder name opens that folder.
    *retryDirectory = *path;
    return false;
  }
  // A save path gets its extension before the checks below, so the question about replacing
  // concerns the final name.
  if (save) {
    *path = ApplyDefaultExtension(*path, ofn->lpstrDefExt);
  } else if (KindOfPath(*path) == PathKind::Missing) {
    // When opening, the name as typed wins if it exists. The extended name replaces it only when
    // it is a real file, so a warning shows what the user typed.
    const std::string withExtension = ApplyDefaultExtension(*path, ofn->lpstrDefExt);
    if (KindOfPath(withExtension) == PathKind::File) *path = withExtension;
  }
  const bool mustExist = !save && (ofn->Flags & OFN_FILEMUSTEXIST) != 0;
  // OFN_FILEMUSTEXIST brings the folder check with it. That check runs first, so a wrong folder is
  // not reported as a missing file.
  const bool pathMustExist = (ofn->Flags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST)) != 0;
  if (pathMustExist && KindOfPath(DirectoryOf(*path)) != PathKind::Directory) {
    Warn(over, title, *path + "\nPath does not exist.\nCheck the path and try again.");
    return false;
  }
  if (mustExist && KindOfPath(*path) != PathKind::File) {
    Warn(over, title, NameOf(*path) + "\nFile not found.\nCheck the file name and try again.");
    return false;
  }
  // The question comes last in the condition, so it is asked only when the flag is set and a file
  // is there to lose.
  if (save && (ofn->Flags & OFN_OVERWRITEPROMPT) != 0 && KindOfPath(*path) == PathKind::File &&
      !AskToReplace(over, *path))
    return false;
  return true;
}

}  // namespace

// A cancel returns FALSE and leaves *extendedError at 0, which sets it apart from a chooser that
// failed.
BOOL RunFileChooser(OPENFILENAMEA* ofn, bool save, DWORD* extendedError, Fl_Window* over) {
  *extendedError = 0;
  // The buffer is read for the preset name below, so a missing or zero-length one ends the call
  // before a chooser opens.
  if (ofn->lpstrFile == nullptr || ofn->nMaxFile == 0) {
    *extendedError = CDERR_INITIALIZATION;
    return FALSE;
  }
  const bool multiple = !save && (ofn->Flags & OFN_ALLOWMULTISELECT) != 0;
  const std::string title = ofn->lpstrTitle != nullptr ? ofn->lpstrTitle : (save ? "Save As" : "Open");
  const std::string filter = FltkFilterFromWin32(ofn->lpstrFilter);

  Fl_Native_File_Chooser chooser(save       ? Fl_Native_File_Chooser::BROWSE_SAVE_FILE
                                 : multiple ? Fl_Native_File_Chooser::BROWSE_MULTI_FILE
                                            : Fl_Native_File_Chooser::BROWSE_FILE);
  chooser.title(title.c_str());
  if (!filter.empty()) {
    chooser.filter(filter.c_str());
    // nFilterIndex counts from 1 and FLTK from 0, so 2 becomes filter_value(1); 0 leaves the
    // chooser's own default.
    if (ofn->nFilterIndex > 0) chooser.filter_value(static_cast<int>(ofn->nFilterIndex) - 1);
  }
  if (save) chooser.options(Fl_Native_File_Chooser::NEW_FOLDER);
  std::string directory = ofn->lpstrInitialDir != nullptr && *ofn->lpstrInitialDir != '\0'
                              ? ofn->lpstrInitialDir
                              : CurrentDirectory();
  // The buffer's contents, when there are any, are the name the dialog starts with.
  std::string preset = ofn->lpstrFile[0] != '\0'
                           ? std::string(ofn->lpstrFile, strnlen(ofn->lpstrFile, ofn->nMaxFile))
                           : std::string();
  for (;;) {
    chooser.directory(directory.c_str());
    if (!preset.empty()) chooser.preset_file(preset.c_str());
    const int shown = chooser.show();
    // The desktop's chooser may have put its toolkit's handlers in place.
    ReportXErrorsAndCarryOn();
    if (shown == 1) return FALSE;  // cancelled
    // A result of 0 without a file is treated like a cancel.
    if (shown != 0 || chooser.count() <= 0) {
      *extendedError = shown == 0 ? 0 : CDERR_DIALOGFAILURE;
      return FALSE;
    }
    std::vector<std::string> paths;
    std::string retryDirectory;
    bool accepted = true;
    for (int i = 0; i < chooser.count() && accepted; ++i) {
      std::string path = chooser.filename(i);
      accepted = AcceptPath(ofn, save, title, over, &path, &retryDirectory);
      paths.push_back(path);
    }
    if (!accepted) {
      directory = retryDirectory;
      // The rejected path is stored too, so a size of 1 means the first path failed and its name
      // can be offered again. A folder gives no name, because it has become the directory.
      preset = paths.size() == 1 && KindOfPath(paths[0]) != PathKind::Directory ? NameOf(paths[0]) : "";
      continue;
    }
    if (!StoreFileDialogResult(ofn, paths, extendedError)) return FALSE;
    // The platform's dialogs leave the current directory where the user went.
    // Not being able to enter it changes nothing about the choice.
    if ((ofn->Flags & OFN_NOCHANGEDIR) == 0) {
      // paths[0] exists here, since count() was above zero.
      const int entered = chdir(DirectoryOf(paths[0]).c_str());
      static_cast<void>(entered);
    }
    return TRUE;
  }
}

}  // namespace platform::fltkui
