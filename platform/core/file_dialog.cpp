/*
 * Turns the paths chosen in a file dialog into the buffer layout and offsets that OPENFILENAMEA
 * promises its caller, and completes typed names. One path is copied whole; several are checked to
 * share a directory and then written as that directory followed by bare names. The size is
 * computed and checked against nMaxFile before any path is copied, so a result that does not fit
 * is never written in part.
 */
#include "platform/core/file_dialog.h"

#include <cstring>

namespace platform {
namespace {

constexpr char kSeparator = '/';

size_t NameStart(const std::string& path) {
  const size_t slash = path.rfind(kSeparator);
  return slash == std::string::npos ? 0 : slash + 1;
}

// "/a/b" gives "/a", "/b" keeps the root as "/", and a bare name gives an empty string.
std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind(kSeparator);
  if (slash == std::string::npos) return std::string();
  return slash == 0 ? std::string(1, kSeparator) : path.substr(0, slash);
}

// The required size includes the terminating zeros. It is reported in two bytes, hence the cap at
// 0xFFFF and the need for room for two.
bool TooSmall(OPENFILENAMEA* ofn, size_t required, DWORD* extendedError) {
  if (required <= ofn->nMaxFile) return false;
  if (ofn->lpstrFile != nullptr && ofn->nMaxFile >= 2) {
    const WORD size = required > 0xFFFF ? 0xFFFF : static_cast<WORD>(required);
    std::memcpy(ofn->lpstrFile, &size, sizeof size);
  }
  *extendedError = FNERR_BUFFERTOOSMALL;
  return true;
}

}  // namespace

bool StoreFileDialogResult(OPENFILENAMEA* ofn, const std::vector<std::string>& fullPaths,
                           DWORD* extendedError) {
  *extendedError = 0;
  if (fullPaths.empty()) return false;
  const bool multiple = fullPaths.size() > 1;
  if (multiple &&
      (ofn->Flags & (OFN_ALLOWMULTISELECT | OFN_EXPLORER)) != (OFN_ALLOWMULTISELECT | OFN_EXPLORER)) {
    *extendedError = CDERR_DIALOGFAILURE;
    return false;
  }
  if (!multiple) {
    const std::string& path = fullPaths[0];
    if (TooSmall(ofn, path.size() + 1, extendedError)) return false;
    std::memcpy(ofn->lpstrFile, path.c_str(), path.size() + 1);
    const size_t nameStart = NameStart(path);
    const size_t dot = path.rfind('.');
    ofn->nFileOffset = static_cast<WORD>(nameStart);
    // A dot inside a directory name is no extension: in "/a.d/file" the dot is at 2 and the name
    // starts at 5, so the offset becomes 9, the closing zero.
    if (dot == std::string::npos || dot < nameStart)
      ofn->nFileExtension = static_cast<WORD>(path.size());  // no extension: the terminating zero
    else if (dot + 1 == path.size())
      ofn->nFileExtension = 0;  // a name ending in "." has an empty extension
    else
      ofn->nFileExtension = static_cast<WORD>(dot + 1);
    return true;
  }
  const std::string directory = DirectoryOf(fullPaths[0]);
  // Directory, its zero and the final zero. For "/a" with "b" and "cd" that is 4, plus 2 and 3, so
  // 9 bytes.
  size_t required = directory.size() + 1 + 1;
  for (const std::string& path : fullPaths) {
    if (DirectoryOf(path) != directory) {
      *extendedError = CDERR_DIALOGFAILURE;
      return false;
    }
    required += path.size() - NameStart(path) + 1;
  }
  if (TooSmall(ofn, required, extendedError)) return false;
  char* out = ofn->lpstrFile;
  std::memcpy(out, directory.c_str(), directory.size() + 1);
  out += directory.size() + 1;
  for (const std::string& path : fullPaths) {
    const size_t start = NameStart(path);
    std::memcpy(out, path.c_str() + start, path.size() - start + 1);
    out += path.size() - start + 1;
  }
  *out = '\0';
  ofn->nFileOffset = static_cast<WORD>(directory.size() + 1);
  ofn->nFileExtension = 0;
  return true;
}

std::string ApplyDefaultExtension(const std::string& path, const char* defExt) {
  if (defExt == nullptr || *defExt == '\0') return path;
  if (path.find('.', NameStart(path)) != std::string::npos) return path;
  return path + "." + defExt;
}

}  // namespace platform
