#include "form/param_file_replace.h"

#include <cstdio>

#include "form/param_file.h"
#include "form/path_separator.h"

namespace {

constexpr size_t kMaxPath = 259;
constexpr size_t kMaxName = 255;

// Whether path names something the form may be written over: nothing yet, or
// a file that can be opened for writing. Folders, pipes and devices cannot
// be replaced by a job, and opening a pipe would wait for a reader.
bool CanReplace(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return GetLastError() == ERROR_FILE_NOT_FOUND;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return false;
  // Appending opens without changing a byte.
  std::FILE* probe = std::fopen(path.c_str(), "ab");
  if (probe == nullptr) return false;
  std::fclose(probe);
  return true;
}

}  // namespace

std::string StagingPathFor(const std::string& path) {
  const size_t separator = path.find_last_of(FW_PATH_SEPARATOR);
  const size_t nameStart = separator == std::string::npos ? 0 : separator + 1;
  const size_t nameLength = path.size() - nameStart;
  if (path.size() + 4 <= kMaxPath && nameLength + 4 <= kMaxName) return path + ".new";
  // Too long to grow: the last four characters of the name make way.
  const std::string stem = path.substr(0, nameLength > 4 ? path.size() - 4 : nameStart);
  return stem + ".new" != path ? stem + ".new" : stem + ".tmp";
}

ParamFileWrite ReplaceParamFile(HWND dialog, const std::string& path) {
  if (!CanReplace(path)) return ParamFileWrite::NotOpened;
  const std::string staging = StagingPathFor(path);
  std::FILE* out = std::fopen(staging.c_str(), "w+b");
  if (out == nullptr) return ParamFileWrite::NotOpened;
  if (WriteParamFile(dialog, out) != 0 ||
      !MoveFileExA(staging.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    std::remove(staging.c_str());
    return ParamFileWrite::NotWritten;
  }
  return ParamFileWrite::Written;
}
